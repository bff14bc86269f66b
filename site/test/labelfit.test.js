import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePlaces, parsePlacesInSteps } from '../src/map/placesfile.js';
import { placeLabels } from '../src/map/labelfit.js';

// Places on a flat view in pixels: lat is y, lng is x; each label's width is
// the number in its name.
const view = { west: 0, east: 400, south: 0, north: 200, width: 400, height: 200 };
const toPoint = (lat, lng) => [lng, lat];
const measure = (text) => Number(text.split(':')[1]);
const draw = (lines, options) => {
  const places = parsePlaces(lines.join('\n'));
  return placeLabels(places, view, toPoint, measure, options).map((l) => places.label[l.index]);
};

test('labels keep three pixels clear of each other and of the panels, wherever they fall', () => {
  const cases = [
    // b's text starts 1.5 px right of a's box, a's box ends in one collision cell, b's in the next.
    [['100,10,0\ta:48.5', '100,68,0\tb:40'], [], ['a:48.5']],
    [['100,10,0\ta:48.5', '100,70,0\tb:40'], [], ['a:48.5', 'b:40']],
    // Over each other vertically, across a cell boundary: 62.5 + 3 > 63 + 2.
    [['56,10,0\ta:30', '71,12,0\tb:30'], [], ['a:30']],
    [['56,10,0\ta:30', '74,12,0\tb:30'], [], ['a:30', 'b:30']],
    // A panel ending 2.5 px short of the label, in the cell before it.
    [['100,69,0\ta:30'], [{ left: 0, top: 0, right: 63.5, bottom: 200 }], []],
    [['100,70,0\ta:30'], [{ left: 0, top: 0, right: 63.5, bottom: 200 }], ['a:30']],
  ];
  for (const [lines, reserved, want] of cases) assert.deepEqual(draw(lines, { reserved }), want, lines.join(' | '));
});

test('the places file read a slice of lines a task comes out as read at once, bad lines skipped', async () => {
  const text = ['39.9,116.4,3\t北京\t', 'not a place', '31.2,121.5,3\t上海\t', '1,2,0', '', '22.5,114.1,2\t深圳\t广东', '-33.9,151.2\tSydney\tNSW'].join('\n');
  let tasks = 0;
  const steps = await parsePlacesInSteps(text, { step: 2, nextTask: async () => tasks++ });
  const once = parsePlaces(text);
  assert.equal(once.count, 4);
  for (const column of ['count', 'lat', 'lng', 'size', 'label', 'context']) assert.deepEqual(steps[column], once[column], column);
  assert.equal(tasks, 3, 'seven lines in slices of two: three pauses between four slices');
  assert.deepEqual(once.label.slice(0, once.count), ['北京', '上海', '深圳', 'Sydney']);
  assert.equal(once.context[2], '广东');
});
