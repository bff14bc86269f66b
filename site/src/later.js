// The page's code that its first frame does not need (src/more.js: the
// search, the candidate list, Nominatim, the labels and division borders,
// the nearest place), read once that frame is on screen: build.mjs writes it
// as a script beside the page, and the program serves it among its data.
import { ASSET_BASE } from './assets.js';
import { once } from './once.js';

export const LATER_SCRIPT = 'map-more.js';

// Asked for once; a failed read is tried again on the next call.
export const loadLater = once(() => import(ASSET_BASE + LATER_SCRIPT));
