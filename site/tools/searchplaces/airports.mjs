// The world's airports of Natural Earth (../landmarksources.mjs): found by
// their Chinese names in simplified and traditional characters and by
// their English ones, and in China also as people say them, by a rule on
// the name: without 国际 and without the name of the city or province it
// begins with (上海浦东国际机场 is 上海浦东机场, 浦东国际机场, 浦东机场;
// 北京首都国际机场 is 首都机场); by its IATA code (PVG), beside a place
// that bears those letters as its name (MEL, Mel in Italy). Only a name that says it is an airport's: Natural
// Earth names many by their city alone (沃罗涅日, 聖地牙哥, 卡塔尼亞), which is
// the city's name, not the airport's.
import { HAN } from '../../src/shared/formats.js';
import { airports } from '../landmarksources.mjs';
import { uniq, withTraditional, gbStems, toSimplified } from './names.mjs';

const AIRPORT = /(?:机场|機場)$/u;
const SAYS_AIRPORT_ZH = /(?:机场|機場|空港|航空站|航空基地)$/u;
const SAYS_AIRPORT_EN = /\b(?:airport|aerodrome|airfield|air ?base|air force|heliport|sunport|field)\b/iu;

// The short forms of a Chinese airport's name inside the divisions that
// hold it (their full names and stems).
export function airportShortForms(name, heads) {
  if (!AIRPORT.test(name)) return [];
  const plain = name.replace(/国际(?=机场$)/u, '');
  const head = [...heads].sort((a, b) => b.length - a.length).find((h) => name.startsWith(h) && [...plain].length - [...h].length >= 4);
  const forms = [plain, ...(head ? [name.slice(head.length), plain.slice(head.length)] : [])];
  return uniq(forms).filter((f) => f !== name);
}

const field = (row, k) => {
  const v = String(row[k] ?? '').trim();
  return v && v !== '-99' ? v : '';
};

export function addAirports(ctx, hostOf) {
  // Each Chinese province's and prefecture's names, with the province's key.
  const heads = ctx.places
    .filter((p) => p.level === 1 || p.level === 2)
    .flatMap((p) => [p.full, ...gbStems(p.full ?? '')].filter((h) => [...(h ?? '')].length >= 2).map((h) => [h, p.level === 1 ? p.key : p.in[1]]));
  // In China, outside that province (an airport named for its city may lie
  // in the next prefecture: 西安咸阳, 拉萨贡嘎); abroad, anywhere (襄阳国际机场
  // is Korea's Yangyang, not 襄阳's).
  const astray = (name, host) => !!host && heads.some(([h, province]) => name.startsWith(h) && (!host.china || !host.in.includes(province)));
  for (const { row, lng, lat } of airports()) {
    const host = hostOf(lng, lat);
    const [zh, zht] = ['name_zh', 'name_zht'].map((k) => field(row, k)).map((n) => (SAYS_AIRPORT_ZH.test(n) ? n : ''));
    const en = SAYS_AIRPORT_EN.test(field(row, 'name_en')) ? field(row, 'name_en') : '';
    const hostNames = (host?.divisions ?? []).flatMap((d) => [d.full, ...gbStems(d.full ?? '')]).filter((h) => h && HAN.test(h));
    const name = zh || (zht && toSimplified(zht));
    // A name that begins with a Chinese province or city the point is not in
    // is a point astray (武汉天河国际机场 in North Korea): left out.
    if (name && astray(name, host)) continue;
    const chinese = name ? [name, ...(host?.china ? airportShortForms(name, hostNames) : [])] : [];
    const names = uniq([...withTraditional(chinese), zht, en]);
    if (!names.length) continue;
    const iata = field(row, 'iata_code');
    ctx.places.push({
      key: `a${field(row, 'gps_code') || iata || row.ne_id}`,
      kind: 'airport',
      names,
      codes: /^[A-Z]{3}$/.test(iata) ? [iata] : [],
      lng,
      lat,
      score: 0,
      label: name || en,
      ctx: host?.ctx ?? '',
      in: host?.in ?? [],
      full: name || en,
    });
  }
}
