// The world's land, coasts and borders as Leaflet layers that project a
// whole ring in one loop and clip only the rings that reach past the view.
// Leaflet projects a shape point by point through the map (the map's, the
// CRS's and the projection's calls, a power of two, a rounding and a bounds
// update for each point), and clips every ring; for the 1:50m world's
// ~140,000 points that was most of its first draw. Here each ring takes the
// same CRS's same steps with what does not change hoisted out, so every
// point lands on the pixel Leaflet would have put it on, and the parts
// drawn are the ones Leaflet's clipping makes.
import L from 'leaflet';

const baseLatLngToPoint = L.CRS.latLngToPoint;

// In place of L.Polyline's _projectLatlngs(latlngs, result, projectedBounds):
// pushes each ring of layer points to result and widens projectedBounds
// over them; the box of each ring is kept, in order, in this._ringBoxes.
export function projectLatlngs(latlngs, result, projectedBounds) {
  const boxes = (this._ringBoxes = []);
  const map = this._map;
  const crs = map.options.crs;
  const zoom = map.getZoom();
  const origin = map.getPixelOrigin();
  // A CRS with a latLngToPoint of its own is asked point by point.
  const plain = crs.latLngToPoint === baseLatLngToPoint;
  const scale = crs.scale(zoom);
  const toPoint = plain
    ? (ll) => crs.transformation._transform(crs.projection.project(ll), scale)
    : (ll) => crs.latLngToPoint(ll, zoom);
  const walk = (list) => {
    if (!(list[0] instanceof L.LatLng)) {
      for (const inner of list) walk(inner);
      return;
    }
    const ring = new Array(list.length);
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < list.length; i++) {
      const p = toPoint(list[i])._round()._subtract(origin);
      ring[i] = p;
      if (p.x < minX) minX = p.x;
      if (p.x > maxX) maxX = p.x;
      if (p.y < minY) minY = p.y;
      if (p.y > maxY) maxY = p.y;
    }
    projectedBounds.extend(L.point(minX, minY));
    projectedBounds.extend(L.point(maxX, maxY));
    result.push(ring);
    boxes.push([minX, minY, maxX, maxY]);
  };
  walk(latlngs);
}

// In place of Leaflet's _clipPoints (leafletClip): at a small zoom most rings
// lie wholly inside the view's bounds, and such a ring is its own part,
// as Leaflet's clipping leaves it; the others are clipped by Leaflet one at
// a time, which gives the parts it gives them all at once.
export function clipWith(leafletClip, { widen }) {
  return function clipPoints() {
    const rings = this._rings;
    const boxes = this._ringBoxes;
    if (this.options.noClip || !boxes || boxes.length !== rings.length) return leafletClip.call(this);
    let { min, max } = this._renderer._bounds;
    // A polygon's bounds widened by its stroke, as Leaflet's are.
    if (widen) {
      const w = L.point(this.options.weight, this.options.weight);
      [min, max] = [min.subtract(w), max.add(w)];
    }
    this._parts = [];
    if (!this._pxBounds || !this._pxBounds.intersects(L.bounds(min, max))) return;
    const parts = [];
    try {
      for (let i = 0; i < rings.length; i++) {
        const [x0, y0, x1, y1] = boxes[i];
        if (rings[i].length > 1 && x0 >= min.x && x1 <= max.x && y0 >= min.y && y1 <= max.y) {
          parts.push(rings[i]);
          continue;
        }
        this._rings = [rings[i]];
        leafletClip.call(this);
        parts.push(...this._parts);
      }
    } finally {
      this._rings = rings;
    }
    this._parts = parts;
  };
}

// In place of Leaflet's _convertLatLngs: the same LatLngs, nested alike, and
// the same bounds, widened once a ring rather than point by point; a
// polygon's ring drops a last point equal to its first, as Leaflet's does.
export function convertWith({ closed }) {
  return function convertLatLngs(latlngs) {
    if (!L.LineUtil.isFlat(latlngs)) return latlngs.map((inner) => this._convertLatLngs(inner));
    const ring = latlngs.map((p) => L.latLng(p));
    let minLat = Infinity;
    let minLng = Infinity;
    let maxLat = -Infinity;
    let maxLng = -Infinity;
    for (const ll of ring) {
      if (!ll) continue;
      if (ll.lat < minLat) minLat = ll.lat;
      if (ll.lat > maxLat) maxLat = ll.lat;
      if (ll.lng < minLng) minLng = ll.lng;
      if (ll.lng > maxLng) maxLng = ll.lng;
    }
    if (minLat <= maxLat) {
      this._bounds.extend(L.latLng(minLat, minLng));
      this._bounds.extend(L.latLng(maxLat, maxLng));
    }
    if (closed && ring.length >= 2 && ring[0] instanceof L.LatLng && ring[0].equals(ring[ring.length - 1])) ring.pop();
    return ring;
  };
}

const WorldPolygon = L.Polygon.extend({
  _convertLatLngs: convertWith({ closed: true }),
  _projectLatlngs: projectLatlngs,
  _clipPoints: clipWith(L.Polygon.prototype._clipPoints, { widen: true }),
});
const WorldPolyline = L.Polyline.extend({
  _convertLatLngs: convertWith({ closed: false }),
  _projectLatlngs: projectLatlngs,
  _clipPoints: clipWith(L.Polyline.prototype._clipPoints, { widen: false }),
});

const toLatLngs = (line) => line.map(([lng, lat]) => new L.LatLng(lat, lng));

// Polygon bodies (as in a GeoJSON MultiPolygon: rings of [lng, lat]) as one layer.
export const worldPolygons = (polygons, options) =>
  new WorldPolygon(polygons.map((rings) => rings.map(toLatLngs)), options);

// Lines of [lng, lat] as one layer.
export const worldLines = (lines, options) => new WorldPolyline(lines.map(toLatLngs), options);
