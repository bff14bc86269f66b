// A world-atlas TopoJSON world as the page draws it: its land (polygons,
// each a list of rings) and the borders between its countries, every ring
// and line as text (src/shared/linetext.js) in units of 1/scale degree. The coarse
// world goes into the page so; the 1:50m one is put on the map's plane here
// (src/shared/worldplane.js), so that the page reads it with no decoding.
import { feature, mesh } from 'topojson-client';
import { polygonsOf } from '../src/shared/world.js';
import { encodeLineText, decodeLineText } from '../src/shared/linetext.js';

export function worldLines(topo, scale) {
  const points = (text) => decodeLineText(text, scale).length;
  // A ring that keeps fewer than four points at the scale is no shape.
  const closed = (text) => points(text) >= 4;
  const land = [];
  for (const polygon of polygonsOf(feature(topo, topo.objects.land))) {
    const rings = polygon.map((ring) => encodeLineText(ring, scale));
    if (closed(rings[0])) land.push(rings.filter(closed));
  }
  const borders = mesh(topo, topo.objects.countries, (a, b) => a !== b)
    .coordinates.map((line) => encodeLineText(line, scale))
    .filter((text) => points(text) >= 2);
  return { scale, land, borders };
}

// The world as a file of plane points (src/shared/worldplane.js): the same points as
// its text lines, made flat for the map as the page makes them.
export async function worldPlaneFile(topo, scale) {
  await import('./leafletglobals.mjs');
  const { worldPlanes, encodeWorldPlane } = await import('../src/shared/worldplane.js');
  return encodeWorldPlane(worldPlanes(worldLines(topo, scale)));
}
