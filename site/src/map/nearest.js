// The nearest named place to a point, found offline in a grid of 1° cells.
const R = 6371.0088; // mean earth radius, km
const rad = Math.PI / 180;

export function distanceKm(lat1, lng1, lat2, lng2) {
  const a =
    Math.sin(((lat2 - lat1) * rad) / 2) ** 2 +
    Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(((lng2 - lng1) * rad) / 2) ** 2;
  return 2 * R * Math.asin(Math.min(1, Math.sqrt(a)));
}

const cellOf = (lat, lng) => [Math.floor(lat) + 90, (((Math.floor(lng) + 180) % 360) + 360) % 360];
const keyOf = (row, col) => row * 360 + col;

export function nearestIndex(places) {
  const cells = new Map();
  for (let i = 0; i < places.count; i++) {
    const key = keyOf(...cellOf(places.lat[i], places.lng[i]));
    let list = cells.get(key);
    if (!list) cells.set(key, (list = []));
    list.push(i);
  }
  return { places, cells };
}

// { index, km } of the nearest place, or null when there is none.
export function nearest({ places, cells }, lat, lng) {
  const [row, col] = cellOf(lat, lng);
  let best = -1;
  let bestKm = Infinity;
  for (let r = 0; r <= 180; r++) {
    // Every cell of ring r is at least r - 1 cells away along one axis; a
    // degree of longitude is shortest at the ring's farthest latitude.
    const far = Math.min(89.9, Math.abs(lat) + r);
    if (best >= 0 && (r - 1) * 111.19 * Math.cos(far * rad) > bestKm) break;
    for (let dr = -r; dr <= r; dr++) {
      const y = row + dr;
      if (y < 0 || y >= 180) continue;
      const step = Math.abs(dr) === r ? 1 : 2 * r || 1;
      for (let dc = -r; dc <= r; dc += step) {
        const list = cells.get(keyOf(y, (((col + dc) % 360) + 360) % 360));
        if (!list) continue;
        for (const i of list) {
          const km = distanceKm(lat, lng, places.lat[i], places.lng[i]);
          if (km < bestKm) {
            bestKm = km;
            best = i;
          }
        }
      }
    }
  }
  return best < 0 ? null : { index: best, km: bestKm };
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
