#!/usr/bin/env bash
# Sets up the machine, builds the three trees (host with sanitizers, host
# optimised, ARM handheld) and runs every test; ARM tests run under qemu-arm.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/tools/setup.sh"
jobs=$(nproc)

configure() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$top" -B "$top/build/$dir" -G Ninja "$@" >/dev/null
}
# Warnings are errors here (EMU_WERROR), in every tree the checks build.
export EMU_WERROR=ON
configure host -DCMAKE_BUILD_TYPE=Debug -DEMU_SANITIZE=ON -DCMAKE_CXX_FLAGS="-O1" -DEMU_WERROR=ON
configure host-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-O2" -DEMU_WERROR=ON
configure arm -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$top/cmake/arm926.cmake" -DEMU_WERROR=ON

for dir in host host-release arm; do
  cmake --build "$top/build/$dir" -j "$jobs"
done

status=0
for dir in host host-release arm; do
  echo "== tests: $dir"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build/$dir" -j "$jobs" --output-on-failure || status=1
done
# The loaders under libFuzzer (build/fuzz, clang): every target for a short
# run from the fixture corpus; any crash, hang or sanitizer report fails.
echo "== fuzz: build/fuzz"
"$top/tools/fuzz.sh" 20 6 || status=1
exit $status
