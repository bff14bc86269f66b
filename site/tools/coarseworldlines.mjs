// The world the page draws first, while the 1:50m world (the asset
// world-50m.bin) is still being read: Natural Earth 1:110m land and the
// borders between countries (world-atlas) as text lines (tools/worldlines.mjs)
// carried inside the page, about 20 KB. The page puts both through the same
// steps and styles (src/page/main.js).
import { createRequire } from 'node:module';
import { worldLines } from './worldlines.mjs';

const require = createRequire(import.meta.url);

// Units of 1/20° (about 5 km): a pixel is 0.35° at the first zoom.
export const SCALE = 20;

export const coarseWorldData = () => worldLines(require('world-atlas/countries-110m.json'), SCALE);
