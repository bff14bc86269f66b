// Offline place search over the sharded data of tools/searchdata.mjs. A
// query reads only the shard of its leading characters (and, for a compound
// name like 杭州市西湖区, the shard of the part after the higher division).
//
// Ranking: a name matched whole (or with a Chinese division suffix added or
// removed: 湖南 = 湖南省) comes first; among those the more populous place,
// except that a city named like the division around it (北京, Moscow, New
// York) wins over that division. Names that only begin with the query are a
// separate, last step (prefix()).

export const SHARDS = 256;
export const KINDS = ['country', 'division', 'city', 'district'];
export const shardName = (i) => `search-${i}.json.gz`;

// A shard as the page reads it: gzip-compressed JSON bytes.
export async function parseShard(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return JSON.parse(await new Response(stream).text());
}

// Zoom the map shows a found place at, by kind, unless its row has its own.
const ZOOM = { country: 5, division: 7, city: 10, district: 12 };

const HAN = /\p{Script=Han}/u;
// Longest first part of a compound name tried (克孜勒苏柯尔克孜自治州 is 11).
const MAX_HEAD = 16;
// Suffixes of Chinese place names, longest first: removed from a query, and
// (those of divisions only) added to it.
const ZH_SUFFIXES = ['特别行政区', '自治区', '自治州', '自治县', '新区', '地区', '省', '市', '区', '县', '镇', '乡'];
const ZH_DIVISIONS = ZH_SUFFIXES.filter((s) => s !== '镇' && s !== '乡');

export function normalise(s) {
  return String(s ?? '')
    .normalize('NFKC')
    .toLowerCase()
    .replace(/\p{Cf}+/gu, '')
    .replace(/\s+/g, ' ')
    .trim();
}

// How many leading characters choose a name's shard: two of a Chinese name
// (whose suffix variants share them), three of others (Latin initials are few).
const keyLength = (name) => (HAN.test(name[0] ?? '') ? 2 : 3);

// A name's shard, from its leading characters (FNV-1a).
export function shardOf(name) {
  let h = 0x811c9dc5;
  for (const ch of [...name].slice(0, keyLength(name))) h = Math.imul(h ^ ch.codePointAt(0), 0x01000193) >>> 0;
  return h % SHARDS;
}

// The spellings that count as the same name: as typed, and for Chinese
// names with their division suffix removed or another one added.
export function nameVariants(query) {
  const q = normalise(query);
  if (!q) return [];
  if (!HAN.test(q)) return [q];
  const suffix = ZH_SUFFIXES.find((s) => q.length > s.length + 1 && q.endsWith(s));
  const base = suffix ? q.slice(0, -suffix.length) : q;
  return [...new Set([q, base, ...ZH_DIVISIONS.map((s) => base + s)])];
}

function toPlace(row, matched) {
  const [lat, lng, kind, score, label, ctx, key, within, zoom] = row;
  const k = KINDS[kind];
  return {
    lat,
    lng,
    kind: k,
    score,
    key,
    in: within,
    name: label,
    matched,
    label: HAN.test(matched) ? matched : label,
    ctx,
    zoom: zoom ?? ZOOM[k],
  };
}

const better = (a, b) => b.score - a.score;

// The best of places that all carry the query's name.
function best(cands) {
  if (!cands.length) return null;
  const towns = cands.filter((c) => c.kind === 'city' || c.kind === 'district');
  // A division whose own city carries the same name gives way to the city
  // (inside it, or at its point: Paris the département and the city).
  const near = (c, t) => Math.abs(c.lat - t.lat) < 0.2 && Math.abs(c.lng - t.lng) < 0.2;
  const gives = (c) => c.kind === 'division' && towns.some((t) => t.in.includes(c.key) || near(c, t));
  const kept = cands.filter((c) => !gives(c));
  return kept.sort(better)[0];
}

// load(i) resolves to the parsed shard i (in the page: its asset through parseShard).
export function createGazetteer(load) {
  const shards = new Map();
  const shard = (name) => {
    const i = shardOf(name);
    if (!shards.has(i)) {
      const p = Promise.resolve().then(() => load(i));
      shards.set(i, p);
      p.catch(() => shards.delete(i));
    }
    return shards.get(i);
  };

  // Every place one of whose names is a variant of q, best first.
  async function candidates(q) {
    const variants = nameVariants(q);
    if (!variants.length) return [];
    const s = await shard(variants[0]);
    const seen = new Map();
    for (const v of variants)
      for (const at of s.names[v] ?? []) {
        const p = toPlace(s.places[at], v);
        if (!seen.has(p.key)) seen.set(p.key, p);
      }
    return [...seen.values()].sort(better);
  }

  // A whole-name match, inside `within` (a place key) when given; else a
  // compound name: a higher division or city, then a place inside it.
  async function resolve(q, within) {
    const all = await candidates(q);
    const hit = best(within ? all.filter((c) => c.in.includes(within)) : all);
    if (hit) return hit;
    const chars = [...q];
    // The longest first part first: 北京市 before 北京 (fewer shards read).
    // No higher division's name is longer than MAX_HEAD characters, so the
    // work is bounded whatever the length of the text.
    for (let i = Math.min(chars.length - 2, MAX_HEAD); i >= 2; i--) {
      const head = chars.slice(0, i).join('');
      const heads = (await candidates(head)).filter((h) => h.kind !== 'district' && (!within || h.in.includes(within)));
      for (const h of heads) {
        const t = await resolve(chars.slice(i).join('').trim(), h.key);
        if (t) return t;
      }
    }
    return null;
  }

  return {
    // Starts reading the shard a search for `query` reads first.
    warm(query) {
      const q = normalise(query);
      if ([...q].length >= keyLength(q)) shard(q).catch(() => {});
    },
    // Best whole-name (or compound) match, or null.
    exact(query) {
      const q = normalise(query);
      return q ? resolve(q, null) : Promise.resolve(null);
    },
    // Best place with a name that begins with the query, or null.
    async prefix(query) {
      const q = normalise(query);
      if ([...q].length < keyLength(q)) return null;
      const s = await shard(q);
      const stems = nameVariants(q).filter((v) => v.length <= q.length);
      let top = null;
      for (const [name, list] of Object.entries(s.names)) {
        if (!stems.some((v) => name.startsWith(v))) continue;
        const p = toPlace(s.places[list[0]], name);
        if (!top || p.score > top.score) top = p;
      }
      return top;
    },
  };
}
