// The page's code that its first frame does not need (src/page/more.js: the
// search, the candidate list, Nominatim, the labels and division borders,
// the nearest place), read once that frame is on screen: build.mjs writes it
// as a script beside the page, and the program serves it among its data.
import { LATER_SCRIPT } from '../shared/formats.js';
import { once } from '../core/once.js';

export { LATER_SCRIPT };

// Asked for once, at the address the program serves its data files at (a
// constant of the build); a failed read is tried again on the next call.
export const loadLater = once(() => import(TALVOREN_ASSET_BASE + LATER_SCRIPT));
