// Country and territory names from Unicode CLDR (cldr-localenames-full,
// Unicode-3.0): every locale's name for each region code, with its short and
// variant forms (ロシア, 한국, Палестина, Swasiland, Congo (DRC)), which
// i18n-iso-countries and iso-codes lack in many languages; an abbreviated
// word written out as well (Багамские о-ва = Багамские острова).
//
//   import { cldrTerritoryNames } from './cldr.mjs';
//   cldrTerritoryNames().get('KR')   // -> ['South Korea', '대한민국', '한국', ...]
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const require = createRequire(import.meta.url);

export function cldrMainDir() {
  return join(dirname(require.resolve('cldr-localenames-full/package.json')), 'main');
}

// "KR", "KR-alt-short", "CD-alt-variant": the region codes of two letters
// (not 001, EU, UN, nor the private-use ones CLDR reserves: QO, XA, XB, ZZ).
const KEY = /^([A-Z]{2})(?:-alt-(?:short|variant))?$/;
const PRIVATE = /^(?:Q[M-Z]|X[A-Z]|ZZ|AA)$/;
const KOSOVO = 'XK';
// Russian names abbreviate "island(s)" (Багамские о-ва): the word written out too.
const ABBREVIATED = [[/(^|\s)о-ва(?=\s|$)/gu, '$1острова'], [/(^|\s)о-в(?=\s|$)/gu, '$1остров']];
const writtenOut = (name) => ABBREVIATED.reduce((n, [re, word]) => n.replace(re, word), name);

// alpha-2 -> every locale's names; an empty map when the package is not there.
export function cldrTerritoryNames({ dir = cldrMainDir() } = {}) {
  const out = new Map();
  if (!existsSync(dir)) return out;
  for (const locale of readdirSync(dir).sort()) {
    const file = join(dir, locale, 'territories.json');
    if (!existsSync(file)) continue;
    const names = JSON.parse(readFileSync(file, 'utf8')).main?.[locale]?.localeDisplayNames?.territories ?? {};
    for (const [key, name] of Object.entries(names)) {
      const m = KEY.exec(key);
      if (!m || (PRIVATE.test(m[1]) && m[1] !== KOSOVO) || typeof name !== 'string' || !name.trim()) continue;
      if (!out.has(m[1])) out.set(m[1], new Set());
      out.get(m[1]).add(name.trim()).add(writtenOut(name.trim()));
    }
  }
  for (const [cc, names] of out) out.set(cc, [...names]);
  return out;
}

// First-level division names from CLDR (cldr-subdivisions-full, Unicode-3.0),
// by ISO 3166-2 code: "RU-ALT" -> ['Altai Krai', ...]. Most locales name few;
// English names them all (Altai Krai, which Natural Earth's English gives
// the Altai Republic's name). `locales`: only those (["zh"]).
export function cldrSubdivisionNames({ dir = join(dirname(require.resolve('cldr-subdivisions-full/package.json')), 'subdivisions'), locales = null } = {}) {
  const out = new Map();
  if (!existsSync(dir)) return out;
  for (const locale of readdirSync(dir).sort().filter((l) => !locales || locales.includes(l))) {
    for (const file of readdirSync(join(dir, locale)).filter((f) => f.endsWith('.json'))) {
      const names = JSON.parse(readFileSync(join(dir, locale, file), 'utf8')).subdivisions?.localeDisplayNames?.subdivisions ?? {};
      for (const [key, name] of Object.entries(names)) {
        const m = /^([a-z]{2})([a-z0-9]{1,3})$/.exec(key);
        if (!m || typeof name !== 'string' || !name.trim()) continue;
        const code = `${m[1].toUpperCase()}-${m[2].toUpperCase()}`;
        if (!out.has(code)) out.set(code, new Set());
        out.get(code).add(name.trim());
      }
    }
  }
  for (const [code, names] of out) out.set(code, [...names]);
  return out;
}
