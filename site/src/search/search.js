// What the "查询" button does with the text of the place-name box:
//   1. coordinates (coordinput.js), in the selected system;
//   2. the offline gazetteer (gazetteer.js): a sure match is applied at
//      once; an address found only up to a division, or a division shown at
//      the one above it, is applied and said to be approximate;
//   3. Nominatim, when online, for anything not surely found offline (its
//      answer wins over an approximate one), and for a sure answer that is
//      only a small place bearing the name (a village named like a temple):
//      both are listed, the better first; a failed online search says why,
//      and what the offline search found;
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
import { TimeoutError, BusyError, HttpError, AnswerError } from './nominatim.js';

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
  // A failed online search, in words of its own: the place may well exist.
  network: '联网搜索失败：网络不通',
  server: (status) => `联网搜索失败：服务器出错（HTTP ${status}）`,
  badAnswer: '联网搜索失败：服务器的应答无法读取',
  failed: '联网搜索失败',
  busy: (seconds, clock) => `联网搜索繁忙：${seconds} 秒后（${clock}）才再联网查询`,
  // What the offline search gave meanwhile.
  offlineShown: '；已显示离线结果',
  offlineGuesses: '；以下是离线数据中名称相近的地方',
  offlineNone: '；离线数据中没有这个地名',
};

const clockOf = (ms) => new Date(ms).toTimeString().slice(0, 8);
// The words for a failed online search, or '' when it did not fail.
export function failureMessage(error, now = Date.now()) {
  if (!error) return '';
  if (error instanceof TimeoutError) return MESSAGES.timeout;
  if (error instanceof BusyError) return MESSAGES.busy(Math.max(1, Math.ceil((error.until - now) / 1000)), clockOf(error.until));
  if (error instanceof HttpError) return MESSAGES.server(error.status);
  if (error instanceof AnswerError) return MESSAGES.badAnswer;
  if (error instanceof TypeError || error?.name === 'OfflineError') return MESSAGES.network;
  return MESSAGES.failed;
}

// A place found offline that is only a small settlement bearing the name:
// no division, capital or city of SMALL_PLACE people or more. Online the
// geocoder, which knows landmarks, is asked as well.
export const SMALL_PLACE = 100000;
export const isSmallPlace = (p) => !p.level && (p.kind === 'city' || p.kind === 'town') && !p.capital && !(p.score >= SMALL_PLACE);
// A geocoder's row that is itself no more than a village or a hamlet.
const isSettlement = (p) => ['place', 'boundary'].includes(p.category) && (p.rank ?? 30) >= 17;

// A town found in an address is shown at its county's point, and says so.
export const approxNote = (place) => `大致位置：只找到地址中的“${place.full || place.label}”，已显示${place.up || '该处'}`;
export const upNote = (place) => `离线数据没有${place.full || place.label}的位置，已显示${place.up}`;
// A landmark the data lacks, found only by the division its name begins with (南京南站).
export const landmarkNote = (place, name) => `大致位置：离线数据没有“${name}”，已显示${place.full || place.label}`;

// One place listed once: an offline place and the geocoder's row for it
// are the same when their names are (北京 and 北京市: a division's suffix
// aside) and their points are near (or one is inside the other's box).
const SUFFIX = /(?:特别行政区|自治区|自治州|自治县|街道|市|省|区|县|州|盟|旗|镇|乡|村)$/u;
const nameOf = (p) => String(p.label || p.name || '').toLowerCase().replace(/\s+/g, '').replace(SUFFIX, '');
const inside = (p, b) => !!b && p.lat >= b[0] && p.lat <= b[2] && p.lng >= b[1] && p.lng <= b[3];
const NEAR = 0.05;
export function samePlace(a, b) {
  if (a === b) return true;
  if (a.key && b.key) return a.key === b.key;
  const m = nameOf(a), n = nameOf(b);
  if (!m || m !== n) return false;
  return (Math.abs(a.lat - b.lat) < NEAR && Math.abs(a.lng - b.lng) < NEAR) || inside(a, b.bounds) || inside(b, a.bounds);
}
const merge = (...lists) => {
  const kept = [];
  for (const p of lists.flat()) if (p && !kept.some((k) => samePlace(k, p))) kept.push(p);
  return kept.slice(0, MAX_LIST);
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
    const sureHit = hit && !partial;
    const small = sureHit && isSmallPlace(hit);
    const offlineAnswer = () => ({ result: hit, source: 'gazetteer', message: '', candidates: offline.candidates, note: offline.candidates.length > 1 ? MESSAGES.sameName : '' });
    if (sureHit && !(small && online())) return offlineAnswer();

    let failure = '';
    if (online()) {
      try {
        const list = await geocode(query);
        if (list.length && small) {
          // The better first: the village only when the geocoder's answer is
          // one too, or is that very place.
          const villageFirst = isSettlement(list[0]) || samePlace(list[0], hit);
          const candidates = villageFirst ? merge(offline.candidates, list) : merge(list, offline.candidates);
          const result = candidates[0];
          return { result, source: result === hit ? 'gazetteer' : 'nominatim', message: '', candidates, note: candidates.length > 1 ? MESSAGES.online : '' };
        }
        if (list.length) return { result: list[0], source: 'nominatim', message: '', candidates: merge(list, hit ?? offline?.candidates ?? []), note: MESSAGES.online };
      } catch (e) {
        failure = failureMessage(e);
      }
    }
    if (small) return { ...offlineAnswer(), message: failure && failure + MESSAGES.offlineShown };
    const late = failure && (failure === MESSAGES.timeout ? failure : failure + MESSAGES.offlineShown);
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
    const said = (offlineWords) => (failure === MESSAGES.timeout ? failure : failure + offlineWords);
    if (guesses.length)
      return { result: null, source, message: failure ? said(MESSAGES.offlineGuesses) : MESSAGES.guess, candidates: guesses.slice(0, MAX_LIST), note: MESSAGES.guessNote };
    return { result: null, source, message: failure ? said(MESSAGES.offlineNone) : MESSAGES.notFound, ...none };
  };
}
