import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { createGazetteer, shardName, parseShard, SHARDS } from '../src/search/gazetteer.js';
import { assetsResourceXml } from '../build.mjs';
import { assetBase } from '../tools/pageconstants.mjs';
import { LATER_SCRIPT } from '../src/page/later.js';
import { WORLD_ASSET } from '../src/shared/formats.js';

await import('../tools/leafletglobals.mjs');
const { decodeWorldPlane } = await import('../src/shared/worldplane.js');

const site = dirname(dirname(fileURLToPath(import.meta.url)));
const out = mkdtempSync(join(tmpdir(), 'orvinta-site-'));
// Run from an unrelated directory with a relative OUTDIR, as a build tree would.
execFileSync(process.execPath, [join(site, 'build.mjs'), 'pages'], { cwd: out, stdio: 'pipe' });
const map = readFileSync(join(out, 'pages', 'map.html'), 'utf8');
const update = readFileSync(join(out, 'pages', 'update.html'), 'utf8');
const later = readFileSync(join(out, 'pages', LATER_SCRIPT), 'utf8');
const assetFiles = readdirSync(join(out, 'pages', 'assets')).sort();
const searchFiles = new Map(assetFiles.filter((f) => f.startsWith('search-')).map((f) => [f, readFileSync(join(out, 'pages', 'assets', f))]));
const worldAsset = new Uint8Array(readFileSync(join(out, 'pages', 'assets', WORLD_ASSET)));
const assetsXml = readFileSync(join(out, 'pages', 'assets.gresource.xml'), 'utf8');
rmSync(out, { recursive: true, force: true });

const scripts = (html) => [...html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)].map((m) => ({ attrs: m[1], body: m[2] }));
const policyOf = (html) => /<meta http-equiv="Content-Security-Policy" content="([^"]+)">/.exec(html)?.[1] ?? '';
const sha = (s) => `'sha256-${createHash('sha256').update(s, 'utf8').digest('base64')}'`;

test('map page exposes the elements the program drives', () => {
  const cases = [
    ['citylng', /<input id="citylng" type="text" readonly value="">/],
    ['citylat', /<input id="citylat" type="text" readonly value="">/],
    ['cityName', /<input id="cityName" type="text" placeholder="输入地名"/],
    ['btn', /<button id="btn" type="button">搜索<\/button>/],
  ];
  for (const [id, re] of cases) {
    assert.match(map, re, id);
    assert.equal(map.split(`id="${id}"`).length, 2, `${id} is unique`);
  }
});

test('pages are self-contained and every running script is allowed by the policy', () => {
  for (const html of [map, update]) {
    assert.doesNotMatch(html, /<(link|img|iframe)\b/i);
    assert.doesNotMatch(html, /<script[^>]*\bsrc=/i);
    const policy = policyOf(html);
    assert.match(policy, /default-src 'none'/);
    assert.doesNotMatch(policy, /script-src[^;]*'unsafe-(inline|eval)'/);
    const run = scripts(html).filter((s) => !/type="application\//.test(s.attrs));
    assert.ok(run.length >= 1);
    for (const s of run) assert.ok(policy.includes(sha(s.body)), 'script hash listed');
  }
  assert.match(policyOf(map), /img-src data: https:\/\/tile\.openstreetmap\.org/);
  // The program's own data files and Nominatim, nothing wider.
  assert.match(policyOf(map), /connect-src talvoren:\/\/site\/assets\/ https:\/\/nominatim\.openstreetmap\.org;/);
  // Besides its own script, the map page runs only its later script.
  const sources = /script-src ([^;]*)/.exec(policyOf(map))[1].split(' ').filter((s) => !s.startsWith("'sha256-"));
  assert.deepEqual(sources, [assetBase() + LATER_SCRIPT]);
  assert.match(policyOf(update), /script-src 'sha256-[^' ]+';/);
});

test('what the first frame does not need is in the later script, which uses the page\'s Leaflet', () => {
  const page = scripts(map).find((s) => !s.attrs.includes('type=')).body;
  // The search (its messages, Nominatim's address) and the labels' data are read later ...
  for (const text of ['地名过长', 'nominatim.openstreetmap.org/search', 'places.txt', 'divisions.json']) {
    assert.ok(!page.includes(text), `page: ${text}`);
    assert.ok(later.includes(text), `later: ${text}`);
  }
  // ... the world, the readout and the coordinate systems are there at once.
  for (const text of [WORLD_ASSET, 'GCJ-02', LATER_SCRIPT]) assert.ok(page.includes(text), text);
  assert.ok(!/\bleaflet-container\b/.test(later), 'no second Leaflet');
  assert.match(later, /window\.L\b/);
  assert.match(later, /export\s*\{/);
  assert.ok(Buffer.byteLength(later) < 60e3, `${Buffer.byteLength(later)} bytes`);
});

test('map page stays small, reads the world from its data files and searches through its assets', async () => {
  assert.ok(Buffer.byteLength(map) < 6e6, `${Buffer.byteLength(map)} bytes`);
  const data = Object.fromEntries(scripts(map).map((s) => [/id="([^"]+)"/.exec(s.attrs)?.[1], s.body]));
  assert.equal(data['world-data'], undefined);
  // The 50m world on the map's plane, as the page draws it (src/shared/worldplane.js).
  const world = decodeWorldPlane(worldAsset);
  const sizes = ({ starts }) => [...starts.subarray(1)].map((end, r) => end - starts[r]);
  assert.ok(world.land.starts.length > 1000 && sizes(world.land).every((n) => n >= 4), `${world.land.starts.length - 1} rings`);
  assert.ok(world.borders.starts.length > 100 && sizes(world.borders).every((n) => n >= 2));
  assert.ok(world.land.xy.every(Number.isFinite) && world.borders.xy.every(Number.isFinite));
  assert.ok(worldAsset.byteLength < 2e6, `${worldAsset.byteLength} bytes`);
  assert.equal(data['gazetteer-data'], undefined, 'no gazetteer inline');
  assert.equal(searchFiles.size, SHARDS);
  const read = [];
  const g = createGazetteer(async (i) => {
    read.push(i);
    return parseShard(searchFiles.get(shardName(i)));
  });
  const hit = await g.exact('北京');
  assert.equal(hit.label, '北京');
  assert.ok(Math.abs(hit.lng - 116.4) < 0.15 && Math.abs(hit.lat - 39.9) < 0.15);
  assert.equal(read.length, 1);
  for (const word of ['Natural Earth', 'GeoNames', 'CC BY 4.0', 'OpenStreetMap', 'Leaflet']) assert.ok(map.includes(word), word);
});

test('update page reports the version from ?v=', () => {
  const body = scripts(update).find((s) => !s.attrs.includes('type=')).body;
  const cases = [
    ['?v=Talvoren1.0', '您的版本：1.0 / 最新版本：1.0 — 已是最新版本'],
    ['?v=Talvoren0.8', '您的版本：0.8 / 最新版本：1.0 — 有新版本'],
    ['?v=%3Cimg%20src%3Dx%3E', '无法识别的版本：<img src=x> / 最新版本：1.0'],
    ['', '未提供版本号 / 最新版本：1.0'],
  ];
  for (const [search, want] of cases) {
    const el = { textContent: '' };
    const ctx = { location: { search }, URLSearchParams, document: { getElementById: (id) => (id === 'status' ? el : null) } };
    vm.runInNewContext(body, ctx);
    assert.equal(el.textContent, want, search);
  }
});

test('the resource bundle lists every data file the build wrote, under the names the program serves', () => {
  const listed = [...assetsXml.matchAll(/<file>([^<]*)<\/file>/g)].map((m) => m[1]);
  assert.deepEqual(listed, assetFiles);
  assert.match(assetsXml, /<gresource prefix="\/org\/orvinta\/Talvoren\/site\/assets">/);
  assert.match(assetsResourceXml(['b.json', 'a-1_x.bin']), /<file>a-1_x\.bin<\/file>\n    <file>b\.json<\/file>/);
  for (const bad of ['../x', 'a/b', '.hidden', '', 'a b', 'x%2f']) assert.throws(() => assetsResourceXml([bad]), /asset name/, bad);
});

test('the page alone is the same page, with no data beside it, and a wrong argument is refused', () => {
  const dir = mkdtempSync(join(tmpdir(), 'orvinta-page-'));
  try {
    execFileSync(process.execPath, [join(site, 'build.mjs'), '--page', dir], { stdio: 'pipe' });
    assert.deepEqual(readdirSync(dir).sort(), [LATER_SCRIPT, 'map.html', 'update.html']);
    assert.equal(readFileSync(join(dir, 'map.html'), 'utf8'), map);
    assert.equal(readFileSync(join(dir, LATER_SCRIPT), 'utf8'), later);
    assert.equal(readFileSync(join(dir, 'update.html'), 'utf8'), update);
    for (const args of [[], ['--pages', dir], ['--page'], ['--page', '--data', dir], [dir, dir]]) {
      assert.throws(() => execFileSync(process.execPath, [join(site, 'build.mjs'), ...args], { stdio: 'pipe' }), /usage/, args.join(' '));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the version the build is given is the one the update page carries', () => {
  const dir = mkdtempSync(join(tmpdir(), 'orvinta-page-'));
  try {
    const env = { ...process.env, TALVOREN_VERSION: '7.12' };
    execFileSync(process.execPath, [join(site, 'build.mjs'), '--page', dir], { stdio: 'pipe', env });
    const body = scripts(readFileSync(join(dir, 'update.html'), 'utf8')).find((s) => !s.attrs.includes('type=')).body;
    const el = { textContent: '' };
    const ctx = { location: { search: '?v=Talvoren7.12' }, URLSearchParams, document: { getElementById: (id) => (id === 'status' ? el : null) } };
    vm.runInNewContext(body, ctx);
    assert.equal(el.textContent, '您的版本：7.12 / 最新版本：7.12 — 已是最新版本');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the tile and geocoder addresses the build is given are the ones the page asks and its policy allows', () => {
  const dir = mkdtempSync(join(tmpdir(), 'orvinta-page-'));
  try {
    const env = {
      ...process.env,
      TALVOREN_TILE_URL: 'http://127.0.0.1:8123/tiles/{z}/{x}/{y}.png',
      TALVOREN_GEOCODER_URL: 'https://geo.example.test:8443/api/search',
    };
    execFileSync(process.execPath, [join(site, 'build.mjs'), '--page', dir], { stdio: 'pipe', env });
    const page = readFileSync(join(dir, 'map.html'), 'utf8');
    const policy = policyOf(page);
    assert.match(policy, /img-src data: http:\/\/127\.0\.0\.1:8123;/);
    assert.match(policy, /connect-src talvoren:\/\/site\/assets\/ https:\/\/geo\.example\.test:8443;/);
    assert.doesNotMatch(policy, /openstreetmap/);
    // The map draws the tiles given, the search asks the geocoder given, and only those.
    assert.ok(page.includes('http://127.0.0.1:8123/tiles/{z}/{x}/{y}.png'));
    assert.ok(!page.includes('tile.openstreetmap.org/{z}'));
    const laterScript = readFileSync(join(dir, LATER_SCRIPT), 'utf8');
    assert.ok(laterScript.includes('https://geo.example.test:8443/api/search'));
    assert.ok(!laterScript.includes('nominatim.openstreetmap.org/search'));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
