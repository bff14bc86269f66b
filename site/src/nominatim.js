// Online geocoding fallback. Nominatim's usage policy: at most one request a
// second, no autocomplete, cache results. Callers only ask on explicit search.
export const NOMINATIM_URL = 'https://nominatim.openstreetmap.org/search';

export function nominatimUrl(query) {
  const p = new URLSearchParams({ format: 'jsonv2', limit: '1', 'accept-language': 'zh-CN,zh,en', q: query });
  return `${NOMINATIM_URL}?${p}`;
}

// A request that got no answer in time.
export class TimeoutError extends Error {
  constructor() {
    super('Nominatim did not answer in time');
    this.name = 'TimeoutError';
  }
}

export function createGeocoder({
  fetch = globalThis.fetch.bind(globalThis),
  now = () => Date.now(),
  sleep = (ms) => new Promise((r) => setTimeout(r, ms)),
  interval = 1000,
  timeout = 10000,
  // Starts a timer, returns its cancel function.
  setTimer = (fn, ms) => {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
} = {}) {
  const cache = new Map();
  let queue = Promise.resolve();
  let last = -Infinity;

  async function request(query) {
    const wait = last + interval - now();
    if (wait > 0) await sleep(wait);
    last = now();
    const abort = new AbortController();
    let cancel = () => {};
    const late = new Promise((_, reject) => {
      cancel = setTimer(() => {
        abort.abort();
        reject(new TimeoutError());
      }, timeout);
    });
    const answer = (async () => {
      const res = await fetch(nominatimUrl(query), { headers: { Accept: 'application/json' }, signal: abort.signal });
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      return res.json();
    })();
    let list;
    try {
      list = await Promise.race([answer, late]);
    } finally {
      cancel();
    }
    const hit = Array.isArray(list) ? list[0] : null;
    if (!hit) return null;
    const lat = Number(hit.lat);
    const lng = Number(hit.lon);
    if (!Number.isFinite(lat) || !Number.isFinite(lng)) return null;
    return { name: String(hit.name || hit.display_name || query), lat, lng };
  }

  // Resolves to a place or null; rejects on network failure (not cached, so a
  // later search can try again).
  return function geocode(query) {
    const key = query.trim().toLowerCase();
    if (cache.has(key)) return cache.get(key);
    const p = queue.then(() => request(query.trim()));
    queue = p.catch(() => {});
    cache.set(key, p);
    p.catch(() => cache.delete(key));
    return p;
  };
}
