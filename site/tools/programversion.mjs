// The program's version as it shows and reports it: major.minor of the
// project version. The CMake build passes its own as TALVOREN_VERSION, and
// that wins; a build or a test by hand reads it from the top-level
// CMakeLists.txt, the one place it is set.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const cmakeLists = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt');

export function programVersion(env = process.env) {
  const given = env.TALVOREN_VERSION;
  if (given !== undefined) {
    if (!/^\d+\.\d+$/.test(given)) throw new Error(`TALVOREN_VERSION ${JSON.stringify(given)} is not major.minor`);
    return given;
  }
  const m = /\bproject\(\s*talvoren\s+VERSION\s+(\d+)\.(\d+)/.exec(readFileSync(cmakeLists, 'utf8'));
  if (!m) throw new Error(`no project version in ${cmakeLists}`);
  return `${m[1]}.${m[2]}`;
}
