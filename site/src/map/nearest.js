// The nearest named place to a point, found offline.
import KDBush from 'kdbush';
import { around } from 'geokdbush';

const R = 6371.0088; // mean earth radius, km
const rad = Math.PI / 180;

export function distanceKm(lat1, lng1, lat2, lng2) {
  const a =
    Math.sin(((lat2 - lat1) * rad) / 2) ** 2 +
    Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(((lng2 - lng1) * rad) / 2) ** 2;
  return 2 * R * Math.asin(Math.min(1, Math.sqrt(a)));
}

// A k-d tree of the places' points (kdbush); geokdbush walks it by
// great-circle distance, across the antimeridian and the poles.
export function nearestIndex(places) {
  const tree = new KDBush(places.count);
  for (let i = 0; i < places.count; i++) tree.add(places.lng[i], places.lat[i]);
  tree.finish();
  return { places, tree };
}

// { index, km } of the nearest place, or null when there is none; of places
// at the same distance, the first listed (the most populous).
export function nearest({ places, tree }, lat, lng) {
  if (!places.count) return null;
  const [first] = around(tree, lng, lat, 1);
  const km = distanceKm(lat, lng, places.lat[first], places.lng[first]);
  let best = first;
  let bestKm = km;
  // Any others as near (by this file's distance, to the last bit).
  for (const i of around(tree, lng, lat, Infinity, km + 1e-6)) {
    const d = distanceKm(lat, lng, places.lat[i], places.lng[i]);
    if (d < bestKm || (d === bestKm && i < best)) [best, bestKm] = [i, d];
  }
  return { index: best, km: bestKm };
}

export function formatKm(km) {
  return km < 10 ? `${km.toFixed(1)} km` : `${Math.round(km)} km`;
}

// "东城区，北京 · 1.2 km"
export function describeNearest(places, hit) {
  if (!hit) return '';
  const i = hit.index;
  const name = places.context[i] ? `${places.label[i]}，${places.context[i]}` : places.label[i];
  return `${name} · ${formatKm(hit.km)}`;
}
