// Builds the self-contained map page and the update page:
//   node build.mjs OUTDIR          ->  OUTDIR/map.html, OUTDIR/map-more.js,
//                                      OUTDIR/update.html,
//                                      OUTDIR/assets/*, OUTDIR/assets.gresource.xml
//   node build.mjs --page OUTDIR   ->  the two pages only (seconds)
//   node build.mjs --data OUTDIR   ->  the assets only (a minute or more)
// The pages are shown from memory with no site behind them; the data they
// read on demand is compiled into the program and served under its own
// URI scheme (src/core/assetloader.js).
import { mkdirSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { pageConstants, assetBase, tileUrl, geocoderUrl, serviceOrigin } from './tools/pageconstants.mjs';
import { LATER_SCRIPT } from './src/shared/formats.js';
import { writeAssets } from './tools/assets.mjs';

// The data lives in tools/assets.mjs; its entry points stay reachable here.
export { buildAssets, assetNamePattern, assetsResourceXml, writeAssets } from './tools/assets.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// Text that would end the surrounding <script> element early.
const scriptSafe = (s) => s.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
const sha256 = (s) => `'sha256-${createHash('sha256').update(s, 'utf8').digest('base64')}'`;

// The constants the page's code takes from its build (src/geo/mainland.js,
// src/map/coarseworld.js, src/update/release.js, src/core/assetloader.js), computed once.
let defines;
const pageDefines = () =>
  (defines ??= Object.fromEntries(Object.entries(pageConstants()).map(([name, value]) => [name, JSON.stringify(value)])));

// The later script (src/page/later.js) runs in the page the first one made, so
// it takes that page's Leaflet, the global L Leaflet sets, not a copy.
const pageLeaflet = {
  name: 'page-leaflet',
  setup(build) {
    build.onResolve({ filter: /^leaflet$/ }, () => ({ path: 'leaflet', namespace: 'page' }));
    build.onLoad({ filter: /.*/, namespace: 'page' }, () => ({ contents: 'export default window.L;', loader: 'js' }));
  },
};

async function bundle(entry, { format = 'iife', plugins = [] } = {}) {
  const result = await esbuild.build({
    absWorkingDir: here,
    entryPoints: [join(here, entry)],
    bundle: true,
    minify: true,
    write: false,
    format,
    target: ['es2020', 'safari15'],
    legalComments: 'none',
    charset: 'utf8',
    outdir: 'out',
    loader: { '.png': 'dataurl', '.svg': 'dataurl' },
    logLevel: 'warning',
    // The later script's address is made, not written: it is not bundled.
    logOverride: { 'unsupported-dynamic-import': 'silent' },
    define: pageDefines(),
    plugins,
  });
  const out = (ext) => result.outputFiles.find((f) => f.path.endsWith(ext))?.text ?? '';
  return { js: scriptSafe(out('.js')), css: out('.css').replace(/<\/style/gi, '<\\/style') };
}

function csp({ scripts, scriptFiles = [], imgs = [], connects = [] }) {
  return [
    "default-src 'none'",
    `script-src ${[...scripts.map(sha256), ...scriptFiles].join(' ')}`,
    // Leaflet and our markers set style attributes.
    "style-src 'unsafe-inline'",
    `img-src data: ${imgs.join(' ')}`.trim(),
    `connect-src ${connects.join(' ') || "'none'"}`,
    "font-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
    "object-src 'none'",
  ].join('; ');
}

// The code the first frame does not need, as the file LATER_SCRIPT.
export async function buildLater() {
  const { js } = await bundle('src/page/more.js', { format: 'esm', plugins: [pageLeaflet] });
  return js;
}

// An HTML page of ours: its script inline and allowed by its hash, and
// whatever else `policy` allows (csp()); `head` goes after the viewport.
function pageShell({ title, policy, head = '', style, html, js }) {
  return `<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="${csp({ scripts: [js], ...policy })}">
<meta name="viewport" content="width=device-width, initial-scale=1">
${head}<title>${title}</title>
<style>${style}</style>
</head>
<body>
${html}<script>${js}</script>
</body>
</html>
`;
}

export async function buildMap() {
  const { js, css } = await bundle('src/page/main.js');
  return pageShell({
    title: '地图选点',
    policy: {
      scriptFiles: [assetBase() + LATER_SCRIPT],
      imgs: [serviceOrigin(tileUrl())],
      connects: [assetBase(), serviceOrigin(geocoderUrl())],
    },
    head: '<meta name="referrer" content="strict-origin-when-cross-origin">\n',
    js,
    style: css,
    html: `<div id="map" aria-label="地图"></div>
<div class="panel search">
<input id="cityName" type="text" placeholder="输入地名" autocomplete="off" spellcheck="false" aria-label="地名">
<button id="btn" type="button">搜索</button>
<select id="crs" title="坐标系" aria-label="坐标系"></select>
</div>
<div id="msg" role="status" aria-live="polite" hidden></div>
<div class="panel readout">
<label for="citylng">经度</label><input id="citylng" type="text" readonly value=""><span id="lngDms" class="dms"></span>
<label for="citylat">纬度</label><input id="citylat" type="text" readonly value=""><span id="latDms" class="dms"></span>
<span class="extra">缩放 <span id="zoom"></span><span id="place"></span></span>
</div>
`,
  });
}

export async function buildUpdate() {
  const { js } = await bundle('src/update/update.js');
  return pageShell({
    title: '版本检查',
    policy: {},
    js,
    style: `
body { font: 15px/1.6 system-ui, "Noto Sans CJK SC", "Microsoft YaHei", sans-serif; margin: 2em; color: #23313b; }
#status { padding: 0.8em 1em; border: 1px solid #b9c8d3; border-radius: 6px; background: #f5f9fc; display: inline-block; }
`,
    html: `<h1>版本检查</h1>
<p id="status">未提供版本号</p>
`,
  });
}

// Writes OUTDIR/map.html, OUTDIR/update.html and the map page's later
// script, OUTDIR/LATER_SCRIPT, which the program serves as the asset of
// that name (data/talvoren.gresource.xml).
export async function writePages(dir) {
  const [map, update, later] = await Promise.all([buildMap(), buildUpdate(), buildLater()]);
  mkdirSync(dir, { recursive: true });
  const files = { 'map.html': map, 'update.html': update, [LATER_SCRIPT]: later };
  for (const [name, text] of Object.entries(files)) {
    writeFileSync(join(dir, name), text);
    console.log(`${join(dir, name)} ${Buffer.byteLength(text)} bytes`);
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const only = ['--page', '--data'].includes(args[0]) ? args.shift() : null;
  if (args.length !== 1 || args[0].startsWith('-')) {
    console.error('usage: node build.mjs [--page | --data] OUTDIR');
    process.exit(2);
  }
  const dir = resolve(process.cwd(), args[0]);
  mkdirSync(dir, { recursive: true });
  await Promise.all([only !== '--data' && writePages(dir), only !== '--page' && writeAssets(dir)]);
}
