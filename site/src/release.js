// The program's version, as tools/version.mjs reads it. The page bundle
// carries it computed (build.mjs); node tests compute it here.
import { programVersion } from '../tools/version.mjs';

export default programVersion();
