// The build's tools and the page share only src/shared/: a tool that reached
// any other page module would tie the data build to the page's code, and
// Site.cmake rebuilds the data only for an edit under tools/, data/ or src/shared/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join, relative, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const site = join(dirname(fileURLToPath(import.meta.url)), '..');
const filesUnder = (dir, suffix) =>
  readdirSync(join(site, dir), { recursive: true })
    .filter((name) => name.endsWith(suffix))
    .map((name) => join(dir, name));

// Every file an entry reaches, by static or dynamic import, packages left out.
async function reached(entries) {
  const { metafile } = await esbuild.build({
    absWorkingDir: site,
    entryPoints: entries,
    bundle: true,
    write: false,
    metafile: true,
    platform: 'node',
    format: 'esm',
    packages: 'external',
    outdir: 'out',
    logLevel: 'silent',
  });
  return Object.keys(metafile.inputs);
}

test('the tools and build.mjs import nothing of the page outside src/shared/', async () => {
  const entries = [...filesUnder('tools', '.mjs'), 'build.mjs'];
  const page = (await reached(entries)).filter((f) => f.startsWith('src/'));
  assert.ok(page.includes('src/shared/formats.js'), 'the walk reached the shared formats');
  assert.deepEqual(page.filter((f) => !f.startsWith('src/shared/')), []);
});

test('src/shared/ imports nothing of the page outside itself', async () => {
  const page = (await reached(filesUnder('src/shared', '.js'))).filter((f) => f.startsWith('src/'));
  assert.deepEqual(page.filter((f) => !f.startsWith('src/shared/')), []);
});

test('every folder of src/ says what it holds', () => {
  const folders = readdirSync(join(site, 'src'), { withFileTypes: true }).filter((d) => d.isDirectory());
  assert.ok(folders.length > 0);
  assert.deepEqual(folders.filter((d) => !existsSync(join(site, 'src', d.name, 'README.md'))).map((d) => d.name), []);
  assert.deepEqual(readdirSync(join(site, 'src')).filter((name) => name !== 'README.md' && !folders.some((d) => d.name === name)), [], 'no module outside a folder');
});

test('only page/testhooks.js sets the hooks the tests read (window.__NAME)', () => {
  const setting = filesUnder('src', '.js')
    .filter((f) => f !== join('src', 'page', 'testhooks.js'))
    .filter((f) => /\b(?:window|globalThis|self)\s*\.\s*__\w+\s*(?:=[^=]|\?\?=)|\b(?:window|globalThis)\s*\[\s*`__/.test(readFileSync(join(site, f), 'utf8')));
  assert.deepEqual(setting, []);
});
