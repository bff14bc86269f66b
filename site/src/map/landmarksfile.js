// The landmarks the map labels at city zoom (stations, airports, mountains,
// lakes), read on demand from the asset tools/maplandmarks.mjs builds, the
// kinds that matter most first.
import { loadText } from '../core/assetloader.js';
import { once } from '../core/once.js';
import { LANDMARKS_ASSET } from '../shared/formats.js';

// "lat,lng,from,osm\tkind\tlabel" lines -> columns, in the form of the
// places' (placesfile.js) that the labels' fitting reads; size 0 for all.
export function parseLandmarks(text) {
  const lines = text.split('\n').filter(Boolean);
  const n = lines.length;
  const marks = {
    count: 0,
    lowest: Infinity, // the lowest zoom any is labelled from
    lat: new Float64Array(n),
    lng: new Float64Array(n),
    size: new Uint8Array(n),
    from: new Uint8Array(n),
    osm: new Uint8Array(n),
    kind: new Array(n),
    label: new Array(n),
  };
  for (const line of lines) {
    const [head, kind, label] = line.split('\t');
    const [lat, lng, from, osm] = head.split(',').map(Number);
    if (!kind || !label || !Number.isFinite(lat) || !Number.isFinite(lng) || !Number.isFinite(from)) continue;
    const i = marks.count++;
    marks.lat[i] = lat;
    marks.lng[i] = lng;
    marks.from[i] = from;
    marks.osm[i] = osm === 1 ? 1 : 0;
    marks.kind[i] = kind;
    marks.label[i] = label;
    marks.lowest = Math.min(marks.lowest, from);
  }
  return marks;
}

// Asked for once; a failed read is tried again on the next call.
export const loadLandmarks = once(() => loadText(LANDMARKS_ASSET).then(parseLandmarks));
