#!/bin/sh
# Runs the built suites on the current display; arguments go to ctest.
set -eu
cd "$(dirname "$0")/.."
ctest --test-dir build-tests --output-on-failure "$@"
ctest --test-dir build-sanitized --output-on-failure -L sanitized "$@"
