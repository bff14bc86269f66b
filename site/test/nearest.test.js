import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePlaces } from '../src/map/placesfile.js';
import { nearestIndex, nearest, describeNearest } from '../src/map/nearest.js';

// Most populous first, as tools/mapplaces.mjs writes them; two pairs share a point.
const places = parsePlaces(
  [
    '39.9042,116.4074,3\t北京\t',
    '39.9042,116.4074,1\t东城区\t北京',
    '-17.8,179.5,1\tEast\t',
    '-17.8,-179.9,0\tWest\t',
    '-17.8,-179.9,0\tWest again\t',
    '-77.85,166.67,0\tMcMurdo\t',
  ].join('\n'),
);
const index = nearestIndex(places);

test('the nearest place: across the antimeridian, near the pole, and the first of places at one point', () => {
  const cases = [
    [39.9, 116.4, '北京'], // not 东城区, listed after it at the same point
    [-17.8, 179.95, 'West'], // 0.15° across the line, not 0.45° this side of it
    [-17.8, -179.5, 'West'],
    [-17.8, 179.6, 'East'],
    [-89.9, -10, 'McMurdo'],
    [60, 100, '北京'],
  ];
  for (const [lat, lng, want] of cases) assert.equal(places.label[nearest(index, lat, lng).index], want, `${lat},${lng}`);
  assert.equal(describeNearest(places, nearest(index, -17.8, -179.9)), 'West · 0.0 km');
});

test('of places at one point, the first listed (the most populous) is the nearest', () => {
  // 80 points a degree apart, each named twice: all first names, then all second.
  const spots = Array.from({ length: 80 }, (_, i) => [Math.floor(i / 20), i % 20]);
  const text = ['', ' again'].flatMap((again) => spots.map(([lat, lng]) => `${lat},${lng},0\t${lat}/${lng}${again}\t`));
  const twice = parsePlaces(text.join('\n'));
  const twiceIndex = nearestIndex(twice);
  for (const [lat, lng] of spots) assert.equal(twice.label[nearest(twiceIndex, lat + 0.01, lng + 0.01).index], `${lat}/${lng}`);
});

test('no places, no nearest', () => {
  const none = nearestIndex(parsePlaces(''));
  assert.equal(nearest(none, 0, 0), null);
  assert.equal(describeNearest(places, null), '');
});
