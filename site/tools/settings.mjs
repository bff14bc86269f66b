// What the top-level CMakeLists.txt sets once and the page's build reads:
// the build settings, set(NAME "value") or, for a cache entry, set(NAME
// "default" CACHE ...), and the program's version. The CMake build passes
// them to node in the environment, and that wins; a build or a test by hand
// reads them (a cache entry's default) from CMakeLists.txt itself.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const cmakeLists = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt');

// The first match of `pattern` in CMakeLists.txt, or an error saying what is missing.
function fromCMakeLists(pattern, missing) {
  const m = pattern.exec(readFileSync(cmakeLists, 'utf8'));
  if (!m) throw new Error(`no ${missing} in ${cmakeLists}`);
  return m;
}

export function buildSetting(name, env = process.env) {
  if (env[name] !== undefined) return env[name];
  return fromCMakeLists(new RegExp(`^set\\(${name} "([^"]*)"(?:\\)| CACHE )`, 'm'), `set(${name} "...")`)[1];
}

// The program's version as it shows and reports it: major.minor of the
// project version (CMake gives its own as TALVOREN_VERSION).
export function programVersion(env = process.env) {
  const given = env.TALVOREN_VERSION;
  if (given !== undefined) {
    if (!/^\d+\.\d+$/.test(given)) throw new Error(`TALVOREN_VERSION ${JSON.stringify(given)} is not major.minor`);
    return given;
  }
  const m = fromCMakeLists(/\bproject\(\s*talvoren\s+VERSION\s+(\d+)\.(\d+)/, 'project version');
  return `${m[1]}.${m[2]}`;
}
