// What every builder of the search's places reads and adds to: the GeoNames
// cities with their populations by country and division and the capitals,
// the outlines, the main names each country's places bear (which another
// country's places give up), and the places built so far.
import { readCities } from '../geonames.mjs';
import { worldShapes, divisionShapes, countryCode, divisionCountry } from './shapes.mjs';
import { normalise } from '../../src/shared/formats.js';
import { containsPoint, innerPoint } from '../geo.mjs';

export function placeContext() {
  const cities = readCities();
  const popBy = new Map();
  const add = (k, p) => popBy.set(k, (popBy.get(k) || 0) + p);
  for (const c of cities) {
    add(c.country, c.population);
    add(`${c.country}.${c.admin1}`, c.population);
  }
  const capitals = new Map(); // country -> PPLC row; "CC.A1" -> PPLA/PPLC row
  for (const c of cities) {
    if (c.featureCode === 'PPLC' && (!capitals.has(c.country) || capitals.get(c.country).population < c.population))
      capitals.set(c.country, c);
    if (c.featureCode === 'PPLA' || c.featureCode === 'PPLC') {
      const k = `${c.country}.${c.admin1}`;
      const prev = capitals.get(k);
      // The seat of the division; the national capital when it lies in one.
      if (!prev || (prev.featureCode !== 'PPLC' && (c.featureCode === 'PPLC' || c.population > prev.population)))
        capitals.set(k, c);
    }
  }
  const world = worldShapes();
  const admin1 = divisionShapes();
  return {
    cities,
    popBy,
    capitals,
    world,
    admin1,
    ...mainNames(cities, world, admin1),
    // The most populous GeoNames place that passes `filter`.
    biggest(filter) {
      let best = null;
      for (const c of cities) if (filter(c) && (!best || c.population > best.population)) best = c;
      return best;
    },
    places: [],
    countryLabel: new Map(), // alpha-2 -> the country's label
    divisions: [], // { place, geometry, box } of the first-level divisions, in the order built
    divisionAt: null, // (point, cc or null) -> the division's place (divisions.mjs)
  };
}

// A GeoNames row's point as [lng, lat], or null.
export const at = (c) => (c ? [c.lng, c.lat] : null);

// The main names of countries, first-level divisions and capitals, and the
// countries they are in: another country's place that carries one only as
// an alternate or a translation gives it up (Edo is Nigeria's state, not
// Tokyo; Victoria is the Seychelles' capital, not Hong Kong; Malé not Malta).
// Names compare as the page compares them (normalise: Malé = male).
function mainNames(cities, world, admin1) {
  const owners = new Map(); // normalised name -> the countries whose place bears it as its main name
  const own = (name, cc) => {
    const k = normalise(name);
    if (!k) return;
    if (!owners.has(k)) owners.set(k, new Set());
    owners.get(k).add(cc);
  };
  for (const f of world) {
    const cc = countryCode(f);
    if (cc) own(f.properties.name, cc);
  }
  // Among divisions, even of one country: 陕西's Shǎnxī is not 山西's Shanxi.
  const divisionMain = new Map(); // normalised name -> how many divisions bear it as their main name
  for (const f of admin1) {
    const p = f.properties;
    const cc = divisionCountry(p);
    if (cc && cc !== '-99') for (const n of [p.name, p.name_en]) if (n && n !== '-99') own(n, cc);
    for (const n of new Set([p.name, p.name_en].filter((x) => x && x !== '-99').map(normalise))) divisionMain.set(n, (divisionMain.get(n) || 0) + 1);
  }
  for (const c of cities) if (c.featureCode === 'PPLC') for (const n of [c.name, c.ascii]) own(n, c.country);
  return {
    // Another country's place bears `name` as its main name, and it is none of `mains`.
    othersOwn(name, cc, mains) {
      const o = owners.get(normalise(name));
      return !!o && [...o].some((x) => x !== cc) && !mains.some((m) => normalise(m) === normalise(name));
    },
    // Another division bears `name` as its main name.
    anotherDivisions: (name, mains) => !mains.some((m) => normalise(m) === normalise(name)) && divisionMain.has(normalise(name)),
  };
}

// A point for a place with an outline: the capital when it lies inside, else
// the source's own label point when inside, else the inner point.
export function pointIn(geometry, ...candidates) {
  for (const c of candidates) if (c && containsPoint(geometry, c)) return c;
  return innerPoint(geometry);
}
