// Coordinate text and datum conversion for the picked point.
import gcoord from 'gcoord';

export const SYSTEMS = [
  { id: 'WGS84', label: 'WGS-84（GPS）' },
  { id: 'GCJ02', label: 'GCJ-02（国测局）' },
  { id: 'BD09', label: 'BD-09（百度）' },
];

// The map works in WGS-84; the page reports in whichever system is selected.
export function fromWgs84(lng, lat, system) {
  if (system === 'WGS84') return [lng, lat];
  const target = gcoord[system];
  if (!SYSTEMS.some((s) => s.id === system) || !target) throw new RangeError(`unknown system ${system}`);
  return gcoord.transform([lng, lat], gcoord.WGS84, target);
}

export function toWgs84(lng, lat, system) {
  if (system === 'WGS84') return [lng, lat];
  return gcoord.transform([lng, lat], gcoord[system], gcoord.WGS84);
}

// Same result as Leaflet's wrapNum(lng, [-180, 180]): 180 stays 180.
export function wrapLng(lng) {
  return lng === 180 ? 180 : ((((lng + 180) % 360) + 360) % 360) - 180;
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
