#!/bin/sh
# Builds the Debian package from a built tree and checks it as Debian does:
# any lintian error or warning fails.
#   lint-package.sh CPACK_CONFIG OUTDIR LINTIAN
set -eu
config=$1 out=$2 lintian=$3
command -v "$lintian" >/dev/null 2>&1 || { echo "lintian is not installed (scripts/setup.sh installs it)"; exit 1; }
rm -rf "$out"
cpack -G DEB --config "$config" -B "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
set -- "$out"/*.deb
[ -f "$1" ] || { echo "cpack made no package"; cat "$out.log"; exit 1; }
"$lintian" --fail-on error,warning --display-info "$1"
