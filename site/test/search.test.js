import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSearch, MESSAGES, MAX_QUERY } from '../src/search.js';
import { TimeoutError } from '../src/nominatim.js';
import { fromWgs84, toWgs84 } from '../src/coords.js';

// A search over stand-ins that record who was asked, in order.
function harness({ exact = null, prefix = null, nominatim = null, online = true } = {}) {
  const asked = [];
  const answer = (who, v) => async (q) => {
    asked.push(who);
    if (v instanceof Error) throw v;
    return typeof v === 'function' ? v(q) : v;
  };
  const find = createSearch({
    gazetteer: { exact: answer('exact', exact), prefix: answer('prefix', prefix) },
    geocode: answer('nominatim', nominatim instanceof Error ? nominatim : nominatim ? [nominatim] : []),
    online: () => online,
    convert: { toWgs84, fromWgs84 },
  });
  return { find, asked };
}

const P = (name) => ({ name, lat: 1, lng: 2 });

test('whole names offline first, Nominatim next, prefixes last', async () => {
  const cases = [
    // [stand-ins, who is asked, source, found name, message]
    [{ exact: P('whole') }, ['exact'], 'gazetteer', 'whole', ''],
    [{ nominatim: P('osm'), prefix: P('prefix') }, ['exact', 'nominatim'], 'nominatim', 'osm', ''],
    [{ prefix: P('prefix') }, ['exact', 'nominatim', 'prefix'], 'gazetteer', 'prefix', ''],
    [{ prefix: P('prefix'), online: false }, ['exact', 'prefix'], 'gazetteer', 'prefix', ''],
    [{ nominatim: new Error('offline'), prefix: P('prefix') }, ['exact', 'nominatim', 'prefix'], 'gazetteer', 'prefix', ''],
    [{ nominatim: new TimeoutError(), prefix: P('prefix') }, ['exact', 'nominatim', 'prefix'], 'gazetteer', 'prefix', MESSAGES.timeout],
    [{ nominatim: new TimeoutError() }, ['exact', 'nominatim', 'prefix'], 'nominatim', null, MESSAGES.timeout],
    // The offline data failing to load still asks Nominatim.
    [{ exact: new Error('asset'), nominatim: P('osm') }, ['exact', 'nominatim'], 'nominatim', 'osm', ''],
    [{ exact: new Error('asset') }, ['exact', 'nominatim'], 'nominatim', null, MESSAGES.notFound],
    [{}, ['exact', 'nominatim', 'prefix'], 'nominatim', null, MESSAGES.notFound],
  ];
  for (const [stand, who, source, name, message] of cases) {
    const { find, asked } = harness(stand);
    const got = await find('somewhere');
    const label = JSON.stringify(Object.keys(stand)) + ' ' + who.join('>');
    assert.deepEqual(asked, who, label);
    assert.equal(got.source, source, label);
    assert.equal(got.result?.name ?? null, name, label);
    assert.equal(got.message, message, label);
  }
});

test('coordinates are taken in the selected system and never searched as names', async () => {
  const { find, asked } = harness({ exact: P('whole') });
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
    gazetteer: { exact: async (q) => (seen.push(q), q === '北京' ? P('北京') : null), prefix: async () => null },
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
