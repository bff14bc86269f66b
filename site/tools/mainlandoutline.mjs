// Build-time outline of mainland China for the datum conversions (src/geo/coords.js).
//
// Natural Earth 10m through world-atlas, where China (156) excludes Hong Kong
// (344), Macao (446) and Taiwan (158). The outline is simplified to keep the
// page small, except along Hong Kong's and Macao's borders, which stay at full
// detail because many people live within a kilometre of them.
import { createRequire } from 'node:module';
import { feature } from 'topojson-client';
import { presimplify, simplify } from 'topojson-simplify';
import { encodeLine } from '../src/shared/formats.js';

const require = createRequire(import.meta.url);

const CHINA = '156';
const KEEP_WHOLE = ['344', '446'];
// Smallest triangle area kept elsewhere, in square degrees (about 2 km of slack).
const MIN_WEIGHT = 1e-3;
// Stored in units of 1e-4° (about 11 m).
export const SCALE = 1e4;

const arcIndex = (i) => (i < 0 ? ~i : i);
const arcsOf = (geometry) => (geometry.type === 'Polygon' ? geometry.arcs.flat() : geometry.arcs.flat(2));

// The topology cut down to China and its neighbours kept whole, so that
// simplifying does not walk the whole world.
function mainlandTopology() {
  const world = require('world-atlas/countries-10m.json');
  const wanted = world.objects.countries.geometries.filter((g) => g.id === CHINA || KEEP_WHOLE.includes(g.id));
  const remap = new Map();
  const arcs = [];
  const renumber = (a) => {
    const i = arcIndex(a);
    if (!remap.has(i)) {
      remap.set(i, arcs.length);
      arcs.push(world.arcs[i].map((p) => p.slice()));
    }
    return a < 0 ? ~remap.get(i) : remap.get(i);
  };
  const geometries = wanted.map((g) => ({
    ...g,
    arcs: g.type === 'Polygon' ? g.arcs.map((r) => r.map(renumber)) : g.arcs.map((p) => p.map((r) => r.map(renumber))),
  }));
  return { type: 'Topology', transform: world.transform, arcs, objects: { countries: { type: 'GeometryCollection', geometries } } };
}

export function mainlandPolygons() {
  const topo = presimplify(mainlandTopology());
  const geometries = topo.objects.countries.geometries;
  for (const g of geometries.filter((g) => KEEP_WHOLE.includes(g.id))) {
    for (const a of arcsOf(g)) for (const p of topo.arcs[arcIndex(a)]) p[2] = Infinity;
  }
  const china = feature(simplify(topo, MIN_WEIGHT), geometries.find((g) => g.id === CHINA)).geometry;
  return china.type === 'Polygon' ? [china.coordinates] : china.coordinates;
}

// Every ring as integer deltas (src/shared/formats.js); rings of one polygon follow
// each other, as the even-odd rule needs no grouping.
export const mainlandRings = () => mainlandPolygons().flatMap((polygon) => polygon.map((ring) => encodeLine(ring, SCALE)));

export const mainlandData = () => ({ scale: SCALE, rings: mainlandRings() });
