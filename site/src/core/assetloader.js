// Data the page reads on demand instead of carrying inline: the program
// serves the files that build.mjs writes to OUTDIR/assets/ under its own
// URI scheme, so the page that is parsed at open stays small.
export { WORLD_ASSET } from '../shared/formats.js';

const fetchBytes = async (name) => {
  // The address the program serves them at: a constant of the build (tools/pageconstants.mjs).
  const res = await fetch(TALVOREN_ASSET_BASE + name);
  if (!res.ok) throw new Error(`asset ${name}: HTTP ${res.status}`);
  return new Uint8Array(await res.arrayBuffer());
};

let loader = fetchBytes;
const onTheirWay = new Map();

// Tests read the files straight from a build (node) or from a loopback server.
export function setAssetLoader(load) {
  loader = load ?? fetchBytes;
  onTheirWay.clear();
}

// The bytes of one asset; a call while the same asset is on its way shares
// its answer. They are not kept: each reader keeps what it makes of them (a
// parsed shard, a decoded world), and bytes kept here too would hold every
// search shard read twice for as long as the page is open.
export const loadAsset = (name) => {
  if (!onTheirWay.has(name)) {
    onTheirWay.set(name, Promise.resolve().then(() => loader(name)).finally(() => onTheirWay.delete(name)));
  }
  return onTheirWay.get(name);
};

export const loadText = async (name) => new TextDecoder().decode(await loadAsset(name));
export const loadJson = async (name) => JSON.parse(await loadText(name));
