// The named places drawn as labels and offered as the nearest place, read on
// demand from the asset that tools/mapplaces.mjs builds (most populous first).
import { loadText } from '../core/assetloader.js';
import { once } from '../core/once.js';
import { PLACES_ASSET } from '../shared/formats.js';

export { PLACES_ASSET, DIVISIONS_ASSET } from '../shared/formats.js';

// "lat,lng,size\tlabel\tcontext" lines -> columns.
export function parsePlaces(text) {
  const places = columnsFor(text);
  for (let from = 0; from < text.length; ) from = addLine(places, text, from);
  return places;
}

// The same, a slice of `step` lines a task: the file holds ~100,000 places,
// and a click or a search meanwhile is answered in between.
export async function parsePlacesInSteps(text, { step = 10000, nextTask = () => new Promise((resolve) => setTimeout(resolve, 0)) } = {}) {
  const places = columnsFor(text);
  for (let from = 0; from < text.length; ) {
    for (let k = 0; k < step && from < text.length; k++) from = addLine(places, text, from);
    if (from < text.length) await nextTask();
  }
  return places;
}

// Room for as many places as the text has lines.
function columnsFor(text) {
  let n = 1;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) n++;
  return {
    count: 0,
    lat: new Float64Array(n),
    lng: new Float64Array(n),
    size: new Uint8Array(n),
    label: new Array(n),
    context: new Array(n),
  };
}

// Adds the place of the line that starts at `from`, if it is one; -> where the next line starts.
function addLine(places, text, from) {
  let end = text.indexOf('\n', from);
  if (end < 0) end = text.length;
  const [head, label, context = ''] = text.slice(from, end).split('\t');
  const [lat, lng, size] = head.split(',').map(Number);
  if (label && Number.isFinite(lat) && Number.isFinite(lng)) {
    const i = places.count++;
    places.lat[i] = lat;
    places.lng[i] = lng;
    places.size[i] = size || 0;
    places.label[i] = label;
    places.context[i] = context;
  }
  return end + 1;
}

// Asked for once; a failed read is tried again on the next call.
export const loadPlaces = once(() => loadText(PLACES_ASSET).then((text) => parsePlacesInSteps(text)));
