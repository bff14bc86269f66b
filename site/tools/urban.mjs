// The world's built-up areas (Natural Earth 1:50m urban areas, vendored in
// data/, see data/README.md), which the page fills at city zoom
// (src/map/urbanareas.js): one plane of every ring, filled even-odd (a
// hole's ring inside its area's), nothing stroked.
import { gzipSync } from 'node:zlib';
import { polygonsOf } from '../src/shared/world.js';
import { URBAN_ASSET } from '../src/shared/formats.js';
import { readVendored } from './detail.mjs';

export const WORLD_AREA = [-180, -90, 180, 90];

// GeoJSON polygons -> { urban: { rings, runs } }; a ring with no area (fewer
// than four points, the last the first) dropped.
export function urbanLayers(areas) {
  const rings = polygonsOf(areas).flat().filter((ring) => ring.length >= 4);
  return { urban: { rings, runs: [] } };
}

export async function urbanAsset() {
  await import('./leafletglobals.mjs');
  const { encodeDetail, URBAN_FILE } = await import('../src/shared/detailplane.js');
  const bytes = encodeDetail(WORLD_AREA, urbanLayers(readVendored('urban')), URBAN_FILE);
  return { [URBAN_ASSET]: gzipSync(bytes, { level: 9 }) };
}
