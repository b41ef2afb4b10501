#!/usr/bin/env bash
# Sets up the machine, builds the optimised host tree and runs the headless
# driver (the handheld program is not built yet). Without arguments it runs
# our own example program (tests/programs/nmi_wai.s) for 300 frames: the
# cartridge information, the frame summary, and the counters the program
# leaves in VRAM (NMIs taken, WAI wake-ups, controller 1). With arguments
# they go to the driver: ./tools/run.sh run IMAGE FRAMES, info IMAGE, ...
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
cmake -S "$top" -B "$top/build/host-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/host-release" -j "$(nproc)" --target headless test_programs
headless="$top/build/host-release/tools/headless"
if [ $# -eq 0 ]; then
  program="$top/build/host-release/programs/nmi_wai.sfc"
  "$headless" info "$program"
  "$headless" run "$program" 300
  echo "VRAM words 0-2 (NMIs, WAI wake-ups, pad):"
  "$headless" vram "$program" 300 0 3
else
  "$headless" "$@" || true
fi
