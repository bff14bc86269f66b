// What the "查询" button does with the text of the place-name box:
//   1. coordinates (coordinput.js), in the selected system;
//   2. a place named whole in the offline gazetteer (also compound names);
//   3. Nominatim, when online (a failure of step 2 still gets here);
//   4. the best offline name that only begins with the query.
// Resolves to { result, source, message }: result { lat, lng, name, ... } in
// WGS-84 or null; source 'coordinates' | 'gazetteer' | 'nominatim'; message
// the text to flash when there is something to say ('' otherwise).
import { parseCoordinates, typedToWgs84 } from './coordinput.js';
import { TimeoutError } from './nominatim.js';

// Longer than any place name: answered at once, never searched.
export const MAX_QUERY = 200;

export const MESSAGES = {
  notFound: '未找到',
  tooLong: `未找到：地名过长（超过 ${MAX_QUERY} 个字）`,
  badCoordinates: '未找到：坐标无效或超出范围',
  timeout: '联网搜索超时（10 秒未应答）',
};

export function createSearch({ gazetteer, geocode, online = () => true, convert }) {
  return async function find(raw, system = 'WGS84') {
    // Invisible format marks (U+202E, U+FEFF, ...) count for nothing, like spaces.
    const query = String(raw ?? '')
      .replace(/\p{Cf}+/gu, '')
      .replace(/\s+/g, ' ')
      .trim();
    if ([...query].length > MAX_QUERY) return { result: null, source: 'gazetteer', message: MESSAGES.tooLong };
    const typed = parseCoordinates(query);
    if (typed?.error) return { result: null, source: 'coordinates', message: MESSAGES.badCoordinates };
    if (typed) {
      const [lng, lat] = typedToWgs84(typed.lng, typed.lat, system, convert);
      return { result: { lng, lat, name: '', kind: 'point', zoom: 0 }, source: 'coordinates', message: '' };
    }
    let indexOk = true;
    try {
      const hit = await gazetteer.exact(query);
      if (hit) return { result: hit, source: 'gazetteer', message: '' };
    } catch {
      indexOk = false;
    }
    let message = MESSAGES.notFound;
    if (online()) {
      try {
        const [hit] = await geocode(query);
        if (hit) return { result: hit, source: 'nominatim', message: '' };
      } catch (e) {
        if (e instanceof TimeoutError) message = MESSAGES.timeout;
      }
    }
    if (indexOk) {
      try {
        const hit = await gazetteer.prefix(query);
        if (hit) return { result: hit, source: 'gazetteer', message: message === MESSAGES.timeout ? message : '' };
      } catch {
        // Reported as not found below.
      }
    }
    return { result: null, source: online() ? 'nominatim' : 'gazetteer', message };
  };
}
