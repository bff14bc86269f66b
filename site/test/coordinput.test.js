import { test } from 'node:test';
import assert from 'node:assert/strict';
import '../tools/pageglobals.mjs'; // before the page modules that take the build's constants
import { parseCoordinates, typedToWgs84 } from '../src/search/coordinput.js';
import { fromWgs84, toWgs84, formatDecimal, SYSTEMS } from '../src/geo/coords.js';

const close = (got, lng, lat) => got && Math.abs(got.lng - lng) < 1e-9 && Math.abs(got.lat - lat) < 1e-9;

test('the forms a user types give the point meant', () => {
  const cases = [
    ['116.397128,39.916527', 116.397128, 39.916527],
    ['116.397128, 39.916527', 116.397128, 39.916527],
    ['116.397128 39.916527', 116.397128, 39.916527],
    ['116.397128，39.916527', 116.397128, 39.916527],
    ['116.397128;39.916527', 116.397128, 39.916527],
    ['116.397128；39.916527', 116.397128, 39.916527],
    ['-0.127500,51.507200', -0.1275, 51.5072],
    ['39.9,116.4', 116.4, 39.9], // a second value beyond ±90 is the longitude
    ['40.71,-74.006', 40.71, -74.006], // ambiguous: longitude first, as copied
    ['39°54′27″N 116°23′50″E', 116 + 23 / 60 + 50 / 3600, 39.9075],
    ['39°54\'27"N 116°23\'50"E', 116 + 23 / 60 + 50 / 3600, 39.9075],
    ['116°23′50″E 39°54′27″N', 116 + 23 / 60 + 50 / 3600, 39.9075],
    ['33°51′54″S, 151°12′34″E', 151 + 12 / 60 + 34 / 3600, -(33 + 51 / 60 + 54 / 3600)],
    ['40°42′N 74°00′W', -74, 40.7],
    ['39.9075N 116.3972E', 116.3972, 39.9075],
    ['N39.9075 E116.3972', 116.3972, 39.9075],
    ['22.3S, 43.2W', -43.2, -22.3],
    ['１１６.４，３９.９', 116.4, 39.9], // full-width digits
    ['\u202e116.4,39.9\ufeff', 116.4, 39.9], // invisible marks
    ['116.4' + ' '.repeat(40000) + '39.9', 116.4, 39.9], // one long run of spaces
  ];
  for (const [text, lng, lat] of cases) assert.ok(close(parseCoordinates(text), lng, lat), `${text}: ${JSON.stringify(parseCoordinates(text))}`);
});

test('coordinates that cannot be are refused; names are left to the search', () => {
  for (const text of ['200,10', '95.5,100', '181 0', '95N 10E', '39°61′N 116°E', '39°54′61″N 116°E', '1,2,3', '116.4', '39N 40N'])
    assert.ok(parseCoordinates(text)?.error, text);
  for (const text of ['北京', 'London', 'Route 66', '', '   ', 'NEWS', '1 '.repeat(50000)]) assert.equal(parseCoordinates(text), null, text.slice(0, 20));
});

// What "复制经纬度坐标" copies is the two boxes, six decimals each.
const copyText = (wgsLng, wgsLat, system) => fromWgs84(wgsLng, wgsLat, system).map(formatDecimal).join(',');

test('the copied text, pasted, finds the same point and shows the same text, in every system', () => {
  const points = [
    [116.397128, 39.916527], // Beijing
    [121.4737, 31.2304], // Shanghai
    [114.1694, 22.3193], // Hong Kong
    [126.978, 37.5665], // Seoul
    [2.3522, 48.8566], // Paris
    [-74.006, 40.7128],
    [151.2093, -33.8688],
    [0, 0],
    [-179.999999, -89.999999],
  ];
  const convert = { toWgs84, fromWgs84 };
  for (const { id } of SYSTEMS)
    for (const [lng, lat] of points) {
      const text = copyText(lng, lat, id);
      const typed = parseCoordinates(text);
      const [wl, wt] = typedToWgs84(typed.lng, typed.lat, id, convert);
      assert.equal(copyText(wl, wt, id), text, `${id} ${text}`);
      assert.ok(Math.abs(wl - lng) < 2e-6 && Math.abs(wt - lat) < 2e-6, `${id} ${text}: ${wl},${wt}`);
    }
});
