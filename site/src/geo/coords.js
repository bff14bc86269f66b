// Coordinate text and datum conversion for the picked point.
import gcoord from 'gcoord';
import mainland from './mainland.js';
import { decodeLine } from '../shared/formats.js';
import { inRing } from '../shared/polygon.js';

// GCJ-02 is the datum of maps of mainland China, and BD-09 is Baidu's on top
// of it. Elsewhere (Hong Kong, Macao and Taiwan too) both report WGS-84, as
// the labels say: an offset applied abroad would only move the point.
export const SYSTEMS = [
  { id: 'WGS84', label: 'WGS-84（GPS）' },
  { id: 'GCJ02', label: 'GCJ-02（国测局·大陆）' },
  { id: 'BD09', label: 'BD-09（百度·大陆）' },
];
export const SYSTEMS_NOTE = 'GCJ-02 与 BD-09 只用于中国大陆；港澳台及其他地方与 WGS-84 相同';

// Rings as [lng, lat] points with their bounding boxes.
const rings = mainland.rings.map((deltas) => {
  const flat = decodeLine(deltas, mainland.scale);
  const ring = [];
  let [w, s, e, n] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let i = 0; i < flat.length; i += 2) {
    ring.push([flat[i], flat[i + 1]]);
    w = Math.min(w, flat[i]);
    e = Math.max(e, flat[i]);
    s = Math.min(s, flat[i + 1]);
    n = Math.max(n, flat[i + 1]);
  }
  return { ring, w, s, e, n };
});

// Even-odd rule over every ring of the outline, holes included.
export function inMainlandChina(lng, lat) {
  let inside = false;
  for (const { ring, w, s, e, n } of rings) {
    if (lng >= w && lng <= e && lat >= s && lat <= n && inRing([lng, lat], ring)) inside = !inside;
  }
  return inside;
}

function checked(system) {
  if (!SYSTEMS.some((s) => s.id === system)) throw new RangeError(`unknown system ${system}`);
  return system;
}

// The map works in WGS-84; the page reports in whichever system is selected.
export function fromWgs84(lng, lat, system) {
  if (checked(system) === 'WGS84' || !inMainlandChina(lng, lat)) return [lng, lat];
  return gcoord.transform([lng, lat], gcoord.WGS84, gcoord[system]);
}

// The inverse, for typed coordinates: a point that lies in mainland China is
// moved back, any other passes through. Within the offset's reach of the
// border (about 500 m) a mainland point's GCJ-02 value can fall outside and
// then reads as WGS-84: the border is drawn on WGS-84 positions, so there
// is no telling the two apart.
export function toWgs84(lng, lat, system) {
  if (checked(system) === 'WGS84' || !inMainlandChina(lng, lat)) return [lng, lat];
  return gcoord.transform([lng, lat], gcoord[system], gcoord.WGS84);
}

// Six decimals (about 0.1 m); never "-0.000000".
export function formatDecimal(x) {
  const s = Number(x).toFixed(6);
  return /^-0\.0+$/.test(s) ? s.slice(1) : s;
}

const pad2 = (n) => String(n).padStart(2, '0');

// 116.397128 -> 116°23′49.66″E. Seconds are rounded to hundredths first so
// that 59.999″ carries into the minutes instead of printing 60.00″.
export function formatDms(value, axis) {
  const [pos, neg] = axis === 'lat' ? ['N', 'S'] : ['E', 'W'];
  const hundredths = Math.round(Math.abs(value) * 360000);
  const deg = Math.floor(hundredths / 360000);
  const min = Math.floor((hundredths % 360000) / 6000);
  const sec = (hundredths % 6000) / 100;
  const hemi = value < 0 && hundredths > 0 ? neg : pos;
  return `${deg}°${pad2(min)}′${sec.toFixed(2).padStart(5, '0')}″${hemi}`;
}
