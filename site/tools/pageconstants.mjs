// The constants the page's code takes from its build, computed by node from
// the locked packages and the build settings: mainland China's outline
// (src/geo/mainland.js), the coarse world of the first frame (src/map/coarseworld.js), the program's version (src/update/release.js), the address
// of its data files (src/core/assetloader.js) and of the outside services it uses
// online, the tiles and the geocoder. build.mjs defines them in the page
// bundle; node finds them as globals once tools/pageglobals.mjs has run (the
// tests of those modules import it first).
import { mainlandData } from './mainlandoutline.mjs';
import { coarseWorldData } from './coarseworldlines.mjs';
import { buildSetting, programVersion } from './settings.mjs';

// What the program serves a data file NAME at: assetBase() + NAME.
export const assetBase = () =>
  `${buildSetting('TALVOREN_ASSET_SCHEME')}://${buildSetting('TALVOREN_ASSET_HOST')}${buildSetting('TALVOREN_ASSET_PATH')}`;

// The tiles' address template ({z}, {x}, {y}) and the geocoder's search address.
export const tileUrl = () => buildSetting('TALVOREN_TILE_URL');
export const geocoderUrl = () => buildSetting('TALVOREN_GEOCODER_URL');
// What the page's Content-Security-Policy allows of each: its origin.
export const serviceOrigin = (address) => new URL(address.replace(/[{}]/g, '')).origin;

// Each a string; the outline as its JSON text, which the page parses (an
// object defined in the bundle would be set up apart from the module that reads it).
export const pageConstants = () => ({
  TALVOREN_MAINLAND: JSON.stringify(mainlandData()),
  TALVOREN_COARSE_WORLD: JSON.stringify(coarseWorldData()),
  TALVOREN_RELEASE: programVersion(),
  TALVOREN_ASSET_BASE: assetBase(),
  TALVOREN_TILE_URL: tileUrl(),
  TALVOREN_GEOCODER_URL: geocoderUrl(),
});
