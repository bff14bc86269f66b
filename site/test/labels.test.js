import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePlaces } from '../src/places.js';
import { placeLabels } from '../src/labels.js';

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
