// The program's version, as tools/programversion.mjs reads it: a constant of the
// build (tools/pageconstants.mjs).
export default TALVOREN_RELEASE;
