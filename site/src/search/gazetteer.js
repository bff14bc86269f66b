// Offline place search over the sharded data of tools/searchshards.mjs. A
// query reads only the shard of its leading characters (and, for a compound
// name like 杭州市西湖区, the shard of the part after the higher division).
//
// Every match says how it was found, and only a sure one is applied:
//   exact   the name as typed is one of the place's names;
//   stem    a Chinese division by its name without suffix (湖南 = 湖南省);
//   swap    a Chinese division of the same kind with another suffix of
//           that kind (广西省 = 广西壮族自治区, 恩施州);
//   loose   anything else: a suffix dropped onto another kind of place or
//           onto a place abroad (盐湖区 is not Salt Lake City), a name of one
//           character, a name that only begins with the query (prefix()).
// A Chinese name finds China's own divisions first (province, then
// prefecture, then county), then China's other places, then places abroad
// (松原 is 松原市, not Matsubara); a query carrying a division suffix (市, 区,
// 县, 旗, 盟, 州, 自治…) is sure only of a division of that kind. Other
// scripts find a country first, then a capital, then the more populous place,
// a division giving way to its own city of the same name (Moscow, New York).

import { onceEach } from '../core/once.js';
import { HAN, ONLY_HAN, KINDS, LANDMARK_KINDS, FLAG_OSM, FLAG_ISLE, ISLE_WORD, normalise, shardOf, keyLength, stateStems } from '../shared/formats.js';
import { namesLandmark, namesLandmarkOf } from './landmarkname.js';

export { SHARDS, KINDS, shardName, normalise, shardOf } from '../shared/formats.js';

// A shard as the page reads it: gzip-compressed JSON bytes.
export async function parseShard(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return JSON.parse(await new Response(stream).text());
}

// Zoom the map shows a found place at, by kind, unless its row has its own
// (a lake's or a river's fits its extent).
const ZOOM = { country: 5, division: 7, city: 10, district: 12, town: 12, station: 16, subway: 16, tram: 16, airport: 13, peak: 12, lake: 10, river: 8 };

// Longest first part of a compound name tried (克孜勒苏柯尔克孜自治州 is 11).
const MAX_HEAD = 16;
// Deepest nesting of a compound name: province, prefecture, county.
const MAX_DEPTH = 3;
// "Name (Country)": the name, and the country in brackets (full-width ones
// are plain after normalise()).
const QUALIFIED = /^(.+?) ?\(([^()]+)\)$/u;
// "Name, Host": the name, and after the last comma the country or the
// first-level division it is in (Paris, France; Portland, Oregon).
const COMMA_QUALIFIED = /^(.+?) ?, ?([^,]+)$/u;
// Quotes and brackets about a name, and the marks of a sentence after it.
const WRAPPING = /^[\p{Ps}\p{Pi}"'«]+|[\p{Pe}\p{Pf}"'»。.!！?？;；:：、,，]+$/gu;
// The English words for a kind of state before its name (Commonwealth of
// Australia, Bailiwick of Jersey, Territory of the Cocos (Keeling) Islands;
// State of Eritrea where no division bears the rest as its name: "State of
// Georgia" is a US state's, "State of Mexico" a Mexican one's); not Republic
// ("Republic of China" is not 中国).
const POLITY_OF = /^(state|commonwealth|territory|bailiwick|department|collectivity|country|federation|kingdom|principality|grand duchy|sultanate) of (?:the )?(.+)$/u;
const AMBIGUOUS_POLITY = 'state';
// Most counties of one name an address is looked for in (8 are 城关区 or 鼓楼区).
const MAX_SHARED_COUNTIES = 8;
// A division abroad this many times as populous as its namesake is the one meant.
const SHARED_SIZE = 10;
// Candidates listed.
export const MAX_CANDIDATES = 10;
// Suffixes of Chinese place names, longest first: removed from a query, and
// (those of divisions only) added to it.
const ZH_SUFFIXES = ['特别行政区', '特別行政区', '自治区', '自治州', '自治县', '自治旗', '新区', '地区', '省', '市', '区', '县', '旗', '盟', '州', '镇', '乡'];
const ZH_DIVISIONS = ZH_SUFFIXES.filter((s) => s !== '镇' && s !== '乡');
// The kinds of Chinese division a suffix names: a query ending in one finds
// only divisions whose own suffix is of the same kind.
const SUFFIX_KIND = {
  // 特別行政区 as Japanese writes it (香港特別行政区).
  特别行政区: 'province', 特別行政区: 'province', 自治区: 'province', 省: 'province',
  市: 'city',
  自治州: 'prefecture', 州: 'prefecture', 盟: 'prefecture', 地区: 'prefecture',
  新区: 'district', 区: 'district',
  自治县: 'county', 县: 'county',
  自治旗: 'banner', 旗: 'banner',
};
// A suffix after at least two characters (沧州 and 西市 carry none).
const suffixOf = (name) => ZH_DIVISIONS.find((s) => name.length >= s.length + 2 && name.endsWith(s)) ?? null;
const kindOfSuffix = (name) => SUFFIX_KIND[suffixOf(name)] ?? null;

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

const CHINA = new Set(['CN', 'HK', 'MO', 'TW']);
const isChinese = (p) => CHINA.has(p.key) || CHINA.has(p.in[0]) || p.level > 0;

function toPlace(row, matched) {
  const [lat, lng, kind, score, label, ctx, key, within, zoom = 0, flags = 0, full = '', up = ''] = row;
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
    label: HAN.test(matched) && !full ? matched : label,
    ctx,
    zoom: zoom || ZOOM[k],
    capital: (flags & 1) === 1,
    level: (flags >> 1) & 3,
    landmark: LANDMARK_KINDS.has(k),
    osm: (flags & FLAG_OSM) !== 0,
    isle: (flags & FLAG_ISLE) !== 0,
    full,
    up,
  };
}

// A town abroad of fewer people than this is not surely found by a Chinese name.
const SMALL_TOWN = 50000;

// How sure a match is, higher first; a match of tier SURE or more may be
// applied, one below only listed. A Chinese name and a name in another
// script rank places differently, so some tiers are named twice.
export const TIER = {
  loose: 0, // only a candidate: a suffix dropped onto another kind of place, a name of one character
  givesWay: 0.5, // a division abroad whose own city of the same name is found too (Paris)
  abroad: 1, // a place abroad by its Chinese name; any other place by a name in another script
  capitalAbroad: 1.3, // a capital abroad by its Chinese name (东京), before the more populous
  pinyinDivision: 1.5, // a Chinese division by its pinyin (Baoshan), before a town spelt so
  landmark: 1.2, // a station, airport, mountain, lake or river by a Chinese name: after China's places, before a town abroad
  china: 2, // China's other places by a Chinese name; a great city before a county's short form (九龙)
  capital: 2, // a capital by a name in another script
  first: 3, // a Chinese division or a country by a Chinese name; a country by another script's name
};
const SURE = TIER.abroad;

function classify(p, q, via) {
  const han = ONLY_HAN.test(q);
  const qKind = han ? kindOfSuffix(q) : null;
  if (via === 'base') {
    // Reached by removing the query's suffix: only a division of that kind.
    if (p.level && qKind && kindOfSuffix(normalise(p.full)) === qKind) return { match: 'swap', tier: TIER.first };
    return { match: 'loose', tier: TIER.loose };
  }
  // A landmark is found by its own names only, after every place so named
  // (in another script after every place abroad too: Winnipeg is the city,
  // not 温尼伯湖).
  if (p.landmark) return { match: 'exact', tier: han ? TIER.landmark : TIER.abroad };
  if (!han) {
    if (p.kind === 'country') return { match: 'exact', tier: TIER.first };
    if (p.capital) return { match: 'exact', tier: TIER.capital };
    // A Chinese division by its pinyin (Baoshan) before a town spelt so.
    return { match: 'exact', tier: p.level ? TIER.pinyinDivision : TIER.abroad };
  }
  if ([...q].length < 2) return { match: 'loose', tier: TIER.loose };
  const full = normalise(p.full);
  if (p.level) {
    const match = full === q || !full.startsWith(q) ? 'exact' : 'stem';
    if (qKind && match === 'exact' && full === q) return { match, tier: TIER.first };
    if (qKind && kindOfSuffix(full) !== qKind) return { match: 'loose', tier: TIER.loose };
    return { match, tier: TIER.first };
  }
  if (isChinese(p)) return { match: 'exact', tier: TIER.china };
  // Abroad a name with a Chinese division suffix is sure when the place bears
  // it whole (胡志明市, 安大略省, 大阪市, 科摩罗联盟): China's own divisions of
  // that name come first all the same.
  // A country named whole ranks with China's divisions, after a prefecture
  // and before a county (黑山 is Montenegro, not 黑山县).
  if (p.kind === 'country') return { match: 'exact', tier: TIER.first };
  // A small town abroad that GeoNames gives a Chinese name often has it from
  // a great namesake it lacks (安克雷奇 on Anchorage, Kentucky; 伯斯 on
  // Perth, Scotland): only a candidate. Japan writes its own towns so.
  if (p.kind === 'city' && !p.capital && p.score < SMALL_TOWN && p.in[0] !== 'JP') return { match: 'loose', tier: TIER.loose };
  // Abroad a capital comes first (东京), then the more populous.
  return { match: 'exact', tier: p.capital ? TIER.capitalAbroad : TIER.abroad };
}

// Orders candidates, best first: tier, then (Chinese divisions) the higher
// level, a name matched whole over a stem; then population (of the 普陀区s,
// 上海's, the one most people mean, though it is shown at 上海); then one
// with a point of its own over one shown at the division above (黔西市 over
// the 黔西县 it was).
const rank = (p) => p.level || (p.kind === 'country' ? 2.5 : 4);
function order(a, b) {
  return (
    b.tier - a.tier ||
    (a.tier === TIER.first ? rank(a) - rank(b) : 0) ||
    (a.match === 'exact' ? 0 : 1) - (b.match === 'exact' ? 0 : 1) ||
    b.score - a.score ||
    (a.up ? 1 : 0) - (b.up ? 1 : 0)
  );
}

// A Chinese city of this many people whose own name it is (not one of its
// old names: 玉山 is 昆山's), and that is no seat of a division so named (兰州,
// 昆山), is what a name means before a county's short form: 九龙 is Kowloon
// before 九龙县, and only a guess, both listed.
const GREAT_CITY = 1000000;

// The kinds of the tables' towns and streets a landmark gives its name to
// (天坛街道, 白马寺镇), and how far from its county's point (where the
// tables' towns are shown) a place of that name still is that town, in degrees.
const NAMED_AFTER = ['街道', '镇', '乡'];
const TOWN_REACH = 0.5;
// The same for a landmark (a town named after a mountain or a lake is often
// a county away from it).
const LANDMARK_REACH = 1;
// The kinds of landmark whose names many bear (凤凰山, 白马湖), each at a point
// of its own (a river's is one of its course, far from its towns).
const SHARED_NAMES = new Set(['peak', 'lake']);

// A division whose own city carries the same name gives way to the city
// (inside it, or at its point: Paris the département and the city).
const near = (c, t, deg = 0.2) => Math.abs(c.lat - t.lat) < deg && Math.abs(c.lng - t.lng) < deg;
function givesWay(cands) {
  const towns = cands.filter((c) => (c.kind === 'city' || c.kind === 'district') && c.tier > TIER.loose);
  return (c) => c.kind === 'division' && !c.level && towns.some((t) => t.in.includes(c.key) || near(c, t));
}

// The matching steps below read the data through `shard(name)`, which
// resolves to the parsed shard a name is in (createGazetteer's reader).

// Every place carrying the name q (or, for a Chinese name with a division
// suffix, its base), inside `within` when given, classified, best first.
async function match(shard, q, within) {
  if (!q) return [];
  const s = await shard(q);
  const seen = new Map();
  const take = (name, via) => {
    for (const at of s.names[name] ?? []) {
      const p = toPlace(s.places[at], name);
      if (within && !p.in.includes(within)) continue;
      if (seen.has(p.key)) continue;
      Object.assign(p, classify(p, q, via));
      seen.set(p.key, p);
    }
  };
  take(q, 'name');
  const suffix = ONLY_HAN.test(q) ? suffixOf(q) : null;
  if (suffix && [...q].length - suffix.length >= 2) take(q.slice(0, -suffix.length), 'base');
  const all = [...seen.values()];
  // A small place that only shares a landmark's name is a candidate, not
  // the answer, where China's towns or streets named after the landmark lie
  // apart from it (天坛 is a town in Shanxi; 天坛街道 is about the temple in
  // Beijing; 大山 a town in Japan). One that they lie about is that place
  // (刘家峡, the seat of 刘家峡镇).
  // A landmark of the data that they all lie apart from is one of several
  // of its name (凤凰山: the data's is in Guizhou, the towns named after
  // others in Hebei, Zhejiang, Anhui...): a candidate too; one a town of its
  // name lies about is that one (华山 by 华阴's 华山镇).
  // A small place that shares the name of a landmark the data has gives way to it.
  const landmarks = all.filter((c) => c.landmark);
  if (namesLandmark(q) || landmarks.length) {
    const after = NAMED_AFTER.flatMap((w) => (s.names[q + w] ?? []).map((at) => toPlace(s.places[at], q + w)));
    for (const c of landmarks)
      if (SHARED_NAMES.has(c.kind) && after.length && !after.some((t) => near(t, c, LANDMARK_REACH))) Object.assign(c, { match: 'loose', tier: TIER.loose });
    const landmark = landmarks.some((c) => c.tier >= SURE);
    if (namesLandmark(q))
      for (const c of all)
        if (c.kind === 'city' && !c.level && c.tier >= SURE && !c.capital && c.score < SMALL_TOWN && (landmark || after.some((t) => !near(t, c, TOWN_REACH))))
          Object.assign(c, { match: 'loose', tier: TIER.loose });
  }
  const gives = givesWay(all);
  for (const c of all) if (gives(c)) c.tier = Math.min(c.tier, TIER.givesWay);
  const seatOf = (c) => all.some((d) => d.level && near(d, c));
  if (all.some((c) => c.kind === 'city' && c.tier === TIER.china && c.score >= GREAT_CITY && c.name === q && !seatOf(c)))
    for (const c of all) if (c.level === 3 && c.match === 'stem') Object.assign(c, { tier: TIER.china, yields: true });
  return all.sort(order);
}

// A sure answer lists only other sure matches; a GeoNames place at a
// division's own point (the division's seat under its name) is that division.
function answer(list, extra = {}) {
  const best = list[0] ?? null;
  const sure = !!best && best.tier >= SURE;
  const gb = list.filter((c) => c.level);
  const same = (c) => !c.level && !c.landmark && gb.some((d) => Math.abs(d.lat - c.lat) < 0.05 && Math.abs(d.lng - c.lng) < 0.05);
  const shown = sure ? list.filter((c) => c.tier >= SURE && !same(c)) : list;
  // Two countries bearing the name as surely (Гвиана: Guyana's in one
  // language, French Guiana's in another), or two divisions abroad of
  // like size (Distrito Federal: Mexico's and Brazil's; Maryland the state
  // is 40 times Liberia's county): the first is only a guess.
  // So are two of China's towns of one name (城关镇), and two landmarks of
  // one kind (人民广场站 in 哈尔滨 and in 杭州).
  const alike = (c) => !c.level && c.kind === best.kind && c.tier === best.tier && (c.kind === 'country' || c.kind === 'town' || c.landmark || c.score * SHARED_SIZE >= best.score);
  // And a great city before the county whose short form it bears (九龙).
  const shared = sure && (((['country', 'division', 'town'].includes(best.kind) || best.landmark) && alike(best) && shown.some((c) => c !== best && alike(c))) || shown.some((c) => c.yields));
  return { best, sure, shared, candidates: shown.slice(0, MAX_CANDIDATES), approx: false, ...extra };
}

// A place named whole, else a compound name: a higher division or city,
// then a place inside it; else, for a text that begins with divisions (an
// address), the deepest of them, approximate.
async function resolve(shard, q, within, depth) {
  const whole = await match(shard, q, within);
  // A Chinese division named whole is final; another place named whole
  // gives way to a division and a place inside it (张家口市宣化区).
  if (whole[0]?.tier >= TIER.first || (whole[0]?.tier >= SURE && !ONLY_HAN.test(q))) return answer(whole);
  let deepest = null;
  let landmark = false;
  const chars = [...q];
  if (depth < MAX_DEPTH && ONLY_HAN.test(chars.slice(0, 2).join(''))) {
    // The longest first part first: 北京市 before 北京 (fewer shards read).
    // No higher division's name is longer than MAX_HEAD characters, so the
    // work is bounded whatever the length of the text.
    for (let i = Math.min(chars.length - 1, MAX_HEAD); i >= 2; i--) {
      const head = chars.slice(0, i).join('');
      // China's divisions, or a country (美国纽约, 日本东京).
      const found = (await match(shard, head, within)).filter((h) => h.tier >= TIER.china && (isChinese(h) || h.kind === 'country'));
      // An address goes on after its divisions: the deepest named whole.
      const named = found.find((h) => h.match === 'exact' && normalise(h.full) === head);
      // Inside a higher division, or a county (the one of several 鼓楼区
      // whose streets the rest names), a place named after it.
      const higher = found.filter((x) => x.level !== 3 && x.kind !== 'district' && x.kind !== 'town').slice(0, 3);
      const containers = [...higher, ...found.filter((x) => x.level === 3).slice(0, MAX_SHARED_COUNTIES)];
      const rest = chars.slice(i).join('').trim();
      for (const h of containers) {
        const inner = await resolve(shard, rest, h.key, depth + 1);
        if (inner.sure && !(inner.approx && whole[0]?.tier >= SURE)) return inner;
      }
      // A landmark the data lacks, after a division's name or short form
      // (南京南站, 武汉大学, 长沙岳麓山): that division, approximate.
      const before = named ? null : namesLandmarkOf(rest) ? found.find((h) => h.level) : null;
      if (named || before) {
        deepest = named ?? before;
        landmark = !!before;
        break;
      }
    }
  }
  if (whole[0]?.tier >= SURE) return answer(whole);
  if (deepest) return { ...answer([deepest]), approx: true, ...(landmark && { landmark: q }) };
  // An island territory is named with the word for island or without it
  // (瓜德罗普岛 = 瓜德罗普, ジャージー島 = ジャージー), a state with the word
  // for state or republic (利比亚国, 쿠웨이트국, トルコ共和国): sure only of a
  // country (formats.js, stateStems), and with the word for island only of
  // one on islands (莫桑比克岛 is a town of Mozambique's).
  // Or, in English, after the word for its kind (Commonwealth of Australia).
  const [, word, polity] = POLITY_OF.exec(q) ?? [];
  for (const stem of polity ? [polity] : stateStems(q)) {
    const all = await match(shard, stem, within);
    if (word === AMBIGUOUS_POLITY && all.some((c) => c.kind === 'division')) break;
    const isle = ISLE_WORD.test(q.slice(stem.length));
    const states = all.filter((c) => c.kind === 'country' && c.tier >= SURE && (c.isle || !isle));
    if (states.length) return answer(states);
  }
  return answer(whole, { sure: false });
}

// "Name (Country)", "Name（Country）": Name among the places of that
// country (its dependencies too: 阿鲁巴（荷兰）), found only there; a
// namesake elsewhere is never the answer, nor a guess. Null when the
// brackets name no country (江苏省扬州市高邮市城南经济新区（车逻镇）).
async function qualified(shard, name, host) {
  const state = (await match(shard, host)).find((c) => c.kind === 'country' && c.tier >= SURE);
  if (!state) return null;
  const inner = await resolve(shard, name, state.key, 1);
  return inner.sure ? inner : answer([], { sure: false });
}

// "Name, Host": the same, Host a country, a first-level division
// (Springfield, Illinois) or a division of China (海淀区，北京), and Name
// itself so once more (Portland, Oregon, USA). Null when Host is none.
async function commaQualified(shard, q, depth = 0) {
  const [, name, host] = COMMA_QUALIFIED.exec(q) ?? [];
  if (!host || depth > 1) return null;
  const hosts = (await match(shard, host)).filter((c) => (c.kind === 'country' || c.kind === 'division' || c.level) && c.tier >= SURE);
  if (!hosts.length) return null;
  const nested = await commaQualified(shard, name, depth + 1);
  for (const h of hosts.slice(0, 3)) {
    const inner = nested ?? (await resolve(shard, name, h.key, 1));
    // The inner host must lie in this one too.
    if (inner.sure && inner.best.in.includes(h.key)) return inner;
  }
  return answer([], { sure: false });
}

// The answer for a normalised text: a place named whole or compound, else
// one named with its country or division (an address's divisions found at
// its start are only approximate).
async function lookupText(shard, q) {
  if (!q) return answer([]);
  const whole = await resolve(shard, q, null, 0);
  if (whole.sure && !whole.approx) return whole;
  const m = QUALIFIED.exec(q);
  const there = (m && (await qualified(shard, m[1], m[2]))) || (await commaQualified(shard, q));
  if (there?.sure) return there;
  return whole.sure ? whole : there || whole;
}

// { best, sure, approx, candidates }: the best match and how sure it is,
// the candidates best first; approx when only the start of the text (an
// address's divisions) was found.
async function lookup(shard, query) {
  const q = normalise(query);
  const typed = await lookupText(shard, q);
  if (IATA_CODE.test(String(query).trim())) return codeFirst(typed);
  if (typed.sure) return typed;
  // A name pasted with its quotes or brackets about it, or a full stop
  // after it (“北京”, 《上海》, 巴黎!), or a dot or a comma between its
  // parts, the larger first (北京·海淀, 上海，浦东).
  const bare = q.replace(WRAPPING, '').replace(/ ?[·・,] ?/gu, ' ').trim();
  const found = bare && bare !== q ? await lookupText(shard, bare) : typed;
  if (found.sure) return found;
  // A landmark's name that only small places bear: the places whose names
  // begin with it are candidates too (天坛街道, about the temple, beside
  // the town 天坛).
  if (!namesLandmark(q)) return typed;
  const beside = (await prefixes(shard, q)).filter((p) => !typed.candidates.some((c) => c.key === p.key));
  return { ...typed, candidates: [...typed.candidates, ...beside].slice(0, MAX_CANDIDATES) };
}

// Three capitals are an airport's code (MEL) before a place bearing those
// letters (Mel, a village in Italy; BWN, an old name of Bonn's), unless a
// country, a division or a capital does (USA, ACE: Aceh), which the airport
// is listed after.
const IATA_CODE = /^[A-Z]{3}$/;
function codeFirst(found) {
  const airport = found.candidates.find((c) => c.kind === 'airport');
  const best = found.best;
  if (!airport || airport === best || (best && (best.kind === 'country' || best.kind === 'division' || best.capital || best.level))) return found;
  return { ...found, best: airport, sure: true, shared: false, candidates: [airport, ...found.candidates.filter((c) => c !== airport)] };
}

// Places with a name that begins with the query, most populous first
// (loose matches, never sure).
async function prefixes(shard, query) {
  const q = normalise(query);
  if ([...q].length < keyLength(q)) return [];
  const s = await shard(q);
  const stems = nameVariants(q).filter((v) => v.length <= q.length);
  const seen = new Map();
  for (const [name, list] of Object.entries(s.names)) {
    if (!stems.some((v) => name.startsWith(v))) continue;
    const p = toPlace(s.places[list[0]], name);
    if (!seen.has(p.key)) seen.set(p.key, Object.assign(p, { match: 'prefix', tier: TIER.loose }));
  }
  return [...seen.values()].sort((a, b) => b.score - a.score).slice(0, MAX_CANDIDATES);
}

// load(i) resolves to the parsed shard i (in the page: its asset through
// parseShard); each is read once.
export function createGazetteer(load) {
  const shards = onceEach(load);
  const shard = (name) => shards(shardOf(name));
  return {
    // Starts reading the shard a search for `query` reads first.
    warm(query) {
      const q = normalise(query);
      if ([...q].length >= keyLength(q)) shard(q).catch(() => {});
    },
    lookup: (query) => lookup(shard, query),
    // Best sure whole-name (or compound) match, or null.
    async exact(query) {
      const a = await lookup(shard, query);
      return a.sure && !a.approx ? a.best : null;
    },
    prefixes: (query) => prefixes(shard, query),
    // The best of them, or null.
    async prefix(query) {
      return (await prefixes(shard, query))[0] ?? null;
    },
  };
}
