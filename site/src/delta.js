// Lines of [lng, lat] as integer deltas in units of 1/scale degree:
// x0, y0, dx1, dy1, ... (a compact form for shapes shipped with the page).
export function encodeLine(points, scale) {
  const out = [];
  let px = 0;
  let py = 0;
  for (const [x, y] of points) {
    const qx = Math.round(x * scale);
    const qy = Math.round(y * scale);
    out.push(qx - px, qy - py);
    px = qx;
    py = qy;
  }
  return out;
}

// -> Float64Array [x0, y0, x1, y1, ...] in degrees.
export function decodeLine(deltas, scale) {
  const out = new Float64Array(deltas.length);
  let x = 0;
  let y = 0;
  for (let i = 0; i < deltas.length; i += 2) {
    x += deltas[i];
    y += deltas[i + 1];
    out[i] = x / scale;
    out[i + 1] = y / scale;
  }
  return out;
}
