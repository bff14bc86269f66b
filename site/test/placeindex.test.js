import { test } from 'node:test';
import assert from 'node:assert/strict';
import countries from 'i18n-iso-countries';
import { createGazetteer, nameVariants, SHARDS } from '../src/placeindex.js';
import { searchShards } from '../tools/searchdata.mjs';
import { worldShapes, divisionShapes } from '../tools/places.mjs';
import { readCities } from '../tools/geonames.mjs';
import { containsPoint } from '../tools/geo.mjs';

// A gazetteer over shards held in memory; `reads` counts the shards read.
function open(shards) {
  const reads = [];
  const g = createGazetteer(async (i) => {
    reads.push(i);
    return JSON.parse(JSON.stringify(shards[i]));
  });
  return { g, reads };
}

// ---- ranking rules, on a few made-up places ---------------------------------

const place = (key, kind, names, lng, lat, score, within = []) => ({ key, kind, names, lng, lat, score, label: names[0], ctx: '', in: within });
const small = open(
  searchShards([
    place('XX', 'country', ['Parisland'], 10, 10, 9e7),
    place('g1', 'city', ['Parisville'], 20, 10, 5e6, ['XX']),
    place('g2', 'city', ['Paris', '巴黎'], 2.35, 48.85, 2e6, ['FR', 'FR.11']),
    place('g3', 'city', ['Paris'], -95.55, 33.66, 2e4, ['US', 'US.TX']),
    place('CN.11', 'division', ['湖南省', 'Hunan'], 113, 28, 6e7, ['CN']),
    place('g4', 'city', ['湖南'], 136.1, 35.0, 0, ['JP', 'JP.35']),
    place('g5', 'city', ['湖南镇'], 119, 27, 9e8, ['CN', 'CN.02']),
    place('US.NY', 'division', ['New York'], -73.8, 42.65, 2e7, ['US']),
    place('g6', 'city', ['New York'], -74, 40.7, 8e6, ['US', 'US.NY']),
    place('g7', 'city', ['杭州市', '杭州'], 120.16, 30.29, 6e6, ['CN', 'CN.02']),
    place('g8', 'city', ['南昌市'], 115.9, 28.7, 2e6, ['CN', 'CN.03']),
    place('d1', 'district', ['西湖区'], 120.13, 30.26, 3e6, ['CN', 'CN.02', 'g7']),
    place('d2', 'district', ['西湖区'], 115.88, 28.66, 1e6, ['CN', 'CN.03', 'g8']),
    place('g9', 'city', ['西湖'], 103.78, 36.07, 0, ['CN', 'CN.15']),
  ]),
).g;

test('whole names first, then population; prefixes only when asked', async () => {
  const cases = [
    ['paris', 'g2'], // exact, the more populous Paris
    ['  PARIS ', 'g2'],
    ['巴黎', 'g2'],
    ['pari', null], // only a prefix of names
    ['湖南', 'CN.11'], // the division by its short form, not the town named exactly so
    ['湖南省', 'CN.11'],
    ['new york', 'g6'], // the city over the state around it that bears its name
    ['西湖', 'd1'], // a district by its short form, the one in the larger city
    ['南昌市西湖区', 'd2'], // compound: inside the city named first
    ['杭州西湖区', 'd1'],
    ['南昌市巴黎', null], // compound parts that do not nest
    ['qxzqxz', null],
    ['', null],
  ];
  for (const [q, key] of cases) assert.equal((await small.exact(q))?.key ?? null, key, q);
  const prefixes = [
    ['pari', 'XX'], // the most populous place whose name begins so
    ['parisv', 'g1'],
    ['湖南', 'g5'], // 湖南镇 begins with 湖南
    ['q', null],
  ];
  for (const [q, key] of prefixes) assert.equal((await small.prefix(q))?.key ?? null, key, q);
});

test('name variants add or remove one Chinese division suffix', () => {
  const has = (q, v) => nameVariants(q).includes(v);
  assert.ok(has('广州市', '广州') && has('广州', '广州市'));
  assert.ok(has('  四川省 ', '四川') && has('四川', '四川省'));
  assert.ok(has('内蒙古', '内蒙古自治区') && has('香港特别行政区', '香港'));
  assert.ok(!has('湖南', '湖南镇'), 'a town suffix is not added');
  assert.ok(nameVariants('市').every((v) => v.startsWith('市')), 'a bare suffix is not removed');
  assert.deepEqual(nameVariants('Paris'), ['paris']);
  assert.deepEqual(nameVariants(''), []);
});

// ---- the shipped data: every kind of place lands inside itself -------------

const shards = searchShards();
const world = open(shards);

const shapes = worldShapes();
const countryShape = (alpha2) => shapes.find((f) => f.id === countries.alpha2ToNumeric(alpha2)).geometry;
const divisions = divisionShapes();
const divisionShape = (code) => divisions.find((f) => f.properties.gn_a1_code === code).geometry;
// Districts have no outline in the data: these boxes (generous, read off an
// atlas) hold each one whole.
const DISTRICT_BOX = {
  杭州西湖区: [119.98, 30.1, 120.18, 30.35],
  北京朝阳区: [116.35, 39.8, 116.65, 40.1],
  上海浦东新区: [121.45, 30.85, 121.98, 31.4],
};
const cities = readCities();
const cityRow = (name, cc) => cities.filter((c) => c.name === name && c.country === cc).sort((a, b) => b.population - a.population)[0];

// [query, where it must land]: an outline from the data sources, or a GeoNames
// city (within 0.15° of its point).
const inside = (geometry) => (p) => containsPoint(geometry, [p.lng, p.lat]);
const inBox = (name) => (p) => {
  const [w, s, e, n] = DISTRICT_BOX[name];
  return p.lng >= w && p.lng <= e && p.lat >= s && p.lat <= n;
};
const near = (row) => (p) => Math.abs(p.lng - row.lng) <= 0.15 && Math.abs(p.lat - row.lat) <= 0.15;
const LANDINGS = [
  ['北京', near(cityRow('Beijing', 'CN'))],
  ['上海', near(cityRow('Shanghai', 'CN'))],
  ['广州', near(cityRow('Guangzhou', 'CN'))],
  ['London', near(cityRow('London', 'GB'))],
  ['悉尼', near(cityRow('Sydney', 'AU'))],
  ['Москва', near(cityRow('Moscow', 'RU'))],
  ['Paris', near(cityRow('Paris', 'FR'))],
  ['日本', inside(countryShape('JP'))],
  ['Japan', inside(countryShape('JP'))],
  ['印度', inside(countryShape('IN'))],
  ['India', inside(countryShape('IN'))],
  ['France', inside(countryShape('FR'))],
  ['意大利', inside(countryShape('IT'))],
  ['澳大利亚', inside(countryShape('AU'))],
  ['德国', inside(countryShape('DE'))],
  ['Germany', inside(countryShape('DE'))],
  ['Deutschland', inside(countryShape('DE'))],
  ['湖南', inside(divisionShape('CN.11'))],
  ['湖南省', inside(divisionShape('CN.11'))],
  ['广东省', inside(divisionShape('CN.30'))],
  ['四川', inside(divisionShape('CN.32'))],
  ['内蒙古', inside(divisionShape('CN.20'))],
  ['内蒙古自治区', inside(divisionShape('CN.20'))],
  ['新疆', inside(divisionShape('CN.13'))],
  ['California', inside(divisionShape('US.CA'))],
  ['Texas', inside(divisionShape('US.TX'))],
  ['Bavaria', inside(divisionShape('DE.02'))],
  ['加利福尼亚', inside(divisionShape('US.CA'))],
  ['巴伐利亚', inside(divisionShape('DE.02'))],
  ['香港', inside(countryShape('HK'))],
  ['西湖', inBox('杭州西湖区')],
  ['朝阳区', inBox('北京朝阳区')],
  ['浦东新区', inBox('上海浦东新区')],
  ['北京市朝阳区', inBox('北京朝阳区')],
  ['杭州市西湖区', inBox('杭州西湖区')],
  ['广东省深圳市', near(cityRow('Shenzhen', 'CN'))],
];

test('each kind of place lands inside it, with its Chinese name shown', async () => {
  const wrong = [];
  for (const [q, ok] of LANDINGS) {
    const hit = await world.g.exact(q);
    if (!hit || !ok(hit)) wrong.push(`${q} → ${hit ? `${hit.label} ${hit.lng},${hit.lat}` : 'nothing'}`);
    else if (!/\p{Script=Han}/u.test(hit.label)) wrong.push(`${q} → label ${hit.label}`);
  }
  assert.deepEqual(wrong, []);
});

test('countries and divisions land inside their outlines, all of them', () => {
  const outside = [];
  const rows = shards.flatMap((s) => s.places);
  const seen = new Set();
  for (const [lat, lng, kind, , label, , key] of rows) {
    if (seen.has(key) || kind > 1) continue;
    seen.add(key);
    const shapes = kind === 0 ? [countryShape(key)] : divisions.filter((f) => f.properties.gn_a1_code === key || `ne${f.properties.ne_id}` === key).map((f) => f.geometry);
    if (!shapes.some((g) => containsPoint(g, [lng, lat]))) outside.push(`${key} ${label}`);
  }
  assert.deepEqual(outside, []);
});

test('a search reads one shard, a compound name a few, never the whole set', async () => {
  for (const [q, most] of [['北京', 1], ['Deutschland', 1], ['北京市朝阳区', 3]]) {
    const { g, reads } = open(shards);
    assert.ok(await g.exact(q), q);
    assert.ok(reads.length >= 1 && reads.length <= most, `${q}: ${reads.length} shards`);
  }
  const sizes = shards.map((s) => JSON.stringify(s).length);
  const total = sizes.reduce((a, b) => a + b);
  assert.equal(sizes.length, SHARDS);
  assert.ok(Math.max(...sizes) < total / 10, 'no shard holds a large part of the data');
});

test('a found country or division is shown whole: the larger, the farther out', async () => {
  const zooms = [];
  for (const q of ['俄罗斯', '中国', '日本', '湖南', '海南省', '新加坡']) zooms.push((await world.g.exact(q)).zoom);
  const [russia, china, japan, hunan, hainan, singapore] = zooms;
  assert.ok(russia <= 2 && russia < china && china < japan && japan < hunan && hunan < hainan && hainan < singapore, zooms.join(' '));
  assert.ok(singapore <= 10, `not closer than a city's view: ${singapore}`);
});

test('a place found by another script is shown by its short simplified Chinese name', async () => {
  const shown = [];
  for (const q of ['Guangdong', 'Yunnan', 'Xinjiang', 'Kowloon']) shown.push((await world.g.exact(q)).name);
  assert.deepEqual(shown, ['广东', '云南', '新疆', '九龙']);
});
