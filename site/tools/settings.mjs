// Build settings that the top-level CMakeLists.txt sets once, as
// set(NAME "value") or, for a cache entry, set(NAME "default" CACHE ...).
// The CMake build passes them to node in the environment, and that wins; a
// build or a test by hand reads them (a cache entry's default) from
// CMakeLists.txt itself.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const cmakeLists = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt');

export function buildSetting(name, env = process.env) {
  if (env[name] !== undefined) return env[name];
  const m = new RegExp(`^set\\(${name} "([^"]*)"(?:\\)| CACHE )`, 'm').exec(readFileSync(cmakeLists, 'utf8'));
  if (!m) throw new Error(`no set(${name} "...") in ${cmakeLists}`);
  return m[1];
}
