// Lines of [lng, lat] as short text, for shapes carried inside the page: the
// points in units of 1/scale degree, each value the change from the point
// before, zigzag-coded in groups of five bits, low group first, each group
// plus 63 as one character, plus 32 more when another group follows (the
// encoded polyline form). Small changes take one character, so a coarse
// outline costs about a third of the same numbers written out in JSON.
const BASE = 63;
const MORE = 32;

function put(out, value) {
  let z = value < 0 ? ~(value << 1) : value << 1;
  while (z >= MORE) {
    out.push(String.fromCharCode(BASE + (MORE | (z & 31))));
    z >>>= 5;
  }
  out.push(String.fromCharCode(BASE + z));
}

// Points that round to the one before them are left out.
export function encodeLineText(points, scale) {
  const out = [];
  let px = 0;
  let py = 0;
  let first = true;
  for (const [x, y] of points) {
    const qx = Math.round(x * scale);
    const qy = Math.round(y * scale);
    if (!first && qx === px && qy === py) continue;
    put(out, qx - px);
    put(out, qy - py);
    px = qx;
    py = qy;
    first = false;
  }
  return out.join('');
}

// -> [[lng, lat], ...] in degrees. Throws on text that is not such a line.
export function decodeLineText(text, scale) {
  const values = [];
  let value = 0;
  let shift = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i) - BASE;
    if (c < 0 || c >= 2 * MORE || shift > 30) throw new RangeError(`line text: bad character at ${i}`);
    value |= (c & 31) << shift;
    if (c & MORE) {
      shift += 5;
      continue;
    }
    values.push(value & 1 ? ~(value >>> 1) : value >>> 1);
    value = 0;
    shift = 0;
  }
  if (shift || values.length % 2) throw new RangeError('line text: cut short');
  const points = new Array(values.length / 2);
  let x = 0;
  let y = 0;
  for (let i = 0; i < values.length; i += 2) {
    x += values[i];
    y += values[i + 1];
    points[i / 2] = [x / scale, y / scale];
  }
  return points;
}
