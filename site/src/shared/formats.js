// What the page and its data build (tools/) agree on: the data files' names, the search shards (which names a shard holds, a row's kinds),
// name normalisation and the delta-coded lines of the shapes. Plain
// functions and constants: the page bundles it, node's tools import it.

// Data the page reads on demand (src/core/assetloader.js), by name.
// Natural Earth 1:50m land and borders, as points on the map's plane
// (src/shared/worldplane.js, built by tools/worldlines.mjs).
export const WORLD_ASSET = 'world-50m.bin';
// The page's code its first frame does not need (src/page/later.js).
export const LATER_SCRIPT = 'map-more.js';
// The offline map's assets (built by tools/mapplaces.mjs and tools/divisions.mjs).
export const PLACES_ASSET = 'places.txt';
// The landmarks drawn at city zoom (tools/maplandmarks.mjs), and the zoom
// each kind is labelled from, in the order they claim room.
export const LANDMARKS_ASSET = 'landmarks.txt';
export const LANDMARK_LABEL_FROM = { airport: 9, station: 11, peak: 10, lake: 9, subway: 13, tram: 14 };
export const DIVISIONS_ASSET = 'divisions.json';
// The finer map of China and its neighbours (tools/detail.mjs, src/shared/detailplane.js).
export const DETAIL_ASSET = 'detail-east-asia.bin.gz';
// Its area, [west, south, east, north]: China and the lands and seas about
// it, Korea, Japan, the Philippines and mainland South-East Asia.
export const DETAIL_AREA = [73, 3, 146, 54];
// The world's built-up areas, in the same form (tools/urban.mjs).
export const URBAN_ASSET = 'urban-50m.bin.gz';

// The search's data (tools/searchshards.mjs, read by src/search/gazetteer.js).
export const SHARDS = 256;
// Landmarks after the places: railway, metro and tram stations, airports,
// mountains, lakes, rivers (LANDMARK_KINDS).
export const KINDS = ['country', 'division', 'city', 'district', 'town', 'station', 'subway', 'tram', 'airport', 'peak', 'lake', 'river'];
export const LANDMARK_KINDS = new Set(KINDS.slice(KINDS.indexOf('station')));
// A row's flags: bit 0 a country's capital, bits 1-2 the GB/T 2260 level,
// bit 3 a place from OpenStreetMap's data (credited on the map while shown),
// bit 4 a country or territory on islands (found with the word for island).
export const FLAG_OSM = 8;
export const FLAG_ISLE = 16;
export const shardName = (i) => `search-${i}.json.gz`;

// A character of Chinese (Han) script, and a text of nothing else.
export const HAN = /\p{Script=Han}/u;
export const ONLY_HAN = /^\p{Script=Han}+$/u;

const VU = { '': 'ブ', ァ: 'バ', ィ: 'ビ', ェ: 'ベ', ォ: 'ボ' };

export function normalise(s) {
  return String(s ?? '')
    // Accents on Latin letters count for nothing (Hokkaidō = Hokkaido, Hà Nội
    // = Ha Noi); other scripts keep their marks (が is not か).
    .normalize('NFKD')
    .replace(/(\p{Script=Latin})\p{M}+/gu, '$1')
    .normalize('NFKC')
    .toLowerCase()
    // Russian writes е for ё (Объединенные = Объединённые), Japanese ブ, バ,
    // ビ, ベ, ボ for ヴ, ヴァ, ... (カーボベルデ = カーボヴェルデ), and a
    // typographic apostrophe is the typed one (Côte d’Ivoire).
    .replace(/ё/gu, 'е')
    .replace(/ヴ([ァィェォ]?)/gu, (_, small) => VU[small])
    .replace(/[’‘ʼ]/gu, "'")
    .replace(/\p{Cf}+/gu, '')
    .replace(/\s+/g, ' ')
    // A hyphen between words is written with spaces about it, or none
    // (Буркина -Фасо = Буркина-Фасо).
    .replace(/(\p{L}) ?- ?(?=\p{L})/gu, '$1-')
    .trim();
}

// Words a country's name is said with or without: island(s), in Chinese and
// Japanese, and state, republic, kingdom and federation, in Chinese, Japanese
// and Korean (日本国, 일본국, 蒙古国, ギリシャ共和国, 코소보 공화국,
// 荷兰王国, 澳大利亚联邦); two of them at most (ミャンマー連邦共和国).
export const STATE_WORD = / ?(?:共和国|共和國|공화국|王国|王國|왕국|联邦|聯邦|連邦|연방|群岛|群島|諸島|岛|島|国|國|국)$/u;
export const STATE_WORDS = 2;
// Of them, the words for island(s) (岛, 群岛, 島, 諸島).
export const ISLE_WORD = /[岛島]/u;

// A name without those words, each shorter form of two characters or more
// (ミャンマー連邦共和国 -> ミャンマー連邦, ミャンマー).
export function stateStems(name) {
  const out = [];
  let stem = name;
  for (let i = 0; i < STATE_WORDS; i++) {
    const shorter = stem.replace(STATE_WORD, '');
    if (shorter === stem || [...shorter].length < 2) break;
    out.push((stem = shorter));
  }
  return out;
}

// A hyphenated name also said with a space (Port-Vila = Port Vila), indexed so.
export function spacedForm(name) {
  const spaced = name.replace(/(\p{L})-(?=\p{L})/gu, '$1 ');
  return spaced !== name && !HAN.test(name) ? spaced : null;
}

// How many leading characters choose a name's shard: two of a Chinese name
// (whose suffix variants share them), three of others (Latin initials are few).
export const keyLength = (name) => (HAN.test(name[0] ?? '') ? 2 : 3);

// A name's shard, from its leading characters (FNV-1a).
export function shardOf(name) {
  let h = 0x811c9dc5;
  for (const ch of [...name].slice(0, keyLength(name))) h = Math.imul(h ^ ch.codePointAt(0), 0x01000193) >>> 0;
  return h % SHARDS;
}

// Lines of [lng, lat] as integer deltas in units of 1/scale degree:
// x0, y0, dx1, dy1, ... (a compact form for shapes shipped with the page).
export function encodeLine(points, scale) {
  const out = [];
  let px = 0;
  let py = 0;
  for (const [x, y] of points) {
    const qx = Math.round(x * scale);
    const qy = Math.round(y * scale);
    out.push(qx - px, qy - py);
    px = qx;
    py = qy;
  }
  return out;
}

// -> Float64Array [x0, y0, x1, y1, ...] in degrees.
export function decodeLine(deltas, scale) {
  const out = new Float64Array(deltas.length);
  let x = 0;
  let y = 0;
  for (let i = 0; i < deltas.length; i += 2) {
    x += deltas[i];
    y += deltas[i + 1];
    out[i] = x / scale;
    out[i + 1] = y / scale;
  }
  return out;
}
