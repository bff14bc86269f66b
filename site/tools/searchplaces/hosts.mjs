// Where a landmark lies, for the search: the keys of the places that hold
// it (`in`, so that 南京市南京南站 and 江苏南京南站 resolve inside their
// city and province) and its context line. In China: its province (the
// outline that holds the point) and the prefecture of the nearest county
// seat in that province (not that county: a seat near the edge of its own
// is often nearer a neighbour's landmark); abroad, its country and
// first-level division.
import KDBush from 'kdbush';
import { around } from 'geokdbush';
import { uniq } from './names.mjs';

const CHINA = new Set(['CN', 'HK', 'MO', 'TW']);
// Farthest a county seat is taken to tell a landmark's prefecture, in km.
const SEAT_REACH = 150;

// -> (lng, lat) -> { in, ctx, china, divisions } or null outside every
// outline (divisions: China's province, prefecture and nearest county, whose
// names a landmark's may begin with).
export function hostFinder(ctx) {
  const byKey = new Map(ctx.places.map((p) => [p.key, p]));
  const seats = ctx.places.filter((p) => p.level === 3 && !p.up);
  const index = new KDBush(seats.length);
  for (const s of seats) index.add(s.lng, s.lat);
  index.finish();
  return (lng, lat) => {
    const d = ctx.divisionAt([lng, lat], null);
    if (!d) return null;
    const country = d.in[0];
    if (!CHINA.has(country) && !d.in.includes('CN')) {
      const state = ctx.countryLabel.get(country) || country;
      return { in: [country, d.key], ctx: d.label && d.label !== state ? `${state} ${d.label}` : state, china: false, divisions: [] };
    }
    const province = d.level === 1 ? d : byKey.get(country);
    if (!province) return null;
    const [at] = around(index, lng, lat, 1, SEAT_REACH, (i) => seats[i].in.includes(province.key));
    const county = at === undefined ? null : seats[at];
    const prefecture = county ? byKey.get(county.in.find((k) => /^p\d/.test(k))) : null;
    const divisions = [province, prefecture, county].filter(Boolean);
    const names = [province.full || province.label, prefecture?.full].filter(Boolean);
    return { in: uniq(['CN', province.key, prefecture?.key]), ctx: names.join(' '), china: true, divisions };
  };
}
