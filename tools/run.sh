#!/usr/bin/env bash
# Sets up the machine, builds the optimised host tree and runs the headless
# driver (the handheld program is not built yet).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cmake -S "$top" -B "$top/build/host-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/host-release" -j "$(nproc)" --target headless
"$top/build/host-release/tools/headless" "$@" || true
