// What the "查询" button does with the text of the place-name box:
//   1. coordinates (coordinput.js), in the selected system;
//   2. the offline gazetteer (gazetteer.js): a sure match is applied at
//      once; an address found only up to a division, or a division shown at
//      the one above it, is applied and said to be approximate;
//   3. Nominatim, when online, for anything not surely found offline (its
//      answer wins over an approximate one);
//   4. else the loose offline matches (a suffix dropped, a namesake abroad,
//      a name that only begins with the query) are listed, never applied.
// Resolves to { result, source, message, candidates, note }: result
// { lat, lng, name, ... } in WGS-84 or null; source 'coordinates' |
// 'gazetteer' | 'nominatim'; message the text to flash ('' when none);
// candidates the places to list, best first (the applied one first); note
// the words above the list; approximate when the result is only near the
// place asked for (an address's division, or the division above), or one
// of two countries or divisions abroad bearing the name.
import { parseCoordinates, typedToWgs84 } from './coordinput.js';
import { TimeoutError } from './nominatim.js';

// Longer than any place name: answered at once, never searched.
export const MAX_QUERY = 200;
export const MAX_LIST = 10;

export const MESSAGES = {
  notFound: '未找到',
  tooLong: `未找到：地名过长（超过 ${MAX_QUERY} 个字）`,
  badCoordinates: '未找到：坐标无效或超出范围',
  timeout: '联网搜索超时（10 秒未应答）',
  guess: '未找到确切的地名，候选为猜测',
  guessNote: '未找到确切的地名。以下是名称相近的地方（仅为猜测，点击选用）：',
  sameName: '同名地点：',
  shared: '不止一处叫这个名字，已显示其一（仅为猜测，点击选用）：',
  online: '联网搜索结果：',
};

// A town found in an address is shown at its county's point, and says so.
export const approxNote = (place) => `大致位置：只找到地址中的“${place.full || place.label}”，已显示${place.up || '该处'}`;
export const upNote = (place) => `离线数据没有${place.full || place.label}的位置，已显示${place.up}`;
// A landmark the data lacks, found only by the division its name begins with (南京南站).
export const landmarkNote = (place, name) => `大致位置：离线数据没有“${name}”，已显示${place.full || place.label}`;

const key = (p) => p.key ?? `${p.lat},${p.lng},${p.name}`;
const merge = (...lists) => {
  const seen = new Map();
  for (const p of lists.flat()) if (p && !seen.has(key(p))) seen.set(key(p), p);
  return [...seen.values()].slice(0, MAX_LIST);
};

export function createSearch({ gazetteer, geocode, online = () => true, convert }) {
  return async function find(raw, system = 'WGS84') {
    // Invisible format marks (U+202E, U+FEFF, ...) count for nothing, like spaces.
    const query = String(raw ?? '')
      .replace(/\p{Cf}+/gu, '')
      .replace(/\s+/g, ' ')
      .trim();
    const none = { candidates: [], note: '' };
    if ([...query].length > MAX_QUERY) return { result: null, source: 'gazetteer', message: MESSAGES.tooLong, ...none };
    const typed = parseCoordinates(query);
    if (typed?.error) return { result: null, source: 'coordinates', message: MESSAGES.badCoordinates, ...none };
    if (typed) {
      const [lng, lat] = typedToWgs84(typed.lng, typed.lat, system, convert);
      return { result: { lng, lat, name: '', kind: 'point', zoom: 0 }, source: 'coordinates', message: '', ...none };
    }

    let offline = null;
    try {
      offline = await gazetteer.lookup(query);
    } catch {
      // The offline data could not be read: Nominatim may still answer.
    }
    const hit = offline?.sure ? offline.best : null;
    const partial = hit && (offline.approx || hit.up || offline.shared);
    const note = !hit ? '' : offline.landmark ? landmarkNote(hit, offline.landmark) : offline.approx ? approxNote(hit) : offline.shared ? MESSAGES.shared : hit.up ? upNote(hit) : '';
    if (hit && !partial)
      return { result: hit, source: 'gazetteer', message: '', candidates: offline.candidates, note: offline.candidates.length > 1 ? MESSAGES.sameName : '' };

    let message = MESSAGES.notFound;
    if (online()) {
      try {
        const list = await geocode(query);
        if (list.length) return { result: list[0], source: 'nominatim', message: '', candidates: merge(list, hit), note: MESSAGES.online };
      } catch (e) {
        if (e instanceof TimeoutError) message = MESSAGES.timeout;
      }
    }
    const late = message === MESSAGES.timeout ? message : '';
    if (hit) return { result: hit, source: 'gazetteer', message: late || note, candidates: offline.candidates, note, approximate: true };

    let guesses = offline?.candidates ?? [];
    if (offline && !guesses.length) {
      try {
        guesses = await gazetteer.prefixes(query);
      } catch {
        // Reported as not found below.
      }
    }
    const source = online() ? 'nominatim' : 'gazetteer';
    if (guesses.length) return { result: null, source, message: late || MESSAGES.guess, candidates: guesses.slice(0, MAX_LIST), note: MESSAGES.guessNote };
    return { result: null, source, message, ...none };
  };
}
