// The finer map of one area (China, its neighbours and their seas) that the
// page draws in the 1:50m world's place at city zoom: its land and lakes
// and its rivers, each a plane as the world layers draw them
// (worldplane.js); and in the same form the world's built-up areas. The
// files are small for their detail: every point a change from the one
// before, in whole units of 1/scale degree, gzip-compressed; the page undoes
// that and puts the points on the map's plane.
import { mercatorPoints, checkPlane } from './worldplane.js';
import { encodeLine, decodeLine } from './formats.js';

const MAGIC = 0x314c5444; // "DTL1"
// What a file holds: its layers, in order, and its points' unit.
export const DETAIL_FILE = { layers: ['land', 'rivers'], scale: 100000 }; // 1/100,000 degree, ~1 m
// Natural Earth's 1:50m built-up areas lie off by a kilometre and more: ~10 m is plenty.
export const URBAN_FILE = { layers: ['urban'], scale: 10000 };
const HEADER = 3 + 4; // magic, scale, layers; the area's west, south, east, north

// layers: { land, rivers } (or the layers file names), each { rings:
// [[[lng, lat], ...], ...], runs: [[ring, from, to], ...] }; area: [west,
// south, east, north]. -> the bytes before compression.
export function encodeDetail(area, layers, file = DETAIL_FILE) {
  const { scale } = file;
  const parts = file.layers.map((name) => {
    const { rings, runs } = layers[name];
    // One run of changes through all the rings, so each ring's first point is a change from the last ring's end.
    const deltas = Int32Array.from(encodeLine(rings.flat(), scale));
    const starts = new Uint32Array(rings.length + 1);
    rings.forEach((ring, r) => (starts[r + 1] = starts[r] + ring.length));
    return { deltas, starts, runs: Uint32Array.from(runs.flat()) };
  });
  const head = [MAGIC, scale, file.layers.length, ...area.map((d) => Math.round(d * scale) >>> 0)];
  for (const p of parts) head.push(p.deltas.length / 2, p.starts.length - 1, p.runs.length / 3);
  const arrays = [Uint32Array.from(head), ...parts.flatMap((p) => [p.deltas, p.starts, p.runs])];
  const bytes = new Uint8Array(arrays.reduce((sum, a) => sum + a.byteLength, 0));
  let at = 0;
  for (const a of arrays) {
    bytes.set(new Uint8Array(a.buffer, a.byteOffset, a.byteLength), at);
    at += a.byteLength;
  }
  return bytes;
}

// Bytes as encodeDetail wrote them -> { area: [w, s, e, n], land, rivers }
// (or file's layers), each layer a plane on EPSG:3857. Throws on bytes that
// are not such a file, or whose rings and runs do not fit.
export function decodeDetail(bytes, file = DETAIL_FILE) {
  const { layers, scale } = file;
  const fail = (why) => {
    throw new RangeError(`detail map: ${why}`);
  };
  if (bytes.byteLength < 4 * HEADER || bytes.byteOffset % 4) fail('too short or misaligned');
  const words = Math.floor(bytes.byteLength / 4);
  const u32 = new Uint32Array(bytes.buffer, bytes.byteOffset, words);
  if (u32[0] !== MAGIC) fail('not a detail map file');
  if (u32[1] !== scale || u32[2] !== layers.length) fail('another scale or other layers');
  const head = HEADER + 3 * layers.length;
  if (words < head) fail('too short');
  const area = [...new Int32Array(bytes.buffer, bytes.byteOffset + 12, 4)].map((q) => q / scale);
  const counts = layers.map((_, i) => u32.subarray(HEADER + 3 * i, HEADER + 3 * i + 3));
  const size = counts.reduce((sum, [points, rings, runs]) => sum + 2 * points + rings + 1 + 3 * runs, head);
  if (bytes.byteLength !== 4 * size) fail(`${bytes.byteLength} bytes, not ${4 * size}`);
  const out = { area };
  let at = head;
  layers.forEach((name, i) => {
    const [points, rings, runs] = counts[i];
    const deltas = new Int32Array(bytes.buffer, bytes.byteOffset + 4 * at, 2 * points);
    at += 2 * points;
    const starts = u32.slice(at, at + rings + 1);
    at += rings + 1;
    const runList = u32.slice(at, at + 3 * runs);
    at += 3 * runs;
    const lngLat = decodeLine(deltas, scale);
    const plane = { crs: 'EPSG:3857', xy: mercatorPoints(lngLat), starts, runs: runList };
    checkPlane(plane, fail);
    out[name] = plane;
  });
  return out;
}

// A gzip-compressed detail file, as the page reads it.
export async function gunzipDetail(bytes, file = DETAIL_FILE) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return decodeDetail(new Uint8Array(await new Response(stream).arrayBuffer()), file);
}
