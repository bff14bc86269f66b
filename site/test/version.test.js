import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import '../tools/pageglobals.mjs'; // before the page modules that take the build's constants
import { versionMessage, parseVersion, compareVersions, LATEST } from '../src/update/version.js';
import { programVersion } from '../tools/settings.mjs';

// The update page names the program's own version (the CMake project's, as
// major.minor) as the latest one.
test('latest version is the program version', () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const [, major, minor] = /project\(talvoren VERSION (\d+)\.(\d+)/.exec(cmake);
  assert.equal(LATEST, `${major}.${minor}`);
});

test('version messages', () => {
  const cases = [
    ['Talvoren1.0', '您的版本：1.0 / 最新版本：1.0 — 已是最新版本'],
    ['Talvoren0.9', '您的版本：0.9 / 最新版本：1.0 — 有新版本'],
    ['Talvoren1.0.1', '您的版本：1.0.1 / 最新版本：1.0 — 已是最新版本'],
    ['1.0', '您的版本：1.0 / 最新版本：1.0 — 已是最新版本'],
    ['Talvoren', '无法识别的版本：Talvoren / 最新版本：1.0'],
    ['<b>x</b>', '无法识别的版本：<b>x</b> / 最新版本：1.0'],
    ['', '未提供版本号 / 最新版本：1.0'],
    [null, '未提供版本号 / 最新版本：1.0'],
  ];
  for (const [v, want] of cases) assert.equal(versionMessage(v), want, String(v));
});

test('dotted versions compare numerically', () => {
  const cases = [['1.0', '1.0', 0], ['1', '1.0', 0], ['0.9', '1.0', -1], ['1.10', '1.9', 1], ['2.0', '10.0', -1]];
  for (const [a, b, want] of cases) assert.equal(compareVersions(a, b), want, `${a} vs ${b}`);
  assert.equal(parseVersion('Talvoren12.3'), '12.3');
});

test("the build's own version wins over CMakeLists.txt's, and is major.minor", () => {
  const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const [, major, minor] = /project\(talvoren VERSION (\d+)\.(\d+)/.exec(cmake);
  assert.equal(programVersion({}), `${major}.${minor}`);
  assert.equal(programVersion({ TALVOREN_VERSION: '7.12' }), '7.12');
  for (const bad of ['', '1', '1.0.0', 'v1.0', '1.0\n', '<b>']) {
    assert.throws(() => programVersion({ TALVOREN_VERSION: bad }), /major\.minor/, JSON.stringify(bad));
  }
});
