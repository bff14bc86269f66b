// The search's data, as page assets: the places are split by the first
// character of their names into SHARDS files, so a search reads one small
// file (two for a compound name like 杭州市西湖区) instead of the whole set.
//   search-N.json.gz = gzip of { places: [[lat, lng, kind, score, label, ctx, key, [in...], zoom, flags, full, up], ...],
//                     names: { normalisedName: [placeIndex, ...], ... } }
// Names are normalised by src/shared/formats.js's normalise(); placeIndex lists are
// best first (by score). A row's trailing fields are left out when they are
// their defaults: zoom 0 (by kind), flags 0 (bit 0 a country's capital, bits
// 1-2 the GB/T 2260 level, bit 3 OpenStreetMap's data, bit 4 a country on
// islands), full and up '' (see tools/searchplaces/).
export function placeRow(p) {
  const row = [p.lat, p.lng, KINDS.indexOf(p.kind), p.score, p.label, p.ctx, p.key, p.in, p.zoom ?? 0, (p.capital ? 1 : 0) | ((p.level ?? 0) << 1) | (p.osm ? FLAG_OSM : 0) | (p.isle ? FLAG_ISLE : 0), p.full ?? '', p.up ?? ''];
  const defaults = [0, 0, '', ''];
  while (row.length > 8 && row[row.length - 1] === defaults[row.length - 9]) row.pop();
  return row;
}
import { gzipSync, constants } from 'node:zlib';
import { buildPlaces } from './searchplaces/index.mjs';
import { normalise, spacedForm, shardOf, shardName, SHARDS, KINDS, FLAG_OSM, FLAG_ISLE } from '../src/shared/formats.js';

export function searchShards(places = buildPlaces()) {
  const shards = Array.from({ length: SHARDS }, () => ({ places: [], index: new Map(), names: new Map() }));
  const order = places.map((p, i) => i).sort((a, b) => places[b].score - places[a].score || (places[a].key < places[b].key ? -1 : 1));
  const ownNames = places.map((p) => p.names.map(normalise).filter(Boolean));
  // A spaced form that is some place's own name stays that place's (San Luis).
  const taken = new Set(ownNames.flat());
  for (const i of order) {
    const own = ownNames[i];
    const p = places[i];
    // So are a place's other names (searchplaces/index.mjs, also).
    const also = (p.also ?? []).map(normalise).filter((n) => n && !taken.has(n));
    // An airport's code is its name too, beside any place's of those letters
    // (MEL: Mel, Italy; the gazetteer ranks them by how the code is typed).
    const codes = (p.codes ?? []).map(normalise);
    const keys = [...new Set([...own, ...own.map(spacedForm).filter((n) => n && !taken.has(n)), ...also, ...codes])];
    for (const name of keys) {
      const s = shards[shardOf(name)];
      let at = s.index.get(i);
      if (at === undefined) {
        at = s.places.length;
        s.index.set(i, at);
        s.places.push(placeRow(p));
      }
      if (!s.names.has(name)) s.names.set(name, []);
      s.names.get(name).push(at);
    }
  }
  return shards.map((s) => ({ places: s.places, names: Object.fromEntries([...s.names].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) }));
}

export function searchAssets(places) {
  const out = {};
  searchShards(places).forEach((s, i) => {
    out[shardName(i)] = gzipSync(Buffer.from(JSON.stringify(s), 'utf8'), { level: constants.Z_BEST_COMPRESSION });
  });
  return out;
}
