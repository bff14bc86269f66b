// A promise made once per key and kept; one that fails is forgotten, so the
// next call for its key asks again (a failed read is not a lasting answer).
//
//   const shard = onceEach((i) => load(i));
//   shard(3); shard(3);   // one load
//   shard.clear();        // forget them all
// Arguments after the key reach `make` from the call that makes the promise.
export function onceEach(make) {
  const kept = new Map();
  const get = (key, ...args) => {
    if (!kept.has(key)) {
      const p = Promise.resolve().then(() => make(key, ...args));
      kept.set(key, p);
      p.catch(() => {
        if (kept.get(key) === p) kept.delete(key);
      });
    }
    return kept.get(key);
  };
  get.clear = () => kept.clear();
  return get;
}

// The same for a promise without a key.
export function once(make) {
  const get = onceEach(() => make());
  return () => get(undefined);
}
