// The data the page reads on demand (src/core/assetloader.js), apart from the page:
//   node tools/assets.mjs OUTDIR  ->  OUTDIR/assets/*, OUTDIR/assets.gresource.xml
// It takes a minute or more and changes only with the tools and the locked
// packages, so the build runs it on its own (build.mjs --data does the same).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { WORLD_ASSET } from '../src/shared/formats.js';
import { searchAssets } from './searchshards.mjs';
import { labelsAsset } from './mapplaces.mjs';
import { landmarksAsset } from './maplandmarks.mjs';
import { buildPlaces } from './searchplaces/index.mjs';
import { divisionsAsset } from './divisions.mjs';
import { detailAsset } from './detail.mjs';
import { urbanAsset } from './urban.mjs';
import { worldPlaneFile } from './worldlines.mjs';
import { buildSetting } from './settings.mjs';

const require = createRequire(import.meta.url);

// The 1:50m world in units of 1/1000°, finer than its own grid (world-atlas
// keeps 50m points to 0.0036° by 0.0017°).
export const WORLD_SCALE = 1000;

// The files the page reads on demand (src/core/assetloader.js), by name. Each data
// module of tools/ adds its own entries here.
export async function buildAssets() {
  const places = buildPlaces();
  return {
    ...searchAssets(places),
    ...labelsAsset(),
    ...landmarksAsset(places),
    ...divisionsAsset(),
    ...(await detailAsset()),
    ...(await urbanAsset()),
    [WORLD_ASSET]: Buffer.from(await worldPlaneFile(require('world-atlas/countries-50m.json'), WORLD_SCALE)),
  };
}

// The names the program's scheme serves (tools/pageconstants.mjs has the address).
export const assetNamePattern = new RegExp(buildSetting('TALVOREN_ASSET_NAME_PATTERN'));

// Where the program's resources live (toolkit/Resources.h has the same).
const resourcePrefix = buildSetting('TALVOREN_RESOURCE_PREFIX');
if (!/^(\/[A-Za-z0-9_.-]+)+$/.test(resourcePrefix)) throw new Error(`TALVOREN_RESOURCE_PREFIX ${JSON.stringify(resourcePrefix)}`);

// The resource bundle of the assets, for glib-compile-resources with
// --sourcedir=OUTDIR/assets.
export function assetsResourceXml(names) {
  const files = [...names].sort().map((name) => {
    if (!assetNamePattern.test(name)) throw new Error(`asset name ${JSON.stringify(name)}`);
    return `    <file>${name}</file>\n`;
  });
  return `<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="${resourcePrefix}/site/assets">
${files.join('')}  </gresource>
</gresources>
`;
}

// Writes OUTDIR/assets/ and OUTDIR/assets.gresource.xml.
export async function writeAssets(dir) {
  const assets = await buildAssets();
  mkdirSync(join(dir, 'assets'), { recursive: true });
  for (const [name, bytes] of Object.entries(assets)) writeFileSync(join(dir, 'assets', name), bytes);
  writeFileSync(join(dir, 'assets.gresource.xml'), assetsResourceXml(Object.keys(assets)));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outdir = process.argv[2];
  if (!outdir) {
    console.error('usage: node tools/assets.mjs OUTDIR');
    process.exit(2);
  }
  await writeAssets(resolve(process.cwd(), outdir));
}
