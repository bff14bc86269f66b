import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createGeocoder, nominatimUrl, TimeoutError } from '../src/nominatim.js';

// Virtual clock: sleeping advances time instantly, so spacing is checked
// without waiting.
function harness(reply = () => [{ lat: '48.8566', lon: '2.3522', name: 'Paris' }]) {
  let t = 5000;
  const calls = [];
  const geocode = createGeocoder({
    now: () => t,
    sleep: async (ms) => {
      t += ms;
    },
    fetch: async (url) => {
      calls.push({ url: new URL(url), at: t });
      const body = reply(new URL(url).searchParams.get('q'));
      if (body instanceof Error) throw body;
      return { ok: true, json: async () => body };
    },
  });
  return { geocode, calls };
}

test('requests are at least a second apart', async () => {
  const { geocode, calls } = harness();
  await Promise.all(['a', 'b', 'c', 'd'].map((q) => geocode(q)));
  assert.equal(calls.length, 4);
  for (let i = 1; i < calls.length; i++) assert.ok(calls[i].at - calls[i - 1].at >= 1000, `gap ${i}`);
});

test('answers are cached per query, found or not', async () => {
  const { geocode, calls } = harness((q) => (q === 'nowhere' ? [] : [{ lat: '1.5', lon: '-2.25', name: q }]));
  assert.deepEqual(await geocode('Somewhere'), { name: 'Somewhere', lat: 1.5, lng: -2.25 });
  assert.deepEqual(await geocode('  somewhere '), { name: 'Somewhere', lat: 1.5, lng: -2.25 });
  assert.equal(await geocode('nowhere'), null);
  assert.equal(await geocode('nowhere'), null);
  assert.equal(calls.length, 2);
});

test('network failures reject and are retried on the next search', async () => {
  let fail = true;
  const { geocode, calls } = harness(() => (fail ? new TypeError('offline') : [{ lat: '3', lon: '4' }]));
  await assert.rejects(geocode('x'));
  fail = false;
  assert.deepEqual(await geocode('x'), { name: 'x', lat: 3, lng: 4 });
  assert.equal(calls.length, 2);
});

test('malformed answers count as not found', async () => {
  for (const body of [{}, [{}], [{ lat: 'x', lon: '1' }], null]) {
    const { geocode } = harness(() => body);
    assert.equal(await geocode('q'), null, JSON.stringify(body));
  }
});

test('request URL follows the search API', () => {
  const u = new URL(nominatimUrl('北京 & <x>'));
  assert.equal(u.origin + u.pathname, 'https://nominatim.openstreetmap.org/search');
  assert.equal(u.searchParams.get('format'), 'jsonv2');
  assert.equal(u.searchParams.get('limit'), '1');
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
