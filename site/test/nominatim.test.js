import { test } from 'node:test';
import assert from 'node:assert/strict';
import '../tools/pageglobals.mjs'; // before the page modules that take the build's constants
import {
  createGeocoder, nominatimUrl, retryAfter, TimeoutError, OfflineError, BusyError, HttpError, AnswerError,
  LIMIT, NAME_MAX, DOWN_PAUSE, BUSY_PAUSE, BUSY_MAX,
} from '../src/search/nominatim.js';

// Virtual clock: sleeping advances time instantly, so spacing is checked
// without waiting.
function harness(reply = () => [{ lat: '48.8566', lon: '2.3522', name: 'Paris' }]) {
  let t = 5000;
  const calls = [];
  const sleeps = [];
  const geocode = createGeocoder({
    now: () => t,
    sleep: async (ms) => {
      sleeps.push(ms);
      t += ms;
    },
    fetch: async (url) => {
      calls.push({ url: new URL(url), at: t });
      const body = reply(new URL(url).searchParams.get('q'));
      if (body instanceof Error) throw body;
      return { ok: true, json: async () => body };
    },
  });
  return { geocode, calls, sleeps, advance: (ms) => (t += ms) };
}

test('requests are at least a second apart', async () => {
  const { geocode, calls } = harness();
  await Promise.all(['a', 'b', 'c', 'd'].map((q) => geocode(q)));
  assert.equal(calls.length, 4);
  for (let i = 1; i < calls.length; i++) assert.ok(calls[i].at - calls[i - 1].at >= 1000, `gap ${i}`);
});

test('the next request waits a second after the answer, so a slow one is not followed at once', async () => {
  let t = 0;
  const sent = [];
  const geocode = createGeocoder({
    now: () => t,
    sleep: async (ms) => (t += ms),
    fetch: async () => {
      sent.push(t);
      t += 700; // on its way and back
      return { ok: true, status: 200, json: async () => [] };
    },
  });
  await Promise.all(['a', 'b', 'c'].map((q) => geocode(q)));
  assert.deepEqual(sent, [0, 1700, 3400]);
});

test('the first request after start goes at once', async () => {
  const { geocode, calls, sleeps } = harness();
  await geocode('first');
  assert.equal(calls.length, 1);
  assert.deepEqual(sleeps, []);
});

test('answers are cached per query, found or not', async () => {
  const { geocode, calls } = harness((q) => (q === 'nowhere' ? [] : [{ lat: '1.5', lon: '-2.25', name: q }]));
  assert.deepEqual(await geocode('Somewhere'), [{ name: 'Somewhere', lat: 1.5, lng: -2.25 }]);
  assert.deepEqual(await geocode('  somewhere '), [{ name: 'Somewhere', lat: 1.5, lng: -2.25 }]);
  assert.deepEqual(await geocode('nowhere'), []);
  assert.deepEqual(await geocode('nowhere'), []);
  assert.equal(calls.length, 2);
});

test('network failures reject; nothing is sent for a while, then the next search tries again', async () => {
  let fail = true;
  const { geocode, calls, advance } = harness(() => (fail ? new TypeError('offline') : [{ lat: '3', lon: '4' }]));
  await assert.rejects(geocode('x'), TypeError);
  fail = false;
  await assert.rejects(geocode('y'), OfflineError);
  assert.equal(calls.length, 1, 'a known-down network is not asked');
  advance(DOWN_PAUSE);
  assert.deepEqual(await geocode('x'), [{ name: 'x', lat: 3, lng: 4 }]);
  assert.equal(calls.length, 2);
  // The page's online event ends the pause at once.
  fail = true;
  await assert.rejects(geocode('z'), TypeError);
  geocode.reset();
  fail = false;
  assert.equal((await geocode('z')).length, 1);
});

test('an HTTP error is not a network down', async () => {
  let t = 0;
  let n = 0;
  const geocode = createGeocoder({ now: () => t, sleep: async (ms) => (t += ms), fetch: async () => (n++ ? { ok: true, json: async () => [] } : { ok: false, status: 500 }) });
  await assert.rejects(geocode('a'), (e) => e instanceof HttpError && e.status === 500);
  assert.deepEqual(await geocode('b'), []);
});

// A geocoder whose answers are given in turn: a status with headers, or a body.
function scripted(answers) {
  let t = 1e12;
  const calls = [];
  const geocode = createGeocoder({
    now: () => t,
    sleep: async (ms) => (t += ms),
    fetch: async (url) => {
      calls.push(t);
      const a = answers.shift() ?? [];
      if (a.status) return { ok: false, status: a.status, headers: new Headers(a.headers ?? {}), json: async () => [] };
      return { ok: true, status: 200, headers: new Headers(), json: async () => (typeof a === 'function' ? a() : a) };
    },
  });
  return { geocode, calls, advance: (ms) => (t += ms), now: () => t };
}

test('a busy server is not asked again before the time it names, or a backoff that grows', async () => {
  const cases = [
    // [Retry-After, status, pause before it is asked again]
    ['60', 429, 60000],
    ['120', 503, 120000],
    [null, 429, BUSY_PAUSE], // a header the page may not read, or none
    ['soon', 429, BUSY_PAUSE],
    ['99999999', 429, BUSY_MAX],
    ['0', 429, 1000],
  ];
  for (const [header, status, pause] of cases) {
    const label = `${status} ${header}`;
    const { geocode, calls, advance, now } = scripted([{ status, headers: header === null ? {} : { 'Retry-After': header } }, [{ lat: '1', lon: '2', name: 'x' }]]);
    const start = now();
    await assert.rejects(geocode('a'), (e) => e instanceof BusyError && e.until === start + pause, label);
    // Asked before that time: said so again, nothing sent.
    advance(pause - 1);
    await assert.rejects(geocode('b'), (e) => e instanceof BusyError && e.until === start + pause, label);
    assert.equal(calls.length, 1, label);
    advance(1);
    assert.equal((await geocode('b')).length, 1, label);
    assert.equal(calls.length, 2, label);
  }
  // Busy again and again without a time: each pause twice the one before.
  const { geocode, advance, now } = scripted([{ status: 429 }, { status: 429 }, { status: 429 }]);
  const pauses = [];
  for (let i = 0; i < 3; i++) {
    const e = await geocode(`q${i}`).catch((e) => e);
    pauses.push(e.until - now());
    advance(e.until - now());
  }
  assert.deepEqual(pauses, [BUSY_PAUSE, 2 * BUSY_PAUSE, 4 * BUSY_PAUSE]);
});

test('Retry-After is read as seconds or as an HTTP date', () => {
  const now = Date.parse('2026-12-17T22:00:00Z');
  assert.equal(retryAfter('60', now), 60000);
  assert.equal(retryAfter(' 5 ', now), 5000);
  assert.equal(retryAfter('Thu, 17 Dec 2026 22:02:00 GMT', now), 120000);
  for (const bad of [null, '', '-5', '1.5', 'soon', 'x'.repeat(100)]) assert.equal(retryAfter(bad, now), null, String(bad));
});

test('an answer that is no JSON is said to be one, and not kept', async () => {
  const { geocode, calls } = scripted([() => { throw new SyntaxError('Unexpected end of JSON input'); }, [{ lat: '1', lon: '2', name: 'x' }]]);
  await assert.rejects(geocode('a'), AnswerError);
  assert.equal((await geocode('a')).length, 1);
  assert.equal(calls.length, 2);
});

test('malformed answers count as not found', async () => {
  for (const body of [{}, [{}], [{ lat: 'x', lon: '1' }], null]) {
    const { geocode } = harness(() => body);
    assert.deepEqual(await geocode('q'), [], JSON.stringify(body));
  }
});

test('numbers that are no point on the Earth are no answer; names are cut', async () => {
  const rows = [
    // [row, kept]
    [{ lat: '1000', lon: '5000' }, false],
    [{ lat: '-91', lon: '10' }, false],
    [{ lat: '10', lon: '180.5' }, false],
    [{ lat: 'Infinity', lon: '1' }, false],
    [{ lat: '1e400', lon: '1' }, false],
    [{ lat: '', lon: '' }, false],
    [{ lat: ['1'], lon: '1' }, false],
    [{ lat: '90', lon: '-180' }, true],
    [{ lat: '-33.8688', lon: '151.2093' }, true],
  ];
  for (const [row, kept] of rows) {
    const { geocode } = harness(() => [row]);
    assert.equal((await geocode('q')).length, kept ? 1 : 0, JSON.stringify(row));
  }
  const { geocode } = harness(() => [{ lat: '1', lon: '2', name: 'x'.repeat(1 << 20) + '\u202e', display_name: 'a\nb' }]);
  const [hit] = await geocode('q');
  assert.ok([...hit.name].length <= NAME_MAX, `name of ${hit.name.length}`);
  assert.equal(hit.ctx, 'a b');
});

test('a bounding box is kept only when it is one and holds the point', async () => {
  const box = (boundingbox, lat = '30', lon = '120') => [{ lat, lon, boundingbox }];
  const cases = [
    [['29', '31', '119', '121'], [29, 119, 31, 121]],
    [['31', '29', '119', '121'], undefined], // south above north
    [['29', '31', '119', '999'], undefined],
    [['29', '29.5', '119', '121'], undefined], // the point outside
    [['a', 'b', 'c', 'd'], undefined],
    [['29', '31', '119'], undefined],
    ['29,31,119,121', undefined],
  ];
  for (const [bb, want] of cases) {
    const { geocode } = harness(() => box(bb));
    assert.deepEqual((await geocode('q'))[0].bounds, want, JSON.stringify(bb));
  }
});

test('request URL follows the search API', () => {
  const u = new URL(nominatimUrl('北京 & <x>'));
  assert.equal(u.origin + u.pathname, 'https://nominatim.openstreetmap.org/search');
  assert.equal(u.searchParams.get('format'), 'jsonv2');
  assert.equal(u.searchParams.get('limit'), String(LIMIT));
  assert.ok(LIMIT > 1, 'several candidates asked for');
  assert.equal(u.searchParams.get('q'), '北京 & <x>');
});

test('a Nominatim request that gets no answer is given up after 10 s', async () => {
  const timers = [];
  let signal = null;
  const geocode = createGeocoder({
    fetch: (url, init) => {
      signal = init.signal;
      return new Promise(() => {}); // never answers
    },
    sleep: async () => {},
    setTimer: (fn, ms) => {
      timers.push({ fn, ms });
      return () => {};
    },
  });
  const pending = geocode('slow');
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(timers.map((t) => t.ms), [10000]);
  timers[0].fn();
  await assert.rejects(pending, TimeoutError);
  assert.equal(signal.aborted, true, 'the request itself is cancelled');
});
