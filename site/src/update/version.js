// Version check for the update page: "/?v=Talvoren1.0".
import RELEASE from './release.js';

// The version this build of the program is.
export const LATEST = RELEASE;

// The version is the trailing dotted number; anything before it names the product.
export function parseVersion(v) {
  const m = /(\d+(?:\.\d+)*)\s*$/.exec(String(v ?? ''));
  return m ? m[1] : null;
}

export function compareVersions(a, b) {
  const pa = a.split('.').map(Number);
  const pb = b.split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d) return Math.sign(d);
  }
  return 0;
}

// The sentence shown to the user for a ?v= value.
export function versionMessage(v, latest = LATEST) {
  const yours = parseVersion(v);
  if (v === null || v === undefined || String(v).trim() === '') return `未提供版本号 / 最新版本：${latest}`;
  if (!yours) return `无法识别的版本：${String(v)} / 最新版本：${latest}`;
  const verdict = compareVersions(yours, latest) < 0 ? '有新版本' : '已是最新版本';
  return `您的版本：${yours} / 最新版本：${latest} — ${verdict}`;
}
