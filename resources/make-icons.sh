#!/usr/bin/env bash
# Renders the program icon "MAINICON" (a dispenser with its display board) from kvset540.svg at
# 16–256 px and packs them into Kvset540.ico, the 256 px image PNG-compressed as Explorer's large
# icons expect. The SVG is drawn on a 192 unit grid so that the small sizes stay crisp.
# Needs librsvg2-bin (rsvg-convert) and icoutils (icotool).
set -euo pipefail
cd "$(dirname "$0")"
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --format png --output "mainicon_$s.png" kvset540.svg
done
# Windows draws the small sizes from the bitmap entries; the 256 px one is stored as PNG (-r).
icotool --create --output Kvset540.ico mainicon_16.png mainicon_24.png mainicon_32.png \
  mainicon_48.png mainicon_64.png mainicon_128.png --raw=mainicon_256.png
