#!/usr/bin/env bash
# Measures the program on generated lists beside `wc -l` on the same files
# and beside the pairwise reference search, and prints a Markdown table.
#
#   bench/run_benchmarks.sh            (from the project's root)
#
# Needs GNU time (/usr/bin/time) for the peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset bench >/dev/null && cmake --build --preset bench -j2 >/dev/null
bin="$root/build/bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"   # the lists are named relative to it

best() {  # best wall time of three runs of "$@", in seconds
  local best_time=""
  for _ in 1 2 3; do
    local start t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t=$(awk "BEGIN{printf \"%.3f\", $(date +%s.%N) - $start}")
    if [ -z "$best_time" ] || awk "BEGIN{exit !($t < $best_time)}"; then best_time=$t; fi
  done
  echo "$best_time"
}

peak_kb() {  # peak resident memory of one run of "$@", in KiB
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
  tail -1 "$work/time"
}

echo "| entries | list size | wc -l (s) | trevik, whole run to -o file (s) | ratio | peak memory (MB) |"
echo "|---|---|---|---|---|---|"
for n in 100000 500000 1000000; do
  "$bin/bench/gen_list" 42 "$n" "list$n.lst"
  size=$(du -m "list$n.lst" | cut -f1)
  wc_time=$(best wc -l "list$n.lst")
  run_time=$(best "$bin/src/trevik" -f13,0,0 "-oreport$n.txt" "list$n.lst")
  peak=$(peak_kb "$bin/src/trevik" -f13,0,0 "-oreport$n.txt" "list$n.lst")
  ratio=$(awk "BEGIN{printf \"%.1f\", $run_time / $wc_time}")
  echo "| $n | ${size} MB | $wc_time | $run_time | $ratio | $((peak / 1024)) |"
done

echo
echo "| entries | pairwise reference (s) | trevik (s) | speed-up | same output |"
echo "|---|---|---|---|---|"
for n in 20000 100000; do
  [ -f "list$n.lst" ] || "$bin/bench/gen_list" 42 "$n" "list$n.lst"
  /usr/bin/time -f "%e" -o "$work/time" "$bin/bench/trevik_pairwise" -f13,0,0 "list$n.lst" >"pair$n.txt" 2>&1
  pair_time=$(tail -1 "$work/time")
  fast_time=$(best "$bin/src/Trevik2" -f13,0,0 "list$n.lst")
  "$bin/src/Trevik2" -f13,0,0 "list$n.lst" >"fast$n.txt"
  same=no
  cmp -s "pair$n.txt" "fast$n.txt" && same=yes
  speedup=$(awk "BEGIN{printf \"%.0f\", $pair_time / $fast_time}")
  echo "| $n | $pair_time | $fast_time | ${speedup}x | $same |"
done
