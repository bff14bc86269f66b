import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once, onceEach } from '../src/core/once.js';

test('a promise is made once per key, and one that failed is made again', async () => {
  const made = [];
  let fail = true;
  const get = onceEach(async (key) => {
    made.push(key);
    if (key === 'b' && fail) throw new Error('offline');
    return key.toUpperCase();
  });
  assert.equal(await get('a'), 'A');
  assert.equal(await get('a'), 'A');
  await assert.rejects(get('b'));
  fail = false;
  assert.equal(await get('b'), 'B');
  assert.equal(await get('b'), 'B');
  assert.deepEqual(made, ['a', 'b', 'b']);
  get.clear();
  await get('a');
  assert.deepEqual(made, ['a', 'b', 'b', 'a']);
});

test('a maker that throws at once is a rejected promise, not a throw', async () => {
  let calls = 0;
  const get = once(() => {
    calls += 1;
    if (calls === 1) throw new Error('not yet');
    return 'ready';
  });
  await assert.rejects(get());
  assert.equal(await get(), 'ready');
  assert.equal(await get(), 'ready');
  assert.equal(calls, 2);
});
