#!/bin/sh
# Regenerates the PNG icons (needs rsvg-convert from librsvg2-bin).
# 16 px has its own pixel-aligned drawing; the others come from talvoren.svg.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48; do
  src=talvoren.svg
  [ -f "talvoren-$size.svg" ] && src="talvoren-$size.svg"
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" -o "${size}x${size}/talvoren.png" "$src"
done
