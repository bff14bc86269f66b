// Graticule lines for the visible area, denser as the map zooms in.
const STEPS = [30, 30, 20, 10, 5, 5, 2, 1, 0.5, 0.25, 0.1];

export function graticuleStep(zoom) {
  return STEPS[Math.max(0, Math.min(STEPS.length - 1, Math.round(zoom)))];
}

const MAX_LAT = 85;

// [[lat, lng], [lat, lng]] segments covering the box, clamped to the world.
export function graticuleLines(south, west, north, east, step) {
  const s = Math.max(-MAX_LAT, south);
  const n = Math.min(MAX_LAT, north);
  const w = Math.max(-180, west);
  const e = Math.min(180, east);
  const lines = [];
  if (s >= n || w >= e) return lines;
  for (let k = Math.ceil(w / step); k * step <= e; k++) lines.push([[s, k * step], [n, k * step]]);
  for (let k = Math.ceil(s / step); k * step <= n; k++) lines.push([[k * step, w], [k * step, e]]);
  return lines;
}
