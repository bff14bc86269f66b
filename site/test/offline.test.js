import '../tools/pageglobals.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chineseName, labelsText, divisionFinder, CHINESE_LABELLED } from '../tools/mapplaces.mjs';
import { readCities } from '../tools/geonames.mjs';
import { chineseNamer } from '../tools/chinesenames.mjs';
import { divisionLines } from '../tools/divisions.mjs';
import { parsePlaces } from '../src/map/placesfile.js';
import { placeLabels, FONT_PX } from '../src/map/labelfit.js';
import { nearestIndex, nearest, distanceKm, describeNearest } from '../src/map/nearest.js';
import { inMainlandChina } from '../src/geo/coords.js';

const places = parsePlaces(labelsText());

// Web Mercator at `zoom` around a centre, as the map draws it.
function viewAt(lat, lng, zoom, width = 687, height = 480) {
  const scale = 256 * 2 ** zoom;
  const px = (lng) => ((lng + 180) / 360) * scale;
  const py = (lat) => ((1 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / Math.PI) / 2) * scale;
  const x0 = px(lng) - width / 2;
  const y0 = py(lat) - height / 2;
  const lngAt = (x) => ((x0 + x) / scale) * 360 - 180;
  const latAt = (y) => (Math.atan(Math.sinh(Math.PI * (1 - (2 * (y0 + y)) / scale))) * 180) / Math.PI;
  return {
    view: { west: lngAt(0), east: lngAt(width), north: latAt(0), south: latAt(height), width, height },
    toPoint: (la, ln) => [px(ln) - x0, py(la) - y0],
  };
}
const measure = (text, size) => text.length * FONT_PX[size];
const overlaps = (a, b) => !(a.right + 3 <= b.left || b.right + 3 <= a.left || a.bottom + 3 <= b.top || b.bottom + 3 <= a.top);

test('labels: the largest place first, none overlapping another or a panel', () => {
  const panels = [{ left: 0, top: 380, right: 260, bottom: 480 }, { left: 290, top: 0, right: 687, bottom: 45 }];
  for (const [where, lat, lng, zoom] of [['Beijing', 39.9, 116.4, 8], ['Pearl River delta', 22.5, 113.9, 10], ['Europe', 48.5, 8, 4]]) {
    const { view, toPoint } = viewAt(lat, lng, zoom);
    const kept = placeLabels(places, view, toPoint, measure, { reserved: panels, maxLabels: 1000, maxTried: 1e6 });
    assert.ok(kept.length >= 10, `${where}: ${kept.length} labels`);
    const keptSet = new Set(kept.map((l) => l.index));
    for (const [i, a] of kept.entries()) {
      assert.ok(a.left >= 0 && a.top >= 0 && a.right <= view.width && a.bottom <= view.height, `${where}: ${places.label[a.index]} inside`);
      for (const p of panels) assert.ok(!overlaps(a, p), `${where}: ${places.label[a.index]} clear of the panels`);
      for (const b of kept.slice(i + 1)) assert.ok(!overlaps(a, b), `${where}: ${places.label[a.index]} / ${places.label[b.index]}`);
    }
    // Every place left out in the view was blocked by a larger one kept (or a panel, or the edge).
    const blockers = [...kept, ...panels];
    for (let i = 0; i < places.count; i++) {
      const [x, y] = toPoint(places.lat[i], places.lng[i]);
      if (keptSet.has(i) || x < 0 || y < 0 || x > view.width || y > view.height) continue;
      const h = FONT_PX[places.size[i]] + 2;
      const w = measure(places.label[i], places.size[i]);
      const boxes = [{ left: x - 3, right: x + 5 + w, top: y - h / 2, bottom: y + h / 2 }, { left: x - 5 - w, right: x + 3, top: y - h / 2, bottom: y + h / 2 }];
      for (const b of boxes) {
        const out = b.left < 0 || b.top < 0 || b.right > view.width || b.bottom > view.height;
        assert.ok(out || blockers.some((k) => (k.index === undefined || k.index < i) && overlaps(b, k)), `${where}: ${places.label[i]} left out`);
      }
    }
  }
});

test('labels: Chinese names where GeoNames has them, and the big cities of the view', () => {
  const cases = [
    ['Beijing', 39.9, 116.4, 8, ['北京', '天津']],
    ['Pearl River delta', 22.5, 113.9, 10, ['深圳', '香港', '九龙']],
    ['Europe', 48.5, 8, 4, ['巴黎', '伦敦', '柏林']],
  ];
  for (const [where, lat, lng, zoom, want] of cases) {
    const { view, toPoint } = viewAt(lat, lng, zoom);
    const shown = placeLabels(places, view, toPoint, measure).map((l) => places.label[l.index]);
    for (const name of want) assert.ok(shown.includes(name), `${where}: ${name} in ${shown.join(' ')}`);
  }
  const names = [
    [['九龍', '意法半'], '九龙'],
    [['深セン市', '深圳', '深圳市'], '深圳'],
    [['Toquio - 東京', '东京', '東京', '東京都'], '东京'],
    [['臺北市', '台北市'], '台北市'],
    [[], ''],
  ];
  for (const [han, want] of names) assert.equal(chineseName(han), want, han.join());
});

test('labels: inside China every label is in Chinese, abroad the Latin name stays', () => {
  const han = /^\p{Script=Han}+$/u;
  // The outline is Natural Earth's 1:10m: a few towns across the border lie inside it.
  const countryOf = new Map(readCities().map((c) => [`${c.lat.toFixed(4)},${c.lng.toFixed(4)}`, c.country]));
  const latin = [];
  for (let i = 0; i < places.count; i++) {
    if (!inMainlandChina(places.lng[i], places.lat[i]) || han.test(places.label[i])) continue;
    const country = countryOf.get(`${places.lat[i].toFixed(4)},${places.lng[i].toFixed(4)}`);
    if (CHINESE_LABELLED.has(country)) latin.push(places.label[i]);
  }
  assert.deepEqual(latin.slice(0, 10), []);
  // GeoNames' rows named only in Latin letters: a town of Tianjin's spelt
  // like one of its towns takes that one's name, others give way; Tours
  // abroad keeps its name.
  const city = (name, country, han = []) => ({ id: 1, name, han, lat: 40, lng: 117.2, country, featureCode: 'PPL', population: 2000 });
  const rows = [city('Baijian', 'CN'), city('Sok Kwu Wan', 'HK'), city('Xqzt', 'CN'), city('Tanshui', 'TW', ['淡水']), city('Tours', 'FR')];
  const text = labelsText(rows, () => '天津');
  assert.deepEqual(text.trim().split('\n').map((line) => line.split('\t')[1]), ['白涧', '淡水', 'Tours']);
  // China's towns that GeoNames names in Latin letters only, by the division spelt so in their province.
  const namer = chineseNamer();
  for (const [latin, province, want] of [
    ["Tai’an", '山东', '泰安'],
    ['Changshu City', '江苏', '常熟'],
    ['Zhu Cheng City', '山东', '诸城'],
    ['Bangjun', '天津', '邦均'],
    ['Bayan Nur', '内蒙古', ''], // its Mongolian spelling, not the pinyin of 巴彦淖尔
    ['Taian', '江苏', ''], // no division of Jiangsu is spelt so
  ]) {
    assert.equal(namer(latin, province), want, `${latin}, ${province}`);
  }
});

test('each place knows the first-level division it lies in', () => {
  const divisionAt = divisionFinder();
  const cases = [
    [116.404, 39.925, '北京'],
    [114.068, 22.546, '广东'],
    [11.576, 48.137, '巴伐利亚'],
    [151.207, -33.868, '新南威尔士州'],
    [-30, 30, ''], // the Atlantic
  ];
  for (const [lng, lat, want] of cases) assert.equal(divisionAt(lng, lat), want, `${lng},${lat}`);
});

test('the nearest place is the nearest of all, and reads as name，division · distance', () => {
  const index = nearestIndex(places);
  // Seeded points, some near the antimeridian and the poles.
  let seed = 7;
  const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const points = Array.from({ length: 60 }, () => [rand() * 170 - 85, rand() * 360 - 180]);
  points.push([-17.8, 179.95], [-17.8, -179.95], [65.5, -168.9], [78.2, 15.6], [39.9042, 116.4074]);
  for (const [lat, lng] of points) {
    let best = Infinity;
    for (let i = 0; i < places.count; i++) best = Math.min(best, distanceKm(lat, lng, places.lat[i], places.lng[i]));
    const hit = nearest(index, lat, lng);
    assert.ok(Math.abs(hit.km - best) < 1e-9, `${lat},${lng}: ${hit.km} against ${best}`);
  }
  assert.match(describeNearest(places, nearest(index, 39.9263, 116.4055)), /^景山，北京 · 0\.\d km$/);
  assert.match(describeNearest(places, nearest(index, 48.86, 2.35)), /^巴黎 · 0\.\d km$/);
  assert.match(describeNearest(places, nearest(index, 22.72, 114.25)), /，广东 · \d+(\.\d)? km$/);
  // Great-circle distances against published figures.
  assert.ok(Math.abs(distanceKm(48.8566, 2.3522, 51.5074, -0.1278) - 343.6) < 1, 'Paris-London');
  assert.ok(Math.abs(distanceKm(0, 0, 0, 180) - Math.PI * 6371.0088) < 1e-6, 'half the equator');
});

test('division borders run between divisions of one country', () => {
  const lines = divisionLines();
  assert.ok(lines.length > 1000, `${lines.length} lines`);
  const near = (lng, lat, tol) => lines.some((line) => line.some(([x, y]) => Math.abs(x - lng) < tol && Math.abs(y - lat) < tol));
  // Beijing / Hebei near Miyun, Texas / Oklahoma on the Red River, Bavaria / Baden-Württemberg.
  for (const [lng, lat] of [[117.4, 40.2], [-97.5, 33.8], [10.1, 48.6]]) assert.ok(near(lng, lat, 0.15), `${lng},${lat}`);
});
