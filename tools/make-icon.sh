#!/usr/bin/env bash
# Redraws the desktop program's icon, packaging/verdaxel.png (64x64): a plus
# maze seen from above, the closed arms up and down with their walls, the
# open arms left and right, the animal in the right arm. Needs ImageMagick.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/packaging/verdaxel.png}
convert -size 64x64 xc:none \
  -fill '#263238' -draw 'roundrectangle 1,1 62,62 10,10' \
  -fill '#cfd8dc' -draw 'rectangle 25,6 38,57' \
  -fill '#eceff1' -draw 'rectangle 6,25 57,38' \
  -fill '#ff7043' -draw 'rectangle 23,6 25,25 rectangle 38,6 40,25 rectangle 23,38 25,57 rectangle 38,38 40,57' \
  -fill '#5d4037' -draw 'ellipse 47,31.5 6,3.5 0,360 circle 53,31.5 55,31.5' \
  -strip "PNG32:$out"
echo "make-icon: $out"
