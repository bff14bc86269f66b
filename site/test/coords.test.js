import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fromWgs84, toWgs84, formatDecimal, formatDms, wrapLng, SYSTEMS } from '../src/coords.js';

const near = (got, want, tol, msg) =>
  assert.ok(Math.abs(got[0] - want[0]) <= tol && Math.abs(got[1] - want[1]) <= tol, `${msg}: got ${got}, want ${want}`);

test('DMS formatting', () => {
  const cases = [
    [116.397128, 'lng', '116°23′49.66″E'],
    [39.916527, 'lat', '39°54′59.50″N'],
    [-74.006, 'lng', '74°00′21.60″W'],
    [-33.8688, 'lat', '33°52′07.68″S'],
    [0, 'lat', '0°00′00.00″N'],
    [0, 'lng', '0°00′00.00″E'],
    [-0.0000001, 'lng', '0°00′00.00″E'], // rounds to zero: no "W"
    [12.9999999, 'lat', '13°00′00.00″N'], // 59.9999″ carries
    [180, 'lng', '180°00′00.00″E'],
    [-90, 'lat', '90°00′00.00″S'],
  ];
  for (const [v, axis, want] of cases) assert.equal(formatDms(v, axis), want, `${v} ${axis}`);
});

test('decimal formatting has six places and no negative zero', () => {
  const cases = [
    [116.397128, '116.397128'],
    [1 / 3, '0.333333'],
    [-74.0059999, '-74.006000'],
    [-0.0000001, '0.000000'],
    [0, '0.000000'],
  ];
  for (const [v, want] of cases) assert.equal(formatDecimal(v), want);
});

test('longitudes wrap into -180..180', () => {
  const cases = [[0, 0], [190, -170], [-190, 170], [540, 180 - 360], [180, 180], [-180, -180], [359.5, -0.5]];
  for (const [v, want] of cases) assert.equal(wrapLng(v), want, String(v));
});

test('WGS-84 to GCJ-02 and BD-09 match published points', () => {
  // Reference pairs from gcoord's documentation (Tiananmen area).
  near(fromWgs84(116.403988, 39.914266, 'GCJ02'), [116.41024, 39.91564], 1e-4, 'GCJ-02');
  near(fromWgs84(116.403988, 39.914266, 'BD09'), [116.41661560068297, 39.92196580126834], 1e-6, 'BD-09');
  near(fromWgs84(116.403988, 39.914266, 'WGS84'), [116.403988, 39.914266], 0, 'WGS-84');
});

test('BD-09 agrees with the published GCJ-02 -> BD-09 formula', () => {
  const xPi = (Math.PI * 3000) / 180;
  for (const [lng, lat] of [[121.4737, 31.2304], [113.2644, 23.1291], [104.0668, 30.5728]]) {
    const [x, y] = fromWgs84(lng, lat, 'GCJ02');
    const z = Math.sqrt(x * x + y * y) + 0.00002 * Math.sin(y * xPi);
    const t = Math.atan2(y, x) + 0.000003 * Math.cos(x * xPi);
    near(fromWgs84(lng, lat, 'BD09'), [z * Math.cos(t) + 0.0065, z * Math.sin(t) + 0.006], 1e-6, `${lng},${lat}`);
  }
});

test('GCJ-02 leaves points outside China alone', () => {
  near(fromWgs84(2.3488, 48.8534, 'GCJ02'), [2.3488, 48.8534], 1e-9, 'Paris');
  near(fromWgs84(-74.006, 40.7143, 'GCJ02'), [-74.006, 40.7143], 1e-9, 'New York');
});

test('every offered system converts', () => {
  assert.deepEqual(SYSTEMS.map((s) => s.id), ['WGS84', 'GCJ02', 'BD09']);
  for (const s of SYSTEMS) assert.ok(fromWgs84(116.4, 39.9, s.id).every(Number.isFinite), s.id);
});

test('conversions round-trip to within a metre', () => {
  for (const s of ['GCJ02', 'BD09']) {
    const [x, y] = fromWgs84(116.397128, 39.916527, s);
    near(toWgs84(x, y, s), [116.397128, 39.916527], 1e-5, s);
  }
});

test('unknown systems are rejected', () => {
  assert.throws(() => fromWgs84(1, 2, 'EPSG3857'), RangeError);
});
