import { test } from 'node:test';
import assert from 'node:assert/strict';
import { inRing } from '../src/shared/polygon.js';
import { containsPoint } from '../tools/geo.mjs';

// An L of six corners, open (the last point joins the first).
const ell = [[0, 0], [4, 0], [4, 1], [1, 1], [1, 4], [0, 4]];

test('a point is inside a ring by the even-odd rule', () => {
  const cases = [
    [[0.5, 0.5], true],
    [[3.5, 0.5], true],
    [[0.5, 3.5], true],
    [[2, 2], false], // in the L's notch
    [[5, 0.5], false],
    [[-1, 2], false],
    [[0.5, 4.5], false],
  ];
  for (const [point, inside] of cases) assert.equal(inRing(point, ell), inside, String(point));
  // Closed as GeoJSON writes it, the same answers.
  const closed = [...ell, ell[0]];
  for (const [point, inside] of cases) assert.equal(inRing(point, closed), inside, `${point} closed`);
});

test('a polygon with a hole holds what lies in its outer ring and in none of its holes', () => {
  const square = (x0, y0, x1, y1) => [[x0, y0], [x1, y0], [x1, y1], [x0, y1], [x0, y0]];
  const framed = { type: 'Polygon', coordinates: [square(0, 0, 10, 10), square(4, 4, 6, 6)] };
  const two = { type: 'MultiPolygon', coordinates: [[square(0, 0, 1, 1)], [square(5, 5, 6, 6)]] };
  const cases = [
    [framed, [1, 1], true],
    [framed, [5, 5], false],
    [framed, [11, 5], false],
    [two, [0.5, 0.5], true],
    [two, [5.5, 5.5], true],
    [two, [3, 3], false],
    [{ type: 'Point', coordinates: [0, 0] }, [0, 0], false],
  ];
  for (const [geometry, point, inside] of cases) assert.equal(containsPoint(geometry, point), inside, `${geometry.type} ${point}`);
});
