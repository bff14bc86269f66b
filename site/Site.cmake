# Builds the map page we ship from site/ with its locked npm packages.
find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

set(TALVOREN_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set(TALVOREN_SITE_MAP ${TALVOREN_SITE_DIR}/map.html)
# The map page's code read after its first frame (site/src/page/later.js).
set(TALVOREN_SITE_LATER ${TALVOREN_SITE_DIR}/map-more.js)
set(TALVOREN_SITE_ASSETS_XML ${TALVOREN_SITE_DIR}/assets.gresource.xml)
set(TALVOREN_SITE_ASSETS_C ${CMAKE_BINARY_DIR}/talvoren-assets.c)
set(TALVOREN_SITE_STAMP ${CMAKE_BINARY_DIR}/site-npm-ci.stamp)
# Two steps, so that an edit to the page does not rebuild a minute of data.
# The page (seconds): its own sources, and the tools it bundles computed
# (mainland China's outline, the coarse world, the version: ours, given in the
# environment, so a new version reruns the command). The data (a minute or more): the
# tools, and what the page shares with them (src/shared/, the only page folder
# a tool may import: site/test/layout.test.js).
file(GLOB_RECURSE TALVOREN_SITE_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/src/*)
list(APPEND TALVOREN_SITE_PAGE_SOURCES ${CMAKE_SOURCE_DIR}/site/build.mjs
     ${CMAKE_SOURCE_DIR}/site/tools/mainlandoutline.mjs ${CMAKE_SOURCE_DIR}/site/tools/coarseworldlines.mjs
     ${CMAKE_SOURCE_DIR}/site/tools/worldlines.mjs ${CMAKE_SOURCE_DIR}/site/tools/settings.mjs
     ${CMAKE_SOURCE_DIR}/site/tools/pageconstants.mjs)
file(GLOB_RECURSE TALVOREN_SITE_DATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/site/tools/*
     ${CMAKE_SOURCE_DIR}/site/data/* ${CMAKE_SOURCE_DIR}/site/src/shared/*)
# No data tool reads these; they are the page's.
list(REMOVE_ITEM TALVOREN_SITE_DATA_SOURCES ${CMAKE_SOURCE_DIR}/site/tools/mainlandoutline.mjs
     ${CMAKE_SOURCE_DIR}/site/tools/coarseworldlines.mjs
     ${CMAKE_SOURCE_DIR}/site/tools/pageconstants.mjs ${CMAKE_SOURCE_DIR}/site/tools/pageglobals.mjs)

# The settings CMakeLists.txt sets once that the page's tools read too
# (tools/settings.mjs).
set(TALVOREN_SITE_SETTINGS TALVOREN_RESOURCE_PREFIX=${TALVOREN_RESOURCE_PREFIX}
    TALVOREN_ASSET_NAME_PATTERN=${TALVOREN_ASSET_NAME_PATTERN} TALVOREN_ASSET_SCHEME=${TALVOREN_ASSET_SCHEME}
    TALVOREN_ASSET_HOST=${TALVOREN_ASSET_HOST} TALVOREN_ASSET_PATH=${TALVOREN_ASSET_PATH})
# The outside services only the page reads (a new address rebuilds the page, not its data).
set(TALVOREN_SITE_SERVICES TALVOREN_TILE_URL=${TALVOREN_TILE_URL} TALVOREN_GEOCODER_URL=${TALVOREN_GEOCODER_URL})

add_custom_command(
  OUTPUT ${TALVOREN_SITE_STAMP}
  COMMAND ${NPM} ci --prefix ${CMAKE_SOURCE_DIR}/site --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${TALVOREN_SITE_STAMP}
  DEPENDS ${CMAKE_SOURCE_DIR}/site/package.json ${CMAKE_SOURCE_DIR}/site/package-lock.json
  COMMENT "Installing the map page's npm packages")
add_custom_command(
  OUTPUT ${TALVOREN_SITE_MAP} ${TALVOREN_SITE_LATER} ${TALVOREN_SITE_DIR}/update.html
  COMMAND ${CMAKE_COMMAND} -E env TALVOREN_VERSION=${TALVOREN_VERSION} ${TALVOREN_SITE_SETTINGS} ${TALVOREN_SITE_SERVICES}
          ${NODE} ${CMAKE_SOURCE_DIR}/site/build.mjs --page ${TALVOREN_SITE_DIR}
  DEPENDS ${TALVOREN_SITE_STAMP} ${TALVOREN_SITE_PAGE_SOURCES}
  COMMENT "Bundling the map page"
  VERBATIM)
add_custom_command(
  OUTPUT ${TALVOREN_SITE_ASSETS_XML}
  COMMAND ${CMAKE_COMMAND} -E env ${TALVOREN_SITE_SETTINGS}
          ${NODE} ${CMAKE_SOURCE_DIR}/site/tools/assets.mjs ${TALVOREN_SITE_DIR}
  DEPENDS ${TALVOREN_SITE_STAMP} ${TALVOREN_SITE_DATA_SOURCES}
  COMMENT "Building the map page's data"
  VERBATIM)
add_custom_target(talvoren_site_page DEPENDS ${TALVOREN_SITE_MAP} ${TALVOREN_SITE_LATER} ${TALVOREN_SITE_DIR}/update.html)
add_custom_target(talvoren_site_data DEPENDS ${TALVOREN_SITE_ASSETS_XML})

# The data the page reads on demand: which files there are is known only
# once the data is built, so the bundle's list is the build's own output and
# the compiler's dependency file names the files in it.
add_custom_command(
  OUTPUT ${TALVOREN_SITE_ASSETS_C}
  COMMAND ${GLIB_COMPILE_RESOURCES} --target=${TALVOREN_SITE_ASSETS_C} --generate-source --manual-register
          --c-name talvoren_assets --sourcedir=${TALVOREN_SITE_DIR}/assets
          --dependency-file=${TALVOREN_SITE_ASSETS_C}.xml.d ${TALVOREN_SITE_ASSETS_XML}
  COMMAND ${CMAKE_COMMAND} -DIN=${TALVOREN_SITE_ASSETS_C}.xml.d -DOUT=${TALVOREN_SITE_ASSETS_C}.d
          -DTARGET=${TALVOREN_SITE_ASSETS_C} -P ${CMAKE_SOURCE_DIR}/site/DepFile.cmake
  DEPENDS ${TALVOREN_SITE_ASSETS_XML} ${CMAKE_SOURCE_DIR}/site/DepFile.cmake
  DEPFILE ${TALVOREN_SITE_ASSETS_C}.d
  COMMENT "Compiling the map page's data")
