import { test } from 'node:test';
import assert from 'node:assert/strict';
import { landmarksText } from '../tools/maplandmarks.mjs';
import { parseLandmarks } from '../src/map/landmarksfile.js';
import { placeLabels } from '../src/map/labelfit.js';

const place = (key, kind, label, extra = {}) => ({ key, kind, label, lat: 30, lng: 120, score: 0, names: [label], ...extra });

test("the map's landmarks are the search's, the kinds that matter most first, each from its kind's zoom", () => {
  const places = [
    place('s1', 'subway', '西单站', { osm: true }),
    place('d1', 'district', '西城区'),
    place('r1', 'river', '长江', { zoom: 6 }),
    place('l1', 'lake', '太湖', { zoom: 9 }),
    place('l2', 'lake', '西湖', { zoom: 13 }),
    place('p1', 'peak', '泰山'),
    place('t1', 'tram', '大连站前电车站', { osm: true }),
    place('a1', 'airport', '臺北松山機場'),
    place('s2', 'station', '北京南站', { osm: true }),
  ];
  const rows = parseLandmarks(landmarksText(places));
  const got = Array.from({ length: rows.count }, (_, i) => [rows.kind[i], rows.label[i], rows.from[i], rows.osm[i]]);
  assert.deepEqual(got, [
    ['airport', '台北松山机场', 9, 0], // in simplified characters, as the places' labels
    ['station', '北京南站', 11, 1],
    ['peak', '泰山', 10, 0],
    ['lake', '太湖', 9, 0], // a lake once the view is about its size
    ['lake', '西湖', 12, 0],
    ['subway', '西单站', 13, 1],
    ['tram', '大连站前电车站', 14, 1],
  ]);
  assert.equal(rows.lowest, 9);
});

test('landmarks are labelled only from their zoom, clear of the labels drawn before them', () => {
  const marks = parseLandmarks(['100,50,9,0\tairport\ta:40', '100,150,13,1\tsubway\tb:40', 'broken line', '100,250,11,1\tstation\tc:40'].join('\n'));
  assert.equal(marks.count, 3);
  const view = { west: 0, east: 400, south: 0, north: 200, width: 400, height: 200 };
  const labels = (zoom, reserved = []) =>
    placeLabels(marks, view, (lat, lng) => [lng, lat], (text) => Number(text.split(':')[1]), { include: (i) => marks.from[i] <= zoom, reserved }).map(
      (l) => marks.label[l.index],
    );
  assert.deepEqual(labels(10), ['a:40']);
  assert.deepEqual(labels(13), ['a:40', 'b:40', 'c:40']);
  // A place's label drawn before them where c would stand.
  assert.deepEqual(labels(13, [{ left: 240, top: 90, right: 300, bottom: 110 }]), ['a:40', 'b:40']);
});
