#!/usr/bin/env bash
# Builds the libFuzzer tree (build/fuzz, clang with AddressSanitizer and
# UndefinedBehaviorSanitizer), writes the starting corpus from the test
# fixtures and runs every target (or the ones named) for SECONDS each, JOBS
# at a time; freeze and cheat, whose units run the machine, for three times that.
# Corpora grow in build/fuzz/corpus/, crashing inputs land in
# build/fuzz/findings/<target>/, logs in build/fuzz/logs/.
#   tools/fuzz.sh [SECONDS] [JOBS] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
jobs=${2:-4}
shift $(( $# < 2 ? $# : 2 ))
out="$top/build/fuzz"
# The targets write their inputs as files: keep them in memory when we can.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O2" -DEMU_FUZZ=ON -DBUILD_TESTING=OFF \
  -DEMU_WERROR="${EMU_WERROR:-OFF}" >/dev/null
# Quiet unless the build fails: then its messages are what matters.
if ! cmake --build "$out" -j "${BUILD_JOBS:-8}" >"$out/build.log" 2>&1; then
  cat "$out/build.log"
  exit 1
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$out"/tests/fuzz/fuzz_*; do
    name=$(basename "$t")
    [ "$name" = fuzz_seeds ] || targets+=("${name#fuzz_}")
  done
fi

rm -rf "$out/seeds"
ASAN_OPTIONS=detect_leaks=0 "$out/tests/fuzz/fuzz_seeds" "$out/seeds" >/dev/null
mkdir -p "$out/logs" "$out/corpus" "$out/findings"

# Each target runs in one process, so nothing else adds to its corpus while
# it runs: no rereading it (-reload=0).
# A unit slower than the timeout counts as a hang; it is generous because the
# machine running the checks may be busy.
run_one() {  # target
  local t=$1
  local seeds="$out/seeds/$t"
  # A frame (or a cheat's transfers) costs hundreds of loader runs.
  local time=$seconds
  case $t in freeze|cheat) time=$((seconds * 3)) ;; esac
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$seeds"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/tests/fuzz/fuzz_$t" "$out/corpus/$t" "$seeds" -max_total_time="$time" -timeout=25 \
    -rss_limit_mb=2560 -close_fd_mask=1 -print_final_stats=1 -reload=0 \
    -artifact_prefix="$out/findings/$t/" >"$out/logs/$t.log" 2>&1
}
export -f run_one
export out seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {} || true'
for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$t.log" | tail -1)
  if grep -qE '^==[0-9]+==ERROR|runtime error|deadly signal|ALARM|Timeout|out-of-memory' "$out/logs/$t.log"; then
    echo "fuzz $t: FINDING after ${runs:-?} runs (see build/fuzz/logs/$t.log, build/fuzz/findings/$t/)"
    status=1
  else
    echo "fuzz $t: ${runs:-?} runs, no finding"
  fi
done
exit $status
