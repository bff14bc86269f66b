// Mainland China's outline, { scale, rings } as tools/mainlandoutline.mjs makes it:
// a constant of the build, as JSON text (tools/pageconstants.mjs).
export default JSON.parse(TALVOREN_MAINLAND);
