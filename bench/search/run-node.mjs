#!/usr/bin/env node
// The evaluation table through the page's own search code, offline, in node:
//
//   node bench/search/run-node.mjs BUILT_SITE_DIR [--src DIR] [--sample N] [--kind K] [--out FILE]
//
// BUILT_SITE_DIR is an output of site/build.mjs (its assets/ holds the
// search shards); --src the page's search modules (default site/src/search of this tree).
// Prints per kind: right, wrong (the farthest off), shown as a guess, not
// found, and the time a search took; writes the answers to out/answers-node.json.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { loadTable } from './table.mjs';
import { report } from './judge.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));

function args(argv) {
  const o = { site: null, src: join(HERE, '..', '..', 'site', 'src', 'search'), sample: 0, kind: null, out: join(HERE, 'out', 'answers-node.json') };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--src') o.src = argv[++i];
    else if (a === '--sample') o.sample = Number(argv[++i]);
    else if (a === '--kind') o.kind = argv[++i];
    else if (a === '--out') o.out = argv[++i];
    else if (!o.site) o.site = a;
    else throw new Error(`unknown argument ${a}`);
  }
  if (!o.site) {
    console.error('usage: run-node.mjs BUILT_SITE_DIR [--src DIR] [--sample N] [--kind K] [--out FILE]');
    process.exit(2);
  }
  return o;
}

// Every n-th entry of each kind, so a sample keeps every kind.
export function sample(entries, n, kind = null) {
  const idx = entries.map((e, i) => i).filter((i) => !kind || entries[i].kind === kind);
  if (!n || n >= idx.length) return idx;
  const byKind = new Map();
  for (const i of idx) {
    const k = entries[i].kind;
    if (!byKind.has(k)) byKind.set(k, []);
    byKind.get(k).push(i);
  }
  const share = n / idx.length;
  const out = [];
  for (const list of byKind.values()) {
    const want = Math.max(1, Math.round(list.length * share));
    for (let j = 0; j < want; j++) out.push(list[Math.floor((j * list.length) / want)]);
  }
  return out.sort((a, b) => a - b);
}

// What the page's answer says, in the judge's terms. A flag of the result or
// of the answer marks a guess; a candidates list is kept for the "in list" column.
// An applied answer that comes with words (the page's message: "大致位置：…",
// "离线数据没有…的位置") is approximate, so a guess too.
export function readAnswer(answer) {
  const hit = answer?.result ?? null;
  const list = (Array.isArray(answer?.candidates) ? answer.candidates : hit?.candidates ?? [])
    .filter((c) => Number.isFinite(c?.lat) && Number.isFinite(c?.lng))
    .slice(0, 10)
    .map((c) => ({ lat: c.lat, lng: c.lng, label: c.label ?? c.name ?? '' }));
  if (!hit || !Number.isFinite(hit.lat) || !Number.isFinite(hit.lng)) return { found: false, candidates: list, said: answer?.message ?? '' };
  const flags = [hit.loose, hit.approximate, hit.candidate, hit.guess, answer.loose, answer.approximate, answer.guess, answer.message];
  return {
    found: true,
    guess: flags.some(Boolean),
    said: answer.message ?? '',
    lat: hit.lat,
    lng: hit.lng,
    label: [hit.label ?? hit.name ?? '', hit.ctx && hit.ctx !== hit.label ? `（${hit.ctx}）` : ''].join(''),
    candidates: list,
  };
}

async function main() {
  const o = args(process.argv.slice(2));
  const assets = join(resolve(o.site), 'assets');
  const src = pathToFileURL(resolve(o.src) + '/').href;
  // The page's modules read its build's constants as globals in node.
  await import(new URL('../../tools/pageglobals.mjs', src));
  const { createGazetteer, shardName } = await import(new URL('gazetteer.js', src));
  const { createSearch } = await import(new URL('search.js', src));

  const table = loadTable();
  const picked = sample(table.entries, o.sample, o.kind);

  // The page reads a shard as gzip JSON bytes (parseShard); the same here, by zlib.
  const gazetteer = createGazetteer(async (i) => JSON.parse(gunzipSync(readFileSync(join(assets, shardName(i)))).toString('utf8')));
  const geocode = async () => {
    throw new Error('offline');
  };
  const find = createSearch({
    gazetteer,
    geocode,
    online: () => false,
    convert: { toWgs84: (lng, lat) => [lng, lat], fromWgs84: (lng, lat) => [lng, lat] },
  });

  const answers = [];
  const t0 = performance.now();
  for (const i of picked) {
    const e = table.entries[i];
    const s = performance.now();
    let answer = null;
    try {
      answer = await find(e.q);
    } catch (err) {
      answer = { result: null, error: String(err) };
    }
    const ms = performance.now() - s;
    answers.push({ i, q: e.q, ms, ...readAnswer(answer) });
  }
  const secs = (performance.now() - t0) / 1000;
  const title = `node runner: ${answers.length} queries of ${table.entries.length}, site ${resolve(o.site)}, ${secs.toFixed(1)} s`;
  mkdirSync(dirname(o.out), { recursive: true });
  writeFileSync(o.out, JSON.stringify({ title, answers }));
  console.log(report(table, answers, { title }).text);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
