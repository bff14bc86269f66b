# Builds the map page we ship from site/ with its locked npm packages.
find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

set(TALVOREN_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(TALVOREN_SITE_MAP ${TALVOREN_SITE_DIR}/map.html)
set(TALVOREN_SITE_STAMP ${CMAKE_BINARY_DIR}/site-npm-ci.stamp)
file(GLOB_RECURSE TALVOREN_SITE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/src/* ${CMAKE_SOURCE_DIR}/site/tools/*)

add_custom_command(
  OUTPUT ${TALVOREN_SITE_STAMP}
  COMMAND ${NPM} ci --prefix ${CMAKE_SOURCE_DIR}/site --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${TALVOREN_SITE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/site/package.json ${CMAKE_SOURCE_DIR}/site/package-lock.json
  COMMENT "Installing the map page's npm packages")
add_custom_command(
  OUTPUT ${TALVOREN_SITE_MAP} ${TALVOREN_SITE_DIR}/update.html
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/site/build.mjs ${TALVOREN_SITE_DIR}
  DEPENDS ${TALVOREN_SITE_STAMP} ${CMAKE_SOURCE_DIR}/site/build.mjs ${TALVOREN_SITE_SOURCES}
  COMMENT "Bundling the map page")
