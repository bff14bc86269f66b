// Online geocoding fallback. Nominatim's usage policy: at most one request a
// second, no autocomplete, cache results. Callers only ask on explicit search.
// A server that says it is busy (429, 503) is not asked again before the
// time it names (Retry-After, when it lets the page read it) or a backoff.
// Its answers are checked like any other input from outside: a row whose
// numbers are not a point on the Earth is dropped, names are cut short.
import { onceEach } from '../core/once.js';

// The geocoder's search address: a constant of the build (tools/pageconstants.mjs).
export const NOMINATIM_URL = TALVOREN_GEOCODER_URL;
// Candidates asked for; the page lists them beside its own.
export const LIMIT = 5;
// Longest name shown for a result.
export const NAME_MAX = 120;
// After a request fails for want of a network, none is sent for this long:
// a search then answers from the offline data at once.
export const DOWN_PAUSE = 30000;
// A busy server that names no time is left alone this long, twice as long
// after each busy answer in a row, up to BUSY_MAX; a time it names is kept
// within BUSY_MIN and BUSY_MAX.
export const BUSY_PAUSE = 60000;
export const BUSY_MIN = 1000;
export const BUSY_MAX = 3600000;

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

// The server answered with an HTTP error.
export class HttpError extends Error {
  constructor(status) {
    super(`HTTP ${status}`);
    this.name = 'HttpError';
    this.status = status;
  }
}

// The server is busy: nothing is sent before `until` (the geocoder's clock, ms).
export class BusyError extends Error {
  constructor(until, status = 0) {
    super('the geocoder is busy');
    this.name = 'BusyError';
    this.until = until;
    this.status = status;
  }
}

// The answer could not be read as JSON.
export class AnswerError extends Error {
  constructor() {
    super('the geocoder\'s answer is no JSON');
    this.name = 'AnswerError';
  }
}

// How long a Retry-After header asks for, in ms, or null when it says nothing
// usable: delay-seconds or an HTTP date.
export function retryAfter(value, now) {
  const text = typeof value === 'string' ? value.trim() : '';
  if (/^\d{1,9}$/.test(text)) return Number(text) * 1000;
  // An IMF date begins with the day's name: "Thu, 17 Dec 2026 22:02:00 GMT".
  if (!/^[A-Za-z]{3}, /.test(text) || text.length > 64) return null;
  const at = Date.parse(text);
  return Number.isFinite(at) ? at - now : null;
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
  // What kind of thing it is (place/village, tourism/attraction) and its rank
  // (16 a city, 19 a village, 30 a building): whether it is more than a hamlet.
  const word = (v) => (typeof v === 'string' && /^[a-z_]{1,40}$/.test(v) ? v : '');
  if (word(row.category)) place.category = word(row.category);
  if (word(row.type)) place.type = word(row.type);
  const rank = num(row.place_rank);
  if (Number.isInteger(rank) && rank >= 0 && rank <= 30) place.rank = rank;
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
  let busyUntil = -Infinity;
  let busyPause = BUSY_PAUSE;

  function busy(res) {
    const asked = retryAfter(res.headers?.get?.('Retry-After'), now());
    const pause = asked === null ? busyPause : Math.min(BUSY_MAX, Math.max(BUSY_MIN, asked));
    if (asked === null) busyPause = Math.min(BUSY_MAX, busyPause * 2);
    busyUntil = now() + pause;
    return new BusyError(busyUntil, res.status);
  }

  async function request(query) {
    if (now() < busyUntil) throw new BusyError(busyUntil);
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
      if (res.status === 429 || res.status === 503) throw busy(res);
      if (!res.ok) throw new HttpError(res.status);
      busyPause = BUSY_PAUSE;
      try {
        return await res.json();
      } catch (e) {
        if (e?.name === 'AbortError') throw e;
        throw new AnswerError();
      }
    })();
    let list;
    try {
      list = await Promise.race([answer, late]);
    } finally {
      cancel();
      // The next one a second after this one's answer, not its sending: the
      // server sees them a second apart however long each took on its way.
      last = now();
    }
    if (!Array.isArray(list)) return [];
    return list.slice(0, LIMIT).map((row) => checkRow(row, query)).filter(Boolean);
  }

  // Resolves to the checked places, best first ([] when none); rejects on
  // any failure (not cached, so a later search can try again): a TypeError
  // or OfflineError for the network, TimeoutError, BusyError, HttpError,
  // AnswerError.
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
