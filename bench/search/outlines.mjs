// Where an answer lies against the world's countries: great-circle
// distance, and the distance to a country's outline (world-countries, a
// source the page does not use). The evaluation keeps its own ring test:
// a yardstick shares no code with what it judges.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export function outlinePath(cca3) {
  return require.resolve(`world-countries/data/${cca3.toLowerCase()}.geo.json`);
}

const R = 6371.0088;
const rad = (d) => (d * Math.PI) / 180;
export function km(lat1, lng1, lat2, lng2) {
  const a = Math.sin(rad(lat2 - lat1) / 2) ** 2 + Math.cos(rad(lat1)) * Math.cos(rad(lat2)) * Math.sin(rad(lng2 - lng1) / 2) ** 2;
  return 2 * R * Math.asin(Math.min(1, Math.sqrt(a)));
}

// Country outlines (world-countries), as rings with bounding boxes.
const outlines = new Map();
export function outline(cca3) {
  if (outlines.has(cca3)) return outlines.get(cca3);
  let polys = [];
  try {
    const gj = JSON.parse(readFileSync(outlinePath(cca3), 'utf8'));
    for (const f of gj.features ?? [gj]) {
      const g = f.geometry;
      const list = g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : [];
      for (const rings of list) {
        let [w, s, e, n] = [180, 90, -180, -90];
        for (const [x, y] of rings[0]) [w, s, e, n] = [Math.min(w, x), Math.min(s, y), Math.max(e, x), Math.max(n, y)];
        polys.push({ rings, box: [w, s, e, n] });
      }
    }
  } catch {
    polys = null;
  }
  outlines.set(cca3, polys);
  return polys;
}

function inRing(ring, x, y) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// Distance (km) from a point to an outline: 0 inside, Infinity without one.
export function kmToCountry(cca3, lat, lng) {
  const polys = outline(cca3);
  if (!polys) return Infinity;
  let best = Infinity;
  const kx = Math.cos(rad(lat)) * 111.32;
  const ky = 110.57;
  for (const { rings, box } of polys) {
    const [w, s, e, n] = box;
    if (lng >= w && lng <= e && lat >= s && lat <= n && inRing(rings[0], lng, lat) && !rings.slice(1).some((h) => inRing(h, lng, lat)))
      return 0;
    // Boxes farther than the best so far are skipped (roughly, in degrees).
    const dx = Math.max(w - lng, 0, lng - e) * kx;
    const dy = Math.max(s - lat, 0, lat - n) * ky;
    if (Math.hypot(dx, dy) > best) continue;
    for (const ring of rings)
      for (let i = 1; i < ring.length; i++) {
        const ax = (ring[i - 1][0] - lng) * kx;
        const ay = (ring[i - 1][1] - lat) * ky;
        const bx = (ring[i][0] - lng) * kx;
        const by = (ring[i][1] - lat) * ky;
        const l2 = (bx - ax) ** 2 + (by - ay) ** 2;
        const t = l2 ? Math.max(0, Math.min(1, -(ax * (bx - ax) + ay * (by - ay)) / l2)) : 0;
        best = Math.min(best, Math.hypot(ax + t * (bx - ax), ay + t * (by - ay)));
      }
  }
  return best;
}
