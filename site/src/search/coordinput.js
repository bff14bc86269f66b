// Coordinates typed into the place-name box. Accepted:
//   116.397128,39.916527     as "复制经纬度坐标" writes it (longitude first);
//   also separated by spaces, "，", ";" or "；";
//   39.9,116.4               latitude first only when the second value is
//                            beyond ±90 and so can only be a longitude;
//   39°54′27″N 116°23′50″E   degrees, minutes, seconds (′ ″ or ' "), or
//   39.9075N, 116.3972E      decimal degrees, with N/S/E/W before or after.
// parseCoordinates() returns { lng, lat }, { error } for text that is
// coordinates but not valid ones (out of range, 61 minutes), or null for
// anything else (a place name).

const NUM = '\\d+(?:\\.\\d+)?|\\.\\d+';
// One value: [hemisphere] [sign] degrees [° [minutes ′ [seconds ″]]] [hemisphere].
const PART = new RegExp(
  `^([NSEW])?\\s*([+-])?\\s*(${NUM})\\s*(?:(?:°|º|度)\\s*(?:(${NUM})\\s*(?:′|'|分)\\s*(?:(${NUM})\\s*(?:″|′′|"|''|秒)\\s*)?)?)?([NSEW])?$`,
  'i',
);
const LOOKS_LIKE = /^[\d\s.,;:+\-°º′″'"NSEWnsew度分秒]+$/;

function part(text) {
  const m = PART.exec(text.trim());
  if (!m) return null;
  const [, before, sign, d, min, sec, after] = m;
  if (before && after) return null;
  const hemi = (before || after || '').toUpperCase();
  if (hemi && sign) return null;
  const [mm, ss] = [Number(min ?? 0), Number(sec ?? 0)];
  if (mm >= 60 || ss >= 60) return { bad: true };
  const value = (Number(d) + mm / 60 + ss / 3600) * (sign === '-' || hemi === 'S' || hemi === 'W' ? -1 : 1);
  return { value, hemi, dms: min !== undefined };
}

// Splits into the two values: at a separator, else after the first
// hemisphere letter that ends a value, else at the white space.
function split(s) {
  const bySep = s.split(/\s*[,;]\s*/);
  if (bySep.length === 2) return bySep;
  if (bySep.length > 2) return null;
  const m = /^[NSEW]/i.test(s) ? /^([NSEW][^NSEW]*?)\s*([NSEW].*)$/i.exec(s) : /^(.*?[\d°′″'"秒分度]\s*[NSEW])\s*(.+)$/i.exec(s);
  if (m) return [m[1], m[2]];
  const ws = s.split(/\s+/);
  return ws.length === 2 ? ws : null;
}

// Longer than any way of writing a point: not coordinates.
const MAX_LENGTH = 80;

export function parseCoordinates(text) {
  // White space runs made one space first, so that no pattern below walks a
  // long run once for each of its characters.
  const s = String(text ?? '')
    .normalize('NFKC')
    .replace(/\p{Cf}+/gu, '')
    .replace(/\s+/g, ' ')
    .trim();
  if (!s || s.length > MAX_LENGTH || !/\d/.test(s) || !LOOKS_LIKE.test(s)) return null;
  const halves = split(s);
  const parts = halves?.map(part);
  if (!parts || parts.some((p) => !p)) return { error: 'format' };
  if (parts.some((p) => p.bad)) return { error: 'range' };
  let [a, b] = parts;
  let lng;
  let lat;
  const isLat = (p) => p.hemi === 'N' || p.hemi === 'S';
  const isLng = (p) => p.hemi === 'E' || p.hemi === 'W';
  if (isLat(a) || isLng(b)) [lat, lng] = [a, b];
  else if (isLng(a) || isLat(b)) [lng, lat] = [a, b];
  else if (Math.abs(b.value) > 90 && Math.abs(a.value) <= 90) [lat, lng] = [a, b];
  else [lng, lat] = [a, b];
  if (isLng(lat) || isLat(lng)) return { error: 'format' };
  if (!(Math.abs(lng.value) <= 180 && Math.abs(lat.value) <= 90)) return { error: 'range' };
  return { lng: lng.value, lat: lat.value };
}

// WGS-84 for a point typed in `system`, found so that converting it back
// gives the typed values again (to well under the 6 decimals shown), even
// where the inverse conversion is only approximate.
export function typedToWgs84(lng, lat, system, { toWgs84, fromWgs84 }) {
  let [x, y] = toWgs84(lng, lat, system);
  for (let i = 0; i < 8; i++) {
    const [fx, fy] = fromWgs84(x, y, system);
    const [dx, dy] = [lng - fx, lat - fy];
    if (Math.abs(dx) < 1e-10 && Math.abs(dy) < 1e-10) break;
    x += dx;
    y += dy;
  }
  return [x, y];
}
