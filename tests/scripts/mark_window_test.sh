#!/usr/bin/env bash
# verdaxel-mark driven as a person would, on a virtual display: a video of
# a turned maze whose geometry is known, a settings file whose row gives a
# wrong plus (tens of pixels and degrees off), the centre dragged onto the
# maze's centre and nudged with the arrow keys, a closed arm's tip dragged
# round and the last degrees turned with '.', an arm's edge dragged out to
# R, the closed pair swapped and swapped back, Ctrl+S refused on a file
# spoilt meanwhile, then Ctrl+S. Then verdaxel-score
# --settings scores the video with the plus saved, and its summary holds
# the known geometry within 1 pixel and 0.5 degree. A screenshot is taken
# at each step.
#
#   mark_window_test.sh VERDAXEL-MARK VERDAXEL-SCORE MAKE-MAZE-VIDEO WITH-XVFB
#
# VERDAXEL_SHOTS=DIR keeps the screenshots there (else in the test's own
# folder, removed at the end). Exits 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
mark=$1
scorer=$2
make_video=$3
with_xvfb=$4

for tool in Xvfb xdotool xwd convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: no $tool (scripts/install-deps installs it)"
    exit 77
  fi
done
if [ -z "${MARK_TEST_ON_DISPLAY:-}" ]; then
  MARK_TEST_ON_DISPLAY=1 exec "$with_xvfb" bash "$0" "$@"
fi

dir=$(mktemp -d /tmp/verdaxel-mark.XXXXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
shots=${VERDAXEL_SHOTS:-$dir/shots}
mkdir -p "$shots"
fail() {
  echo "FAILED: $*" >&2
  [ -f "$dir/mark.log" ] && { [ -n "${VERDAXEL_MARK_LOG:-}" ] && cp "$dir/mark.log" "$VERDAXEL_MARK_LOG"; tail -n 20 "$dir/mark.log" >&2; }
  exit 1
}
step=0
shot() {  # NAME: the whole screen as shots/NN-NAME.png
  step=$((step + 1))
  sleep 0.4
  xwd -root -silent | convert xwd:- "$shots/$(printf %02d $step)-$1.png"
}

read -r tx ty tr ta tl < <("$make_video" "$dir/maze.avi")
echo "the maze: x0 $tx, y0 $ty, r $tr, angle $ta, arm length $tl"
# Wrong by 25 and 20 pixels, 8 pixels of R and 20 degrees.
wx=$((tx + 25)); wy=$((ty - 20)); wr=$((tr - 8)); wl=150
wa=$(awk -v a="$ta" 'BEGIN { print a - 20 }')
printf 'file,x0,y0,r,angle,arm_length,group\nmaze.avi,%s,%s,%s,%s,%s,controls\n' \
  "$wx" "$wy" "$wr" "$wa" "$wl" >"$dir/set.csv"

cd "$dir"
"$mark" --settings set.csv >"$dir/mark.log" 2>&1 &
pid=$!
wid=
# Reading the background takes a few seconds, and longer in a sanitizer build.
for _ in $(seq 1800); do
  wid=$(xdotool search --name '^verdaxel-mark: maze\.avi' 2>/dev/null | head -n 1 || true)
  if [ -n "$wid" ] && ! xdotool getwindowname "$wid" | grep -q reading; then break; fi
  kill -0 "$pid" 2>/dev/null || fail "verdaxel-mark ended: $(cat "$dir/mark.log")"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window"
xdotool getwindowname "$wid" | grep -q reading && fail "the video was not read within 180 s"
eval "$(xdotool getwindowgeometry --shell "$wid")"
ox=$X; oy=$Y  # the picture's top left corner: zoom 1, not scrolled
xdotool windowfocus "$wid" 2>/dev/null || true
shot start

# Screen position of picture point x y.
at() { awk -v x="$1" -v y="$2" -v ox="$ox" -v oy="$oy" 'BEGIN { printf "%d %d", ox + x, oy + y }'; }
# The picture point u along the open arms and v along the closed arms from
# centre x y, for angle a, rounded to a whole pixel.
plus_point() {
  awk -v x="$1" -v y="$2" -v a="$3" -v u="$4" -v v="$5" 'BEGIN {
    r = a * 3.14159265358979 / 180
    printf "%d %d\n", int(x + u * cos(r) - v * sin(r) + 1000.5) - 1000,
                   int(y + u * sin(r) + v * cos(r) + 1000.5) - 1000 }'
}
drag() {  # X1 Y1 X2 Y2, picture points
  local from to
  from=$(at "$1" "$2")
  to=$(at "$3" "$4")
  # shellcheck disable=SC2086
  xdotool mousemove $from sleep 0.1 mousedown 1 sleep 0.1
  local mx=$(( ($1 + $3) / 2 )) my=$(( ($2 + $4) / 2 ))
  # shellcheck disable=SC2086
  xdotool mousemove $(at "$mx" "$my") sleep 0.1 mousemove $to sleep 0.1 mouseup 1
}

# The centre: dragged to two pixels left of the maze's, then nudged right.
drag "$wx" "$wy" "$((tx - 2))" "$ty"
shot centre-dragged
xdotool key Right Right
shot centre-nudged

# The upper closed arm's tip (the plus's arm length along its angle), taken
# round to about half a degree short of the maze's angle, at the maze's arm
# length; then '.' turns it the rest in steps of 0.1 degree.
read -r px py < <(plus_point "$tx" "$ty" "$wa" 0 "-$wl")
read -r qx qy < <(plus_point "$tx" "$ty" "$(awk -v a="$ta" 'BEGIN { print a - 0.5 }')" 0 "-$tl")
drag "$px" "$py" "$qx" "$qy"
shot tip-dragged
got=$(awk -v x="$((qx - tx))" -v y="$((qy - ty))" 'BEGIN { printf "%.2f", atan2(x, -y) * 180 / 3.14159265358979 }')
presses=$(awk -v a="$ta" -v g="$got" 'BEGIN { n = (a - g) / 0.1; printf "%d", n < 0 ? -int(-n + 0.5) : int(n + 0.5) }')
echo "the tip's drag gave $got degrees; turning $presses steps of 0.1"
if [ "$presses" -gt 0 ]; then
  for _ in $(seq "$presses"); do xdotool key period; done
fi
shot turned

# The upper arm's edge (half way along it, on its right side) dragged out
# to the maze's R.
along=$(( (wr + tl) / 2 ))
read -r ex ey < <(plus_point "$tx" "$ty" "$ta" "$wr" "-$along")
read -r fx fy < <(plus_point "$tx" "$ty" "$ta" "$tr" "-$along")
drag "$ex" "$ey" "$fx" "$fy"
shot edge-dragged

# The closed pair swapped, and back.
xdotool key s
shot swapped
xdotool key s

# A settings file spoilt meanwhile (a quote left open) is not saved into:
# it stays as it was, and the window stays with the marks.
cp set.csv set.good
printf 'file,x0\n"maze.avi,3\n' >set.csv
cp set.csv set.spoilt
xdotool key ctrl+s
for _ in $(seq 300); do
  grep -q "not saved" "$dir/mark.log" && break
  sleep 0.1
done
shot not-saved
grep -q "not saved: set.csv: not a CSV table" "$dir/mark.log" ||
  fail "no refusal to save into a file that is not a CSV table"
cmp -s set.csv set.spoilt || fail "Ctrl+S changed a file that is not a CSV table"
[ -e set-marked ] && fail "Ctrl+S wrote pictures for a file it could not save into"
kill -0 "$pid" 2>/dev/null || fail "verdaxel-mark ended on a file it could not save into"
mv set.good set.csv

xdotool key ctrl+s
for _ in $(seq 300); do
  grep -q maze_picture "$dir/set.csv" && break
  sleep 0.1
done
shot saved
grep -q maze_picture "$dir/set.csv" || fail "Ctrl+S saved nothing: $(cat "$dir/set.csv")"
cat "$dir/set.csv"
picture=$(awk -F, 'NR == 2 { print $NF }' "$dir/set.csv")
[ -s "$dir/$picture" ] || fail "no picture at $picture"
grep -q '^maze.avi,.*,controls,' "$dir/set.csv" || fail "the row lost its group: $(cat "$dir/set.csv")"

# Closed from the keyboard, with nothing left unsaved: no question asked.
xdotool key Escape
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the window did not close after Escape"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "verdaxel-mark exited $status"

# Scored with the plus saved, and the picture it was marked on: the camera
# has not moved, so the maze stays as marked.
"$scorer" -q --auto --settings set.csv --csv out.csv 2>score.log ||
  fail "verdaxel-score failed: $(cat score.log)"
column() {  # NAME: its cell in the summary's first row
  awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == name) c = i }
                        NR == 2 { print $c }' out.csv
}
for name in x0 y0 r angle; do
  [ -n "$(column "$name")" ] || fail "no $name in the summary: $(head -n 2 out.csv)"
done
[ "$(column maze_from)" = "marked and followed" ] ||
  fail "the summary says the maze came from '$(column maze_from)'"
[ "$(column camera_dx),$(column camera_dy),$(column camera_turn)" = "0.0,0.0,0.00" ] ||
  fail "the camera moved: $(column camera_dx),$(column camera_dy),$(column camera_turn)"
echo "scored with: x0 $(column x0), y0 $(column y0), r $(column r), angle $(column angle)"
awk -v x="$(column x0)" -v y="$(column y0)" -v r="$(column r)" -v a="$(column angle)" \
    -v tx="$tx" -v ty="$ty" -v tr="$tr" -v ta="$ta" 'BEGIN {
  ok = (x - tx <= 1 && tx - x <= 1 && y - ty <= 1 && ty - y <= 1 && r - tr <= 1 && tr - r <= 1 &&
        a - ta <= 0.5 && ta - a <= 0.5)
  exit ok ? 0 : 1 }' || fail "the summary's plus is not the maze's $tx $ty $tr $ta"
echo "PASSED: marked and scored at the maze's geometry"
