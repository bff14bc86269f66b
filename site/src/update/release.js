// The program's version, as tools/settings.mjs reads it: a constant of the
// build (tools/pageconstants.mjs).
export default TALVOREN_RELEASE;
