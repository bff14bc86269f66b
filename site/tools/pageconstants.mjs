// The constants the page's code takes from its build, computed by node from
// the locked packages and the build settings: mainland China's outline
// (src/mainland.js) and the program's version (src/release.js). build.mjs
// defines them in the page bundle; node finds them as globals once
// tools/pageglobals.mjs has run (the tests of those modules import it first).
import { mainlandData } from './mainland.mjs';
import { programVersion } from './version.mjs';

// Each a string; the outline as its JSON text, which the page parses (an
// object defined in the bundle would be set up apart from the module that reads it).
export const pageConstants = () => ({ TALVOREN_MAINLAND: JSON.stringify(mainlandData()), TALVOREN_RELEASE: programVersion() });
