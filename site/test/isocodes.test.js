import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readMo, isoCountryNames } from '../tools/isocodes.mjs';

// A catalogue as msgfmt writes it: header, the two tables, the strings.
function mo(pairs, bigEndian = false) {
  const n = pairs.length;
  const head = 28;
  const strings = [];
  let at = head + 16 * n;
  const table = (list) =>
    list.map((s) => {
      const b = Buffer.from(s, 'utf8');
      const entry = [b.length, at];
      strings.push(b, Buffer.alloc(1));
      at += b.length + 1;
      return entry;
    });
  const o = table(pairs.map((p) => p[0]));
  const t = table(pairs.map((p) => p[1]));
  const words = [0x950412de, 0, n, head, head + 8 * n, 0, 0, ...o.flat(), ...t.flat()];
  const buf = Buffer.alloc(words.length * 4);
  words.forEach((w, i) => (bigEndian ? buf.writeUInt32BE(w, i * 4) : buf.writeUInt32LE(w, i * 4)));
  return Buffer.concat([buf, ...strings]);
}

test('a gettext catalogue is read in either byte order; a broken one gives nothing', () => {
  const pairs = [['Korea, Republic of', '大韩民国'], ['Spain', 'España']];
  for (const big of [false, true]) assert.deepEqual([...readMo(mo(pairs, big))], pairs);
  assert.equal(readMo(Buffer.from('not a catalogue at all, no')).size, 0);
  const cut = mo(pairs).subarray(0, 60);
  assert.ok(readMo(cut).size < 2);
});

test("official names and their translations, from the system's iso-codes", () => {
  const names = isoCountryNames();
  assert.ok(names.size >= 249, `${names.size} countries`);
  const cases = [
    ['KR', 'Republic of Korea'],
    ['KR', '大韩民国'],
    ['RU', 'Российская Федерация'],
    ['ES', 'Kingdom of Spain'],
    ['AE', '阿拉伯聯合酋長國'],
  ];
  for (const [cc, name] of cases) assert.ok(names.get(cc)?.includes(name), `${cc} ${name}`);
  // Brackets naming another country only say whose part it is: Сен-Мартен
  // (Франция) is Saint Martin, Франция France alone; 大韓民国 (韓国) and
  // Holy See (Vatican City State) give both names.
  assert.ok(!names.get('MF')?.includes('Франция'), 'not MF Франция');
  for (const [cc, name] of [['KR', '韓国'], ['VA', 'Vatican City State'], ['FR', 'Франция']]) assert.ok(names.get(cc)?.includes(name), `${cc} ${name}`);
  assert.equal(isoCountryNames({ json: '/nonexistent.json' }).size, 0);
});
