#!/usr/bin/env bash
# The batch report in a real browser: a mixed batch (two groups and a
# video without one, a maze given by hand, a room without a maze, a text
# file named as a video) scored with --report, and the page loaded from the
# file system by headless Chromium. Checked in the DOM the browser made,
# after its script ran: a row per video, the flags where the batch made
# them happen, the filters and the sort given in the page's address, no
# script error; a screenshot that is not empty. verdaxel-report over the
# CSV then writes the same page. Then a batch where every video failed.
#
#   report_browser_test.sh VERDAXEL-SCORE MAKE-REPORT-BATCH VERDAXEL-REPORT
#
# VERDAXEL_SHOTS=DIR keeps the screenshots there. Exits 77 (skipped) when
# Chromium is not installed (scripts/install-deps installs it).
set -euo pipefail
scorer=$1
make_batch=$2
report=$3

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIPPED: no chromium (scripts/install-deps installs it)"
  exit 77
fi
dir=$(mktemp -d /tmp/verdaxel-report.XXXXXX)
trap 'rm -rf "$dir"' EXIT
shots=${VERDAXEL_SHOTS:-$dir/shots}
mkdir -p "$shots"
fail() {
  echo "FAILED: $*" >&2
  [ -f "$dir/browser.log" ] && tail -n 20 "$dir/browser.log" >&2
  exit 1
}

# The browser on the page, with a profile of its own; its log (the page's
# console among it) goes to browser.log.
browse() {
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --disable-extensions --disable-dev-shm-usage --user-data-dir="$dir/profile" \
    --enable-logging=stderr --v=0 --hide-scrollbars "$@" 2>>"$dir/browser.log"
}
# The DOM of the page at $1 (with the address's part after # in $2).
dom() { browse --dump-dom "file://$1${2:-}" >"$dir/dom.html" || fail "chromium could not load $1${2:-}"; }
count() { grep -o -- "$1" "$dir/dom.html" | wc -l; }
expect_count() {  # PATTERN N WHAT
  local n
  n=$(count "$1")
  [ "$n" -eq "$2" ] || fail "$3: $n, expected $2"
}
ready() {
  grep -q '<html lang="en" data-ready-ms="[0-9]*" data-ready="yes" data-loaded-ms="[0-9]*"' "$dir/dom.html" ||
    fail "the page's script did not run to its end: $(grep -o '<html[^>]*>' "$dir/dom.html")"
}

"$make_batch" "$dir/batch"
status=0
"$scorer" -q --settings "$dir/batch/settings.csv" --csv "$dir/out/results.csv" \
  --report "$dir/out/report" 2>"$dir/score.log" || status=$?
[ "$status" -eq 1 ] || fail "verdaxel-score exited $status, expected 1 (some videos not scored): $(cat "$dir/score.log")"
page=$dir/out/report/index.html
videos=$(($(wc -l <"$dir/out/results.csv") - 1))
[ "$videos" -eq 9 ] || fail "the CSV holds $videos videos, expected 9"

# As it opens: every video, each with its flags.
dom "$page"
ready
expect_count '<tr data-kind=' "$videos" "rows"
expect_count '<tr data-kind="[^"]*" data-flags="" ' 4 "clean rows"
for pair in notes.avi:not-scored empty-room.avi:refused treated-3.mp4:maze-given \
  treated-2.mp4:exposure control-3.mp4:few-placed; do
  file=${pair%%:*}
  flag=${pair#*:}
  grep -q "data-flags=\"[^\"]*$flag[^\"]*\" data-file=\"$dir/batch/$file\"" "$dir/dom.html" ||
    fail "$file is not flagged $flag"
done
expect_count '<img class="thumb"' 8 "thumbnails (every video but the text file)"
grep -q '<img class="thumb" alt="plot" width=[^>]* src="thumbs/control-1.png"' "$dir/dom.html" ||
  fail "the first row's thumbnail was not loaded"
grep -q '<th>control</th><th>treated</th><th>(no group)</th>' "$dir/dom.html" || fail "the groups' table"
expect_count '<svg class="measure"' 5 "group pictures"

# Filtered by flag, then by status, from the page's address.
dom "$page" "#flag=clean"
ready
expect_count '<tr data-kind=[^>]*hidden' 5 "rows hidden by the clean filter"
grep -q '>4 of 9 videos shown<' "$dir/dom.html" || fail "the count of rows shown under the clean filter"
dom "$page" "#kind=refused"
expect_count '<tr data-kind=[^>]*hidden' 8 "rows hidden by the refused filter"

# Every column, added by the script from the page's data.
dom "$page" "#every"
ready
columns=$(head -n 1 "$dir/out/results.csv" | tr ',' '\n' | wc -l)
expect_count '<th[^>]*data-name=' $((columns + 2)) "headings with every column"
expect_count '<td class="t x">1:1</td>' 7 "pixel_aspect cells of the scored videos"

# Sorted by open arm time, highest first: the CSV's order of that column
# (its 7th; the paths before it hold no comma), the videos without one last.
dom "$page" "#sort=open_time_percent-down"
ready
grep -q 'data-name="open_time_percent" data-type="num" aria-sort="descending"' "$dir/dom.html" ||
  fail "the sorted column is not marked"
want=$(tail -n +2 "$dir/out/results.csv" | awk -F, '$7 != "" { print $7 " " $1 }' | sort -s -k1,1gr |
  awk '{ print $2 }' | head -n 5)
got=$(grep -o '<tr data-kind="[^"]*" data-flags="[^"]*" data-file="[^"]*"' "$dir/dom.html" |
  sed 's/.*data-file="//; s/"$//' | head -n 5)
[ "$want" = "$got" ] || fail "sorted by open time: $(echo $got), expected $(echo $want)"

# A click on the third row opens its plot large, the arrow key the next
# one's: the page with a few lines appended that do what a hand would.
sed 's|</body>|<script>var r=document.querySelectorAll("#videos tbody tr");r[2].cells[3].click();\
document.dispatchEvent(new KeyboardEvent("keydown",{key:"ArrowDown"}));</script></body>|' "$page" \
  >"$dir/out/report/clicked.html"
dom "$dir/out/report/clicked.html"
grep -q '<div id="big" role="dialog" aria-label="plot" class="open"><img alt="plot" src="plots/treated-1.png">' \
  "$dir/dom.html" || fail "a row's click and the arrow key do not open the next plot: $(grep -o '<div id="big".\{0,160\}' "$dir/dom.html")"
browse --window-size=1400,1000 --screenshot="$shots/report-plot.png" "file://$dir/out/report/clicked.html" >/dev/null

if grep -E 'CONSOLE.*(Uncaught|Error)' "$dir/browser.log"; then fail "the page's script failed"; fi

browse --window-size=1400,1000 --screenshot="$shots/report.png" "file://$page" >/dev/null
browse --window-size=1400,2600 --screenshot="$shots/report-whole.png" "file://$page" >/dev/null
for shot in report report-whole report-plot; do
  [ -s "$shots/$shot.png" ] || fail "no screenshot $shot.png"
  colours=$(identify -format %k "$shots/$shot.png" 2>/dev/null || echo 0)
  [ "$colours" -gt 50 ] || fail "$shot.png is empty: $colours colours"
done

# verdaxel-report over the CSV writes the same page again, keeping the
# thumbnails the batch drew; only the line naming the program's version
# may differ (the two programs of a build partly remade).
cp "$page" "$dir/first.html"
"$report" "$dir/out/results.csv" "$dir/out/report" 2>>"$dir/score.log" || fail "verdaxel-report failed"
version='^<div class="sub">[0-9]* videos · '
cmp -s <(grep -v "$version" "$page") <(grep -v "$version" "$dir/first.html") ||
  fail "verdaxel-report wrote another page than the batch's"
[ "$(grep -c "$version" "$page")" -eq 1 ] || fail "the page's version line is not where the test looks"

# Every video failed: a page that says so.
printf 'file,group\nnotes.avi,a\nempty-room.avi,b\n' >"$dir/batch/failed.csv"
status=0
"$scorer" -q --settings "$dir/batch/failed.csv" --csv "$dir/failed/results.csv" \
  --report "$dir/failed/report" 2>>"$dir/score.log" || status=$?
[ "$status" -eq 1 ] || fail "the failed batch exited $status"
dom "$dir/failed/report/index.html"
ready
expect_count '<tr data-kind=' 2 "rows of the failed batch"
grep -q 'No video of this batch was scored' "$dir/dom.html" || fail "the failed batch's page does not say so"
grep -q 'No video was scored: there are no numbers to compare.' "$dir/dom.html" || fail "the failed batch's groups"

if grep -E 'CONSOLE.*(Uncaught|Error)' "$dir/browser.log"; then fail "the page's script failed"; fi
echo "report_browser_test: passed (screenshots in $shots)"
