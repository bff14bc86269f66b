import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

await import('../tools/leafletglobals.mjs');
const { default: L } = await import('leaflet');
const { worldLand, worldLines, worldShapes } = await import('../src/map/worldlayers.js');
const { landPlane, linesPlane, encodeWorldPlane, decodeWorldPlane } = await import('../src/shared/worldplane.js');
const { coastRuns, coastLines, flatPolygons } = await import('../src/shared/world.js');
const { decodeLineText } = await import('../src/shared/linetext.js');

// A map at a zoom and pixel origin, and a renderer whose canvas records what
// is traced: each fill and each stroke as its list of parts of [x, y].
function stage(crs, zoom, origin, view = L.bounds([-1e9, -1e9], [1e9, 1e9])) {
  const map = Object.assign(Object.create(L.Map.prototype), { options: { crs }, _loaded: true, _zoom: zoom, _pixelOrigin: origin });
  const drawn = [];
  let parts = [];
  const ctx = {
    beginPath: () => (parts = []),
    moveTo: (x, y) => parts.push([[x, y]]),
    lineTo: (x, y) => parts.at(-1).push([x, y]),
    closePath() {},
    fill: () => drawn.push(['fill', parts]),
    stroke: () => drawn.push(['stroke', parts]),
    setLineDash() {},
  };
  const renderer = { _ctx: ctx, _drawing: true, _bounds: view, options: {} };
  const draw = (layer) => {
    drawn.length = 0;
    Object.assign(layer, { _map: map, _renderer: renderer });
    layer._project();
    layer._updatePath();
    return Object.fromEntries(drawn);
  };
  return { map, draw };
}

// Leaflet's own polyline over the same points: projected, clipped to the
// view, simplified (smoothFactor 1), as it draws them.
function leafletParts(map, view, lines, closed) {
  const layer = closed ? L.polygon([], { weight: 0 }) : L.polyline([], { weight: 0 });
  layer._setLatLngs(lines.map((line) => line.map(([lng, lat]) => L.latLng(lat, lng))));
  Object.assign(layer, { _map: map, _renderer: { _bounds: view, options: {} } });
  layer._project();
  layer._clipPoints();
  layer._simplifyPoints();
  return layer._parts.map((part) => part.map((p) => [p.x, p.y]));
}

// Lines of [lng, lat] of every kind the world has: long and wiggly, past
// ±180, at the poles (clamped by the projection), a single point, empty.
const wiggle = (lng0, lat0, n) => Array.from({ length: n }, (_, i) => [lng0 + i * 0.37, lat0 + Math.sin(i * 1.3) * 2 + i * 0.01]);
const lines = [
  wiggle(-20, 10, 200),
  [[170, 65], [190, 66.5], [200, 70], [185, 71]],
  [[-180, -90], [180, -90], [180, -84], [30.123456, -40.5]],
  [[10, 20]],
  [],
];

test('the world lines draw on the pixels Leaflet projects and simplifies them to, at every zoom', () => {
  const cases = [
    [L.CRS.EPSG3857, [0, 2, 7.5, 18], L.point(512, -37)],
    [L.CRS.EPSG3395, [3], L.point(-100, 200)],
  ];
  for (const [crs, zooms, origin] of cases) {
    for (const zoom of zooms) {
      const { map, draw } = stage(crs, zoom, origin);
      const ours = draw(worldLines(lines, { crs, weight: 1 })).stroke;
      const theirs = leafletParts(map, L.bounds([-1e9, -1e9], [1e9, 1e9]), lines.filter((l) => l.length > 1), false);
      assert.deepEqual(ours.filter((part) => part.length > 1), theirs, `${crs.code} zoom ${zoom}`);
    }
  }
  assert.throws(() => worldLines(lines, { crs: L.extend({}, L.CRS.EPSG3857, { latLngToPoint: () => L.point(0, 0) }) }), /CRS/);
});

test('land is filled ring by ring and stroked only along its coast, never along the antimeridian cut or the pole edge', () => {
  // An island cut at the antimeridian, made continuous, and Antarctica's
  // ring along the pole: their artificial edges are filled, not stroked.
  const island = [[[170, -10], [180, -10], [180, -20], [170, -20], [170, -10]]];
  const pole = [[[-180, -90], [-90, -70], [0, -75], [90, -70], [180, -90], [-180, -90]]];
  const land = [island, pole];
  const { map, draw } = stage(L.CRS.EPSG3857, 2, L.point(0, 0));
  const { fill, stroke } = draw(worldLand(land, { weight: 1, fill: true, stroke: true }));
  assert.deepEqual(fill, leafletParts(map, L.bounds([-1e9, -1e9], [1e9, 1e9]), land.flat(), false));
  assert.deepEqual(stroke, leafletParts(map, L.bounds([-1e9, -1e9], [1e9, 1e9]), coastLines(land), false));
  const x180 = map.project([0, 180], 2).x;
  for (const part of stroke) {
    for (let i = 1; i < part.length; i++) assert.ok(!(part[i - 1][0] === x180 && part[i][0] === x180), 'a stroke along the cut');
  }
  // Without a stroke, only the fill.
  assert.deepEqual(Object.keys(draw(worldLand(land, { fill: true, stroke: false }))), ['fill']);
});

test('a ring out of view is not traced, one far past it is clipped as Leaflet clips it', () => {
  // CRS.Simple at zoom 0: [lng, lat] is the pixel (lng, -lat).
  const view = L.bounds([0, 0], [100, 80]);
  const at = (ring) => ring.map(([x, y]) => [x, -y]);
  const inside = at([[10, 10], [20, 10], [20, 20], [10, 10]]);
  const outside = at([[300, 300], [310, 300], [310, 310], [300, 300]]);
  const far = at([[50, 40], [5e6, 40], [5e6, 60], [50, 60], [50, 40]]);
  const { map, draw } = stage(L.CRS.Simple, 0, L.point(0, 0), view);
  const { fill, stroke } = draw(worldLand([[inside], [outside], [far]], { crs: L.CRS.Simple, weight: 1, fill: true, stroke: true }));
  const clipped = leafletParts(map, L.bounds([-2, -2], [102, 82]), [far], true)[0];
  assert.deepEqual(fill, [inside.map(([x, y]) => [x, -y]), clipped]);
  assert.ok(clipped.every(([x]) => x <= 102), 'clipped at the view');
  assert.equal(stroke.length, 2, 'the ring out of view has no coast drawn');
});

test('the world plane file holds the land and borders as built, and refuses bytes that are not one', () => {
  const land = landPlane([[[[0, 0], [10, 0], [10, 10], [0, 0]]], [[[170, 0], [190, 5], [170, 5], [170, 0]]]]);
  const borders = linesPlane([[[1, 1], [2, 2]], [[3, 3], [4, 4], [5, 5]]]);
  const bytes = encodeWorldPlane({ land, borders });
  const back = decodeWorldPlane(bytes);
  for (const key of ['xy', 'starts', 'runs']) {
    assert.deepEqual([...back.land[key]], [...land[key]], `land ${key}`);
    assert.deepEqual([...back.borders[key]], [...borders[key]], `borders ${key}`);
  }
  assert.equal(back.land.crs, 'EPSG:3857');
  assert.throws(() => encodeWorldPlane({ land: landPlane([], L.CRS.EPSG3395), borders }), /CRS/);
  // Cut short, grown, another file, a run past its ring's end.
  const edited = (edit) => {
    const b = new Uint8Array(bytes);
    edit(decodeWorldPlane(b));
    return b;
  };
  const bad = [
    [bytes.slice(0, bytes.byteLength - 4), /bytes, not/],
    [new Uint8Array([...bytes, 0, 0, 0, 0]), /bytes, not/],
    [new TextEncoder().encode('{"scale":1000,"land":[],"borders":[]}'.padEnd(64)), /not a world plane/],
    [edited((w) => (w.land.runs[2] = 99)), /outside its ring/],
    [edited((w) => (w.borders.starts[1] = 9)), /out of order/],
    [edited((w) => w.land.runs.set([1, 0, 3, 0, 0, 3])), /runs out of order/],
  ];
  for (const [b, why] of bad) assert.throws(() => decodeWorldPlane(b), why);
});

test('the shipped 1:50m world at the opening zoom is drawn from a fraction of its points, on Leaflet\'s pixels', async () => {
  const { worldLines: worldText, worldPlaneFile } = await import('../tools/worldlines.mjs');
  const { WORLD_SCALE } = await import('../tools/assets.mjs');
  const topo = JSON.parse(readFileSync(createRequire(import.meta.url).resolve('world-atlas/countries-50m.json'), 'utf8'));
  const world = worldText(topo, WORLD_SCALE);
  const land = flatPolygons(world.land.map((texts) => texts.map((t) => decodeLineText(t, world.scale))));
  const { map, draw } = stage(L.CRS.EPSG3857, 2, L.point(0, 0));
  // Drawn from the file the page reads, as it reads it.
  const plane = decodeWorldPlane(await worldPlaneFile(topo, WORLD_SCALE)).land;
  const { fill } = draw(worldShapes(plane, { fill: true, stroke: false }));
  const points = land.flat().reduce((n, ring) => n + ring.length, 0);
  const drawn = fill.reduce((n, part) => n + part.length, 0);
  assert.ok(drawn < points / 4, `${drawn} of ${points} points drawn`);
  // Every ring is traced, in order; one that is all coast is simplified as
  // Leaflet simplifies it (one cut at the antimeridian or the pole is
  // simplified up to each end of its coast instead).
  const rings = land.flat();
  assert.equal(fill.length, rings.length);
  const whole = rings.map((ring) => coastRuns(ring)).map((runs, i) => runs.length === 1 && runs[0][1] - runs[0][0] === rings[i].length);
  assert.ok(whole.filter(Boolean).length > rings.length - 20);
  const theirs = leafletParts(map, L.bounds([-1e9, -1e9], [1e9, 1e9]), rings, false);
  assert.deepEqual(fill.filter((_, i) => whole[i]), theirs.filter((_, i) => whole[i]));
});
