// The world's land, coasts and borders as canvas layers whose points live in
// typed arrays. Leaflet's own polygon keeps a LatLng, a projected Point and a
// clipped, simplified copy of every point; for the 1:50m world's ~160,000
// points those objects were most of the map's first draw and a good part of
// the page's memory. Here each point is two numbers on the CRS's plane at
// zoom 0, projected to pixels and simplified as Leaflet simplifies once a
// zoom, and drawn straight from that array: rings out of view skipped, and
// only a ring that reaches far past the view clipped, by Leaflet.
import L from 'leaflet';
import { landPlane, linesPlane } from '../shared/worldplane.js';

// Beyond this many pixels from the view a ring is clipped before it is drawn:
// far coordinates lose precision in the canvas's own arithmetic.
const FAR = 1 << 20;

// The squared distance from point i to the segment a-b, as Leaflet's
// LineUtil measures it.
function sqToSegment(px, i, a, b) {
  let x = px[2 * a];
  let y = px[2 * a + 1];
  let dx = px[2 * b] - x;
  let dy = px[2 * b + 1] - y;
  const dot = dx * dx + dy * dy;
  if (dot > 0) {
    const t = ((px[2 * i] - x) * dx + (px[2 * i + 1] - y) * dy) / dot;
    if (t > 1) {
      x = px[2 * b];
      y = px[2 * b + 1];
    } else if (t > 0) {
      x += dx * t;
      y += dy * t;
    }
  }
  dx = px[2 * i] - x;
  dy = px[2 * i + 1] - y;
  return dx * dx + dy * dy;
}

// Marks in keep the points from..to-1 that Leaflet's simplification keeps at
// a tolerance of one pixel (its smoothFactor 1): points closer than that to
// the last one kept dropped, then Douglas-Peucker; both ends always kept.
// order is scratch room for to - from indices.
function simplify(px, keep, from, to, order) {
  if (to - from < 3) {
    keep.fill(1, from, to);
    return;
  }
  let n = 0;
  let prev = from;
  order[n++] = from;
  for (let i = from + 1; i < to; i++) {
    const dx = px[2 * i] - px[2 * prev];
    const dy = px[2 * i + 1] - px[2 * prev + 1];
    if (dx * dx + dy * dy > 1) order[n++] = prev = i;
  }
  if (prev < to - 1) order[n++] = to - 1;
  keep[order[0]] = 1;
  keep[order[n - 1]] = 1;
  // Douglas-Peucker over order[0..n), a stack of [first, last) spans.
  const stack = [0, n - 1];
  while (stack.length) {
    const last = stack.pop();
    const first = stack.pop();
    let worst = 0;
    let at = -1;
    for (let k = first + 1; k < last; k++) {
      const d = sqToSegment(px, order[k], order[first], order[last]);
      if (d > worst) [worst, at] = [d, k];
    }
    if (worst > 1) {
      keep[order[at]] = 1;
      stack.push(first, at, at, last);
    }
  }
}

// The part of the segment (x0, y0)-(x1, y1) inside the box [minX, minY,
// maxX, maxY], as [x0, y0, x1, y1], or null (Liang-Barsky: no loop to end).
function clipSegment(x0, y0, x1, y1, [minX, minY, maxX, maxY]) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  let t0 = 0;
  let t1 = 1;
  for (const [p, q] of [[-dx, x0 - minX], [dx, maxX - x0], [-dy, y0 - minY], [dy, maxY - y0]]) {
    if (p === 0) {
      if (q < 0) return null;
      continue;
    }
    const t = q / p;
    if (p < 0) {
      if (t > t1) return null;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return null;
      if (t < t1) t1 = t;
    }
  }
  return [x0 + t0 * dx, y0 + t0 * dy, x0 + t1 * dx, y0 + t1 * dy];
}

const WorldShapes = L.Path.extend({
  // plane: the rings' points on a CRS's plane and the stretches to stroke
  // (worldplane.js), filled as one even-odd shape when options.fill.
  initialize(plane, options) {
    L.setOptions(this, options);
    this._take(plane);
  },

  // The plane drawn; setPlane(another) draws that one in its place, in the
  // same styles and at the same place among the map's layers.
  plane() {
    return this._plane;
  },

  setPlane(plane) {
    if (plane === this._plane) return this;
    if (this._map && plane.crs !== this._crs) throw new Error('world layers: made for another CRS than the map\'s');
    this._take(plane);
    return this.redraw();
  },

  // A plane's points, and room to project and simplify them (kept with the
  // plane, so that planes taken in turn are not made room for again).
  _take(plane) {
    const { crs, xy, starts, runs } = plane;
    this._plane = plane;
    this._crs = crs;
    this._xy = xy;
    this._starts = starts;
    this._runs = runs;
    plane.room ??= {
      px: new Float64Array(xy.length),
      boxes: new Float64Array(4 * (starts.length - 1)),
      keep: new Uint8Array(xy.length / 2),
      order: new Uint32Array(xy.length / 2),
    };
    ({ px: this._px, boxes: this._boxes, keep: this._keep, order: this._order } = plane.room);
  },

  beforeAdd(map) {
    if (map.options.crs.code !== this._crs) throw new Error('world layers: made for another CRS than the map\'s');
    L.Path.prototype.beforeAdd.call(this, map);
  },

  // Every point to layer pixels at the map's zoom, each ring's box with it.
  _project() {
    const map = this._map;
    const zoom = map.getZoom();
    const scale = map.options.crs.scale(zoom);
    const origin = map.getPixelOrigin();
    const { _xy: xy, _starts: starts, _px: px, _boxes: boxes } = this;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let r = 0; r + 1 < starts.length; r++) {
      let x0 = Infinity;
      let y0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      for (let i = 2 * starts[r]; i < 2 * starts[r + 1]; i += 2) {
        const x = Math.round(scale * xy[i]) - origin.x;
        const y = Math.round(scale * xy[i + 1]) - origin.y;
        px[i] = x;
        px[i + 1] = y;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
      boxes[4 * r] = x0;
      boxes[4 * r + 1] = y0;
      boxes[4 * r + 2] = x1;
      boxes[4 * r + 3] = y1;
      if (x0 < minX) minX = x0;
      if (x1 > maxX) maxX = x1;
      if (y0 < minY) minY = y0;
      if (y1 > maxY) maxY = y1;
    }
    this._simplify();
    const w = this.options.stroke ? this.options.weight / 2 + 1 : 1;
    this._pxBounds = minX <= maxX ? L.bounds([minX - w, minY - w], [maxX + w, maxY + w]) : null;
  },

  // Simplified as Leaflet simplifies each part, between the ends of every
  // ring and of every stretch stroked, so each of them is drawn whole.
  _simplify() {
    const { _starts: starts, _runs: runs, _px: px, _keep: keep, _order: order } = this;
    keep.fill(0);
    let k = 0;
    for (let r = 0; r + 1 < starts.length; r++) {
      if (starts[r + 1] === starts[r]) continue;
      // The first and last point of the ring and of each stretch.
      const ends = [starts[r], starts[r + 1] - 1];
      for (; k < runs.length && runs[k] === r; k += 3) ends.push(starts[r] + runs[k + 1], starts[r] + runs[k + 2] - 1);
      ends.sort((a, b) => a - b);
      for (let e = 0; e + 1 < ends.length; e++) {
        if (ends[e + 1] > ends[e]) simplify(px, keep, ends[e], ends[e + 1] + 1, order);
      }
    }
  },

  _update() {
    if (this._map) this._updatePath();
  },

  _containsPoint() {
    return false;
  },

  // The renderer's view, widened by the stroke as Leaflet widens it.
  _view() {
    const { min, max } = this._renderer._bounds;
    const w = this.options.weight + 1;
    return [min.x - w, min.y - w, max.x + w, max.y + w];
  },

  // Traces points from..to of ring r, or nothing if the ring is out of view.
  _trace(ctx, r, from, to, closed, view) {
    const b = 4 * r;
    const [x0, y0, x1, y1] = this._boxes.subarray(b, b + 4);
    if (x1 < view[0] || y1 < view[1] || x0 > view[2] || y0 > view[3]) return;
    const px = this._px;
    if (x0 < view[0] - FAR || y0 < view[1] - FAR || x1 > view[2] + FAR || y1 > view[3] + FAR) {
      this._traceClipped(ctx, from, to, closed, view);
      return;
    }
    const keep = this._keep;
    ctx.moveTo(px[2 * from], px[2 * from + 1]);
    for (let i = from + 1; i < to; i++) if (keep[i]) ctx.lineTo(px[2 * i], px[2 * i + 1]);
    if (closed) ctx.closePath();
  },

  // A ring that reaches far past the view, clipped to it: filled, by
  // Leaflet's own clipping of polygons; stroked, a segment at a time (Leaflet's
  // clipping of lines, which rounds as it goes, was seen never to end on such
  // a ring of the finer map at zoom 15).
  _traceClipped(ctx, from, to, closed, view) {
    const px = this._px;
    const keep = this._keep;
    if (!closed) {
      let penAt = null;
      for (let a = from, b = from + 1; b < to; b++) {
        if (!keep[b]) continue;
        const part = clipSegment(px[2 * a], px[2 * a + 1], px[2 * b], px[2 * b + 1], view);
        a = b;
        if (!part) {
          penAt = null;
          continue;
        }
        if (!penAt || penAt[0] !== part[0] || penAt[1] !== part[1]) ctx.moveTo(part[0], part[1]);
        ctx.lineTo(part[2], part[3]);
        penAt = [part[2], part[3]];
      }
      return;
    }
    const points = [];
    for (let i = from; i < to; i++) if (keep[i]) points.push(L.point(px[2 * i], px[2 * i + 1]));
    // A closed ring's last point repeats its first, as Leaflet's polygons' do not.
    if (points.length > 1 && points[0].equals(points.at(-1))) points.pop();
    const bounds = L.bounds([view[0], view[1]], [view[2], view[3]]);
    const shape = { _renderer: { _bounds: bounds }, _pxBounds: bounds, _rings: [points], options: { weight: 0 } };
    L.Polygon.prototype._clipPoints.call(shape);
    for (const part of shape._parts) {
      part.forEach((p, j) => (j ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      ctx.closePath();
    }
  },

  _updatePath() {
    const renderer = this._renderer;
    if (!renderer._drawing || !this._pxBounds) return;
    const ctx = renderer._ctx;
    const o = this.options;
    const view = this._view();
    if (o.fill) {
      ctx.beginPath();
      for (let r = 0; r + 1 < this._starts.length; r++) this._trace(ctx, r, this._starts[r], this._starts[r + 1], true, view);
      ctx.globalAlpha = o.fillOpacity;
      ctx.fillStyle = o.fillColor || o.color;
      // options.composite: how the fill lays on what is drawn before it ('source-atop': only over it).
      if (o.composite) ctx.globalCompositeOperation = o.composite;
      ctx.fill(o.fillRule || 'evenodd');
      ctx.globalCompositeOperation = 'source-over';
    }
    if (o.stroke && o.weight !== 0) {
      ctx.beginPath();
      const runs = this._runs;
      for (let k = 0; k < runs.length; k += 3) {
        const start = this._starts[runs[k]];
        this._trace(ctx, runs[k], start + runs[k + 1], start + runs[k + 2], false, view);
      }
      ctx.setLineDash?.(o._dashArray || []);
      ctx.globalAlpha = o.opacity;
      ctx.lineWidth = o.weight;
      ctx.strokeStyle = o.color;
      ctx.lineCap = o.lineCap;
      ctx.lineJoin = o.lineJoin;
      ctx.stroke();
    }
  },
});

// A plane as worldplane.js gives it, filled when options.fill.
export const worldShapes = (plane, options) => new WorldShapes(plane, options);

// Land as polygon bodies (rings of [lng, lat], as in a GeoJSON MultiPolygon),
// filled; with a stroke, the stretches of each ring that are coast.
export const worldLand = (polygons, options) => worldShapes(landPlane(polygons, options?.crs), options);

// Lines of [lng, lat], stroked.
export const worldLines = (lines, options) => worldShapes(linesPlane(lines, options?.crs), { ...options, fill: false });
