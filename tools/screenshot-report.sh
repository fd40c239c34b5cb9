#!/usr/bin/env bash
# Retakes the README's picture of the batch report: the mixed batch of
# verdaxel-make-report-batch (two groups, a video without one, a maze given
# by hand, a room without a maze, a text file) scored with --report, its
# page taken by headless Chromium.
# Usage: tools/screenshot-report.sh [build] [output.png]   (after `make build`)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
out=$(realpath -m "${2:-$root/docs/report.png}")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
"$build/tools/verdaxel-make-report-batch" batch
"$build/cli/verdaxel-score" -q --settings batch/settings.csv --csv results.csv --report report || true
chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$folder/profile" \
  --hide-scrollbars --window-size=1400,2200 --screenshot="$out" "file://$folder/report/index.html" \
  2>/dev/null
echo "wrote $out"
