#!/usr/bin/env bash
# The man pages as built: verdaxel-score(1)'s OPTIONS name every option its
# --help lists and its EXIT STATUS every status the help names; every page
# has its NAME, SYNOPSIS and DESCRIPTION and renders without a warning from
# man (when man is installed).
#
#   man_pages_test.sh VERDAXEL-SCORE PAGES-FOLDER
set -euo pipefail
scorer=$1
pages=$2
status=0
fail() {
  echo "FAILED: $*" >&2
  status=1
}

# A page's section (.SH NAME up to the next .SH) as plain text.
section() {
  zcat "$1" | awk -v name="$2" '
    /^\.SH / { on = ($0 == ".SH " name || $0 == ".SH \"" name "\"") ; next }
    on' | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\&//g'
}

score_page=$pages/verdaxel-score.1.gz
[ -s "$score_page" ] || { echo "FAILED: no $score_page" >&2; exit 1; }
help=$("$scorer" --help)
options=$(section "$score_page" OPTIONS)
names=$(grep -E '^  -' <<<"$help" | grep -oE '(^|[ ,])--?[A-Za-z][A-Za-z0-9-]*' | tr -d ' ,' | sort -u)
[ "$(wc -l <<<"$names")" -gt 30 ] || fail "read only $(wc -l <<<"$names") options from --help"
for name in $names; do
  grep -qE -- "(^|[^A-Za-z0-9-])$name([^A-Za-z0-9-]|\$)" <<<"$options" ||
    fail "verdaxel-score(1) OPTIONS lacks $name"
done
echo "verdaxel-score(1) OPTIONS: looked for the $(wc -w <<<"$names") options of --help"

statuses=$(awk '/^exit status:/ { on = 1; next } on && /^$/ { exit } on' <<<"$help" |
  grep -oE '^  [0-9]+(, [0-9]+)*' | grep -oE '[0-9]+' | sort -un)
[ -n "$statuses" ] || fail "--help names no exit status"
listed=$(section "$score_page" "EXIT STATUS" | grep -E '^\.B [0-9]+$' | cut -d' ' -f2 | sort -un)
[ "$statuses" = "$listed" ] ||
  fail "exit statuses: --help names $(echo $statuses), verdaxel-score(1) lists $(echo $listed)"

for page in "$pages"/*.1.gz; do
  for heading in NAME SYNOPSIS DESCRIPTION; do
    zcat "$page" | grep -qx "\.SH $heading" || fail "$(basename "$page") has no $heading"
  done
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  fi
done
echo "pages checked: $(cd "$pages" && echo *.1.gz)"
exit $status
