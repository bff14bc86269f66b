#!/bin/sh
# Sets up, builds and runs the whole test suite, under a virtual X display
# when there is none.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-tests -G Ninja -DTALVOREN_BUILD_TESTS=ON
cmake --build build-tests
# The window tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any report fails them.
cmake -S . -B build-sanitized -G Ninja -DTALVOREN_BUILD_TESTS=ON -DTALVOREN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitized

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" dbus-run-session -- scripts/run-tests.sh "$@"
fi
exec scripts/run-tests.sh "$@"
