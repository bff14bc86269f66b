// China's railway, metro and tram stations (OpenStreetMap, through OpenQGIS'
// extract: ../landmarksources.mjs): each found by its name and the word for
// its kind, as people say them (a station OpenStreetMap names 南京南 is
// 南京南站 and 南京南火车站; a metro station 南京南站 or 人民广场 is 南京南站,
// 南京南地铁站, 人民广场站), in traditional characters too; never by its bare
// name, which is often a place's or a landmark's own (泰山, 人民广场).
// Points of one kind and name less than MERGE_KM apart are one station
// (OpenStreetMap often maps a station's building and its platforms).
import { distance } from 'geokdbush';
import { ONLY_HAN } from '../../src/shared/formats.js';
import { railwayStations } from '../landmarksources.mjs';
import { uniq, withTraditional, toSimplified } from './names.mjs';

// OpenStreetMap's `station` tag -> the place's kind, and the word of the kind
// said before 站.
const KIND = { train: ['station', '火车'], subway: ['subway', '地铁'], monorail: ['subway', '地铁'], tram: ['tram', '电车'], tram_stop: ['tram', '电车'] };
// A station ranks before a metro stop of the same name, and that before a tram stop.
const RANK = { station: 2, subway: 1, tram: 0 };
const MERGE_KM = 2;

// A name that already says its kind before 站 (虹桥火车站, 北京西地铁站).
const SAYS_KIND = /(?:火车|地铁|电车|高铁|轻轨|客运)$/u;

// The names a station of `name` is found by: its name with 站 (once) and
// with the word for its kind before 站, unless it says a kind already.
export function stationNames(name, word) {
  const stem = name.endsWith('站') ? name.slice(0, -1) : name;
  return SAYS_KIND.test(stem) ? [`${stem}站`] : [`${stem}站`, `${stem}${word}站`];
}

export function addStations(ctx, hostOf) {
  const kept = []; // { kind, label, lng, lat }
  for (const s of railwayStations()) {
    const [kind] = KIND[s.kind] ?? [];
    const name = toSimplified(s.name);
    if (!kind || !ONLY_HAN.test(name) || [...name].length < 2) continue;
    const label = name.endsWith('站') ? name : `${name}站`;
    if (kept.some((k) => k.kind === kind && k.label === label && distance(k.lng, k.lat, s.lng, s.lat) < MERGE_KM)) continue;
    kept.push({ kind, label, own: s.name, word: KIND[s.kind][1], lng: s.lng, lat: s.lat });
  }
  let n = 0;
  for (const s of kept) {
    const host = hostOf(s.lng, s.lat);
    if (!host?.china) continue;
    const names = uniq([...stationNames(s.label, s.word), ...(s.own !== toSimplified(s.own) ? stationNames(s.own, s.word) : [])]);
    ctx.places.push({
      key: `s${n++}`,
      kind: s.kind,
      names: withTraditional(names),
      lng: s.lng,
      lat: s.lat,
      score: RANK[s.kind],
      label: s.label,
      ctx: host.ctx,
      in: host.in,
      full: s.label,
      osm: true,
    });
  }
}
