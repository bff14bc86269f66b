#!/bin/sh
# Sets up, builds and starts the program.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DTALVOREN_BUILD_TESTS=OFF
cmake --build build
exec build/talvoren
