// Data the page reads on demand instead of carrying inline: the program
// serves the files that build.mjs writes to OUTDIR/assets/ under its own
// URI scheme, so the page that is parsed at open stays small.
import { onceEach } from './once.js';

export { WORLD_ASSET } from '../shared/formats.js';

const fetchBytes = async (name) => {
  // The address the program serves them at: a constant of the build (tools/pageconstants.mjs).
  const res = await fetch(TALVOREN_ASSET_BASE + name);
  if (!res.ok) throw new Error(`asset ${name}: HTTP ${res.status}`);
  return new Uint8Array(await res.arrayBuffer());
};

let loader = fetchBytes;
const cache = onceEach((name) => loader(name));

// Tests read the files straight from a build (node) or from a loopback server.
export function setAssetLoader(load) {
  loader = load ?? fetchBytes;
  cache.clear();
}

// The bytes of one asset; asked for once, a failure is asked again next time.
export const loadAsset = (name) => cache(name);

export const loadText = async (name) => new TextDecoder().decode(await loadAsset(name));
export const loadJson = async (name) => JSON.parse(await loadText(name));
