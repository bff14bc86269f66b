// Online geocoding fallback. Nominatim's usage policy: at most one request a
// second, no autocomplete, cache results. Callers only ask on explicit search.
// Its answers are checked like any other input from outside: a row whose
// numbers are not a point on the Earth is dropped, names are cut short.
import { onceEach } from '../core/once.js';

export const NOMINATIM_URL = 'https://nominatim.openstreetmap.org/search';
// Candidates asked for; the page lists them beside its own.
export const LIMIT = 5;
// Longest name shown for a result.
export const NAME_MAX = 120;
// After a request fails for want of a network, none is sent for this long:
// a search then answers from the offline data at once.
export const DOWN_PAUSE = 30000;

export function nominatimUrl(query) {
  const p = new URLSearchParams({ format: 'jsonv2', limit: String(LIMIT), 'accept-language': 'zh-CN,zh,en', q: query });
  return `${NOMINATIM_URL}?${p}`;
}

// A request that got no answer in time.
export class TimeoutError extends Error {
  constructor() {
    super('Nominatim did not answer in time');
    this.name = 'TimeoutError';
  }
}

// The network is known to be down; nothing was sent.
export class OfflineError extends Error {
  constructor() {
    super('network down');
    this.name = 'OfflineError';
  }
}

// Nominatim writes numbers as decimal strings; anything else is not one.
const NUMBER = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?\s*$/i;
const num = (v) => (typeof v === 'number' ? v : typeof v === 'string' && v.length <= 40 && NUMBER.test(v) ? Number(v) : NaN);
const isLat = (v) => Number.isFinite(v) && v >= -90 && v <= 90;
const isLng = (v) => Number.isFinite(v) && v >= -180 && v <= 180;

// A short, single-line name from untrusted text.
export function cutName(s, max = NAME_MAX) {
  const text = typeof s === 'string' ? s.slice(0, max * 4) : '';
  const clean = text.replace(/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]+/gu, ' ').replace(/\s+/g, ' ').trim();
  const chars = [...clean];
  return chars.length > max ? `${chars.slice(0, max - 1).join('')}…` : clean;
}

// One Nominatim row as a place, or null when it is not a usable point.
// boundingbox is [south, north, west, east] as strings; kept only when it
// holds the point and is a real box.
export function checkRow(row, query = '') {
  if (!row || typeof row !== 'object') return null;
  const lat = num(row.lat);
  const lng = num(row.lon);
  if (!isLat(lat) || !isLng(lng)) return null;
  const place = { name: cutName(row.name) || cutName(row.display_name) || cutName(query), lat, lng };
  const detail = cutName(row.display_name, NAME_MAX);
  if (detail && detail !== place.name) place.ctx = detail;
  const bb = Array.isArray(row.boundingbox) && row.boundingbox.length === 4 ? row.boundingbox.map(num) : null;
  if (bb) {
    const [s, n, w, e] = bb;
    if (isLat(s) && isLat(n) && isLng(w) && isLng(e) && s <= lat && lat <= n && w <= lng && lng <= e && s < n && w < e)
      place.bounds = [s, w, n, e];
  }
  return place;
}

export function createGeocoder({
  fetch = globalThis.fetch.bind(globalThis),
  now = () => Date.now(),
  sleep = (ms) => new Promise((r) => setTimeout(r, ms)),
  interval = 1000,
  timeout = 10000,
  pause = DOWN_PAUSE,
  // Starts a timer, returns its cancel function.
  setTimer = (fn, ms) => {
    const id = setTimeout(fn, ms);
    return () => clearTimeout(id);
  },
} = {}) {
  let queue = Promise.resolve();
  // Nothing sent yet: the first request goes at once.
  let last = -Infinity;
  let downUntil = -Infinity;

  async function request(query) {
    if (now() < downUntil) throw new OfflineError();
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
      let res;
      try {
        res = await fetch(nominatimUrl(query), { headers: { Accept: 'application/json' }, signal: abort.signal });
      } catch (e) {
        // fetch rejects with a TypeError when no answer came at all.
        if (e instanceof TypeError) downUntil = now() + pause;
        throw e;
      }
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      return res.json();
    })();
    let list;
    try {
      list = await Promise.race([answer, late]);
    } finally {
      cancel();
    }
    if (!Array.isArray(list)) return [];
    return list.slice(0, LIMIT).map((row) => checkRow(row, query)).filter(Boolean);
  }

  // Resolves to the checked places, best first ([] when none); rejects on
  // network failure (not cached, so a later search can try again).
  const answers = onceEach((key, query) => {
    const p = queue.then(() => request(query));
    queue = p.catch(() => {});
    return p;
  });
  function geocode(query) {
    const q = query.trim();
    return answers(q.toLowerCase(), q);
  }
  // The network is back (the page's online event): ask again at once.
  geocode.reset = () => {
    downUntil = -Infinity;
  };
  return geocode;
}
