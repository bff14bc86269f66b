import '../tools/pageglobals.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { feature, mesh } from 'topojson-client';
import { flatPolygons, coastLines, polygonsOf, unwrapRing, windings } from '../src/shared/world.js';
import { graticuleLines, graticuleStep } from '../src/map/graticule.js';

const maxJump = (ring) => Math.max(0, ...ring.slice(1).map((p, i) => Math.abs(p[0] - ring[i][0])));

// An island cut at the antimeridian, as Natural Earth ships it.
const island = [[[179, -16], [180, -16], [-180, -16], [-179, -16], [-179, -17], [-180, -17], [180, -17], [179, -17], [179, -16]]];

test('rings crossing the antimeridian become continuous and are drawn on both sides', () => {
  assert.equal(windings(island[0]), 0);
  const out = flatPolygons([island]);
  assert.equal(out.length, 2);
  for (const p of out) assert.ok(maxJump(p[0]) < 180);
  const xs = out.map((p) => p[0].map(([x]) => x));
  assert.deepEqual([Math.min(...xs[0]), Math.max(...xs[0])], [179, 181]);
  assert.deepEqual([Math.min(...xs[1]), Math.max(...xs[1])], [-181, -179]);
  assert.deepEqual(unwrapRing([[170, 0], [-170, 0], [-160, 1]]), [[170, 0], [190, 0], [200, 1]]);
  // One with no jump is already continuous: kept as it is, not copied.
  const still = [[170, 0], [179, 0], [175, 5], [170, 0]];
  assert.equal(unwrapRing(still), still);
  assert.deepEqual(unwrapRing([[10, 0], [20, 0], [-170, 0], [30, 0]]), [[10, 0], [20, 0], [190, 0], [30, 0]]);
});

test('coastlines skip the cut along the antimeridian and the pole edge', () => {
  const lines = coastLines(flatPolygons([island]));
  for (const line of lines) {
    for (let i = 1; i < line.length; i++) {
      const seam = Math.abs(Math.abs(line[i][0]) - 180) < 1e-9 && Math.abs(Math.abs(line[i - 1][0]) - 180) < 1e-9;
      assert.ok(!seam, `seam segment ${line[i - 1]} -> ${line[i]}`);
    }
  }
  assert.deepEqual(coastLines([[[[10, -89.999], [20, -89.999], [20, -80], [10, -89.999]]]]), [[[20, -89.999], [20, -80], [10, -89.999]]]);
});

test('the shipped world has no band-drawing jumps left', () => {
  const require = createRequire(import.meta.url);
  const topo = JSON.parse(readFileSync(require.resolve('world-atlas/countries-50m.json'), 'utf8'));
  const land = flatPolygons(polygonsOf(feature(topo, topo.objects.land)));
  const bad = land.filter((p) => p.every((r) => windings(r) === 0) && p.some((r) => maxJump(r) > 180));
  assert.equal(bad.length, 0);
  for (const line of coastLines(land)) assert.ok(maxJump(line) < 180);
  // Antarctica is the only pole-enclosing shape.
  assert.equal(land.filter((p) => p.some((r) => windings(r) !== 0)).length, 1);
});

test('graticule gets denser with zoom and stays on the world', () => {
  const steps = [0, 2, 4, 6, 8, 10, 12, 18].map(graticuleStep);
  for (let i = 1; i < steps.length; i++) assert.ok(steps[i] <= steps[i - 1]);
  const lines = graticuleLines(-100, -300, 100, 300, 30);
  assert.equal(lines.length, 13 + 5); // meridians -180..180 and parallels -60..60 every 30°
  for (const line of lines) for (const [lat, lng] of line) assert.ok(Math.abs(lat) <= 85 && Math.abs(lng) <= 180);
  assert.deepEqual(graticuleLines(10, 10, 5, 20, 1), []);
});

// The two worlds the page draws, the coarse one first, as it gets them.
const worlds = async () => {
  const { default: coarse } = await import('../src/map/coarseworld.js');
  const { worldLines, worldPlaneFile } = await import('../tools/worldlines.mjs');
  const { WORLD_SCALE } = await import('../tools/assets.mjs');
  const require = createRequire(import.meta.url);
  const topo = (name) => JSON.parse(readFileSync(require.resolve(`world-atlas/${name}`), 'utf8'));
  const full = worldLines(topo('countries-50m.json'), WORLD_SCALE);
  return [
    { what: 'coarse, in the page', world: coarse, topo: topo('countries-110m.json'), bytes: TALVOREN_COARSE_WORLD.length, most: 30e3 },
    // The asset holds these lines' points on the map's plane.
    { what: '50m, the asset', world: full, topo: topo('countries-50m.json'), bytes: (await worldPlaneFile(topo('countries-50m.json'), WORLD_SCALE)).byteLength, most: 2e6 },
  ];
};

test('each world the page draws is its Natural Earth world, small, and flat with no band-drawing jumps', async () => {
  const { decodeLineText } = await import('../src/shared/linetext.js');
  for (const { what, world, topo, bytes, most } of await worlds()) {
    assert.ok(bytes < most, `${what}: ${bytes} bytes`);
    const lines = (texts) => texts.map((t) => decodeLineText(t, world.scale));
    const land = flatPolygons(world.land.map(lines));
    const bad = land.filter((p) => p.every((r) => windings(r) === 0) && p.some((r) => maxJump(r) > 180));
    assert.equal(bad.length, 0, what);
    for (const line of coastLines(land)) assert.ok(maxJump(line) < 180, what);
    assert.equal(land.filter((p) => p.some((r) => windings(r) !== 0)).length, 1, `${what}: Antarctica`);
    for (const p of land) for (const r of p) assert.ok(r.length >= 4 && r[0].every((v, i) => v === r.at(-1)[i]), `${what}: closed rings`);
    // The source's points, rounded to the scale, are the world's: its land and its borders.
    const round = (v) => Math.round(v * world.scale) / world.scale;
    const share = (texts, source) => {
      const drawn = new Set(lines(texts).flat().map(([x, y]) => `${x},${y}`));
      const points = source.flat();
      return points.filter(([x, y]) => drawn.has(`${round(x)},${round(y)}`)).length / points.length;
    };
    const sourceLand = polygonsOf(feature(topo, topo.objects.land)).flat();
    const sourceBorders = mesh(topo, topo.objects.countries, (a, b) => a !== b).coordinates;
    assert.ok(share(world.land.flat(), sourceLand) > 0.99, `${what}: land`);
    assert.ok(share(world.borders, sourceBorders) > 0.99, `${what}: borders`);
    assert.ok(world.land.length > 100 && world.borders.length > 100, `${what}: land and borders`);
  }
});
