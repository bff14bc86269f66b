// Natural Earth shapes cut at the antimeridian arrive with rings that jump
// from +180 to -180 (Chukotka, Wrangel Island, Fiji). Drawn on a flat map
// such a jump becomes a band across the whole world, so those rings are made
// continuous and, where they stick out past ±180, drawn again one world over.

const jumps = (a, b) => Math.abs(b[0] - a[0]) > 180;

// Net number of times the ring wraps around the globe (non-zero: it encloses a pole).
export function windings(ring) {
  let net = 0;
  for (let i = 1; i < ring.length; i++) if (jumps(ring[i - 1], ring[i])) net += Math.sign(ring[i][0] - ring[i - 1][0]);
  return net;
}

// A ring without a jump is already continuous and is returned as it is
// (the 1:50m world's land is nearly all such rings: no copy to make).
export function unwrapRing(ring) {
  let i = 1;
  while (i < ring.length && !jumps(ring[i - 1], ring[i])) i++;
  if (i >= ring.length) return ring;
  let shift = 0;
  const out = [ring[0].slice()];
  for (let i = 1; i < ring.length; i++) {
    const d = ring[i][0] - ring[i - 1][0];
    if (d > 180) shift -= 360;
    else if (d < -180) shift += 360;
    out.push([ring[i][0] + shift, ring[i][1]]);
  }
  return out;
}

const shifted = (polygon, dx) => polygon.map((ring) => ring.map(([x, y]) => [x + dx, y]));

// Polygon coordinate arrays (GeoJSON Polygon bodies) ready for a flat map.
export function flatPolygons(polygons) {
  const out = [];
  for (const polygon of polygons) {
    // A pole-enclosing polygon (Antarctica) already reads right on a flat map.
    if (polygon.some((ring) => windings(ring) !== 0)) {
      out.push(polygon);
      continue;
    }
    const fixed = polygon.map(unwrapRing);
    out.push(fixed);
    let min = Infinity;
    let max = -Infinity;
    for (const [x] of fixed[0]) {
      if (x < min) min = x;
      if (x > max) max = x;
    }
    if (max > 180) out.push(shifted(fixed, -360));
    if (min < -180) out.push(shifted(fixed, 360));
  }
  return out;
}

const onSeam = (p) => Math.abs(Math.abs(((p[0] % 360) + 360) % 360 - 180)) < 1e-9;
const nearPole = (p) => Math.abs(p[1]) > 89.9;

// The stretches [from, to) of a ring's points that are coast: all of it but
// the artificial edges along the antimeridian cut and around the pole.
export function coastRuns(ring) {
  const runs = [];
  let from = 0;
  for (let i = 1; i < ring.length; i++) {
    const a = ring[i - 1];
    const b = ring[i];
    if (jumps(a, b) || (onSeam(a) && onSeam(b)) || (nearPole(a) && nearPole(b))) {
      if (i - from > 1) runs.push([from, i]);
      from = i;
    }
  }
  if (ring.length - from > 1) runs.push([from, ring.length]);
  return runs;
}

// Coastlines from the polygons' rings, as lines of their own.
export const coastLines = (polygons) =>
  polygons.flatMap((polygon) => polygon.flatMap((ring) => coastRuns(ring).map(([from, to]) => ring.slice(from, to))));

// All polygon bodies of a GeoJSON object (Feature, FeatureCollection or geometry).
export function polygonsOf(g) {
  if (!g) return [];
  if (g.type === 'FeatureCollection') return g.features.flatMap(polygonsOf);
  if (g.type === 'Feature') return polygonsOf(g.geometry);
  if (g.type === 'Polygon') return [g.coordinates];
  if (g.type === 'MultiPolygon') return g.coordinates;
  if (g.type === 'GeometryCollection') return g.geometries.flatMap(polygonsOf);
  return [];
}
