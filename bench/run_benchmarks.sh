#!/usr/bin/env bash
# Measures the program on generated lists beside `wc -l` on the same files,
# on dense lists beside realistic ones of the same length, and beside the
# pairwise reference search; prints Markdown tables.
#
#   bench/run_benchmarks.sh [rounds] [growth rounds]
#
# from the project's root; 7 rounds by default, and 3 for the table of
# growth up to 16,000,000 entries, whose largest list takes 1.9 GB of disk
# and a quarter of a minute a run.
#
# Times are medians of interleaved runs: each round runs every command of a
# table once, in a shuffled order, so that the machine's slow and fast
# spells fall on all of them alike. Ratios are ratios of those medians.
# Needs GNU time (/usr/bin/time) for the peak memory.
set -euo pipefail
rounds=${1:-7}
growth_rounds=${2:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset bench >/dev/null && cmake --build --preset bench -j2 >/dev/null
bin="$root/build/bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"   # the lists are named relative to it

declare -A runs peaks
# interleave NAME=COMMAND...: runs each command `rounds` times, interleaved;
# fills runs[NAME] with its wall times and peaks[NAME] with its peak KiB,
# taken by GNU time in one more run. The commands are split into words: the
# paths have no blanks.
interleave() {
  local -A commands
  local pair name start end
  for pair in "$@"; do commands[${pair%%=*}]=${pair#*=}; done
  for name in "${!commands[@]}"; do
    runs[$name]=""
    # shellcheck disable=SC2086
    /usr/bin/time -f "%M" -o "$work/time" ${commands[$name]} >/dev/null 2>&1
    peaks[$name]=$(tail -1 "$work/time")
  done
  for ((r = 0; r < rounds; r++)); do
    for name in $(printf '%s\n' "${!commands[@]}" | shuf); do
      # The shell's own clock, to the microsecond, with no process around
      # the command.
      start=$EPOCHREALTIME
      # shellcheck disable=SC2086
      ${commands[$name]} >/dev/null 2>&1
      end=$EPOCHREALTIME
      runs[$name]+="$(awk "BEGIN{printf \"%.4f\", $end - $start}") "
    done
  done
}
median() {  # of runs[$1]
  echo ${runs[$1]} | tr ' ' '\n' | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
trevik() { echo "$bin/src/trevik -f13,0,0 -oreport.txt $1"; }

echo "Realistic lists beside wc -l, $rounds interleaved rounds:"
echo
echo "| entries | list size | wc -l (s) | trevik, whole run to -o file (s) | ratio | peak memory (MB) |"
echo "|---|---|---|---|---|---|"
for n in 100000 500000 1000000; do
  "$bin/bench/gen_list" 42 "$n" "list$n.lst"
  interleave "wc=wc -l list$n.lst" "trevik=$(trevik "list$n.lst")"
  echo "| $n | $(du -m "list$n.lst" | cut -f1) MB | $(median wc) | $(median trevik) |" \
       "$(ratio "$(median trevik)" "$(median wc)") | $((peaks[trevik] / 1024)) |"
done

echo
echo "Realistic lists from 1,000,000 to 16,000,000 entries beside wc -l, $growth_rounds interleaved"
echo "rounds; the growth is the time against that of half as many entries; the memory"
echo "beyond the list is the peak less the list's size, per entry:"
echo
echo "| entries | list size | wc -l (s) | trevik (s) | ratio | growth | peak memory (MB) | beyond the list (B/entry) |"
echo "|---|---|---|---|---|---|---|---|"
all_rounds=$rounds
rounds=$growth_rounds
previous=""
for n in 1000000 2000000 4000000 8000000 16000000; do
  [ -f "list$n.lst" ] || "$bin/bench/gen_list" 42 "$n" "list$n.lst"
  interleave "wc=wc -l list$n.lst" "trevik=$(trevik "list$n.lst")"
  bytes=$(stat -c %s "list$n.lst")
  growth=""
  [ -n "$previous" ] && growth=$(ratio "$(median trevik)" "$previous")
  echo "| $n | $((bytes / 1048576)) MB | $(median wc) | $(median trevik) | $(ratio "$(median trevik)" "$(median wc)") |" \
       "$growth | $((peaks[trevik] / 1024)) | $(((peaks[trevik] * 1024 - bytes) / n)) |"
  previous=$(median trevik)
  [ "$n" = 1000000 ] && first=$previous
  [ "$n" -le 2000000 ] || rm "list$n.lst"  # the dense table uses the two smallest
done
echo
echo "From 1,000,000 to 16,000,000 entries: $(ratio "$previous" "$first") times the time."
rounds=$all_rounds

echo
echo "Dense lists (gen_list dense: A0000000.ZIP and on, closely numbered) beside"
echo "realistic ones (gen_list 42), $rounds interleaved rounds:"
echo
echo "| entries | realistic (s) | dense (s) | dense / realistic | realistic peak (MB) | dense peak (MB) |"
echo "|---|---|---|---|---|---|"
for n in 1000000 2000000; do
  "$bin/bench/gen_list" dense "$n" "dense$n.lst"
done
interleave "r1=$(trevik list1000000.lst)" "d1=$(trevik dense1000000.lst)" \
           "r2=$(trevik list2000000.lst)" "d2=$(trevik dense2000000.lst)"
for k in 1 2; do
  echo "| ${k}000000 | $(median r$k) | $(median d$k) | $(ratio "$(median d$k)" "$(median r$k)") |" \
       "$((peaks[r$k] / 1024)) | $((peaks[d$k] / 1024)) |"
done
echo
echo "Growth from 1,000,000 to 2,000,000 entries: realistic $(ratio "$(median r2)" "$(median r1)"),"\
     "dense $(ratio "$(median d2)" "$(median d1)")."

echo
echo "| entries | pairwise reference (s) | trevik (s) | speed-up | same output |"
echo "|---|---|---|---|---|"
for n in 20000 100000; do
  [ -f "list$n.lst" ] || "$bin/bench/gen_list" 42 "$n" "list$n.lst"
  /usr/bin/time -f "%e" -o "$work/time" "$bin/bench/trevik_pairwise" -f13,0,0 "list$n.lst" >"pair$n.txt" 2>&1
  pair_time=$(tail -1 "$work/time")
  interleave "fast=$bin/src/Trevik2 -f13,0,0 list$n.lst"
  fast_time=$(median fast)
  "$bin/src/Trevik2" -f13,0,0 "list$n.lst" >"fast$n.txt"
  same=no
  cmp -s "pair$n.txt" "fast$n.txt" && same=yes
  echo "| $n | $pair_time | $fast_time | $(awk "BEGIN{printf \"%.0f\", $pair_time / $fast_time}")x | $same |"
done
