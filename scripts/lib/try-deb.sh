#!/usr/bin/env bash
# Run by scripts/check-fresh inside a bare Debian 12 root, with the package
# and the sample video in /tmp: installs the package as a user would and runs
# the programs from PATH, the scorer on the sample (with its batch report,
# then the report again from its CSV), the window on a virtual display with
# the sample named on its command line.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd /tmp
apt-get update -qq
apt-get install -y -qq ./verdaxel_*.deb >/dev/null
dpkg -L verdaxel | grep -E '^/usr/(bin|share/man|share/applications|share/icons)/.*[^/]$'
missing=$(ldd /usr/bin/verdaxel /usr/bin/verdaxel-score /usr/bin/verdaxel-report | grep 'not found' || true)
[ -z "$missing" ] || { echo "libraries the package did not bring:"; echo "$missing"; exit 1; }
verdaxel-score --version
# The window's --help and --version need no display; the documents Debian
# policy asks for are there.
verdaxel --version
verdaxel --help >/dev/null
for doc in copyright changelog.Debian.gz changelog.gz; do
  [ -s "/usr/share/doc/verdaxel/$doc" ] || { echo "the package has no /usr/share/doc/verdaxel/$doc"; exit 1; }
done
verdaxel-score --auto lab-sample.mp4 | tee table.txt
awk '$NF == "Status" { header = NR; next }
     header && NR == header + 1 { ok = ($NF == "ok") }
     END { exit !ok }' table.txt || { echo "verdaxel-score: no row with the status ok"; exit 1; }
verdaxel-score -q lab-sample.mp4 --csv results.csv --report report
verdaxel-report results.csv report-again
for page in report/index.html report-again/index.html; do
  grep -q '<tr data-kind="ok"' "$page" || { echo "$page: no row of the sample scored ok"; exit 1; }
done
[ -s report/thumbs/lab-sample.png ] || { echo "the report has no thumbnail of the sample's plot"; exit 1; }
echo "verdaxel-score --report and verdaxel-report: the sample's page written"

# The window. The X server and xdotool are installed only now, so that they
# cannot bring in a library the package should have asked for.
apt-get install -y -qq --no-install-recommends xvfb xdotool >/dev/null
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display 2>xvfb.log &
for _ in $(seq 200); do [ -s display ] && break; sleep 0.1; done
[ -s display ] || { cat xvfb.log; echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 display)
verdaxel lab-sample.mp4 &
pid=$!
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --pid "$pid" --name '^Verdaxel$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "verdaxel: no window titled Verdaxel appeared"; exit 1; }
echo "verdaxel: its window is shown ($(xdotool getwindowgeometry "$window" | grep -o 'Geometry: .*'))"
kill "$pid"
