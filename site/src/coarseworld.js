// The coarse world drawn first, { scale, land, borders } as
// tools/coarseworld.mjs makes it: a constant of the build, as JSON text
// (tools/pageconstants.mjs).
export default JSON.parse(TALVOREN_COARSE_WORLD);
