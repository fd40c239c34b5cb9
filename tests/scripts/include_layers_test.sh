#!/usr/bin/env bash
# The folders' includes point one way, as their libraries link: a folder's
# sources include "folder/..." headers of their own folder and of the folders
# after it in the order below, never of one before it, so no two folders can
# include each other round a circle. tools/, bench/ and tests/ include
# anything and nothing of the order includes them. Every folder the top
# CMakeLists.txt adds that holds C or C++ sources has its place.
#
#   include_layers_test.sh SOURCE-DIR
set -euo pipefail
src=$1
order=(app mark cli playback view analysis video)
free=(tools bench tests)
status=0

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done
for folder in "${free[@]}"; do rank[$folder]=free; done

sources() { find "$src/$1" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \); }

folders=$(sed -nE 's/^[[:space:]]*add_subdirectory\(([A-Za-z0-9_-]+)\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$folders" ] || { echo "FAILED: no add_subdirectory in $src/CMakeLists.txt" >&2; exit 1; }
for folder in $folders; do
  [ -n "${rank[$folder]:-}" ] && continue
  if [ -n "$(sources "$folder" | head -n 1)" ]; then
    echo "FAILED: $folder/ holds sources but has no place in the order (${order[*]})" >&2
    status=1
  fi
done

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"/]+)/'
checked=0
for folder in "${order[@]}"; do
  [ -d "$src/$folder" ] || { echo "FAILED: no folder $folder/ in $src" >&2; status=1; continue; }
  mapfile -t files < <(sources "$folder")
  checked=$((checked + ${#files[@]}))
  [ "${#files[@]}" -gt 0 ] || continue
  # file:line:text of each quoted include with a folder in its path.
  while IFS=: read -r file line text; do
    [[ $text =~ $include ]] || continue
    target=${BASH_REMATCH[1]}
    theirs=${rank[$target]:-}
    [ -n "$theirs" ] || continue  # a path inside the folder itself
    where=${file#"$src"/}:$line
    if [ "$theirs" = free ]; then
      echo "FAILED: $where: $folder/ includes $target/, which only tools/, bench/ and tests/ may include" >&2
      status=1
    elif [ "$theirs" -lt "${rank[$folder]}" ]; then
      echo "FAILED: $where: $folder/ includes $target/, which comes before it (${order[*]})" >&2
      status=1
    fi
  done < <(grep -nHE "$include" "${files[@]}" || true)
done

[ "$checked" -gt 0 ] || { echo "FAILED: no sources found under $src" >&2; exit 1; }
[ "$status" -eq 0 ] && echo "the includes of $checked files follow the order ${order[*]}"
exit "$status"
