#!/usr/bin/env bash
# Builds the optimised host tree and opens emulator-compatible in a desktop
# window. It runs in build/play (its options, sram, savestate folders live
# there); the ROM browser starts in ../shared/testroms/demos beside the
# repository when that folder exists, else in build/play. With an image
# argument that image starts at once: ./tools/play.sh path/to/game.sfc
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cmake -S "$top" -B "$top/build/host-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-O2" >/dev/null
cmake --build "$top/build/host-release" -j "$(nproc)" --target emulator-compatible
args=()
if [ $# -gt 0 ]; then
  args=("$(realpath "$1")")
fi
play="$top/build/play"
mkdir -p "$play/options"
demos="$top/../shared/testroms/demos"
if [ ! -f "$play/options/romdir.opt" ] && [ -d "$demos" ]; then
  printf '%s' "$(cd "$demos" && pwd)" >"$play/options/romdir.opt"
fi
cd "$play"
exec "$top/build/host-release/emulator-compatible" "${args[@]}"
