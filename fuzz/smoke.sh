#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz", clang with ASan and UBSan) and runs
# each for a short while on a copy of its seed corpus. Fails when any target
# finds a crash, a leak, a timeout or a broken invariant.
#
#   fuzz/smoke.sh                  # 20 seconds per target
#   FUZZ_SECONDS=600 fuzz/smoke.sh # a longer run
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-20}"
build="$root/build/fuzz"
targets=(fuzz_options fuzz_reader fuzz_run)

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" -j2

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
failed=()

for target in "${targets[@]}"; do
  # A copy: what the fuzzer adds stays out of the seed corpus.
  mkdir -p "$work/$target/corpus" "$work/$target/found"
  cp "$root/fuzz/corpus/$target/"* "$work/$target/corpus/"
  log="$work/$target/log"
  dictionary=()
  if [[ $target != fuzz_options ]]; then
    dictionary=(-dict="$root/fuzz/list.dict")
  fi
  status=0
  "$build/fuzz/$target" "${dictionary[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$work/$target/found/" \
    "$work/$target/corpus" >"$log" 2>&1 || status=$?
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  echo "$target: ${executions:-?} executions in ${seconds} s, exit status $status"
  if [[ $status -ne 0 ]] || compgen -G "$work/$target/found/*" >/dev/null; then
    failed+=("$target")
    mkdir -p "$artifacts"
    cp "$work/$target/found/"* "$artifacts/" 2>/dev/null || true
    tail -n 60 "$log"
    echo "$target: failing inputs copied to $artifacts" >&2
  fi
done

if [[ ${#failed[@]} -ne 0 ]]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing smoke test passed"
