import { test } from 'node:test';
import assert from 'node:assert/strict';
import { namesLandmark } from '../src/search/landmarkname.js';
import { createGazetteer } from '../src/search/gazetteer.js';
import { searchShards } from '../tools/searchshards.mjs';

test('a Chinese text names a landmark by the word for its kind after a name of its own', () => {
  const cases = [
    ['天坛', true],
    ['灵隐寺', true],
    ['黄鹤楼', true],
    ['南京南站', true],
    ['武汉大学', true],
    ['人民广场', true],
    ['岳麓山', true],
    ['青海湖', true],
    ['中山公园', true],
    ['浦东机场', true],
    ['天壇', true], // in traditional characters
    ['武漢大學', true],
    ['黃鶴樓', true],
    ['坛', false], // the word alone names nothing
    ['大学', false],
    ['乌镇', false], // a town by its own kind
    ['周庄', false],
    ['北京', false],
    ['Big Ben', false],
    ['Tiantan', false],
  ];
  assert.deepEqual(
    cases.map(([q]) => [q, namesLandmark(q)]),
    cases,
  );
});

const place = (key, kind, names, lng, lat, score, within = [], more = {}) => ({ key, kind, names, lng, lat, score, label: names[0], ctx: '', in: within, ...more });
const shards = searchShards([
  // A seat of a county in Shanxi that bears the name of Beijing's temple.
  place('g1', 'city', ['天坛镇', '天坛'], 111.84, 35.97, 0, ['CN', 'CN.24']),
  // The street about the temple, and the town itself, of the GB/T 2260
  // tables, each shown at its county's point.
  place('t1', 'town', ['天坛街道'], 116.42, 39.93, 0, ['CN', 'CN.22', 'd110101'], { full: '天坛街道', up: '东城区' }),
  place('t2', 'town', ['天坛镇'], 111.85, 35.97, 0, ['CN', 'CN.24', 'd141027'], { full: '天坛镇', up: '浮山县' }),
  // A town named after its bridge, and the tables' town of that name about it.
  place('g6', 'city', ['方顺桥'], 115.3, 38.95, 0, ['CN', 'CN.10']),
  place('t3', 'town', ['方顺桥镇'], 115.4, 38.85, 0, ['CN', 'CN.10', 'd130607'], { full: '方顺桥镇', up: '满城区' }),
  // A town named like a temple, and no town or street named after one.
  place('g7', 'city', ['红庙'], 119.5, 32.4, 0, ['CN', 'CN.04']),
  // A district and a prefecture whose short forms are landmarks' names, and
  // a town of the tables named like the prefecture far from it.
  place('d1', 'district', ['岳阳楼区', '岳阳楼'], 113.09, 29.38, 6e5, ['CN', 'CN.11', 'p4306'], { level: 3, full: '岳阳楼区' }),
  place('p1', 'city', ['唐山市', '唐山'], 118.18, 39.63, 0, ['CN', 'CN.10'], { level: 2, full: '唐山市' }),
  place('t6', 'town', ['唐山镇'], 120.1, 28.9, 0, ['CN', 'CN.02', 'd330783'], { full: '唐山镇', up: '东阳市' }),
  // A prefecture, and a district of another, by their names and short forms.
  place('p2', 'city', ['南京市', '南京'], 118.78, 32.06, 0, ['CN', 'CN.04'], { level: 2, full: '南京市' }),
  place('p3', 'city', ['长沙市', '长沙'], 112.97, 28.2, 0, ['CN', 'CN.11'], { level: 2, full: '长沙市' }),
  place('d2', 'district', ['岳麓区', '岳麓'], 112.92, 28.24, 1e6, ['CN', 'CN.11', 'p3'], { level: 3, full: '岳麓区' }),
  // Towns by their own names, and a large one named like a temple.
  place('g2', 'city', ['乌镇'], 120.49, 30.75, 6e4, ['CN', 'CN.02']),
  place('g3', 'city', ['周庄'], 120.84, 31.12, 2.2e4, ['CN', 'CN.04']),
  place('g4', 'city', ['石佛寺'], 112.3, 33.1, 8e4, ['CN', 'CN.09']),
  // Abroad, a town named like a temple in Japan's way of writing its towns.
  place('g5', 'city', ['金阁寺'], 135.73, 35.04, 3e3, ['JP', 'JP.22']),
  // A small town in Japan and a large one in China that share the names of
  // towns of the tables far from them.
  place('g8', 'city', ['大山'], 133.5, 35.4, 3e3, ['JP', 'JP.31']),
  place('t4', 'town', ['大山镇'], 116.1, 36.2, 0, ['CN', 'CN.25', 'd370181'], { full: '大山镇', up: '章丘区' }),
  place('t5', 'town', ['石佛寺镇'], 123.4, 41.9, 0, ['CN', 'CN.19', 'd210113'], { full: '石佛寺镇', up: '沈北新区' }),
]);
const g = createGazetteer(async (i) => JSON.parse(JSON.stringify(shards[i])));

test("a landmark the data lacks, after a division's name or short form, is that division, approximate, with the text it was found in", async () => {
  const cases = [
    // [text, the key shown or null, the text of the landmark]
    ['南京南站', 'p2', '南京南站'],
    ['南京站', 'p2', '南京站'], // a station bears its place's name
    ['长沙岳麓山', 'p3', '长沙岳麓山'],
    ['岳麓山', null, undefined], // one word for a kind after a name is no landmark of that place (岳麓区)
    ['南京桥', null, undefined],
    ['南京路', null, undefined], // a street is no landmark: nothing
    ['南京市', 'p2', undefined], // the division itself, surely
  ];
  const got = [];
  for (const [q] of cases) {
    const a = await g.lookup(q);
    got.push([q, a.sure ? a.best.key : null, a.landmark]);
  }
  assert.deepEqual(got, cases);
  assert.equal((await g.lookup('南京南站')).approx, true);
});

test("a small place of China that only shares a landmark's name is a candidate where the towns and streets named after the landmark lie elsewhere; a division, or a town by its own kind, is the answer", async () => {
  const cases = [
    // [text, the key applied or null, keys listed]
    ['天坛', null, ['g1', 't1']], // the town listed, and the street named after the temple beside it
    ['方顺桥', 'g6', ['g6']], // the tables' town of the name lies about it: it is that town
    ['红庙', 'g7', ['g7']], // nothing says the name is another place's
    ['天坛镇', 'g1', ['g1', 't2']], // the town asked for by its own kind, and the tables' town
    ['岳阳楼', 'd1', ['d1']], // a division of that name wins over any landmark
    ['唐山', 'p1', ['p1']], // wherever a town of the name lies
    ['乌镇', 'g2', ['g2']],
    ['周庄', 'g3', ['g3']],
    ['石佛寺', 'g4', ['g4']], // a town of 80,000 people is what the name means, wherever 石佛寺镇 lies
    ['金阁寺', 'g5', ['g5']],
    ['大山', null, ['g8', 't4']], // a small town abroad, where China's 大山镇 lies elsewhere
  ];
  const got = [];
  for (const [q] of cases) {
    const a = await g.lookup(q);
    got.push([q, a.sure ? a.best.key : null, a.candidates.map((c) => c.key)]);
  }
  assert.deepEqual(got, cases);
});
