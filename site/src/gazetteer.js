// Place-name gazetteer: a compact text form built from GeoNames rows at build
// time and searched in place (no index to build) on the first search.
//
// One place per line, most populous first:
//   lat,lng,CC \t name \t name ...
// Names are the GeoNames name, its ASCII form and the Han-script alternates.
// Because of the ordering, the first hit in the text is the best one.

const HAN = /\p{Script=Han}/u;

// Suffixes that Chinese place names often carry but GeoNames names lack.
const ZH_SUFFIXES = ['特别行政区', '自治区', '自治州', '自治县', '地区', '市', '省', '县', '区', '镇', '乡'];

// Column positions in a GeoNames cities file row.
const COL = { name: 1, ascii: 2, alt: 3, lat: 4, lng: 5, country: 8, population: 14 };

const round4 = (x) => String(Math.round(x * 1e4) / 1e4);
const clean = (s) => s.replace(/[\t\r\n]+/g, ' ').trim();
// Searching runs on text.toLowerCase(); names whose lower case has another
// length (e.g. "İ") are stored lower-cased so offsets stay the same in both.
const sameLength = (s) => (s.toLowerCase().length === s.length ? s : s.toLowerCase());

// Turns tab-separated GeoNames rows into the compact text form.
export function buildGazetteerText(rows) {
  const places = [];
  for (const row of rows) {
    if (!row) continue;
    const f = row.split('\t');
    if (f.length <= COL.population) continue;
    const lat = Number(f[COL.lat]);
    const lng = Number(f[COL.lng]);
    if (!Number.isFinite(lat) || !Number.isFinite(lng)) continue;
    const names = [];
    const seen = new Set();
    for (const raw of [f[COL.name], f[COL.ascii], ...f[COL.alt].split(',').filter((a) => HAN.test(a))]) {
      const n = sameLength(clean(raw));
      const k = n.toLowerCase();
      if (n && !seen.has(k)) {
        seen.add(k);
        names.push(n);
      }
    }
    if (!names.length) continue;
    places.push({
      pop: Number(f[COL.population]) || 0,
      id: Number(f[0]) || 0,
      line: `${round4(lat)},${round4(lng)},${clean(f[COL.country] || '')}\t${names.join('\t')}`,
    });
  }
  places.sort((a, b) => b.pop - a.pop || a.id - b.id);
  return places.map((p) => p.line).join('\n') + '\n';
}

// Prepares the text for lookups (lower-cases it once).
export function openGazetteer(text) {
  const lower = text.toLowerCase();
  return lower.length === text.length ? { text, lower } : { text: lower, lower };
}

// Normalised spellings of a query: as typed, then with a Chinese suffix removed.
export function queryVariants(query) {
  const q = clean(String(query ?? '')).toLowerCase();
  if (!q) return [];
  const out = [q];
  for (const s of ZH_SUFFIXES) {
    if (q.length > s.length && q.endsWith(s)) {
      out.push(q.slice(0, -s.length).trim());
      break;
    }
  }
  return out;
}

function findExact(lower, key) {
  const a = lower.indexOf(`\t${key}\t`);
  const b = lower.indexOf(`\t${key}\n`);
  return a < 0 ? b : b < 0 ? a : Math.min(a, b);
}

const findPrefix = (lower, key) => lower.indexOf(`\t${key}`);

function placeAt(text, pos) {
  const start = text.lastIndexOf('\n', pos) + 1;
  let end = text.indexOf('\n', pos);
  if (end < 0) end = text.length;
  const [meta, ...names] = text.slice(start, end).split('\t');
  const [lat, lng, country] = meta.split(',');
  const before = text.slice(start, pos + 1).split('\t').length - 2;
  const matched = names[before] ?? names[0];
  return {
    name: names[0],
    matched,
    label: HAN.test(matched) ? matched : names[0],
    lat: Number(lat),
    lng: Number(lng),
    country,
  };
}

// Best place for a query, or null. Exact names beat prefixes; within each,
// the more populous place wins.
export function lookup(g, query) {
  const variants = queryVariants(query);
  for (const find of [findExact, findPrefix]) {
    for (const v of variants) {
      const pos = find(g.lower, v);
      if (pos >= 0) return placeAt(g.text, pos);
    }
  }
  return null;
}

function base64ToBytes(b64) {
  const clean = b64.replace(/\s+/g, '');
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(clean);
  const bin = atob(clean);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// The page embeds the text gzip-compressed and base64-encoded.
export async function decodeGzipBase64(b64) {
  const stream = new Blob([base64ToBytes(b64)]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).text();
}
