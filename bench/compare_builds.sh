#!/usr/bin/env bash
# Runs two builds of both executables on the real lists under several option
# sets and compares standard output, standard error, exit status and report
# file byte for byte: a change that must not change behaviour must show
# "same" everywhere.
#
#   bench/compare_builds.sh <old build>/src <new build>/src
set -euo pipefail
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root/tests/data/real"   # the lists are named relative to it

runs=(
  "-Apath: -f13,0,20 walnut-cpm_PCB_DIR226"
  "-Apath: -f13,0,0 walnut-cpm_PCB_DIR226"
  "-Apath: -a-1 walnut-cpm_SF_SFFILES.226"
  "-Apath: -f13,0,30 walnut-cpm_SF_SFFILES.226"
  "-A- -f13,0,20 walnut-cpm_00-INDEX.TXT"
  "-A- walnut-cpm_00-INDEX.TXT"
  "-Apath: walnut-cpm_00-INDEX.TXT"
  "-Apath: -S\\simtel -S\\cpm -f13,1024,0 walnut-cpm_RBBS_ALL.DIR"
  "-Apath: -S\\simtel -S\\cpm -f13,0,50 -a12 walnut-cpm_RBBS_ALL.DIR"
  "-A- BFDS_FILES.BBS"
  "-A- -f18,0,40 BFDS_FILES.BBS"
  "-AArea: BFDSLIST.TXT"
  "-AArea: -a-1 -E- BFDSLIST.TXT"
)
differ=0
for run in "${runs[@]}"; do
  read -r -a arguments <<<"$run"
  for exe in trevik Trevik2; do
    for target in screen file; do
      for side in old new; do
        bin=${!side}
        extra=()
        if [ "$target" = file ]; then
          rm -f "$work/$side.report"
          extra=("-o$work/$side.report")
        fi
        set +e
        "$bin/$exe" "${extra[@]}" "${arguments[@]}" >"$work/$side.out" 2>"$work/$side.err"
        echo $? >"$work/$side.status"
        set -e
        [ -f "$work/$side.report" ] || : >"$work/$side.report"
      done
      verdict=same
      for part in out err status report; do
        cmp -s "$work/old.$part" "$work/new.$part" || verdict="DIFFERENT ($part)"
      done
      [ "$verdict" = same ] || differ=1
      printf '%-8s %-6s %-70s %s\n' "$exe" "$target" "$run" "$verdict"
    done
  done
done
exit $differ
