import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createGazetteer } from '../src/search/gazetteer.js';
import { searchShards } from '../tools/searchshards.mjs';
import { stationNames } from '../tools/searchplaces/stations.mjs';
import { airportShortForms } from '../tools/searchplaces/airports.mjs';
import { railwayStations, airports } from '../tools/landmarksources.mjs';

const open = (shards) => createGazetteer(async (i) => JSON.parse(JSON.stringify(shards[i])));

test('a station is found by its name with 站 and with the word for its kind, never by its bare name', () => {
  const cases = [
    [['南京南', '火车'], ['南京南站', '南京南火车站']],
    [['南京南站', '地铁'], ['南京南站', '南京南地铁站']], // a metro stop OpenStreetMap names with 站
    [['人民广场', '地铁'], ['人民广场站', '人民广场地铁站']],
    [['虹桥火车站', '地铁'], ['虹桥火车站']], // it says its kind already
    [['北京西地铁', '地铁'], ['北京西地铁站']],
  ];
  assert.deepEqual(
    cases.map(([args]) => [args, stationNames(...args)]),
    cases,
  );
});

test("an airport's short forms: without 国际, without the name of the division it begins with, never shorter than two characters before 机场", () => {
  const cases = [
    [['上海浦东国际机场', ['上海市', '上海']], ['上海浦东机场', '浦东国际机场', '浦东机场']],
    [['北京首都国际机场', ['北京市', '北京', '顺义区', '顺义']], ['北京首都机场', '首都国际机场', '首都机场']],
    [['广州白云国际机场', ['广东省', '广东', '广州市', '广州']], ['广州白云机场', '白云国际机场', '白云机场']],
    [['南京禄口国际机场', ['上海']], ['南京禄口机场']], // no division of its own before the name
    [['大连机场', ['大连市', '大连']], []], // 机场 alone is no name
    [['Pudong', ['上海']], []],
  ];
  assert.deepEqual(
    cases.map(([args]) => [args, airportShortForms(...args)]),
    cases,
  );
});

// ---- ranking, on a few made-up places ----------------------------------

const place = (key, kind, names, lng, lat, score, within = [], more = {}) => ({ key, kind, names, lng, lat, score, label: names[0], ctx: '', in: within, full: names[0], ...more });
const small = open(
  searchShards([
    place('CN.04', 'division', ['江苏省', '江苏'], 119.5, 32.9, 8e7, ['CN'], { level: 1 }),
    place('p3201', 'city', ['南京市', '南京'], 118.78, 32.06, 8e6, ['CN', 'CN.04'], { level: 2, zoom: 9 }),
    place('s1', 'station', ['南京南站', '南京南火车站'], 118.79314, 31.97071, 2, ['CN', 'CN.04', 'p3201'], { osm: true }),
    place('s2', 'subway', ['南京南站', '南京南地铁站'], 118.79278, 31.97121, 1, ['CN', 'CN.04', 'p3201'], { osm: true }),
    // One name, two metro stops far apart.
    place('s3', 'subway', ['人民广场站'], 126.598, 45.771, 1, ['CN', 'CN.08']),
    place('s4', 'subway', ['人民广场站'], 120.263, 30.183, 1, ['CN', 'CN.02']),
    place('a1', 'airport', ['上海浦东国际机场', '浦东机场', 'Shanghai Pudong International Airport'], 121.8015, 31.1523, 0, ['CN', 'CN.23'], { codes: ['PVG'] }),
    // A district whose short form a mountain bears, and the mountain.
    place('d1', 'district', ['泰山区', '泰山'], 117.13, 36.19, 8e5, ['CN', 'CN.16'], { level: 3 }),
    place('k1', 'peak', ['泰山'], 117.1, 36.25, 0, ['CN', 'CN.16']),
    // A village that only shares a mountain's name, and the mountain.
    place('g1', 'city', ['华山'], 118.2, 31.9, 0, ['CN', 'CN.01']),
    place('k2', 'peak', ['华山'], 110.08, 34.48, 0, ['CN', 'CN.26']),
    // Towns named after mountains: one by the data's 华山, one far from it;
    // only far ones for the data's 凤凰山, one of many so named.
    place('t1', 'town', ['华山镇'], 110.09, 34.56, 0, ['CN', 'CN.26', 'd610582'], { up: '华阴市' }),
    place('t2', 'town', ['华山镇'], 116.6, 34.7, 0, ['CN', 'CN.04', 'd320321'], { up: '丰县' }),
    place('k3', 'peak', ['凤凰山'], 108.68, 27.9, 0, ['CN', 'CN.18']),
    place('t3', 'town', ['凤凰山街道'], 119.13, 40.37, 0, ['CN', 'CN.10', 'd130302'], { up: '海港区' }),
    // A city that shares a river's name stays the city.
    place('g2', 'city', ['汉江'], 121.0, 30.0, 2e5, ['CN', 'CN.02']),
    place('r1', 'river', ['汉江'], 112.0, 32.0, 0, ['CN', 'CN.12'], { zoom: 7 }),
    // A landmark abroad does not beat the capital of its name (PVG is no place's name).
    place('g3', 'city', ['Paris'], 2.35, 48.85, 2e6, ['FR'], { capital: true }),
    place('a2', 'airport', ['Paris'], 2.55, 49.0, 0, ['FR']),
    // Nor a city abroad by a name in another script (Winnipeg, not its lake).
    place('g4', 'city', ['Winnipeg'], -97.14, 49.9, 7e5, ['CA']),
    place('l1', 'lake', ['Winnipeg'], -98.0, 53.0, 0, ['CA']),
    // Airports' codes that a village and a division bear as names.
    place('g5', 'city', ['Mel'], 12.09, 46.06, 1744, ['IT']),
    place('a3', 'airport', ['墨尔本机场', 'Melbourne Airport'], 144.84, -37.67, 0, ['AU'], { codes: ['MEL'] }),
    place('v1', 'division', ['Aceh', 'ACE'], 95.33, 5.54, 6e5, ['ID']),
    place('a4', 'airport', ['兰萨罗特机场', 'Lanzarote Airport'], -13.6, 28.95, 0, ['ES'], { codes: ['ACE'] }),
  ]),
);

test('a landmark is found by its names and lands at its own point, at the zoom of its kind', async () => {
  const cases = [
    ['南京南站', 's1', 16, true], // the station before the metro stop of the name, both listed
    ['南京南火车站', 's1', 16, false],
    ['南京南地铁站', 's2', 16, false],
    ['南京市南京南站', 's1', 16, true], // after its city or province
    ['江苏南京南站', 's1', 16, true],
    ['浦东机场', 'a1', 13, false],
    ['Shanghai Pudong International Airport', 'a1', 13, false],
    ['pvg', 'a1', 13, false],
    ['华山', 'k2', 12, false],
  ];
  const got = [];
  for (const [q] of cases) {
    const a = await small.lookup(q);
    got.push([q, a.sure && !a.approx ? a.best.key : null, a.best?.zoom, a.candidates.length > 1]);
  }
  assert.deepEqual(got, cases);
});

// [query, the key applied (null if none), the keys listed] for each case's query.
const answered = async (cases) => {
  const got = [];
  for (const [q] of cases) {
    const a = await small.lookup(q);
    got.push([q, a.sure ? a.best.key : null, a.candidates.map((c) => c.key)]);
  }
  return got;
};

test('a landmark never wins over a division or a larger place of its name; a village that only shares it gives way', async () => {
  const cases = [
    ['泰山', 'd1', ['d1', 'k1']], // the district by its short form; the mountain listed
    ['汉江', 'g2', ['g2', 'r1']],
    ['Paris', 'g3', ['g3', 'a2']],
    ['Winnipeg', 'g4', ['g4', 'l1']],
    ['华山', 'k2', ['k2']], // the village is not offered as the mountain
    ['凤凰山', null, ['k3', 't3']], // one of many mountains so named: listed with the street named after another
  ];
  assert.deepEqual(await answered(cases), cases);
});

test("an airport's code in capitals is the airport before a village of those letters, never before a division; in small letters the village first", async () => {
  const cases = [
    ['MEL', 'a3', ['a3', 'g5']],
    ['mel', 'g5', ['g5', 'a3']],
    ['ACE', 'v1', ['v1', 'a4']],
    ['PVG', 'a1', ['a1']],
  ];
  assert.deepEqual(await answered(cases), cases);
});

test('landmarks of one kind and name far apart are a guess, both listed; a bare station name only lists the stations', async () => {
  const shared = await small.lookup('人民广场站');
  assert.deepEqual([shared.sure, shared.shared, shared.candidates.map((c) => c.key).sort()], [true, true, ['s3', 's4']]);
  const bare = await small.lookup('南京南');
  assert.equal(bare.sure, false);
  assert.deepEqual((await small.prefixes('南京南')).map((c) => c.key).sort(), ['s1', 's2']);
});

test("a landmark's row says its kind and whether it is OpenStreetMap's (the map credits it while shown)", async () => {
  const station = (await small.lookup('南京南火车站')).best;
  const airport = (await small.lookup('浦东机场')).best;
  assert.deepEqual([station.kind, station.landmark, station.osm, airport.kind, airport.landmark, airport.osm], ['station', true, true, 'airport', true, false]);
});

// ---- the shipped data ----------------------------------------------------

const world = open(searchShards());
const km = (a, b) => Math.hypot(a.lat - b.lat, (a.lng - b.lng) * Math.cos((a.lat * Math.PI) / 180)) * 111.2;
const stations = railwayStations();
const sourcePoint = (name, kind) => stations.find((s) => s.name === name && s.kind === kind);
const airport = (iata) => airports().find((a) => a.row.iata_code === iata);

test("the built data finds China's great stations and airports by the names people say, at the source's point", async () => {
  const cases = [
    ['南京南站', 'station', sourcePoint('南京南', 'train')],
    ['北京南站', 'station', sourcePoint('北京南', 'train')],
    ['上海虹桥站', 'station', sourcePoint('上海虹桥', 'train')],
    ['北京站', 'station', sourcePoint('北京', 'train')], // not 北京市, approximate
    ['南京南地铁站', 'subway', sourcePoint('南京南站', 'subway')],
    ['浦东机场', 'airport', airport('PVG')],
    ['首都机场', 'airport', airport('PEK')],
    ['白云机场', 'airport', airport('CAN')],
    ['上海浦東國際機場', 'airport', airport('PVG')],
    ['PVG', 'airport', airport('PVG')],
  ];
  const wrong = [];
  for (const [q, kind, truth] of cases) {
    const a = await world.lookup(q);
    if (!(a.sure && !a.approx && a.best.kind === kind && km(a.best, truth) < 0.3)) wrong.push(`${q} → ${a.sure ? 'sure' : 'guess'} ${a.best ? `${a.best.kind} ${a.best.label} ${a.best.lat},${a.best.lng}` : 'nothing'}`);
  }
  assert.deepEqual(wrong, []);
});

test("the built data finds Natural Earth's mountains, lakes and China's rivers by their Chinese, traditional and English names, a lake and a river shown whole", async () => {
  const cases = [
    ['华山', 'peak', 34.43598, 110.12916, 12],
    ['珠穆朗玛峰', 'peak', 27.98048, 86.88063, 12],
    ['Mount Everest', 'peak', 27.98048, 86.88063, 12],
    ['鄱陽湖', 'lake', 29.13, 116.23, [7, 10]],
    ['青海湖', 'lake', 36.91, 100.14, [8, 10]],
    ['长江', 'river', 30.41, 111.71, [4, 6]],
    ['黄河', 'river', 38.02, 106.18, [4, 6]],
  ];
  const wrong = [];
  for (const [q, kind, lat, lng, zoom] of cases) {
    const a = await world.lookup(q);
    const z = a.best?.zoom;
    const zoomOk = Array.isArray(zoom) ? z >= zoom[0] && z <= zoom[1] : z === zoom;
    if (!(a.sure && a.best.kind === kind && km(a.best, { lat, lng }) < 5 && zoomOk)) wrong.push(`${q} → ${a.best ? `${a.best.kind} ${a.best.label} ${a.best.lat},${a.best.lng} z${z}` : 'nothing'}`);
  }
  assert.deepEqual(wrong, []);
  // Korea's 汉江 is no river of the data: Hubei's bears the name too.
  assert.ok(!(await world.lookup('汉江')).candidates.some((c) => c.kind === 'river'));
});

test("the built data keeps divisions and cities before landmarks of their names; an airport named only by its city's name, by a Chinese city it lies far from, or by the airport that took its codes, is not found by it, nor a lake by the bare word 水库", async () => {
  const cases = [
    ['泰山', (a) => a.best?.level === 3],
    ['太湖', (a) => a.best?.level === 3 && a.candidates.some((c) => c.kind === 'lake')], // the county; the lake listed
    ['凤凰山', (a) => !a.sure], // Natural Earth's is in Guizhou; the towns named after one elsewhere
    ['襄阳国际机场', (a) => !a.candidates.some((c) => c.kind === 'airport')], // Natural Earth's Chinese name of Korea's Yangyang
    ['昆明长水国际机场', (a) => !a.candidates.some((c) => c.kind === 'airport')], // the later name of Wujiaba's point and codes
    ['水库', (a) => !a.candidates.some((c) => c.kind === 'lake')], // its Chinese name of a reservoir it names Dam
    ['北京', (a) => a.best?.level === 1],
    // Natural Earth's Chinese names of Saratov's and Santiago de los Caballeros' airports
    ['薩拉托夫', (a) => a.sure && !a.candidates.some((c) => c.landmark)],
    ['聖地牙哥', (a) => a.sure && !a.candidates.some((c) => c.landmark)],
  ];
  const wrong = [];
  for (const [q, ok] of cases) {
    const a = await world.lookup(q);
    if (!ok(a)) wrong.push(`${q} → ${a.best ? `${a.best.kind} ${a.best.label}` : 'nothing'}`);
  }
  assert.deepEqual(wrong, []);
});
