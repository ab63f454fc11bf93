#!/usr/bin/env bash
# Draws the program icon "MAINICON" (a dispenser with its display board) at 16, 24, 32 and 48 px
# and packs them into Kvset540.ico. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
big=$(mktemp --suffix=.png)
trap 'rm -f "$big"' EXIT
# Drawn on a 192 px canvas, then scaled down.
convert -size 192x192 xc:none \
  -fill '#1f4e8c' -stroke '#10284a' -strokewidth 6 -draw 'roundrectangle 22,14 138,182 14,14' \
  -fill '#0b1420' -stroke '#9cc3f0' -strokewidth 5 -draw 'rectangle 38,32 122,88' \
  -stroke none -fill '#3cf06a' \
  -draw 'rectangle 48,44 60,76' -draw 'rectangle 72,44 84,76' -draw 'rectangle 96,44 108,76' \
  -fill '#e8eef6' -draw 'rectangle 38,108 122,124' -draw 'rectangle 38,138 122,154' \
  -fill none -stroke '#f2a33a' -strokewidth 10 -draw 'path "M 138,60 C 176,60 176,120 164,150"' \
  -fill '#f2a33a' -stroke '#10284a' -strokewidth 4 -draw 'polygon 150,140 178,140 172,176 156,176' \
  "$big"
for s in 16 24 32 48; do
  convert "$big" -filter Lanczos -resize ${s}x${s} -depth 8 -define png:color-type=6 "mainicon_$s.png"
done
convert mainicon_16.png mainicon_24.png mainicon_32.png mainicon_48.png Kvset540.ico
