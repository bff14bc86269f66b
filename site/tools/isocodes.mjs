// Country names from Debian's iso-codes package (ISO 3166-1, LGPL-2.1+),
// which GTK 4 itself depends on, so it is on every machine that builds the
// program: the ISO short names ("Korea, Republic of", "Russian Federation"),
// the official names ("Republic of Korea", "Kingdom of Spain") and the
// common names, each with every translation its gettext catalogues hold
// (大韩民国, Российская Федерация, 阿拉伯联合酋长国).
//
//   import { isoCountryNames } from './isocodes.mjs';
//   isoCountryNames().get('KR')   // -> ['Korea, Republic of', 'Republic of Korea', ...]
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export const ISO_CODES_JSON = '/usr/share/iso-codes/json/iso_3166-1.json';
export const LOCALE_DIR = '/usr/share/locale';

// A gettext .mo catalogue: msgid -> msgstr.
export function readMo(bytes) {
  const out = new Map();
  if (bytes.length < 28) return out;
  const magic = bytes.readUInt32LE(0);
  const u32 = magic === 0x950412de ? (o) => bytes.readUInt32LE(o) : magic === 0xde120495 ? (o) => bytes.readUInt32BE(o) : null;
  if (!u32) return out;
  const n = u32(8);
  const originals = u32(12);
  const translations = u32(16);
  const str = (table, i) => {
    const length = u32(table + 8 * i);
    const at = u32(table + 8 * i + 4);
    return at + length <= bytes.length ? bytes.toString('utf8', at, at + length) : '';
  };
  for (let i = 0; i < n && originals + 8 * i + 8 <= bytes.length; i++) {
    const id = str(originals, i);
    const text = str(translations, i);
    if (id && text) out.set(id, text);
  }
  return out;
}

// "Korea, Republic of" -> "Republic of Korea"; other names as they are.
const natural = (name) => {
  const m = /^([^,]+), (.+ of(?: the)?)$/.exec(name);
  return m ? `${m[2]} ${m[1]}` : name;
};

const BRACKETS = /^(.+?)\s*[(（]([^()（）]+)[)）]$/u;

// alpha-2 -> every name and translation; an empty map when the package is not there.
export function isoCountryNames({ json = ISO_CODES_JSON, locales = LOCALE_DIR } = {}) {
  const out = new Map();
  if (!existsSync(json)) return out;
  const rows = JSON.parse(readFileSync(json, 'utf8'))['3166-1'];
  const catalogues = [];
  for (const lang of existsSync(locales) ? readdirSync(locales).sort() : []) {
    const file = join(locales, lang, 'LC_MESSAGES', 'iso_3166-1.mo');
    if (existsSync(file)) catalogues.push(readMo(readFileSync(file)));
  }
  const brackets = new Map(); // alpha-2 -> the bracketed parts of its names
  for (const r of rows) {
    const english = [r.name, r.official_name, r.common_name].filter(Boolean);
    const names = new Set(english.flatMap((n) => [n, natural(n)]));
    for (const mo of catalogues) for (const n of english) if (mo.has(n)) names.add(natural(mo.get(n)));
    // "大韓民国 (韓国)": both names.
    const inner = [];
    for (const n of [...names]) {
      const m = BRACKETS.exec(n);
      if (!m) continue;
      names.add(m[1]);
      inner.push(m[2]);
    }
    out.set(r.alpha_2, names);
    brackets.set(r.alpha_2, inner);
  }
  // A bracketed part that is another country's name only says whose part it
  // is (Сен-Мартен (Франция) is Saint Martin, not France).
  const owner = new Map();
  for (const [cc, names] of out) for (const n of names) owner.set(n, owner.has(n) && owner.get(n) !== cc ? null : cc);
  for (const [cc, inner] of brackets) for (const n of inner) if (!owner.has(n) || owner.get(n) === cc) out.get(cc).add(n);
  for (const [cc, names] of out) out.set(cc, [...names]);
  return out;
}
