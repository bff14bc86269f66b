// Countries and territories: every country of the outlines at its capital
// or a point inside, and those the outlines lack (Réunion, Gibraltar,
// Tuvalu) at their GeoNames capital, else their most populous place; with
// none, not at all. Found by their names in every language the sources
// have (i18n-iso-countries, iso-codes' official names, CLDR, Natural Earth's
// name for the country its divisions make up whole).
import countries from 'i18n-iso-countries';
import { HAN, stateStems } from '../../src/shared/formats.js';
import { isoCountryNames } from '../isocodes.mjs';
import { cldrTerritoryNames } from '../cldr.mjs';
import { fitZoom } from '../geo.mjs';
import { countryCode, islandCountries, sovereigns, wholeAdmins } from './shapes.mjs';
import { uniq, zhShortForms, toSimplified } from './names.mjs';
import { at, pointIn } from './context.mjs';

// A found country is shown whole in the map view (less a margin, since the
// view centres on its capital), no farther out than the world.
export const VIEW = [600, 400];
const COUNTRY_ZOOM = [2, 10];
// A territory without an outline is shown around its capital.
const TERRITORY_ZOOM = 9;

export function addCountries(ctx) {
  const { capitals, popBy, places, countryLabel } = ctx;
  const isoNames = isoCountryNames();
  // CLDR's names in every locale, with their short and variant forms.
  const cldrNames = cldrTerritoryNames();
  // Natural Earth's name for the country its divisions make up, where they
  // make up the whole of one (United States Virgin Islands, French Southern
  // and Antarctic Lands; not Tokelau, which it files among New Zealand's, nor
  // Gaza Strip, one part of Palestine's).
  const adminNames = wholeAdmins(ctx.admin1);
  // Its names, those another country's place bears as its main name left
  // out unless `main` is one; official names and more translations
  // (iso-codes, CLDR), and the simplified form of a name given only in
  // traditional characters (阿拉伯聯合酋長國).
  const namesOf = (cc, main, outlineName = []) => {
    const names = [...outlineName];
    for (const lang of countries.getSupportedLanguages()) names.push(...[countries.getName(cc, lang, { select: 'all' })].flat());
    const iso = [...(isoNames.get(cc) ?? []), ...(cldrNames.get(cc) ?? []), ...(adminNames.get(cc) ?? [])];
    names.push(...iso, ...iso.filter((n) => HAN.test(n)).map(toSimplified));
    return uniq(names).filter((n) => !ctx.othersOwn(n, cc, [main]));
  };
  // Found with the word for island only if it lies on islands (an outline
  // on an island of its own or shared with one other outline, or a territory
  // the outlines lack: Réunion, Tuvalu).
  const islands = islandCountries();
  const shaped = new Set(ctx.world.map(countryCode).filter(Boolean));
  const addCountry = (cc, main, names, [lng, lat], zoom) => {
    const label = countries.getName(cc, 'zh') || main;
    countryLabel.set(cc, label);
    places.push({ key: cc, kind: 'country', names: uniq([...names, ...zhShortForms(names)]), also: uniq(names.flatMap(stateStems)), lng, lat, score: popBy.get(cc) || 0, label, ctx: '', in: [], zoom, isle: islands.has(cc) || !shaped.has(cc) });
  };

  for (const f of ctx.world) {
    const cc = countryCode(f);
    if (!cc) continue;
    const main = f.properties.name;
    addCountry(cc, main, namesOf(cc, main, [main]), pointIn(f.geometry, at(capitals.get(cc))), fitZoom(f.geometry, VIEW, COUNTRY_ZOOM));
  }
  for (const cc of Object.keys(countries.getAlpha2Codes())) {
    if (shaped.has(cc)) continue;
    const seat = capitals.get(cc) || ctx.biggest((c) => c.country === cc);
    if (!seat) continue;
    const main = countries.getName(cc, 'en') || seat.name;
    addCountry(cc, main, namesOf(cc, main), [seat.lng, seat.lat], TERRITORY_ZOOM);
  }

  // A dependency is inside its state for a qualified name (阿鲁巴（荷兰）).
  const sovereignOf = sovereigns((cc) => popBy.get(cc), ctx.admin1);
  for (const p of places) if (p.kind === 'country' && sovereignOf.has(p.key)) p.in = uniq([...p.in, sovereignOf.get(p.key)]);
}
