// Judging one answer against the table, and the printed figures. Shared by
// run-node.mjs and run-view.py (which hands its answers to `node judge.mjs`).
//
// An answer: { i, q, found, guess, lat, lng, label, ms, candidates? } where
// `guess` says the page flagged it as a candidate / approximate answer (it is
// counted apart, "shown as a guess"), and candidates, when the page gives a
// list, are [{lat, lng, label}].
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { loadTable } from './table.mjs';
import { km, kmToCountry, outline } from './outlines.mjs';

// Whether a point is the place of an entry, and how far from it it is (km).
export function place(table, e, lat, lng) {
  const x = e.expect;
  if (x.points) {
    // A point may carry its own tolerance as a third value.
    const ds = x.points.map(([a, b, tol]) => [km(lat, lng, a, b), tol ?? x.km]);
    // Beyond the tolerance but within twice it: the reference may be the
    // area's middle rather than its seat, so neither right nor wrong.
    return { ok: ds.some(([d, tol]) => d <= tol), near: ds.some(([d, tol]) => d <= 2 * tol), km: Math.min(...ds.map(([d]) => d)) };
  }
  if (x.country) {
    const d = Math.min(...x.country.map((c) => kmToCountry(c, lat, lng)));
    return { ok: d <= x.slackKm, km: d };
  }
  if (x.region) {
    const sites = table.regions[x.region];
    let near = null;
    let nearD = Infinity;
    let ownD = Infinity;
    for (const s of sites) {
      const d = km(lat, lng, s[0], s[1]);
      if (d < nearD) [near, nearD] = [s, d];
      if (s[2] === x.code && d < ownD) ownD = d;
    }
    const inCountry = Math.min(...x.within.map((c) => kmToCountry(c, lat, lng))) <= 25;
    return { ok: !!near && near[2] === x.code && nearD <= x.gapKm && inCountry, km: ownD, landedIn: near?.[2] };
  }
  return { ok: false, km: 0 };
}

// right | wrong | guess | none, and how far off.
export function judge(table, e, a) {
  if (e.expect.none) {
    if (!a.found) return { verdict: 'right' };
    return a.guess ? { verdict: 'guess', km: null } : { verdict: 'wrong', km: null };
  }
  const inList = (a.candidates ?? []).some((c) => place(table, e, c.lat, c.lng).ok);
  if (!a.found) return { verdict: 'none', inList };
  const p = place(table, e, a.lat, a.lng);
  if (a.guess) return { verdict: 'guess', km: p.km, guessRight: p.ok, inList };
  return { verdict: p.ok ? 'right' : p.near ? 'near' : 'wrong', km: p.km, landedIn: p.landedIn, inList };
}

const pct = (n, d) => (d ? `${((100 * n) / d).toFixed(1)}%` : '-');
const quantile = (xs, q) => {
  if (!xs.length) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const ADDRESS = new Set(['address']);
// A wrong answer this far off is surely another place (the column "far"); a
// nearer one may be the reference's fault (a large county's middle, not its seat).
export const FAR_KM = 300;
// Landmarks (the towns and streets named after them): summed apart, not among
// the administrative places.
const LANDMARK = new Set(['landmark-street', 'landmark-airport', 'landmark-heritage']);
const NOT_ADMIN = new Set(['address', 'must-not-land', ...LANDMARK]);
// World cities by name (CLDR's exemplar cities of time zones): among the
// administrative places, and summed apart too.
const CITY = new Set(['city-zh', 'city-other']);

// Per kind and overall figures, as lines of text.
export function report(table, answers, { title = '', worst = 10 } = {}) {
  // By index, or by the query when the table was built anew since.
  const byQuery = new Map(table.entries.map((e) => [e.q, e]));
  const rows = answers
    .map((a) => [table.entries[a.i]?.q === a.q ? table.entries[a.i] : byQuery.get(a.q), a])
    .filter(([e]) => e)
    .map(([e, a]) => ({ e, a, ...judge(table, e, a) }));
  const kinds = [...new Set(table.entries.map((e) => e.kind))].filter((k) => rows.some((r) => r.e.kind === k));
  const out = [];
  if (title) out.push(title);
  const head = ['kind', 'total', 'right', 'near', 'wrong', 'far', 'guess', 'guess ok', 'none', 'right%', 'wrong%', 'in list', 'ms med', 'ms p95', 'ms max'];
  const line = (name, rs) => {
    const n = rs.length;
    const c = (v) => rs.filter((r) => r.verdict === v).length;
    const ms = rs.map((r) => r.a.ms).filter(Number.isFinite);
    return [
      name,
      n,
      c('right'),
      c('near'),
      c('wrong'),
      rs.filter((r) => r.verdict === 'wrong' && (r.km == null || r.km > FAR_KM)).length,
      c('guess'),
      rs.filter((r) => r.verdict === 'guess' && r.guessRight).length,
      c('none'),
      pct(c('right'), n),
      pct(c('wrong'), n),
      rs.filter((r) => r.inList).length,
      quantile(ms, 0.5).toFixed(1),
      quantile(ms, 0.95).toFixed(1),
      (ms.length ? Math.max(...ms) : NaN).toFixed(1),
    ];
  };
  const fmt = (cells) =>
    cells.map((c, j) => (j === 0 ? String(c).padEnd(26) : String(c).padStart(j >= 7 ? 8 : 6))).join(' ');
  out.push(fmt(head));
  for (const k of kinds) out.push(fmt(line(k, rows.filter((r) => r.e.kind === k))));
  out.push(fmt(line('= administrative places', rows.filter((r) => !NOT_ADMIN.has(r.e.kind)))));
  out.push(fmt(line('= world cities', rows.filter((r) => CITY.has(r.e.kind)))));
  out.push(fmt(line('= addresses', rows.filter((r) => ADDRESS.has(r.e.kind)))));
  out.push(fmt(line('= must not land', rows.filter((r) => r.e.kind === 'must-not-land'))));
  out.push(fmt(line('= landmarks', rows.filter((r) => LANDMARK.has(r.e.kind)))));
  out.push(fmt(line('= all', rows)));
  out.push('');
  for (const k of kinds) {
    const wrong = rows.filter((r) => r.e.kind === k && r.verdict === 'wrong');
    if (!wrong.length) continue;
    wrong.sort((x, y) => (y.km ?? Infinity) - (x.km ?? Infinity));
    out.push(`${k}: ${wrong.length} wrong, the ${Math.min(worst, wrong.length)} farthest off`);
    for (const r of wrong.slice(0, worst)) out.push(`  ${describe(r)}`);
  }
  return { text: out.join('\n'), rows };
}

export function describe(r) {
  const at = `${r.a.label || '?'} (${r.a.lat?.toFixed(3)}, ${r.a.lng?.toFixed(3)})`;
  const off = r.km === null || r.km === undefined ? '' : Number.isFinite(r.km) ? `, ${Math.round(r.km)} km off` : '';
  const inn = r.landedIn ? ` [in ${r.landedIn}]` : '';
  return `${r.e.q} -> ${at}${off}${inn}`;
}

// The figures of a node run and a view run of the same site as a Markdown
// table (for README.md): the counts are the view's, the times both.
export function markdown(table, nodeAnswers, viewAnswers) {
  const judged = (answers) => report(table, answers).rows;
  const nodeRows = judged(nodeAnswers);
  const viewRows = judged(viewAnswers);
  const kinds = [...new Set(table.entries.map((e) => e.kind))];
  const groups = [
    ...kinds.map((k) => [k, (r) => r.e.kind === k]),
    ['**administrative places**', (r) => !NOT_ADMIN.has(r.e.kind)],
    ['**world cities**', (r) => CITY.has(r.e.kind)],
    ['**addresses**', (r) => ADDRESS.has(r.e.kind)],
    ['**landmarks**', (r) => LANDMARK.has(r.e.kind)],
  ];
  const ms = (rs) => {
    const xs = rs.map((r) => r.a.ms).filter(Number.isFinite);
    return [quantile(xs, 0.5), quantile(xs, 0.95), xs.length ? Math.max(...xs) : NaN].map((x) => x.toFixed(1)).join(' / ');
  };
  const out = [
    '| kind | total | right | near | wrong | far | guess | guess ok | none | in list | right % | wrong % | node ms median / p95 / max | view ms median / p95 / max |',
    '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|',
  ];
  for (const [name, pick] of groups) {
    const rs = viewRows.filter(pick);
    if (!rs.length) continue;
    const c = (v) => rs.filter((r) => r.verdict === v).length;
    const far = rs.filter((r) => r.verdict === 'wrong' && (r.km == null || r.km > FAR_KM)).length;
    const gok = rs.filter((r) => r.verdict === 'guess' && r.guessRight).length;
    const p = (n) => ((100 * n) / rs.length).toFixed(1);
    out.push(
      `| ${name} | ${rs.length} | ${c('right')} | ${c('near')} | ${c('wrong')} | ${far} | ${c('guess')} | ${gok} | ${c('none')} | ${rs.filter((r) => r.inList).length} | ${p(c('right'))} | ${p(c('wrong'))} | ${ms(nodeRows.filter(pick))} | ${ms(rs)} |`,
    );
  }
  const byEntry = new Map(nodeRows.map((r) => [r.e, r]));
  const differ = viewRows.filter((r) => byEntry.has(r.e) && byEntry.get(r.e).verdict !== r.verdict).length;
  out.push('', `Answers judged differently by the two runners: ${differ}.`);
  return out.join('\n');
}

// The table and the judge against themselves: an answer at each entry's own
// reference (a point, an outline's vertex, one of the division's cities) must
// be right, and one at the antipode of it must not be. Prints the misfits.
export function selfCheck(table) {
  const at = (e) => {
    const x = e.expect;
    if (x.points) return x.points[0];
    if (x.region) return table.regions[x.region].find((s) => s[2] === x.code);
    if (x.country) {
      const p = outline(x.country[0])?.[0]?.rings[0][0];
      return p && [p[1], p[0]];
    }
    return null;
  };
  const misfits = [];
  let checked = 0;
  for (const e of table.entries) {
    const p = at(e);
    if (!p) continue;
    checked++;
    const here = judge(table, e, { found: true, lat: p[0], lng: p[1] }).verdict;
    const away = judge(table, e, { found: true, lat: -p[0], lng: p[1] > 0 ? p[1] - 180 : p[1] + 180 }).verdict;
    if (here !== 'right' || away === 'right') misfits.push(`${e.kind} ${e.q}: at its reference ${here}, at its antipode ${away}`);
    // A division's answer at a city of another division of the country.
    const other = e.expect.region && table.regions[e.expect.region].find((s) => s[2] !== e.expect.code);
    if (other && judge(table, e, { found: true, lat: other[0], lng: other[1] }).verdict === 'right')
      misfits.push(`${e.kind} ${e.q}: right at a city of ${other[2]}`);
  }
  const none = table.entries.filter((e) => e.expect.none);
  for (const e of none) if (judge(table, e, { found: true, lat: 0, lng: 0 }).verdict !== 'wrong') misfits.push(`${e.kind} ${e.q}: applied, not wrong`);
  return { checked: checked + none.length, misfits };
}

// node judge.mjs ANSWERS.json [TITLE]: the figures of answers made elsewhere;
// node judge.mjs --self-check: the table against itself.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const table = loadTable();
  if (process.argv[2] === '--self-check') {
    const { checked, misfits } = selfCheck(table);
    for (const m of misfits.slice(0, 30)) console.log(m);
    console.log(`${checked - misfits.length} passed, ${misfits.length} failed`);
    process.exit(misfits.length ? 1 : 0);
  }
  if (process.argv[2] === '--markdown') {
    const read = (f) => JSON.parse(readFileSync(f, 'utf8').replace(/\bNaN\b/g, 'null')).answers;
    console.log(markdown(table, read(process.argv[3]), read(process.argv[4])));
    process.exit(0);
  }
  const answers = JSON.parse(readFileSync(process.argv[2], 'utf8'));
  console.log(report(table, answers.answers ?? answers, { title: process.argv[3] ?? answers.title ?? '' }).text);
}
