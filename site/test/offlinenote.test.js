import { test } from 'node:test';
import assert from 'node:assert/strict';

await import('../tools/leafletglobals.mjs');
const { coarseAt, metresPerPixel, OFFLINE_ERROR_M, NOTE_PX } = await import('../src/map/offlinenote.js');

test('offline note: said where the shapes are more than a few pixels off', () => {
  assert.equal(NOTE_PX, 3);
  for (const [zoom, lat, error, coarse] of [
    [5, 40, OFFLINE_ERROR_M.world, false],
    [7, 40, OFFLINE_ERROR_M.world, false],
    [8, 40, OFFLINE_ERROR_M.world, true],
    [8, 40, OFFLINE_ERROR_M.detail, false],
    [9, 22.3, OFFLINE_ERROR_M.detail, false],
    [10, 22.3, OFFLINE_ERROR_M.detail, true],
    [13, 0, OFFLINE_ERROR_M.detail, true],
  ]) {
    assert.equal(coarseAt(zoom, lat, error), coarse, `zoom ${zoom} at ${lat}°, ${error} m: ${(error / metresPerPixel(zoom, lat)).toFixed(1)} px`);
  }
  // Zoom 0 is the whole equator over 256 pixels.
  assert.ok(Math.abs(metresPerPixel(0, 0) - 156543.03) < 0.01);
});
