import { test } from 'node:test';
import assert from 'node:assert/strict';
import '../tools/pageglobals.mjs'; // before the page modules that take the build's constants
import { createSearch, MESSAGES, MAX_QUERY, approxNote, upNote, landmarkNote, failureMessage, samePlace } from '../src/search/search.js';
import { TimeoutError, BusyError, HttpError, AnswerError, OfflineError } from '../src/search/nominatim.js';
import { fromWgs84, toWgs84 } from '../src/geo/coords.js';

// A search over stand-ins that record who was asked, in order. `lookup` is
// the offline answer ({ best, sure, approx, candidates }), `prefixes` the
// offline names that begin with the query, `nominatim` Nominatim's first row.
function harness({ lookup = null, prefixes = [], nominatim = null, online = true } = {}) {
  const asked = [];
  const answer = (who, v) => async (q) => {
    asked.push(who);
    if (v instanceof Error) throw v;
    return typeof v === 'function' ? v(q) : v;
  };
  const find = createSearch({
    gazetteer: {
      lookup: answer('lookup', lookup ?? { best: null, sure: false, approx: false, candidates: [] }),
      prefixes: answer('prefixes', prefixes),
    },
    geocode: answer('nominatim', nominatim instanceof Error ? nominatim : nominatim ? [nominatim] : []),
    online: () => online,
    convert: { toWgs84, fromWgs84 },
  });
  return { find, asked };
}

const P = (name, extra = {}) => ({ name, key: name, lat: 1, lng: 2, label: name, ...extra });
const sure = (p, more = []) => ({ best: p, sure: true, approx: false, candidates: [p, ...more] });
const loose = (p) => ({ best: p, sure: false, approx: false, candidates: [p] });
const approx = (p) => ({ best: p, sure: true, approx: true, candidates: [p] });
const street = P('海淀区', { full: '海淀区' });
const above = P('福田区', { full: '福田区', up: '深圳市' });
// A landmark the data lacks, found only by the division its name begins with.
const nanjing = P('南京市', { full: '南京市' });
const byDivision = { best: nanjing, sure: true, approx: true, landmark: '南京南站', candidates: [nanjing] };

test('a sure offline match is applied; a loose one only listed, after Nominatim is asked', async () => {
  const cases = [
    // [stand-ins, who is asked, source, applied name, message, listed names]
    [{ lookup: sure(P('whole'), [P('namesake')]) }, ['lookup'], 'gazetteer', 'whole', '', ['whole', 'namesake']],
    // The offline guesses after the geocoder's answer.
    [{ lookup: loose(P('guess')), nominatim: P('osm') }, ['lookup', 'nominatim'], 'nominatim', 'osm', '', ['osm', 'guess']],
    [{ lookup: loose(P('guess')) }, ['lookup', 'nominatim'], 'nominatim', null, MESSAGES.guess, ['guess']],
    [{ lookup: loose(P('guess')), online: false }, ['lookup'], 'gazetteer', null, MESSAGES.guess, ['guess']],
    [{ prefixes: [P('prefix')] }, ['lookup', 'nominatim', 'prefixes'], 'nominatim', null, MESSAGES.guess, ['prefix']],
    [{ prefixes: [P('prefix')], online: false }, ['lookup', 'prefixes'], 'gazetteer', null, MESSAGES.guess, ['prefix']],
    [{ nominatim: new Error('offline'), prefixes: [P('prefix')] }, ['lookup', 'nominatim', 'prefixes'], 'nominatim', null, MESSAGES.failed + MESSAGES.offlineGuesses, ['prefix']],
    [{ nominatim: new TimeoutError(), prefixes: [P('prefix')] }, ['lookup', 'nominatim', 'prefixes'], 'nominatim', null, MESSAGES.timeout, ['prefix']],
    [{ nominatim: new TimeoutError() }, ['lookup', 'nominatim', 'prefixes'], 'nominatim', null, MESSAGES.timeout, []],
    // The offline data failing to load still asks Nominatim.
    [{ lookup: new Error('asset'), nominatim: P('osm') }, ['lookup', 'nominatim'], 'nominatim', 'osm', '', ['osm']],
    [{ lookup: new Error('asset') }, ['lookup', 'nominatim'], 'nominatim', null, MESSAGES.notFound, []],
    [{}, ['lookup', 'nominatim', 'prefixes'], 'nominatim', null, MESSAGES.notFound, []],
    // An address found only up to a division: Nominatim's answer wins, else the division, said to be approximate.
    [{ lookup: approx(street), nominatim: P('osm') }, ['lookup', 'nominatim'], 'nominatim', 'osm', '', ['osm', '海淀区']],
    [{ lookup: approx(street) }, ['lookup', 'nominatim'], 'gazetteer', '海淀区', approxNote(street), ['海淀区']],
    [{ lookup: approx(street), online: false }, ['lookup'], 'gazetteer', '海淀区', approxNote(street), ['海淀区']],
    [{ lookup: approx(street), nominatim: new TimeoutError() }, ['lookup', 'nominatim'], 'gazetteer', '海淀区', MESSAGES.timeout, ['海淀区']],
    // A division the data has no point for: shown at the one above, and said so.
    [{ lookup: sure(above), online: false }, ['lookup'], 'gazetteer', '福田区', upNote(above), ['福田区']],
    [{ lookup: sure(above), nominatim: P('osm') }, ['lookup', 'nominatim'], 'nominatim', 'osm', '', ['osm', '福田区']],
    // A landmark found only by the division its name begins with: Nominatim's answer wins, else the division, said so.
    [{ lookup: byDivision, nominatim: P('osm') }, ['lookup', 'nominatim'], 'nominatim', 'osm', '', ['osm', '南京市']],
    [{ lookup: byDivision, online: false }, ['lookup'], 'gazetteer', '南京市', landmarkNote(nanjing, '南京南站'), ['南京市']],
  ];
  for (const [stand, who, source, name, message, listed] of cases) {
    const { find, asked } = harness(stand);
    const got = await find('somewhere');
    const label = JSON.stringify(Object.keys(stand)) + ' ' + who.join('>');
    assert.deepEqual(asked, who, label);
    assert.equal(got.source, source, label);
    assert.equal(got.result?.name ?? null, name, label);
    assert.equal(got.message, message, label);
    assert.deepEqual(got.candidates.map((c) => c.name), listed, label);
    assert.equal(!!got.approximate, got.source === 'gazetteer' && ['海淀区', '福田区', '南京市'].includes(name), label);
  }
  assert.equal(upNote(above), '离线数据没有福田区的位置，已显示深圳市');
  assert.equal(landmarkNote(nanjing, '南京南站'), '大致位置：离线数据没有“南京南站”，已显示南京市');
});

test('one of two countries, or two towns shown at their counties, bearing the name is applied as a guess, and both listed', async () => {
  const cases = [
    ['Гвиана', P('Guyana'), P('French Guiana')],
    // Said to be one of several, not only to be at the county.
    ['东四街道', P('东四街道', { up: '东城区' }), P('东四街道 ', { up: '九台区' })],
  ];
  for (const [q, one, other] of cases) {
    const shared = { ...sure(one, [other]), shared: true };
    for (const [online, who] of [[false, ['lookup']], [true, ['lookup', 'nominatim']]]) {
      const { find, asked } = harness({ lookup: shared, online });
      const got = await find(q);
      assert.deepEqual(asked, who);
      assert.equal(got.result?.name, one.name);
      assert.equal(got.message, MESSAGES.shared);
      assert.equal(got.note, MESSAGES.shared);
      assert.equal(got.approximate, true);
      assert.deepEqual(got.candidates.map((c) => c.name), [one.name, other.name]);
    }
  }
});

test('coordinates are taken in the selected system and never searched as names', async () => {
  const { find, asked } = harness({ lookup: sure(P('whole')) });
  const wgs = await find('116.397128,39.916527', 'WGS84');
  assert.deepEqual([wgs.result.lng, wgs.result.lat], [116.397128, 39.916527]);
  const gcj = await find('116.397128,39.916527', 'GCJ02');
  assert.ok(Math.abs(gcj.result.lng - 116.397128) > 1e-3, 'GCJ-02 input is moved to WGS-84');
  const bad = await find('200,95', 'WGS84');
  assert.equal(bad.result, null);
  assert.equal(bad.message, MESSAGES.badCoordinates);
  assert.deepEqual(asked, []);
});

test('a text far longer than any place name is answered at once; invisible marks count for nothing', async () => {
  const seen = [];
  const find = createSearch({
    gazetteer: { lookup: async (q) => (seen.push(q), q === '北京' ? sure(P('北京')) : { best: null, sure: false, approx: false, candidates: [] }), prefixes: async () => [] },
    geocode: async () => [],
    online: () => false,
    convert: { toWgs84, fromWgs84 },
  });
  const cases = [
    // [typed, name the gazetteer is asked for (null: not asked), message]
    ['北'.repeat(100000), null, MESSAGES.tooLong],
    ['a'.repeat(MAX_QUERY + 1), null, MESSAGES.tooLong],
    ['\u202e北京', '北京', ''],
    ['\ufeff北京\u200b', '北京', ''],
    ['北\u200d京', '北京', ''],
    ['\u2066 北京 \u2069', '北京', ''],
  ];
  for (const [typed, asked, message] of cases) {
    seen.length = 0;
    const got = await find(typed);
    assert.deepEqual(seen, asked === null ? [] : [asked], JSON.stringify(typed.slice(0, 20)));
    assert.equal(got.message, message, JSON.stringify(typed.slice(0, 20)));
  }
  // A long run of white space is one space: read as the point it spells.
  seen.length = 0;
  const spaced = await find('1' + ' '.repeat(32000) + '2');
  assert.deepEqual([spaced.result?.lng, spaced.result?.lat], [1, 2]);
  assert.deepEqual(seen, [], 'coordinates are not looked up');
});

test("an address's note names what was found and where it is shown", () => {
  assert.equal(approxNote(street), '大致位置：只找到地址中的“海淀区”，已显示该处');
  // A street is shown at its county's point.
  assert.equal(approxNote(P('南街街道', { full: '南街街道', up: '鼓楼区' })), '大致位置：只找到地址中的“南街街道”，已显示鼓楼区');
  assert.equal(upNote(above), '离线数据没有福田区的位置，已显示深圳市');
});

test('a failed online search says why in words of its own, with what the offline search found', async () => {
  const now = Date.now();
  const busy = new BusyError(now + 60000, 429);
  const failures = [
    [new TypeError('Load failed'), MESSAGES.network],
    [new OfflineError(), MESSAGES.network],
    [new HttpError(500), MESSAGES.server(500)],
    [new HttpError(404), MESSAGES.server(404)],
    [new AnswerError(), MESSAGES.badAnswer],
    [busy, failureMessage(busy)],
  ];
  assert.match(failureMessage(busy, now), /^联网搜索繁忙：60 秒后（\d\d:\d\d:\d\d）才再联网查询$/);
  for (const [error, words] of failures) {
    const label = error.name + ' ' + words;
    assert.ok(!words.includes(MESSAGES.notFound), label);
    // Nothing offline, a guess offline, an approximate answer offline.
    const none = await harness({ nominatim: error }).find('somewhere');
    assert.equal(none.message, words + MESSAGES.offlineNone, label);
    assert.equal(none.result, null, label);
    const guessed = await harness({ nominatim: error, prefixes: [P('prefix')] }).find('somewhere');
    assert.equal(guessed.message, words + MESSAGES.offlineGuesses, label);
    assert.deepEqual(guessed.candidates.map((c) => c.name), ['prefix'], label);
    const near = await harness({ nominatim: error, lookup: approx(street) }).find('somewhere');
    assert.equal(near.message, words + MESSAGES.offlineShown, label);
    assert.equal(near.result.name, '海淀区', label);
  }
});

// A village that bears a landmark's name offline; online the geocoder is
// asked too and the better of the two comes first.
test('online, a sure answer that is only a small place is not the end: the geocoder is asked and both listed', async () => {
  const village = P('灵隐寺', { kind: 'city', score: 0, lat: 25.1, lng: 104.2 });
  const temple = { name: '灵隐寺', lat: 30.2408, lng: 120.0975, category: 'amenity', type: 'place_of_worship', rank: 30 };
  const otherVillage = { name: '灵隐寺村', lat: 27, lng: 110, category: 'place', type: 'village', rank: 19 };
  const sameVillage = { name: '灵隐寺', lat: 25.11, lng: 104.21, category: 'place', type: 'hamlet', rank: 20 };
  const cases = [
    // [geocoder's answer, online, who is asked, applied, listed]
    [temple, true, ['lookup', 'nominatim'], '灵隐寺@30.2408', ['灵隐寺@30.2408', '灵隐寺@25.1']],
    [otherVillage, true, ['lookup', 'nominatim'], '灵隐寺@25.1', ['灵隐寺@25.1', '灵隐寺村@27']],
    [sameVillage, true, ['lookup', 'nominatim'], '灵隐寺@25.1', ['灵隐寺@25.1']],
    [null, true, ['lookup', 'nominatim'], '灵隐寺@25.1', ['灵隐寺@25.1']],
    [temple, false, ['lookup'], '灵隐寺@25.1', ['灵隐寺@25.1']],
  ];
  const at = (p) => `${p.name}@${p.lat}`;
  for (const [answer, online, who, applied, listed] of cases) {
    const label = `${answer?.type} ${online}`;
    const { find, asked } = harness({ lookup: sure(village), nominatim: answer, online });
    const got = await find('灵隐寺');
    assert.deepEqual(asked, who, label);
    assert.equal(at(got.result), applied, label);
    assert.equal(got.source, got.result === village ? 'gazetteer' : 'nominatim', label);
    assert.deepEqual(got.candidates.map(at), listed, label);
    assert.equal(got.message, '', label);
  }
  // The geocoder failing: the village, and why it is all there is.
  const failed = await harness({ lookup: sure(village), nominatim: new HttpError(500) }).find('灵隐寺');
  assert.equal(failed.result, village);
  assert.equal(failed.message, MESSAGES.server(500) + MESSAGES.offlineShown);
  // A division, a capital, a city of many people, a town of China's own
  // divisions by level: found offline, the geocoder is not asked.
  for (const big of [P('湖南省', { level: 1, kind: 'division' }), P('巴黎', { kind: 'city', capital: true, score: 2e6 }), P('昆山', { kind: 'city', score: 1.6e6 })]) {
    const { find, asked } = harness({ lookup: sure(big), nominatim: temple });
    assert.equal((await find(big.name)).result, big, big.name);
    assert.deepEqual(asked, ['lookup'], big.name);
  }
});

test('the geocoder\'s row for a place found offline too is listed once', async () => {
  const district = P('海淀区', { full: '海淀区', lat: 39.96, lng: 116.3 });
  const rows = [
    { name: '中关村大街27号', lat: 39.98, lng: 116.31 },
    { name: '海淀区', lat: 39.99, lng: 116.29, bounds: [39.8, 116.0, 40.2, 116.5] },
    { name: '海淀', lat: 39.955, lng: 116.31 },
  ];
  const find = createSearch({
    gazetteer: { lookup: async () => approx(district), prefixes: async () => [] },
    geocode: async () => rows,
    online: () => true,
    convert: { toWgs84, fromWgs84 },
  });
  const got = await find('北京市海淀区中关村大街27号');
  assert.deepEqual(got.candidates.map((c) => c.name), ['中关村大街27号', '海淀区']);
  // Near but another name, or the same name far off: two places.
  assert.equal(samePlace({ name: '北京', lat: 39.9, lng: 116.4 }, { name: '北京市', lat: 39.92, lng: 116.38 }), true);
  assert.equal(samePlace({ name: '北京南站', lat: 39.86, lng: 116.38 }, { name: '北京', lat: 39.87, lng: 116.39 }), false);
  assert.equal(samePlace({ name: '天坛', lat: 39.88, lng: 116.41 }, { name: '北京', lat: 39.9, lng: 116.4 }), false);
  assert.equal(samePlace({ name: '鼓楼区', lat: 32.06, lng: 118.78 }, { name: '鼓楼区', lat: 26.08, lng: 119.3 }), false);
});
