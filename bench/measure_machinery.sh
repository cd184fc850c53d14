#!/usr/bin/env bash
# Measures what each piece of the program's speed machinery earns: a build
# with bench/machinery.patch applied can leave out one piece at a time, as
# TREVIK_KNOB names it; every variant runs the whole program, interleaved
# with the others, and the medians are compared with the build that leaves
# nothing out ("none", or the first name of a table). Prints Markdown
# tables. Takes about 12 minutes on a quiet machine of 2 cores.
#
#   bench/measure_machinery.sh [rounds]     (from the project's root; default 9)
#
# The patch is for measuring only; it is never part of the program. When
# the code it touches changes, make it again: apply it by hand, then
# `git diff > bench/machinery.patch`.
set -euo pipefail
rounds=${1:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/tree" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git -C "$root" worktree add --detach -q "$work/tree" HEAD
git -C "$work/tree" apply "$root/bench/machinery.patch"
cmake -S "$work/tree" -B "$work/knobs" -DCMAKE_BUILD_TYPE=Release -DTREVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/knobs" -j2 --target trevik >/dev/null
cd "$root"
cmake --preset bench >/dev/null && cmake --build --preset bench -j2 >/dev/null
plain="$root/build/bench/src/trevik"
knobs="$work/knobs/src/trevik"
cd "$work"
"$root/build/bench/bench/gen_list" 42 1000000 realistic1m.lst
"$root/build/bench/bench/gen_list" 42 100000 realistic100k.lst
"$root/build/bench/bench/gen_list" dense 2000000 dense2m.lst

# table LIST "OPTIONS" NAME...: runs each NAME `rounds` times, interleaved
# ("plain": the build without the patch); prints the medians of the wall
# time and of the CPU time (user + system), and each against the first NAME.
table() {
  local list=$1 options=$2 name exe e u s reference reference_cpu wall cpu
  shift 2
  local -A walls cpus
  for ((r = 0; r < rounds; r++)); do
    for name in $(printf '%s\n' "$@" | shuf); do
      exe=$knobs
      [ "$name" = plain ] && exe=$plain
      # shellcheck disable=SC2086
      TREVIK_KNOB=$name /usr/bin/time -f "%e %U %S" -o time.txt "$exe" $options -oreport.txt "$list" >/dev/null 2>&1
      read -r e u s <time.txt
      walls[$name]+="$e "
      cpus[$name]+="$(awk "BEGIN{print $u + $s}") "
    done
  done
  median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
  change() { awk "BEGIN{printf \"%+.0f %%\", ($1 / $2 - 1) * 100}"; }
  reference=$(median "${walls[$1]}")
  reference_cpu=$(median "${cpus[$1]}")
  echo
  echo "\`trevik $options -o<report> $list\`, $rounds interleaved rounds:"
  echo
  echo "| left out | wall (s) | against $1 | CPU (s) | against $1 |"
  echo "|---|---|---|---|---|"
  for name in "$@"; do
    wall=$(median "${walls[$name]}")
    cpu=$(median "${cpus[$name]}")
    echo "| $name | $wall | $(change "$wall" "$reference") | $cpu | $(change "$cpu" "$reference_cpu") |"
  done
}

# "nothing" leaves nothing out, as "none" does: the two show the noise.
table realistic1m.lst "-f13,0,0" none nothing plain smallpages nostretch noscan nopfstart nopffilter \
      nofilter rowmatch threads1 threads4 threads8 noprogress nopflink nodrop noorder nopfreport report1 nomap
table dense2m.lst "-f13,0,0" none nothing notogether twoshares nopfstart nopffilter nofilter rowmatch threads1
table realistic1m.lst "-f13,0,0 -E.GIF -E.JPG -E.PCX -E.WAV -E.MOD" none nothing skipnaive
table realistic100k.lst "-f13,0,0" noimage noimage,nothing noimage,unsorted noimage,noinseek
