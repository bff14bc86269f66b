import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadAsset, setAssetLoader } from '../src/core/assetloader.js';

test('an asset on its way is read once for all who ask, and its bytes are not kept after it arrived', async () => {
  const asked = [];
  setAssetLoader(async (name) => {
    asked.push(name);
    if (name === 'gone') throw new Error('HTTP 404');
    return new Uint8Array([asked.length]);
  });
  try {
    const [a, b] = await Promise.all([loadAsset('shard-1'), loadAsset('shard-1')]);
    assert.equal(a, b);
    assert.deepEqual(asked, ['shard-1']);
    // Each reader keeps what it made of them: a later read asks again.
    await loadAsset('shard-1');
    assert.deepEqual(asked, ['shard-1', 'shard-1']);
    await assert.rejects(loadAsset('gone'), /404/);
    await assert.rejects(loadAsset('gone'), /404/);
    assert.deepEqual(asked, ['shard-1', 'shard-1', 'gone', 'gone']);
  } finally {
    setAssetLoader(null);
  }
});
