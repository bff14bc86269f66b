import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeLineText, decodeLineText } from '../src/shared/linetext.js';

test('a line comes back as its points rounded to the scale', () => {
  const cases = [
    ['one point', [[0, 0]], 20],
    ['small steps', [[10, 20], [10.05, 20.1], [9.95, 19.9]], 20],
    ['the corners of the world', [[-180, -90], [180, -90], [180, 90], [-180, 90], [-180, -90]], 20],
    ['large steps', [[-179.99, 89.9], [179.99, -89.9], [0.001, 0]], 1e4],
    ['rounding halves', [[0.024, -0.026], [0.026, 0.024]], 20],
  ];
  for (const [what, points, scale] of cases) {
    const back = decodeLineText(encodeLineText(points, scale), scale);
    const want = points.map(([x, y]) => [Math.round(x * scale) / scale, Math.round(y * scale) / scale]);
    assert.deepEqual(back, want, what);
  }
});

test('points that round to the one before are left out, the ring stays closed', () => {
  const ring = [[1, 1], [1.01, 1.01], [2, 1], [2, 2], [1, 1]];
  assert.deepEqual(decodeLineText(encodeLineText(ring, 10), 10), [[1, 1], [2, 1], [2, 2], [1, 1]]);
});

test('small changes take one character each, and the text is safe inside a script', () => {
  const steps = Array.from({ length: 100 }, (_, i) => [i * 0.05, (i % 7) * 0.05]);
  const text = encodeLineText(steps, 20);
  assert.equal(text.length, 200);
  assert.match(encodeLineText([[-180, -90], [180, 90], [0.5, -0.5]], 1e4), /^[?-~]+$/);
  assert.doesNotMatch(text, /[<"]/);
});

test('text that is no line is refused', () => {
  for (const bad of ['?', '_', ' ?', '??\u4e00?', '~~~~~~~~??']) assert.throws(() => decodeLineText(bad, 20), RangeError, JSON.stringify(bad));
  assert.deepEqual(decodeLineText('', 20), []);
});
