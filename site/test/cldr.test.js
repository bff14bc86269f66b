import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cldrTerritoryNames, cldrSubdivisionNames } from '../tools/cldr.mjs';

// A locale folder as cldr-localenames-full lays it out.
function fixture(locales) {
  const dir = mkdtempSync(join(tmpdir(), 'cldr-'));
  for (const [locale, territories] of Object.entries(locales)) {
    mkdirSync(join(dir, locale));
    writeFileSync(join(dir, locale, 'territories.json'), JSON.stringify({ main: { [locale]: { localeDisplayNames: { territories } } } }));
  }
  return dir;
}

test('territory names: every locale, short and variant forms, only two-letter codes that are places', () => {
  const dir = fixture({
    ru: { BS: 'Багамы', BM: 'Бермудские о-ва', CX: 'о-в Рождества', PS: 'Палестинские территории', 'PS-alt-short': 'Палестина', '001': 'весь мир', QO: 'Внешняя Океания', ZZ: 'неизвестный регион', XK: 'Косово', 'US-alt-menu': 'не эта' },
    ko: { KR: '대한민국', 'KR-alt-short': '한국' },
  });
  try {
    const names = cldrTerritoryNames({ dir });
    assert.deepEqual([...names.keys()].sort(), ['BM', 'BS', 'CX', 'KR', 'PS', 'XK']);
    assert.deepEqual(names.get('KR'), ['대한민국', '한국']);
    assert.deepEqual(names.get('PS'), ['Палестинские территории', 'Палестина']);
    // Russian's abbreviated word for island(s), written out as well.
    assert.deepEqual(names.get('BM'), ['Бермудские о-ва', 'Бермудские острова']);
    assert.deepEqual(names.get('CX'), ['о-в Рождества', 'остров Рождества']);
  } finally {
    rmSync(dir, { recursive: true });
  }
  assert.equal(cldrTerritoryNames({ dir: '/nonexistent' }).size, 0);
});

test("the package's names: a few per language the other sources lack", () => {
  const names = cldrTerritoryNames();
  assert.ok(names.size >= 249, `${names.size} codes`);
  const cases = [
    ['RU', 'ロシア'],
    ['RU', '러시아'],
    ['KR', '한국'],
    ['TW', '대만'],
    ['US', 'アメリカ'],
    ['PS', 'Palästina'],
    ['SZ', 'Swasiland'],
    ['CD', 'Congo (DRC)'],
    ['BM', 'Бермудские острова'],
  ];
  for (const [cc, name] of cases) assert.ok(names.get(cc)?.includes(name), `${cc} ${name}`);
  for (const code of ['001', '419', 'QO', 'ZZ']) assert.equal(names.get(code), undefined, code);
});

test('subdivision names by ISO 3166-2 code', () => {
  const names = cldrSubdivisionNames();
  assert.ok(names.get('RU-ALT')?.includes('Altai Krai'));
  assert.ok(names.get('RU-KB')?.includes('Kabardino-Balkar'));
  assert.ok(names.get('JP-01')?.includes('Hokkaidō'));
  assert.equal(cldrSubdivisionNames({ dir: '/nonexistent' }).size, 0);
});
