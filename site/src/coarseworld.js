// The coarse world drawn first, { scale, land, borders } as
// tools/coarseworld.mjs makes it. The page bundle carries the computed data
// in place of this module (build.mjs); node tests compute it here.
import { coarseWorldData } from '../tools/coarseworld.mjs';

export default coarseWorldData();
