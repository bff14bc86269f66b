// Mainland China's outline, { scale, rings } as tools/mainland.mjs makes it.
// The page bundle carries the computed data in place of this module
// (build.mjs); node tests compute it here.
import { mainlandData } from '../tools/mainland.mjs';

export default mainlandData();
