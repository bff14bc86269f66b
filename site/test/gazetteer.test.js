import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gazetteerText, packText } from '../tools/pack.mjs';
import { buildGazetteerText, openGazetteer, lookup, queryVariants, decodeGzipBase64 } from '../src/gazetteer.js';

// A GeoNames cities row: id name ascii alternates lat lng class code CC ... population.
function row(id, name, ascii, alts, lat, lng, cc, pop) {
  const f = Array(19).fill('');
  Object.assign(f, { 0: id, 1: name, 2: ascii, 3: alts.join(','), 4: lat, 5: lng, 8: cc, 14: pop });
  return f.join('\t');
}

// The real data, through the same gzip+base64 path the page uses.
const world = openGazetteer(await decodeGzipBase64(packText(gazetteerText())));

test('finds well-known places within 0.05°', () => {
  const cases = [
    ['北京', 116.4, 39.9],
    ['上海', 121.47, 31.23],
    ['Paris', 2.35, 48.85],
    ['New York', -74.01, 40.71],
    ['广州市', 113.26, 23.13],
    ['广州', 113.26, 23.13],
    ['  paris  ', 2.35, 48.85],
    ['BEIJING', 116.4, 39.9],
    ['东京', 139.69, 35.69],
    ['London', -0.13, 51.51],
  ];
  for (const [q, lng, lat] of cases) {
    const hit = lookup(world, q);
    assert.ok(hit, `no hit for ${q}`);
    assert.ok(Math.abs(hit.lng - lng) < 0.05 && Math.abs(hit.lat - lat) < 0.05, `${q}: got ${hit.lng},${hit.lat} (${hit.name})`);
  }
});

test('misses and empty queries give null', () => {
  for (const q of ['', '   ', '\t', null, undefined, 'qxzqxzqxz', '不存在的地方名字']) assert.equal(lookup(world, q), null, String(q));
});

test('keeps Chinese alternate names and reports the matched one', () => {
  const hit = lookup(world, '北京市');
  assert.equal(hit.name, 'Beijing');
  assert.equal(hit.label, '北京市');
  assert.equal(hit.country, 'CN');
});

const small = openGazetteer(
  buildGazetteerText([
    row(1, 'Parisville', 'Parisville', [], 10, 20, 'XX', 5000000),
    row(2, 'Paris', 'Paris', ['巴黎'], 48.85341, 2.3488, 'FR', 2138551),
    row(3, 'Paris', 'Paris', [], 33.66094, -95.55551, 'US', 24782),
    row(4, 'Zhongshan', 'Zhongshan', ['中山市', 'zhong shan'], 22.52, 113.39, 'CN', 3000000),
    row(5, 'İstanbul', 'Istanbul', ['伊斯坦布尔'], 41.01384, 28.94966, 'TR', 14804116),
    row(6, 'Hong Kong', 'Hong Kong', ['香港'], 22.27832, 114.17469, 'HK', 7012738),
    '',
    'broken row',
  ]),
);

test('exact names beat prefixes; population ranks within each', () => {
  const cases = [
    ['paris', 'FR'], // exact, the more populous Paris
    ['pari', 'XX'], // only prefixes: the most populous one
    ['巴黎', 'FR'],
    ['中山', 'CN'], // Han prefix of 中山市
    ['中山市', 'CN'],
    ['istanbul', 'TR'], // via the ASCII name; İ must not shift offsets
    ['香港特别行政区', 'HK'], // suffix stripped
  ];
  for (const [q, cc] of cases) assert.equal(lookup(small, q)?.country, cc, q);
  assert.equal(lookup(small, 'İstanbul').lat, 41.0138);
});

test('only Han-script alternates are kept; fields are compact', () => {
  const text = buildGazetteerText([row(4, 'Zhongshan', 'Zhongshan', ['中山市', 'zhong shan', 'Чжуншань'], 22.52, 113.39, 'CN', 1)]);
  assert.equal(text, '22.52,113.39,CN\tZhongshan\t中山市\n');
});

test('query variants strip one Chinese administrative suffix', () => {
  const cases = [
    ['广州市', ['广州市', '广州']],
    ['  四川省 ', ['四川省', '四川']],
    ['香港特别行政区', ['香港特别行政区', '香港']],
    ['市', ['市']],
    ['Paris', ['paris']],
    ['', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(queryVariants(q), want, q);
});
