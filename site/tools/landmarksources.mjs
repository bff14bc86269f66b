// Readers of the landmarks' sources vendored in data/ (see data/README.md),
// each checked against its SHA-256 before it is read:
//   railwayStations()  OpenStreetMap's railway and metro stations of China
//                      (OpenQGIS' shapefile, ODbL 1.0)
//   airports()         Natural Earth's airports: the 2017 points joined to
//                      the later attributes, which name them in Chinese
//   peaks()            Natural Earth's elevation points (mountains, with
//                      their own points)
//   waterNames()       Natural Earth's later lake and river attributes, by
//                      the key that joins them to the 2017 geometry
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { unzipSync, strFromU8 } from 'fflate';
import { parseShp, parseDbf } from 'shpjs';
import { parse } from 'csv-parse/sync';

const VENDORED = {
  stations: ['Railway-station_oData.zip', 'fad5a7f25a56cf29d6a4454ea557e7e9a98ce3463a0ec330f601e6c850f83df5'],
  airportPoints: ['ne_10m_airports.json.gz', 'e1dafd72cb82fab65edae2a1b3ffce51e7b3750141dbc386d6c1c9becd1613c8'],
  airportNames: ['ne_10m_airports.csv.gz', '1f0c7a004088781677a96f5764b41a3651f7ad4113881b67853ca8cf37a489b3'],
  peaks: ['ne_10m_geography_regions_elevation_points.csv.gz', 'a3b846073dce1f42d158bbbb99180339cb09c129ef40c651e3826ab61a3552bb'],
  lakeNames: ['ne_10m_lakes.csv.gz', 'e418be0745631b69e7f0c57a5f4f7ca24f2e8400ab0973a05655093bad031418'],
  riverNames: ['ne_10m_rivers_lake_centerlines.csv.gz', 'de2c7e50f823f94b1fc4ec7c8ea57a20274411812aadf02c8cf2393d5e727ab5'],
};

// The bytes of a vendored file as published (a .gz is this copy's packing).
function vendored(which) {
  const [file, sha256] = VENDORED[which];
  const raw = readFileSync(new URL(`../data/${file}`, import.meta.url));
  const bytes = file.endsWith('.gz') ? gunzipSync(raw) : raw;
  const got = createHash('sha256').update(bytes).digest('hex');
  if (got !== sha256) throw new Error(`data/${file}: SHA-256 ${got}, not ${sha256}`);
  return bytes;
}

const csvRows = (which) => parse(vendored(which), { columns: true, skip_empty_lines: true });
const text = (v) => String(v ?? '').trim();

// -> [{ name, kind, lng, lat }]: the named stations; kind is OpenStreetMap's
// `station` tag (train, subway, monorail, tram, tram_stop, ...).
export function railwayStations() {
  const files = unzipSync(new Uint8Array(vendored('stations')));
  const entry = (ext) => files[Object.keys(files).find((n) => n.toLowerCase().endsWith(ext))];
  const shp = entry('.shp');
  const dbf = entry('.dbf');
  const cpg = entry('.cpg');
  const points = parseShp(shp);
  const rows = parseDbf(dbf, cpg ? strFromU8(cpg).trim() : 'UTF-8');
  if (points.length !== rows.length) throw new Error('data/Railway-station_oData.zip: points and attributes do not pair');
  const out = [];
  points.forEach((g, i) => {
    const name = text(rows[i].name);
    if (!name || g?.type !== 'Point') return;
    const [lng, lat] = g.coordinates;
    out.push({ name, kind: text(rows[i].station) || 'train', lng, lat });
  });
  return out;
}

// The same airport's name in both tables, but for accents and a word more
// (Kraków-Balice for Balice): a name that differs otherwise is another
// airport's, whose codes the old one's point was left with (Kunming
// Changshui's at Wujiaba, 20 km away).
const folded = (name) => text(name).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
export const sameAirport = (a, b) => folded(a).includes(folded(b)) || folded(b).includes(folded(a));

// -> [{ row, lng, lat }]: the later attributes (name_zh, name_zht, name_en,
// iata_code, ...) of each airport the 2017 points also have, joined on the
// ICAO and IATA codes (the pair is unique in both; 884 of 893 join) where
// both name the same airport (880 of them).
export function airports() {
  const named = new Map(csvRows('airportNames').map((r) => [`${text(r.gps_code)}|${text(r.iata_code)}`, r]));
  const out = [];
  for (const f of JSON.parse(vendored('airportPoints')).features) {
    const row = named.get(`${text(f.properties.gps_code)}|${text(f.properties.iata_code)}`);
    if (!row || f.geometry?.type !== 'Point' || !sameAirport(row.name, f.properties.name)) continue;
    const [lng, lat] = f.geometry.coordinates;
    out.push({ row, lng, lat });
  }
  return out;
}

// -> [{ row, lng, lat }]: Natural Earth's elevation points, at their own points.
export function peaks() {
  return csvRows('peaks').map((row) => ({ row, lng: Number(row.long_x), lat: Number(row.lat_y) })).filter((p) => Number.isFinite(p.lng) && Number.isFinite(p.lat));
}

// The later attributes of the lakes and rivers, by the fields the 2017
// geometry shares with them: -> { lakes: Map, rivers: Map } of key -> rows.
export const lakeKey = (p) => [p.name, p.featurecla, p.scalerank, p.admin].map((v) => text(v) && String(Number(v)) === text(v) ? String(Number(v)) : text(v)).join('|');
export const riverKey = (p) => [p.name, p.dissolve, p.rivernum, p.scalerank].map((v) => text(v) && String(Number(v)) === text(v) ? String(Number(v)) : text(v)).join('|');
export function waterNames() {
  const by = (rows, key) => {
    const m = new Map();
    for (const r of rows) {
      const k = key(r);
      if (!m.has(k)) m.set(k, []);
      m.get(k).push(r);
    }
    return m;
  };
  return { lakes: by(csvRows('lakeNames'), lakeKey), rivers: by(csvRows('riverNames'), riverKey) };
}
