// The world's shapes as numbers on the map's plane: every point of every ring
// or line where Leaflet's CRS puts it at zoom 0, in one typed array, with the
// index of each ring's first point and the stretches of it to stroke. The
// world layers (worldlayers.js) draw from this.
import L from 'leaflet';
import { coastRuns } from './world.js';

// A ring's points for the canvas: [x0, y0, x1, y1, ...] at zoom 0, where
// Leaflet's CRS.latLngToPoint puts them (its own steps, in its order, so a
// point lands on the pixel Leaflet would round it to).
function planePoints(crs, lines) {
  if (crs.latLngToPoint !== L.CRS.latLngToPoint) throw new Error('world plane: the CRS must project as Leaflet\'s own CRS does');
  let n = 0;
  for (const line of lines) n += line.length;
  const xy = new Float64Array(2 * n);
  const starts = new Uint32Array(lines.length + 1);
  const t = crs.transformation;
  // The map's spherical Mercator in line: its project() and _transform() at
  // scale 1, step for step, without a LatLng and a Point made for each point.
  const mercator = crs.projection === L.Projection.SphericalMercator;
  const { R, MAX_LATITUDE: max } = L.Projection.SphericalMercator;
  const d = Math.PI / 180;
  const at = new L.LatLng(0, 0);
  let k = 0;
  for (let i = 0; i < lines.length; i++) {
    starts[i] = k / 2;
    const line = lines[i];
    for (let j = 0; j < line.length; j++) {
      const lng = line[j][0];
      const lat = line[j][1];
      if (mercator) {
        const sin = Math.sin(Math.max(Math.min(max, lat), -max) * d);
        xy[k++] = t._a * (R * lng * d) + t._b;
        xy[k++] = t._c * ((R * Math.log((1 + sin) / (1 - sin))) / 2) + t._d;
      } else {
        at.lat = lat;
        at.lng = lng;
        const p = t._transform(crs.projection.project(at), 1);
        xy[k++] = p.x;
        xy[k++] = p.y;
      }
    }
  }
  starts[lines.length] = n;
  return { xy, starts };
}

// -> { crs, xy, starts, runs }: runs holds [ring, from, to) triples.
function plane(crs, rings, runs) {
  return { crs: crs.code, ...planePoints(crs, rings), runs: Uint32Array.from(runs.flat()) };
}

// Land as polygon bodies (rings of [lng, lat], as in a GeoJSON MultiPolygon):
// every ring, and to stroke the stretches of each that are coast (coastRuns).
export function landPlane(polygons, crs = L.CRS.EPSG3857) {
  const rings = polygons.flat();
  return plane(crs, rings, rings.flatMap((ring, r) => coastRuns(ring).map(([from, to]) => [r, from, to])));
}

// Lines of [lng, lat], each stroked whole.
export function linesPlane(lines, crs = L.CRS.EPSG3857) {
  return plane(crs, lines, lines.map((line, r) => [r, 0, line.length]));
}
