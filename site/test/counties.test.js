// Where China's counties are put, against a small gazetteer of our own.
import test from 'node:test';
import assert from 'node:assert/strict';
import { chinaCounties, chinaPrefectures } from '../tools/counties.mjs';
import { fullerCities, cities500File, wikidataCenters } from '../tools/chinasources.mjs';
import { readCities } from '../tools/geonames.mjs';
import { divisionShapes } from '../tools/searchplaces/index.mjs';
import { containsPoint } from '../tools/geo.mjs';

const ADMIN1 = { 北京市: '22', 浙江省: '02', 江西省: '03' };
const row = (han, lng, lat, admin1, admin2, featureCode = 'PPLA4', latin = []) => ({
  country: 'CN', han, ascii: latin[0] ?? '', alternates: [...han, ...latin.slice(1)], lng, lat, admin1, admin2, featureCode, population: 0,
});
// The counties given a point (the others come with none, for the page to
// show at their prefecture).
const locate = (gazetteer) => {
  const all = chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer });
  const found = new Map(all.filter((c) => c.how).map((c) => [c.name, c]));
  assert.ok(all.every((c) => c.how || (c.lng === null && c.lat === null)));
  return (name) => found.get(name);
};

test('a county is put at its seat, a stem seat or the middle of its towns, or left out', () => {
  const at = locate([
    // 海淀区 named on its seat.
    row(['海淀', '海淀区'], 116.29, 39.99, '22', '11876380', 'PPLA3'),
    // 延庆区 by its seat's name without the suffix.
    row(['延庆'], 115.97, 40.46, '22', '11876380', 'PPLA3'),
    // 南昌县 by its stem would be the city of 南昌 itself.
    row(['南昌'], 115.85, 28.68, '03', '3601', 'PPLA'),
    // 西湖区's towns: three agree (one by its name without 街道); one is filed
    // under another city; a name that two places carry says nothing.
    row(['北山街道'], 120.14, 30.26, '02', '3301'),
    row(['西溪街道'], 120.12, 30.28, '02', '3301'),
    row(['翠苑'], 120.11, 30.29, '02', '3301'),
    row(['古荡街道'], 121.5, 29.9, '02', '3302'),
    row(['三墩镇'], 118.0, 28.0, '02', '3301'),
    row(['三墩镇'], 120.09, 30.33, '02', '3301'),
    // Far off under a code of its own: outvoted by the three.
    row(['灵隐街道'], 119.0, 29.0, '02', '99999999'),
    // 上城区: one town is a name that two places carry, the other stands
    // alone under a code that is not its city's.
    row(['清波街道'], 120.17, 30.24, '02', '3301'),
    row(['清波街道'], 120.5, 30.5, '02', '3301'),
    row(['湖滨街道'], 120.16, 30.26, '02', '99999999'),
  ]);
  assert.deepEqual([at('海淀区').lng, at('海淀区').lat, at('海淀区').how, at('海淀区').city], [116.29, 39.99, 'seat', '北京市']);
  assert.deepEqual([at('延庆区').lng, at('延庆区').how], [115.97, 'stem']);
  assert.equal(at('南昌县'), undefined);
  assert.equal(at('上城区'), undefined);
  assert.deepEqual([at('西湖区').lng, at('西湖区').lat, at('西湖区').how, at('西湖区').prefecture], [120.12, 30.28, 'towns', '3301']);
});

test('a name filed under another city, or one without a city, does not place a county', () => {
  const at = locate([
    row(['西湖区'], 121.5, 29.9, '02', '3302', 'PPLA3'),
    row(['正定'], 114.57, 38.15, '10', '1301', 'PPLA3'),
  ]);
  assert.equal(at('西湖区'), undefined);
  assert.equal(at('正定县'), undefined, 'a province the map does not know is skipped');
});

test('a county is found by the pinyin of its name inside its own prefecture', () => {
  const at = locate([
    // 上城区 spelt as GeoNames spells it, with its suffix.
    row([], 120.17, 30.24, '02', '3301', 'PPLA3', ['Shangcheng', 'Shangcheng Qu']),
    // 青山湖区 of 南昌: a town of that spelling in another prefecture says nothing.
    row([], 116.0, 28.7, '03', '3602', 'PPLA4', ['Qingshanhu']),
    // 南昌县: two places of one spelling in its prefecture: ambiguous.
    row([], 115.9, 28.5, '03', '3601', 'PPLA4', ['Nanchang Xian']),
    row([], 115.8, 28.4, '03', '3601', 'PPLA4', ['Nanchang Xian']),
  ]);
  assert.deepEqual([at('上城区')?.lng, at('上城区')?.how], [120.17, 'pinyin']);
  assert.equal(at('青山湖区'), undefined);
  assert.equal(at('南昌县'), undefined);
});

test("a prefecture is at the capital GeoNames files under its code, else amid its counties", () => {
  const gazetteer = [
    row(['杭州'], 120.16, 30.29, '02', '3301', 'PPLA'),
    row(['宁波'], 121.55, 29.87, '02', '3302', 'PPL'), // not a seat
    row([], 115.9, 28.6, '03', '3601', 'PPLA2'), // under 江西, not 浙江
    row(['镇海区'], 121.7, 29.95, '02', '3302', 'PPLA3'),
  ];
  const counties = chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer });
  const pre = new Map(chinaPrefectures((name) => ADMIN1[name] ?? null, counties, { gazetteer }).map((p) => [p.name, p]));
  assert.deepEqual([pre.get('杭州市').lng, pre.get('杭州市').how], [120.16, 'seat']);
  assert.deepEqual([pre.get('宁波市').lng, pre.get('宁波市').how], [121.7, 'counties']);
  assert.deepEqual([pre.get('南昌市').lng, pre.get('南昌市').how], [115.9, 'seat']);
  assert.deepEqual([pre.get('温州市').lng, pre.get('温州市').how], [null, null]);
  assert.ok(![...pre.keys()].some((n) => n.includes('直辖')), 'groupings are not places');
});

test('the fuller gazetteer places a county only where cities500 leaves it unplaced, and never undoes cities500', () => {
  const gazetteer = [
    // 上城区 by its pinyin in cities500 (a place, not a seat).
    row([], 120.17, 30.24, '02', '3301', 'PPLA4', ['Shangcheng']),
  ];
  const fuller = [
    // The same place again, 1 km off: not a namesake.
    row([], 120.18, 30.245, '02', '3301', '', ['Shangcheng']),
    // A namesake 40 km off that cities500 lacks: 上城区 stays where cities500 put it.
    row([], 120.5, 30.5, '02', '3301', '', ['Shangcheng']),
    // 淳安县's seat, which only the fuller gazetteer holds.
    row([], 119.04, 29.61, '02', '3301', '', ['Chun’an']),
    // 桐庐县 spelt twice in its prefecture: ambiguous, left out.
    row([], 119.68, 29.8, '02', '3301', '', ['Tonglu']),
    row([], 119.3, 29.7, '02', '3301', '', ['Tonglu']),
    // 建德市 spelt so, but filed under another prefecture.
    row([], 119.28, 29.47, '02', '3302', '', ['Jiande']),
  ].map((r, i) => ({ ...r, id: `j${i}` }));
  const all = chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer, fuller });
  const at = new Map(all.map((c) => [c.name, c]));
  assert.deepEqual([at.get('上城区').lng, at.get('上城区').how], [120.17, 'pinyin']);
  assert.deepEqual([at.get('淳安县').lng, at.get('淳安县').lat, at.get('淳安县').how], [119.04, 29.61, 'pinyin-fuller']);
  assert.equal(at.get('桐庐县').how, null);
  assert.equal(at.get('建德市').how, null);
  // Without the fuller gazetteer nothing changes for cities500's own.
  const bare = new Map(chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer }).map((c) => [c.name, c]));
  assert.equal(bare.get('淳安县').how, null);
  assert.deepEqual([bare.get('上城区').lng, bare.get('上城区').how], [120.17, 'pinyin']);
});

test("counties cities500 has no point for land at their own seat, inside their province, from GeoNames' current cities", () => {
  // Hebei (GeoNames admin1 10): seats cities500 lacks, each near where the
  // county seat is (within 0.1 degree).
  const seats = [
    ['高邑县', 114.61, 37.61],
    ['深泽县', 115.2, 38.18],
    ['赞皇县', 114.38, 37.66],
    ['迁安市', 118.7, 40.01],
    ['武安市', 114.2, 36.7],
    ['卢龙县', 118.87, 39.89],
    ['晋州市', 115.04, 38.03],
  ];
  const province = (name) => (name === '河北省' ? '10' : null);
  const gazetteer = readCities(cities500File());
  const before = new Map(chinaCounties(province, { gazetteer }).map((c) => [c.name, c]));
  const after = new Map(chinaCounties(province, { gazetteer, fuller: fullerCities() }).map((c) => [c.name, c]));
  const hebei = divisionShapes().find((f) => f.properties.gn_a1_code === 'CN.10').geometry;
  for (const [name, lng, lat] of seats) {
    assert.equal(before.get(name).how, null, `${name} had no point`);
    const c = after.get(name);
    assert.match(c.how ?? '', /fuller$/, name);
    assert.ok(containsPoint(hebei, [c.lng, c.lat]), `${name} inside Hebei`);
    assert.ok(Math.abs(c.lng - lng) < 0.1 && Math.abs(c.lat - lat) < 0.1, `${name} at ${c.lng},${c.lat}`);
  }
});

test("Wikidata's point places a county nothing else does, only under its own name, alone at that point, and near its prefecture", () => {
  const gazetteer = [
    row(['上城区'], 120.17, 30.24, '02', '3301', 'PPLA3'),
    // 西湖区 only amid its towns: its own recorded point outranks that.
    row(['北山街道'], 120.14, 30.26, '02', '3301'),
    row(['西溪街道'], 120.12, 30.28, '02', '3301'),
  ];
  assert.equal(chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer }).find((c) => c.code === '330106').how, 'towns');
  const wikidata = {
    330106: [30.2619, 120.12549, '西湖区', 'Q10'],
    3301: [30.25, 120.17, '杭州市', 'Q1'],
    // GeoNames places 上城区 already: Wikidata does not move it.
    330102: [30.3, 120.3, '上城区', 'Q2'],
    330111: [30.04998, 119.93697, '富阳区', 'Q3'],
    // Under an older name: another division's code.
    330127: [30.1, 120.0, '淳安', 'Q4'],
    // Two divisions at the very same point: a copy.
    330109: [30.18, 120.26, '萧山区', 'Q5'],
    330110: [30.18, 120.26, '余杭区', 'Q6'],
    // 建德市 300 km from 杭州: beyond any reach, its prefecture's counties all near.
    330182: [27.5, 119.3, '建德市', 'Q7'],
    // A municipality's district, measured from the province's point.
    11: [39.9, 116.4, '北京市', 'Q8'],
    110105: [39.92, 116.44, '朝阳区', 'Q9'],
  };
  const at = new Map(chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer, wikidata }).map((c) => [c.name, c]));
  assert.deepEqual([at.get('上城区').lng, at.get('上城区').how], [120.17, 'seat']);
  const xihu = chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer, wikidata }).find((c) => c.code === '330106');
  assert.deepEqual([xihu.lng, xihu.how], [120.12549, 'wikidata']);
  assert.deepEqual([at.get('富阳区').lng, at.get('富阳区').lat, at.get('富阳区').how], [119.93697, 30.04998, 'wikidata']);
  assert.deepEqual([at.get('朝阳区').lng, at.get('朝阳区').how], [116.44, 'wikidata']);
  for (const name of ['淳安县', '萧山区', '余杭区', '建德市']) assert.equal(at.get(name).how, null, name);
});

test('counties no GeoNames place locates land inside their province by their Wikidata point, the outlying ones too', () => {
  // GeoNames admin1 codes of four provinces, and counties of theirs that
  // neither GeoNames file places (urban districts, small counties).
  const provinces = { 河北省: '10', 辽宁省: '19', 四川省: '32', 贵州省: '18' };
  const table = [
    ['赵县', 'CN.10'],
    ['沈河区', 'CN.19'],
    ['西岗区', 'CN.19'],
    ['金牛区', 'CN.32'],
    ['丹棱县', 'CN.32'],
    ['南明区', 'CN.18'],
    ['贞丰县', 'CN.18'],
    // Outlying counties, 80-130 km from their prefecture's seat.
    ['彰武县', 'CN.19'],
    ['万源市', 'CN.32'],
    ['望谟县', 'CN.18'],
  ];
  const province = (name) => provinces[name] ?? null;
  const gazetteer = readCities(cities500File());
  const fuller = fullerCities();
  const before = new Map(chinaCounties(province, { gazetteer, fuller }).map((c) => [c.name, c]));
  const after = new Map(chinaCounties(province, { gazetteer, fuller, wikidata: wikidataCenters() }).map((c) => [c.name, c]));
  const outline = new Map(divisionShapes().map((f) => [f.properties.gn_a1_code, f.geometry]));
  for (const [name, key] of table) {
    assert.equal(before.get(name).how, null, `${name} had no point`);
    const c = after.get(name);
    assert.equal(c.how, 'wikidata', name);
    assert.ok(containsPoint(outline.get(key), [c.lng, c.lat]), `${name} at ${c.lng},${c.lat} inside ${key}`);
  }
});

test('counties placed where GeoNames and Wikidata agree, where GeoNames files the seat under no prefecture, and a province\'s own counties', () => {
  // GeoNames admin1 codes, and counties neither file placed under their
  // own prefecture: [name, how, GeoNames key of the province, marked agreed].
  const provinces = { 内蒙古自治区: '20', 吉林省: '05', 黑龙江省: '08', 新疆维吾尔自治区: '13', 云南省: '29', 陕西省: '26' };
  const table = [
    ['霍林郭勒市', 'agreed', 'CN.20', true], // filed under 锡林郭勒盟
    ['奎屯市', 'agreed', 'CN.13', true], // filed under 昌吉
    ['饶河县', 'agreed', 'CN.08', true], // under no prefecture, beyond Wikidata's reach
    ['绥芬河市', 'unfiled', 'CN.08', false],
    ['铁东区', 'unfiled', 'CN.05', false], // 四平's: no other 铁东区 in the province
    ['阿拉尔市', 'seat', 'CN.13', false], // 自治区直辖, filed under 阿克苏
    ['北屯市', 'pinyin', 'CN.13', false], // 自治区直辖, filed under 阿勒泰
  ];
  const province = (name) => provinces[name] ?? null;
  const gazetteer = readCities(cities500File());
  const fuller = fullerCities();
  const wikidata = wikidataCenters();
  const all = chinaCounties(province, { gazetteer, fuller, wikidata });
  const at = new Map(all.map((c) => [c.name, c]));
  const outline = new Map(divisionShapes().map((f) => [f.properties.gn_a1_code, f.geometry]));
  for (const [name, how, key, agreed] of table) {
    const c = at.get(name);
    assert.equal(c.how, how, name);
    assert.equal(Boolean(c.agreed), agreed, `${name} agreed`);
    assert.ok(containsPoint(outline.get(key), [c.lng, c.lat]), `${name} at ${c.lng},${c.lat} inside ${key}`);
    const w = wikidata[c.code];
    if (w) assert.ok(Math.hypot(w[1] - c.lng, w[0] - c.lat) < 0.03, `${name} by Wikidata's point`);
  }
  // On the border, just outside the simplified outline: marked agreed.
  // Wikidata's point alone (府谷县) is not agreement.
  // 长白's towns put it across the river: GeoNames' seat and Wikidata agree.
  for (const [name, agreed] of [['瑞丽市', true], ['阿拉山口市', true], ['长白朝鲜族自治县', true], ['府谷县', false]]) assert.equal(Boolean(at.get(name).agreed), agreed, name);
  const changbai = at.get('长白朝鲜族自治县');
  const w = wikidata[changbai.code];
  assert.ok(changbai.how === 'agreed' && Math.hypot(w[1] - changbai.lng, w[0] - changbai.lat) < 0.03, '长白 at its seat');
  // Development zones are no place.
  for (const name of ['长春高新技术产业开发区', '吉林经济开发区', '通辽经济技术开发区']) assert.equal(at.get(name).how, null, name);
});

test("a county only spelt like a place far from Wikidata's point for it is at Wikidata's point; a seat named in Chinese stays", () => {
  const provinces = { 河北省: '10', 新疆维吾尔自治区: '13', 湖北省: '12', 浙江省: '02', 山东省: '25', 甘肃省: '15' };
  const wikidata = wikidataCenters();
  const at = new Map(chinaCounties((name) => provinces[name] ?? null, { gazetteer: readCities(cities500File()), fuller: fullerCities(), wikidata }).map((c) => [c.name, c]));
  const offWikidata = (c) => (wikidata[c.code] ? Math.hypot(wikidata[c.code][1] - c.lng, wikidata[c.code][0] - c.lat) : Infinity);
  // [county, how it is placed, at Wikidata's point]
  const table = [
    ['承德县', 'wikidata', true], // "Chengde" is the prefecture's city
    ['乌鲁木齐县', 'wikidata', true], // "Ürümqi" the same
    ['江陵县', 'wikidata', true], // "Jiangling", 荆州's old city
    ['余杭区', 'wikidata', true], // "Yuhang", the old town
    ['汉阳区', 'wikidata', true], // "Hanyang", 22 km off
    ['长清区', 'pinyin', false], // spelt so, 12 km from Wikidata's point: the same seat
    ['安丘市', 'pinyin', false], // 11 km
    ['肃北蒙古族自治县', 'pinyin', false], // Wikidata's 220 km off, by 玉门: the middle of its land
    ['邹城市', 'seat', false], // named 邹城 in GeoNames: Wikidata's 47 km off is not believed
    ['玉门市', 'seat', false],
  ];
  for (const [name, how, atWikidata] of table) {
    const c = at.get(name);
    assert.equal(c.how, how, name);
    assert.equal(offWikidata(c) < 0.001, atWikidata, `${name} at ${c.lng},${c.lat}`);
  }
});

test('a seat under no prefecture places only a county Wikidata has no other point for', () => {
  // 桐庐县 spelt so under no prefecture, the only such place of the province.
  const gazetteer = [row([], 119.68, 29.8, '02', '', 'PPL', ['Tonglu'])].map((r, i) => ({ ...r, id: `g${i}` }));
  const prefecture = { 3301: [30.25, 120.17, '杭州市', 'Q1'] };
  const tonglu = (wikidata) => chinaCounties((name) => ADMIN1[name] ?? null, { gazetteer, wikidata }).find((c) => c.name === '桐庐县');
  assert.deepEqual([tonglu(prefecture).how, tonglu(prefecture).lng], ['unfiled', 119.68]);
  // Wikidata's point for it, 300 km off (beyond reach, so unused): it gainsays the namesake.
  assert.equal(tonglu({ ...prefecture, 330122: [27.5, 119.3, '桐庐县', 'Q2'] }).how, null);
  // Beyond its prefecture's reach.
  assert.equal(tonglu({ 3301: [33.0, 120.17, '杭州市', 'Q1'] }).how, null);
});
