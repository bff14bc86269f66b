import { test } from 'node:test';
import assert from 'node:assert/strict';

// Leaflet reads a few browser globals as it loads; its geometry needs no DOM.
globalThis.window ??= globalThis;
globalThis.devicePixelRatio ??= 1;
globalThis.document ??= { documentElement: { style: {} }, createElement: () => ({ style: {} }) };
globalThis.navigator ??= { userAgent: 'node', platform: '' };
const { default: L } = await import('leaflet');
const { projectLatlngs, worldPolygons, worldLines } = await import('../src/worldlayers.js');

const ll = (line) => line.map(([lng, lat]) => L.latLng(lat, lng));
// Land as the page has it: rings past ±180 (unwrapped), at the poles
// (clamped by the projection), an empty ring; and lines.
const shapes = [
  [[ll([[10, 20], [30.123456, -40.5], [179.99, 89.999], [10, 20]]), ll([[15, 0], [16, 1], [15, 0]])]],
  [[ll([[170, 65], [190, 66.5], [200, 70], [170, 65]])], [ll([[-180, -90], [180, -90], [180, -84], [-180, -90]])], [[]]],
  ll([[-200.5, 10], [0, 0], [123.456789, -33.3]]),
];
const ownPoint = L.extend({}, L.CRS.EPSG3857, {
  latLngToPoint: (latlng, zoom) => L.point(latlng.lng * 3 + zoom, latlng.lat * -2),
});
const cases = [
  ['EPSG3857, the page map', L.CRS.EPSG3857, [0, 2, 7.5, 18], L.point(512, -37)],
  ['EPSG3395, another projection', L.CRS.EPSG3395, [3], L.point(-100, 200)],
  ['a CRS with its own latLngToPoint', ownPoint, [1, 4], L.point(0, 0)],
];

test('a ring projected at once lands every point on the pixel Leaflet puts it on, with the same bounds', () => {
  for (const [what, crs, zooms, origin] of cases) {
    for (const zoom of zooms) {
      const map = Object.assign(Object.create(L.Map.prototype), { options: { crs }, _loaded: true, _zoom: zoom, _pixelOrigin: origin });
      for (const latlngs of shapes) {
        const leaflet = { rings: [], bounds: L.bounds([]) };
        const ours = { rings: [], bounds: L.bounds([]) };
        const own = { _map: map, _projectLatlngs: L.Polyline.prototype._projectLatlngs };
        own._projectLatlngs(latlngs, leaflet.rings, leaflet.bounds);
        projectLatlngs.call({ _map: map }, latlngs, ours.rings, ours.bounds);
        assert.deepEqual(ours, leaflet, `${what}, zoom ${zoom}`);
      }
    }
  }
});

test('the world layers hold the points and bounds L.geoJSON would make of the same shapes', () => {
  // Closed rings (their last point dropped, as Leaflet does), one not closed.
  const land = [
    [[[10, 20], [30, -40], [40, 1], [10, 20]], [[15, 0], [16, 1], [15.5, 0.5], [15, 0]]],
    [[[170, 65], [190, 66.5], [200, 70], [170, 65]]],
    [[[-5, -60], [-1, -61], [-3, -50]]],
  ];
  const lines = [[[0, 0], [1, 1]], [[-200, 5], [-179, 6], [10, 7]]];
  const geo = (g) => L.geoJSON(g).getLayers()[0];
  const polygon = worldPolygons(land, { fill: true });
  assert.ok(polygon instanceof L.Polygon);
  const leafletPolygon = geo({ type: 'MultiPolygon', coordinates: land });
  assert.deepEqual(polygon.getLatLngs(), leafletPolygon.getLatLngs());
  assert.deepEqual(polygon.getBounds(), leafletPolygon.getBounds());
  const line = worldLines(lines, { fill: false });
  assert.ok(line instanceof L.Polyline && !(line instanceof L.Polygon));
  const leafletLine = geo({ type: 'MultiLineString', coordinates: lines });
  assert.deepEqual(line.getLatLngs(), leafletLine.getLatLngs());
  assert.deepEqual(line.getBounds(), leafletLine.getBounds());
  assert.equal(line.options.fill, false);
});

test('the world layers clip to the same parts as Leaflet, the rings wholly in view left whole', () => {
  // CRS.Simple at zoom 0: a point [x, y] is the pixel (x, y).
  const map = Object.assign(Object.create(L.Map.prototype), {
    options: { crs: L.CRS.Simple },
    _loaded: true,
    _zoom: 0,
    _pixelOrigin: L.point(0, 0),
  });
  const renderer = { options: {}, _bounds: L.bounds([0, 0], [100, 80]) };
  const at = (ring) => ring.map(([x, y]) => [x, -y]);
  // Inside; across the right, top, bottom and left edges; outside; inside only
  // with a polygon's stroke widening (x 102); a single point; out and back in.
  const rings = [
    [[10, 10], [20, 10], [20, 20], [10, 20], [10, 10]],
    [[90, 10], [120, 10], [120, 30], [90, 30], [90, 10]],
    [[30, -10], [40, 10], [50, 10], [30, -10]],
    [[20, 70], [30, 90], [40, 70], [20, 70]],
    [[-10, 40], [10, 40], [10, 50], [-10, 40]],
    [[200, 200], [210, 200], [210, 210], [200, 200]],
    [[95, 5], [102, 5], [102, 50], [95, 5]],
    [[50, 40]],
    [[5, 5], [60, -20], [70, 60], [130, 70], [40, 70]],
  ];
  const pixels = (layer) => {
    Object.assign(layer, { _map: map, _renderer: renderer });
    layer._project();
    // Twice, as every redraw clips again.
    layer._clipPoints();
    layer._clipPoints();
    return layer._parts.map((part) => part.map((p) => [p.x, p.y]));
  };
  const options = { weight: 3 };
  for (const shapes of [rings.map((r) => [r]), [rings.slice(5, 6)], [[rings[0], rings[6]]]]) {
    const land = shapes.map((polygon) => polygon.map(at));
    const ours = pixels(worldPolygons(land, options));
    assert.deepEqual(ours, pixels(L.geoJSON({ type: 'MultiPolygon', coordinates: land }, options).getLayers()[0]));
  }
  const lines = rings.map(at);
  const ours = pixels(worldLines(lines, options));
  assert.deepEqual(ours, pixels(L.geoJSON({ type: 'MultiLineString', coordinates: lines }, options).getLayers()[0]));
  // The ring inside is its own part; the one across the edge is cut at it.
  assert.deepEqual(ours[0], rings[0]);
  assert.ok(ours.some((part) => part.some(([x]) => x === 100)));
});
