// The world the page draws first, while the 1:50m world (the asset
// world-50m.json) is still being read: Natural Earth 1:110m land and the
// borders between countries (world-atlas), as text lines (src/linetext.js)
// carried inside the page, about 20 KB. The page puts both through the same
// steps and styles as the 50m world (src/world.js, src/main.js).
import { createRequire } from 'node:module';
import { feature, mesh } from 'topojson-client';
import { polygonsOf } from '../src/world.js';
import { encodeLineText, decodeLineText } from '../src/linetext.js';

const require = createRequire(import.meta.url);

// Units of 1/20° (about 5 km): a pixel is 0.35° at the first zoom.
export const SCALE = 20;

// A ring that keeps fewer than four points at this scale is no shape.
const closed = (text) => decodeLineText(text, SCALE).length >= 4;

export function coarseWorldData() {
  const topo = require('world-atlas/countries-110m.json');
  const land = [];
  for (const polygon of polygonsOf(feature(topo, topo.objects.land))) {
    const rings = polygon.map((ring) => encodeLineText(ring, SCALE));
    if (closed(rings[0])) land.push(rings.filter(closed));
  }
  const borders = mesh(topo, topo.objects.countries, (a, b) => a !== b)
    .coordinates.map((line) => encodeLineText(line, SCALE))
    .filter((text) => decodeLineText(text, SCALE).length >= 2);
  return { scale: SCALE, land, borders };
}

export const coarseWorldModule = () => `export default ${JSON.stringify(coarseWorldData())};`;
