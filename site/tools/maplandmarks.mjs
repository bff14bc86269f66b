// Build-time data for the landmarks the offline map labels at city zoom
// (src/map/landmarksfile.js): the search's own landmarks (searchplaces/),
// so that what the map shows is what the search finds. One line each, the
// kinds that matter most first:
//   lat,lng,from,osm\tkind\tlabel
// from  the zoom the label is drawn from (a metro stop only close in);
// osm   1 for a landmark from OpenStreetMap's data (credited while drawn).
import { LANDMARKS_ASSET, LANDMARK_KINDS, LANDMARK_LABEL_FROM as LABEL_FROM } from '../src/shared/formats.js';
import { toSimplified } from './searchplaces/names.mjs';

// Rivers are lines, which a point's label would misplace, and are left out;
// a kind LABEL_FROM does not name is labelled close in.
const OTHER_FROM = 14;
const order = (kind) => {
  const at = Object.keys(LABEL_FROM).indexOf(kind);
  return at < 0 ? Object.keys(LABEL_FROM).length : at;
};

// Labels in simplified characters, as the places' are (諾魯國際機場 is 诺鲁国际机场).
const clean = (s) => toSimplified(String(s).replace(/[\t\n]+/g, ' '));

export function landmarksText(places) {
  const rows = places
    .filter((p) => LANDMARK_KINDS.has(p.kind) && p.kind !== 'river' && p.label)
    // A lake is labelled once the view is about its size.
    .map((p) => ({ p, from: p.kind === 'lake' && p.zoom ? Math.max(LABEL_FROM.lake, p.zoom - 1) : (LABEL_FROM[p.kind] ?? OTHER_FROM) }))
    .sort((a, b) => order(a.p.kind) - order(b.p.kind) || a.from - b.from || b.p.score - a.p.score || (a.p.key < b.p.key ? -1 : a.p.key > b.p.key ? 1 : 0));
  return rows.map(({ p, from }) => `${p.lat.toFixed(5)},${p.lng.toFixed(5)},${from},${p.osm ? 1 : 0}\t${p.kind}\t${clean(p.label)}\n`).join('');
}

export function landmarksAsset(places) {
  return { [LANDMARKS_ASSET]: Buffer.from(landmarksText(places), 'utf8') };
}
