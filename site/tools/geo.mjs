// Plane geometry on GeoJSON [lng, lat] rings, for the data builders and the
// tests that check where a search lands.
import polylabel from 'polylabel';
import { inRing } from '../src/shared/polygon.js';

const polygonsOf = (g) => (g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : []);

// Even-odd test with holes: inside the outer ring and in none of the holes.
export function containsPoint(geometry, point) {
  return polygonsOf(geometry).some(([outer, ...holes]) => inRing(point, outer) && !holes.some((h) => inRing(point, h)));
}

function ringArea(ring) {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) a += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  return Math.abs(a / 2);
}

const largestPart = (geometry) => polygonsOf(geometry).reduce((a, b) => (!a || ringArea(b[0]) > ringArea(a[0]) ? b : a), null);

// The point of the largest part farthest from its edges: always inside it.
export function innerPoint(geometry) {
  const biggest = largestPart(geometry);
  if (!biggest) return null;
  const [x0, y0, x1, y1] = bbox({ type: 'Polygon', coordinates: biggest });
  const [x, y] = polylabel(biggest, Math.min(0.01, (x1 - x0 + y1 - y0) / 200));
  return [x, y];
}

export function bbox(geometry) {
  const b = [Infinity, Infinity, -Infinity, -Infinity];
  for (const poly of polygonsOf(geometry))
    for (const [x, y] of poly[0]) {
      if (x < b[0]) b[0] = x;
      if (y < b[1]) b[1] = y;
      if (x > b[2]) b[2] = x;
      if (y > b[3]) b[3] = y;
    }
  return b;
}

// The closest Web Mercator zoom (256-px tiles) at which the largest part of
// `geometry` fits a view of [width, height] px, within [least, most].
export function fitZoom(geometry, [width, height], [least, most]) {
  const biggest = largestPart(geometry);
  if (!biggest) return least;
  const [x0, y0, x1, y1] = bbox({ type: 'Polygon', coordinates: biggest });
  const mercator = (lat) => Math.log(Math.tan(Math.PI / 4 + (Math.max(-85, Math.min(85, lat)) * Math.PI) / 360));
  const across = (width / 256) * (360 / Math.max(x1 - x0, 1e-6));
  const down = (height / 256) * ((2 * Math.PI) / Math.max(mercator(y1) - mercator(y0), 1e-9));
  return Math.max(least, Math.min(most, Math.floor(Math.log2(Math.min(across, down)))));
}
