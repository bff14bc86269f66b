# Builds the map page we ship from site/ with its locked npm packages.
find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

set(TALVOREN_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(TALVOREN_SITE_MAP ${TALVOREN_SITE_DIR}/map.html)
set(TALVOREN_SITE_ASSETS_XML ${TALVOREN_SITE_DIR}/assets.gresource.xml)
set(TALVOREN_SITE_ASSETS_C ${CMAKE_BINARY_DIR}/talvoren-assets.c)
set(TALVOREN_SITE_STAMP ${CMAKE_BINARY_DIR}/site-npm-ci.stamp)
file(GLOB_RECURSE TALVOREN_SITE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/src/* ${CMAKE_SOURCE_DIR}/site/tools/*)

add_custom_command(
  OUTPUT ${TALVOREN_SITE_STAMP}
  COMMAND ${NPM} ci --prefix ${CMAKE_SOURCE_DIR}/site --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${TALVOREN_SITE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/site/package.json ${CMAKE_SOURCE_DIR}/site/package-lock.json
  COMMENT "Installing the map page's npm packages")
add_custom_command(
  OUTPUT ${TALVOREN_SITE_MAP} ${TALVOREN_SITE_DIR}/update.html ${TALVOREN_SITE_ASSETS_XML}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/site/build.mjs ${TALVOREN_SITE_DIR}
  DEPENDS ${TALVOREN_SITE_STAMP} ${CMAKE_SOURCE_DIR}/site/build.mjs ${TALVOREN_SITE_SOURCES}
          ${CMAKE_SOURCE_DIR}/CMakeLists.txt
  COMMENT "Bundling the map page")

# The data the page reads on demand: which files there are is known only
# once the page is built, so the bundle's list is the build's own output and
# the compiler's dependency file names the files in it.
add_custom_command(
  OUTPUT ${TALVOREN_SITE_ASSETS_C}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${TALVOREN_SITE_ASSETS_C} --generate-source --manual-register
          --c-name talvoren_assets --sourcedir=${TALVOREN_SITE_DIR}/assets
          --dependency-file=${TALVOREN_SITE_ASSETS_C}.d ${TALVOREN_SITE_ASSETS_XML}
  DEPENDS ${TALVOREN_SITE_ASSETS_XML}
  DEPFILE ${TALVOREN_SITE_ASSETS_C}.d
  COMMENT "Compiling the map page's data")
