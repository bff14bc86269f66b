// The named places drawn as labels and offered as the nearest place, read on
// demand from the asset that tools/labels.mjs builds (most populous first).
import { loadText } from './assets.js';
import { once } from './once.js';
import { PLACES_ASSET } from './formats.js';

export { PLACES_ASSET, DIVISIONS_ASSET } from './formats.js';

// "lat,lng,size\tlabel\tcontext" lines -> columns.
export function parsePlaces(text) {
  const lines = text.split('\n').filter(Boolean);
  const n = lines.length;
  const places = {
    count: 0,
    lat: new Float64Array(n),
    lng: new Float64Array(n),
    size: new Uint8Array(n),
    label: new Array(n),
    context: new Array(n),
  };
  for (const line of lines) {
    const [head, label, context = ''] = line.split('\t');
    const [lat, lng, size] = head.split(',').map(Number);
    if (!label || !Number.isFinite(lat) || !Number.isFinite(lng)) continue;
    const i = places.count++;
    places.lat[i] = lat;
    places.lng[i] = lng;
    places.size[i] = size || 0;
    places.label[i] = label;
    places.context[i] = context;
  }
  return places;
}

// Asked for once; a failed read is tried again on the next call.
export const loadPlaces = once(() => loadText(PLACES_ASSET).then(parsePlaces));
