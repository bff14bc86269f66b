// The page's build constants (tools/pageconstants.mjs) as globals, for page
// modules that node runs: import it before them.
import { pageConstants } from './pageconstants.mjs';

Object.assign(globalThis, pageConstants());
