// The forms a place's names are found by besides their own: short forms
// without a division's or a state's suffix, China's divisions by their stems
// (杭州 for 杭州市), in traditional characters, as Japanese writes them, in
// pinyin and in English; the Chinese names abroad in simplified characters.
import * as OpenCC from 'opencc-js';
import { pinyin } from 'pinyin-pro';
import { HAN } from '../../src/shared/formats.js';
import { divisionData } from '../chinasources.mjs';
import { chineseName } from '../mapplaces.mjs';

export const KANA = /[\p{Script=Hiragana}\p{Script=Katakana}]/u;

// Chinese division suffixes, longest first; a short form is indexed as well.
export const ZH_DIVISION_SUFFIX = /(?:维吾尔自治区|壮族自治区|回族自治区|特别行政区|自治区|省|市)$/u;

export const uniq = (list) => [...new Set(list.map((s) => String(s ?? '').trim()).filter(Boolean))];
// The shortest name written in Han characters only, simplified (北京 rather
// than 北京市, 广东 rather than 廣東).
export const chineseLabel = (names) => chineseName(names) || names.find((n) => HAN.test(n) && !KANA.test(n));

// Elsewhere a state's or province's Chinese name ends in its kind
// (加利福尼亚州, 安大略省, 神奈川县, 大阪府, 东京都, 仁川广域市, 济州特别自治道),
// said without it; and a city's in 市 (罗马市, 横滨市: for some GeoNames has
// no other Chinese name). Not 道 alone: 北海道 is no 北海.
export const ZH_STATE_SUFFIX = /(?:广域市|廣域市|特别市|特別市|特别自治市|特别自治道|特別自治道|州|省|县|縣|県|府|都)$/u;
export const ZH_CITY_SUFFIX = /(?:广域市|廣域市|特别市|特別市|特区|市)$/u;

export function zhShortForms(names, suffix = ZH_DIVISION_SUFFIX) {
  const out = [];
  for (const n of names) {
    if (!HAN.test(n)) continue;
    const s = n.replace(suffix, '');
    if (s !== n && s.length >= 2) out.push(s);
  }
  return out;
}

// A GB/T 2260 name without its suffix, as people say it: 杭州 for 杭州市,
// 恩施 for 恩施土家族苗族自治州, 广西 for 广西壮族自治区.
const GB_SUFFIX = /(?:特别行政区|自治区|自治州|自治县|自治旗|新区|林区|特区|地区|省|市|区|县|旗|盟)$/u;
const baseOf = (name) => name.replace(GB_SUFFIX, '');
const autonomous = (name, base) => /自治/u.test(name.slice(base.length)) && /族$/u.test(base);
// An autonomous division's own place name is its first two to four
// characters, the rest its peoples. Most place names are of two, so a
// people's name is known by following two characters in other names: the
// cut is where a known people (up to 族) begins (黔西南|布依族, as 黔南|布依族,
// not 黔西|南布依族; 恩施|土家族; 西双版纳|傣族); where none is known, both the
// cut of two and that of three.
const CUTS = [2, 3, 4];
const firstPeople = (base, cut) => {
  const rest = base.slice(cut);
  const end = rest.indexOf('族');
  return end >= 1 ? rest.slice(0, end + 1) : null;
};
let peoples = null;
function peopleCounts() {
  if (peoples) return peoples;
  const { provinces, cities, areas } = divisionData();
  peoples = new Map();
  for (const { name } of [...provinces, ...cities, ...areas]) {
    const base = baseOf(name);
    const p = autonomous(name, base) && firstPeople(base, 2);
    if (p) peoples.set(p, (peoples.get(p) || 0) + 1);
  }
  return peoples;
}
export function gbStems(name) {
  const base = baseOf(name);
  if (base === name) return [];
  const out = [base];
  if (autonomous(name, base)) {
    const counts = peopleCounts();
    const own = firstPeople(base, 2);
    // Known from other names than this one.
    const known = CUTS.filter((c) => {
      const p = firstPeople(base, c);
      return p && !base.slice(0, c).includes('族') && (counts.get(p) || 0) - (p === own ? 1 : 0) > 0;
    });
    out.push(...(known.length ? known : [2, 3]).map((c) => base.slice(0, c)));
  }
  return out.filter((s) => [...s].length >= 2 && s !== name);
}

// China's division names in traditional characters too, as Taiwan, Hong
// Kong and OpenCC's own table write them (廣東省, 臺中, 烏魯木齊市).
export const toSimplified = OpenCC.Converter({ from: 't', to: 'cn' });
// GeoNames and Natural Earth often give a place abroad its Chinese name only
// in traditional characters (溫哥華, 羅馬, 米蘭), which is not what is typed
// here: each Chinese name in simplified characters too. A name with kana is
// Japanese, and its kanji are left as they are.
export const simplifiedForms = (names) => names.filter((n) => HAN.test(n) && !KANA.test(n)).map(toSimplified);
const TRADITIONAL = [OpenCC.Converter({ from: 'cn', to: 't' }), OpenCC.Converter({ from: 'cn', to: 'tw' }), OpenCC.Converter({ from: 'cn', to: 'hk' })];
export const withTraditional = (names) => uniq([...names, ...names.filter((n) => HAN.test(n)).flatMap((n) => TRADITIONAL.map((t) => t(n)))]);
// And as Japanese writes them, in its own forms of the characters (広東省,
// 黒竜江省, 香港特別行政区): names of their own unless a place bears one
// as its name (稲城 is Inagi, Tokyo, not 稻城县).
const toJapanese = OpenCC.Converter({ from: 't', to: 'jp' });
export const japaneseForms = (names) => {
  const own = new Set(withTraditional(names));
  return uniq([...own].filter((n) => HAN.test(n)).map(toJapanese).filter((n) => !own.has(n)));
};

// A prefecture's name in pinyin, as maps write it (保山 -> Baoshan, 玉树藏族自治州 -> Yushu).
export const pinyinStem = (name) => {
  const stems = gbStems(name);
  const s = stems.find((x) => !/族/u.test(x)) ?? stems[0];
  return s ? spelt(s) : [];
};
// China's divisions in English as well, as maps abroad write them: the
// pinyin of the place name and the kind (海淀区 -> Haidian District, 杭州市 ->
// Hangzhou City, 正定县 -> Zhengding County, 浦东新区 -> Pudong New Area).
const ENGLISH_KIND = [
  [/自治县$/u, ['Autonomous County', 'County']],
  [/自治旗$/u, ['Autonomous Banner', 'Banner']],
  [/自治州$/u, ['Autonomous Prefecture', 'Prefecture']],
  [/新区$/u, ['New Area', 'New District', 'District']],
  [/林区$/u, ['Forestry District', 'District']],
  [/地区$/u, ['Prefecture']],
  [/区$/u, ['District']],
  [/县$/u, ['County']],
  [/市$/u, ['City']],
  [/旗$/u, ['Banner']],
  [/盟$/u, ['League']],
];
export const englishForms = (name) => {
  const [, kinds = []] = ENGLISH_KIND.find(([kind]) => kind.test(name)) ?? [];
  return pinyinStem(name).flatMap((stem) => kinds.map((kind) => `${stem} ${kind}`));
};
// Both Yaan and Ya'an: the apostrophe before a syllable that begins with a vowel.
const spelt = (han) => {
  const syllables = pinyin(han, { toneType: 'none', type: 'array' });
  const plain = syllables.join('');
  const marked = syllables.map((x, i) => (i && /^[aeo]/.test(x) ? `'${x}` : x)).join('');
  return [...new Set([plain, marked])].map((x) => x.charAt(0).toUpperCase() + x.slice(1));
};

