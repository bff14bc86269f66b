// The coarse world drawn first, { scale, land, borders } as
// tools/coarseworldlines.mjs makes it: a constant of the build, as JSON text
// (tools/pageconstants.mjs).
export default JSON.parse(TALVOREN_COARSE_WORLD);
