import { test } from 'node:test';
import assert from 'node:assert/strict';
import '../tools/pageglobals.mjs'; // before the page modules that take the build's constants
import { fromWgs84, toWgs84, formatDecimal, formatDms, inMainlandChina, SYSTEMS } from '../src/geo/coords.js';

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

// The published GCJ-02 algorithm (Krasovsky ellipsoid) and the GCJ-02 ->
// BD-09 formula, written out here so that the page's library is checked
// against them rather than against itself.
function gcjFromWgs(lng, lat) {
  const a = 6378245.0;
  const ee = 0.00669342162296594323;
  const x = lng - 105;
  const y = lat - 35;
  let dLat = -100 + 2 * x + 3 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * Math.sqrt(Math.abs(x));
  dLat += ((20 * Math.sin(6 * x * Math.PI) + 20 * Math.sin(2 * x * Math.PI)) * 2) / 3;
  dLat += ((20 * Math.sin(y * Math.PI) + 40 * Math.sin((y / 3) * Math.PI)) * 2) / 3;
  dLat += ((160 * Math.sin((y / 12) * Math.PI) + 320 * Math.sin((y * Math.PI) / 30)) * 2) / 3;
  let dLng = 300 + x + 2 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * Math.sqrt(Math.abs(x));
  dLng += ((20 * Math.sin(6 * x * Math.PI) + 20 * Math.sin(2 * x * Math.PI)) * 2) / 3;
  dLng += ((20 * Math.sin(x * Math.PI) + 40 * Math.sin((x / 3) * Math.PI)) * 2) / 3;
  dLng += ((150 * Math.sin((x / 12) * Math.PI) + 300 * Math.sin((x / 30) * Math.PI)) * 2) / 3;
  const rad = (lat / 180) * Math.PI;
  const m = 1 - ee * Math.sin(rad) ** 2;
  const sm = Math.sqrt(m);
  return [lng + (dLng * 180) / ((a / sm) * Math.cos(rad) * Math.PI), lat + (dLat * 180) / (((a * (1 - ee)) / (m * sm)) * Math.PI)];
}
function bdFromGcj(x, y) {
  const xPi = (Math.PI * 3000) / 180;
  const z = Math.sqrt(x * x + y * y) + 0.00002 * Math.sin(y * xPi);
  const t = Math.atan2(y, x) + 0.000003 * Math.cos(x * xPi);
  return [z * Math.cos(t) + 0.0065, z * Math.sin(t) + 0.006];
}

test('GCJ-02 and BD-09 apply in mainland China only, as far as its border', () => {
  // Pairs straddle the border within 2 km (0.2 km for Gongbei), by the
  // Natural Earth outline the page uses.
  const cases = [
    ['Futian, Shenzhen', 114.055, 22.528, true],
    ['Lok Ma Chau, Hong Kong', 114.065, 22.508, false],
    ['Gongbei, Zhuhai', 113.548, 22.222, true],
    ['Portas do Cerco, Macao', 113.548, 22.212, false],
    ['Dandong', 124.383, 40.129, true],
    ['Sinuiju', 124.398, 40.1, false],
    ['Ruili', 97.852, 24.013, true],
    ['Muse', 97.905, 23.978, false],
    ['Victoria Harbour, Hong Kong', 114.1694, 22.2936, false],
    ['Macao', 113.5439, 22.1987, false],
    ['Taipei', 121.5654, 25.033, false],
    ['Kaohsiung', 120.3014, 22.6273, false],
    ['Seoul', 126.978, 37.5665, false],
    ['Paris', 2.3522, 48.8566, false],
    ['Haikou, Hainan', 110.3312, 20.0311, true],
    ['Lhasa', 91.1409, 29.6456, true],
  ];
  for (const [where, lng, lat, mainland] of cases) {
    assert.equal(inMainlandChina(lng, lat), mainland, where);
    const gcj = mainland ? gcjFromWgs(lng, lat) : [lng, lat];
    const bd = mainland ? bdFromGcj(...gcj) : [lng, lat];
    near(fromWgs84(lng, lat, 'WGS84'), [lng, lat], 0, `${where} WGS-84`);
    near(fromWgs84(lng, lat, 'GCJ02'), gcj, 1e-7, `${where} GCJ-02`);
    near(fromWgs84(lng, lat, 'BD09'), bd, 1e-7, `${where} BD-09`);
    // And typed back in each system, the same WGS-84 point (within a metre).
    near(toWgs84(...gcj, 'GCJ02'), [lng, lat], 1e-5, `${where} from GCJ-02`);
    near(toWgs84(...bd, 'BD09'), [lng, lat], 1e-5, `${where} from BD-09`);
    if (mainland) assert.ok(Math.hypot(gcj[0] - lng, gcj[1] - lat) > 1e-3, `${where} is moved`);
  }
});

test('the selector says where the offsets apply', () => {
  for (const s of SYSTEMS.filter((s) => s.id !== 'WGS84')) assert.match(s.label, /大陆/, s.id);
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
