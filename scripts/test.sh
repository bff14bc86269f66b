#!/bin/sh
# Sets up, builds and runs the whole test suite, under a virtual X display
# when there is none.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-tests -G Ninja -DTALVOREN_BUILD_TESTS=ON
cmake --build build-tests
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- \
    ctest --test-dir build-tests --output-on-failure "$@"
fi
exec ctest --test-dir build-tests --output-on-failure "$@"
