// Point in polygon on [lng, lat] rings, for the page (mainland China's
// outline, src/geo/coords.js) and the data tools alike (tools/geo.mjs).

// Even-odd rule: whether `point` lies inside `ring`, an array of [x, y]
// (closed or not: the last point joins the first).
export function inRing([x, y], ring) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}
