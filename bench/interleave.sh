#!/usr/bin/env bash
# Compares builds of the program on one list by interleaved runs: N rounds,
# each executable once per round in a shuffled order, so that the machine's
# slow and fast spells fall on all of them alike. Prints the median wall
# time, the median processor time (user and system, all threads) and the
# peak resident memory of each. Needs GNU time.
#
#   bench/interleave.sh 16 list1000000.lst old/src/trevik new/src/trevik
#
# Each run is `<exe> -f13,0,0 -o<report> <list>`: load, search, report to a file.
set -euo pipefail
n=$1; list=$(realpath "$2"); shift 2
declare -A times
declare -A cpu
declare -A rss
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r=0;r<n;r++)); do
  for b in $(printf '%s\n' "$@" | shuf); do
    /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$b" -f13,0,0 "-o$work/report.txt" "$list" >/dev/null 2>&1 || true
    read -r t m u s <"$work/time"
    times[$b]+="$t "; rss[$b]+="$m "; cpu[$b]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END{print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }
for b in "$@"; do
  med=$(echo ${times[$b]} | median)
  med_cpu=$(echo ${cpu[$b]} | median)
  mx=$(echo ${rss[$b]} | tr ' ' '\n' | sort -n | tail -1)
  echo "$b median ${med}s  cpu ${med_cpu}s  peak ${mx}KB  all: ${times[$b]}"
done
