// Natural Earth's mountains, lakes and rivers of China, by the Chinese names
// of its later attribute tables (../landmarksources.mjs), in traditional
// characters and English too (Mount Hua, Qinghai Lake; its English names of
// lakes lack the word for lake, Michigan, so its own name is taken): only in
// China, since abroad its Chinese names are often those of China's own
// places (鹅湖 is Goose Lake, Oregon, and a town of Jiangxi; 汉江 Korea's Han
// River and Hubei's): a mountain at its own point (华山, 珠穆朗玛峰), a lake at
// the point of its water farthest from the shore, a river at the point of
// its course nearest the middle of its extent; a lake and a river shown whole
// (the zoom their extent fits the view at). The lakes' and rivers' geometry
// is the 2017 release's that the finer map draws (../detail.mjs), joined to
// the later attributes by the fields both have; the parts of one name that
// lie together (a river's reaches, a lake's basins) are one place.
import { HAN } from '../../src/shared/formats.js';
import { peaks, waterNames, lakeKey, riverKey } from '../landmarksources.mjs';
import { readVendored } from '../detail.mjs';
import { innerPoint, fitZoom } from '../geo.mjs';
import { uniq, withTraditional, toSimplified } from './names.mjs';
import { VIEW } from './countries.mjs';

const PEAK_CLASSES = new Set(['mountain', 'spot elevation']);
const LAKE_ZOOM = [5, 13];
const RIVER_ZOOM = [4, 11];
// Parts of one name whose extents lie this near (degrees) are one place.
const TOGETHER = 0.5;

const field = (row, k) => {
  const v = String(row?.[k] ?? '').trim();
  return v && v !== '-99' ? v : '';
};

// A place's names from an attribute row: Chinese (simplified first), its
// traditional forms (name_zht where it is the same name), English.
function namesOf(row, english) {
  const label = toSimplified(field(row, 'name_zh') || field(row, 'name_zht'));
  // Not a name that is only the word for a kind (水库, a reservoir Natural Earth names Dam).
  if (!label || !HAN.test(label) || /^(?:水库|湖|河|江|山|峰)$/u.test(label)) return null;
  const zht = field(row, 'name_zht');
  return { label, names: uniq([...withTraditional([label]), toSimplified(zht) === label ? zht : '', field(row, english)]) };
}

export function addPeaks(ctx, hostOf) {
  for (const { row, lng, lat } of peaks()) {
    if (!PEAK_CLASSES.has(field(row, 'featurecla'))) continue;
    const named = namesOf(row, 'name_en');
    if (!named) continue;
    addLandmark(ctx, hostOf, 'peak', named, [lng, lat]);
  }
}

const pointsOf = (g) =>
  g.type === 'Polygon' ? g.coordinates[0] : g.type === 'MultiPolygon' ? g.coordinates.flatMap((p) => p[0]) : g.type === 'LineString' ? g.coordinates : g.type === 'MultiLineString' ? g.coordinates.flat() : [];
const boxOf = (points) => points.reduce((b, [x, y]) => [Math.min(b[0], x), Math.min(b[1], y), Math.max(b[2], x), Math.max(b[3], y)], [Infinity, Infinity, -Infinity, -Infinity]);
const meets = (a, b) => a[0] - TOGETHER <= b[2] && b[0] - TOGETHER <= a[2] && a[1] - TOGETHER <= b[3] && b[1] - TOGETHER <= a[3];
const boxPolygon = ([w, s, e, n]) => ({ type: 'Polygon', coordinates: [[[w, s], [e, s], [e, n], [w, n], [w, s]]] });

// The features of `file` whose joined row names them, gathered by name into
// the groups whose extents lie together: [{ named, features, box }].
function gathered(file, rowsByKey, key) {
  const groups = [];
  for (const f of readVendored(file).features) {
    const rows = rowsByKey.get(key(f.properties)) ?? [];
    const named = rows.length === 1 ? namesOf(rows[0], 'name') : null; // a key two rows share joins neither
    if (!named || !f.geometry) continue;
    const box = boxOf(pointsOf(f.geometry));
    const group = groups.find((g) => g.named.label === named.label && meets(g.box, box));
    if (group) {
      group.features.push(f);
      group.box = boxOf([group.box.slice(0, 2), group.box.slice(2), box.slice(0, 2), box.slice(2)]);
    } else groups.push({ named, features: [f], box });
  }
  return groups;
}

export function addWaters(ctx, hostOf) {
  const { lakes, rivers } = waterNames();
  for (const g of gathered('lakes', lakes, lakeKey)) {
    const largest = g.features.map((f) => f.geometry).sort((a, b) => pointsOf(b).length - pointsOf(a).length)[0];
    const at = innerPoint(largest);
    if (at) addLandmark(ctx, hostOf, 'lake', g.named, at, fitZoom(boxPolygon(g.box), VIEW, LAKE_ZOOM));
  }
  for (const g of gathered('rivers', rivers, riverKey)) {
    const mid = [(g.box[0] + g.box[2]) / 2, (g.box[1] + g.box[3]) / 2];
    const course = g.features.flatMap((f) => pointsOf(f.geometry));
    const at = course.reduce((a, p) => (Math.hypot(p[0] - mid[0], p[1] - mid[1]) < Math.hypot(a[0] - mid[0], a[1] - mid[1]) ? p : a));
    addLandmark(ctx, hostOf, 'river', g.named, at, fitZoom(boxPolygon(g.box), VIEW, RIVER_ZOOM));
  }
}

function addLandmark(ctx, hostOf, kind, { label, names }, [lng, lat], zoom) {
  const host = hostOf(lng, lat);
  if (!host?.china) return;
  ctx.places.push({
    key: `${kind[0]}${ctx.places.length}`,
    kind,
    names,
    lng,
    lat,
    score: 0,
    label,
    ctx: host.ctx,
    in: host.in,
    full: label,
    ...(zoom && { zoom }),
  });
}
