// The world's shapes as numbers on the map's plane: every point of every ring
// or line where Leaflet's CRS puts it at zoom 0, in one typed array, with the
// index of each ring's first point and the stretches of it to stroke. The
// world layers (worldlayers.js) draw from this. The 1:50m world is built so
// at build time (tools/worldlines.mjs) and read with no parsing at all.
import L from 'leaflet';
import { coastRuns, flatPolygons } from './world.js';
import { decodeLineText } from './linetext.js';

// Points [lng0, lat0, lng1, lat1, ...] on the plane of Leaflet's spherical
// Mercator at zoom 0: its project() and _transform() at scale 1, step for
// step, without a LatLng and a Point made for each point.
export function mercatorPoints(lngLat, t = L.CRS.EPSG3857.transformation) {
  const { R, MAX_LATITUDE: max } = L.Projection.SphericalMercator;
  const d = Math.PI / 180;
  const xy = new Float64Array(lngLat.length);
  for (let k = 0; k < lngLat.length; k += 2) {
    const sin = Math.sin(Math.max(Math.min(max, lngLat[k + 1]), -max) * d);
    xy[k] = t._a * (R * lngLat[k] * d) + t._b;
    xy[k + 1] = t._c * ((R * Math.log((1 + sin) / (1 - sin))) / 2) + t._d;
  }
  return xy;
}

// A ring's points for the canvas: [x0, y0, x1, y1, ...] at zoom 0, where
// Leaflet's CRS.latLngToPoint puts them (its own steps, in its order, so a
// point lands on the pixel Leaflet would round it to).
function planePoints(crs, lines) {
  if (crs.latLngToPoint !== L.CRS.latLngToPoint) throw new Error('world plane: the CRS must project as Leaflet\'s own CRS does');
  let n = 0;
  for (const line of lines) n += line.length;
  const flat = new Float64Array(2 * n);
  const starts = new Uint32Array(lines.length + 1);
  let k = 0;
  for (let i = 0; i < lines.length; i++) {
    starts[i] = k / 2;
    for (const [lng, lat] of lines[i]) {
      flat[k++] = lng;
      flat[k++] = lat;
    }
  }
  starts[lines.length] = n;
  if (crs.projection === L.Projection.SphericalMercator) return { xy: mercatorPoints(flat, crs.transformation), starts };
  const xy = new Float64Array(2 * n);
  const at = new L.LatLng(0, 0);
  for (let k = 0; k < flat.length; k += 2) {
    at.lng = flat[k];
    at.lat = flat[k + 1];
    const p = crs.transformation._transform(crs.projection.project(at), 1);
    xy[k] = p.x;
    xy[k + 1] = p.y;
  }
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

// A world as tools/worldlines.mjs writes it, { scale, land, borders } in
// text lines, -> { land, borders } on the plane, its land made flat for the map.
export function worldPlanes({ scale, land, borders }) {
  const lines = (texts) => texts.map((text) => decodeLineText(text, scale));
  return { land: landPlane(flatPolygons(land.map(lines))), borders: linesPlane(lines(borders)) };
}

// The land and the borders in one file, in the byte order of the machine
// that built it (little-endian, as every machine the program runs on; a file
// of the other order fails its magic number):
//   uint32 × 8: MAGIC, then for land and borders points, rings, runs
//   float64 land xy, float64 border xy,
//   uint32 land starts, land runs, border starts, border runs.
// Only EPSG:3857 planes are kept so: that is the map's CRS.
const MAGIC = 0x31504c57; // "WLP1"
const HEADER = 8;

export function encodeWorldPlane({ land, borders }) {
  for (const p of [land, borders]) if (p.crs !== 'EPSG:3857') throw new Error(`world plane: ${p.crs} is not the map's CRS`);
  const count = (p) => [p.xy.length / 2, p.starts.length - 1, p.runs.length / 3];
  const parts = [land.xy, borders.xy, land.starts, land.runs, borders.starts, borders.runs];
  const bytes = new Uint8Array(4 * HEADER + parts.reduce((n, a) => n + a.byteLength, 0));
  new Uint32Array(bytes.buffer, 0, HEADER).set([MAGIC, ...count(land), ...count(borders), 0]);
  let at = 4 * HEADER;
  for (const a of parts) {
    bytes.set(new Uint8Array(a.buffer, a.byteOffset, a.byteLength), at);
    at += a.byteLength;
  }
  return bytes;
}

// -> { land, borders }, their arrays views into bytes (no copy). Throws on
// bytes that are not such a file, or whose rings and runs do not fit.
export function decodeWorldPlane(bytes) {
  const fail = (why) => {
    throw new RangeError(`world plane: ${why}`);
  };
  if (bytes.byteLength < 4 * HEADER || bytes.byteOffset % 8) fail('too short or misaligned');
  const [magic, lp, lr, lk, bp, br, bk] = new Uint32Array(bytes.buffer, bytes.byteOffset, HEADER);
  if (magic !== MAGIC) fail('not a world plane file');
  const size = 4 * HEADER + 16 * (lp + bp) + 4 * (lr + 1 + 3 * lk + br + 1 + 3 * bk);
  if (bytes.byteLength !== size) fail(`${bytes.byteLength} bytes, not ${size}`);
  let at = bytes.byteOffset + 4 * HEADER;
  const take = (Type, n) => {
    const a = new Type(bytes.buffer, at, n);
    at += a.byteLength;
    return a;
  };
  const landXy = take(Float64Array, 2 * lp);
  const borderXy = take(Float64Array, 2 * bp);
  const land = { crs: 'EPSG:3857', xy: landXy, starts: take(Uint32Array, lr + 1), runs: take(Uint32Array, 3 * lk) };
  const borders = { crs: 'EPSG:3857', xy: borderXy, starts: take(Uint32Array, br + 1), runs: take(Uint32Array, 3 * bk) };
  for (const p of [land, borders]) checkPlane(p, fail);
  return { land, borders };
}

// Rings that start in order and end at the last point; runs inside their ring.
export function checkPlane({ xy, starts, runs }, fail) {
  if (starts[0] !== 0 || starts[starts.length - 1] !== xy.length / 2) fail('rings do not cover the points');
  for (let r = 1; r < starts.length; r++) if (starts[r] < starts[r - 1]) fail('rings out of order');
  for (let k = 0; k < runs.length; k += 3) {
    const r = runs[k];
    if (r + 1 >= starts.length || runs[k + 1] >= runs[k + 2] || runs[k + 2] > starts[r + 1] - starts[r]) fail(`run ${k / 3} outside its ring`);
    if (k && r < runs[k - 3]) fail('runs out of order');
  }
}
