#!/usr/bin/env bash
# Whole runs of the ThreadSanitizer build on large generated lists, where
# every thread of the program has work: the load's stretches side by side,
# the search's threads on one part and on many, the report's second
# formatting thread. Each run must end as the tested build's does, byte for
# byte, and ThreadSanitizer must report nothing: a report ends the run with
# status 66. Then Ctrl-C in the middle of a dense search, twice: status 9 and
# the abort message, still no report.
#
#   .ci/tsan_runs.sh <tsan build>/src <tested build>/src <gen_list>
set -euo pipefail
tsan=$(cd "$1" && pwd)
tested=$(cd "$2" && pwd)
gen_list=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66"

# A realistic list: areas, descriptions, continuation lines, many parts.
"$gen_list" 42 300000 realistic.lst
# One name after another, all in one part: the search's threads share it.
"$gen_list" dense 600000 dense.lst
# The same, large enough that the search under ThreadSanitizer lasts many
# seconds even on a fast machine: the Ctrl-C below lands in it.
"$gen_list" dense 2000000 interrupted.lst

# Runs `$1`/trevik with the rest as its arguments into files named `$1`.*:
# its standard output, standard error and status.
run() {
  local build=$1
  shift
  local status=0
  "${!build}/trevik" "$@" >"$build.out" 2>"$build.err" || status=$?
  echo "$status" >"$build.status"
}

# The report to the screen or, with -o, to a file, and the same for the
# tested build: everything must agree, and the status must be 0.
whole_run() {
  local target=$1
  shift
  local extra=()
  for build in tsan tested; do
    rm -f "$build.report"
    if [ "$target" = file ]; then
      extra=("-o$build.report")
    fi
    run "$build" "${extra[@]}" "$@"
  done
  echo "trevik $* ($target): status $(cat tsan.status)"
  if [ "$(cat tsan.status)" != 0 ]; then
    cat tsan.err
    exit 1
  fi
  for part in out err status; do
    cmp "tsan.$part" "tested.$part"
  done
  if [ "$target" = file ]; then
    [ -s tsan.report ]
    cmp tsan.report tested.report
  fi
}

whole_run screen realistic.lst
whole_run file -f13,0,20 dense.lst

# Ctrl-C `$1` seconds into a dense search: once the program says how to
# stop it, which it writes just before the search starts. Status 9 shows
# that the signal came before the search had ended.
interrupt_after() {
  local seconds=$1
  "$tsan/trevik" -f13,0,20 -ointerrupted.report interrupted.lst >interrupted.out 2>interrupted.err &
  local pid=$!
  local waited=0
  until grep -q 'Press ^C to abort!' interrupted.out; do
    if ! kill -0 "$pid" 2>/dev/null || ((waited >= 600)); then
      echo "the search did not start"
      cat interrupted.err
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  sleep "$seconds"
  kill -INT "$pid" || true  # ended already: the status below says so
  local status=0
  wait "$pid" || status=$?
  echo "Ctrl-C $seconds s into the search: status $status"
  if [ "$status" != 9 ]; then
    cat interrupted.err
    exit 1
  fi
  grep -qx '\*\*\* user abort \*\*\*' interrupted.err
}

interrupt_after 1.0
interrupt_after 2.5
