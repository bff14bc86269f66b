// The program's version as it shows and reports it: major.minor of the
// project version in the top-level CMakeLists.txt, the one place it is set.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const cmakeLists = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'CMakeLists.txt');

export function programVersion() {
  const m = /\bproject\(\s*talvoren\s+VERSION\s+(\d+)\.(\d+)/.exec(readFileSync(cmakeLists, 'utf8'));
  if (!m) throw new Error(`no project version in ${cmakeLists}`);
  return `${m[1]}.${m[2]}`;
}
