#!/usr/bin/env bash
# The desktop program's edges: without a display it says so and ends with a
# non-zero code; a demo started directly from the command line plays until
# its window is closed, which ends the program with 0 and writes the
# options as the menu's exit does; a game that wrote its save RAM has it
# written when its window is closed; a key pressed and released within one
# display frame still counts, once.
# Arguments: PROGRAM DEMOS_DIR SRAM_PROGRAM SCRATCH_DIR
set -uo pipefail
program=$1 demos=$2 sram_program=$3 scratch=$4
image="$demos/SNES_10/SNES_10.sfc"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
fail=0
say() { echo "$*"; fail=1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$program" >nodisplay.out 2>nodisplay.err
status=$?
[ $status -ne 0 ] && [ $status -ne 124 ] || say "without a display the program ended with $status"
grep -q "No display for the window" nodisplay.err || say "without a display nothing said so"

if [ ! -f "$image" ] || ! command -v xvfb-run >/dev/null; then
  echo "desktop edges: window close skipped: $image or xvfb-run is absent"
else
  printf '240 SNAPSHOT %s\n300 CLOSE\n' "$scratch/direct.png" >close.keys
  EMU_KEY_SCRIPT=close.keys timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) "$program" "$image" >close.out 2>close.err
  status=$?
  [ $status -eq 0 ] || say "closing the window ended the program with $status"
  grep -q "window shows the presented page" close.out || say "the directly started game was not shown"
  [ -s options/menu.opt ] || say "closing the window wrote no options"
fi
if [ ! -f "$sram_program" ] || ! command -v xvfb-run >/dev/null; then
  echo "desktop edges: battery save skipped: $sram_program or xvfb-run is absent"
else
  mkdir -p battery && cd battery
  printf '120 CLOSE\n' >close.keys
  EMU_KEY_SCRIPT=close.keys timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) "$program" "$sram_program" \
    >../battery.out 2>../battery.err
  status=$?
  [ $status -eq 0 ] || say "closing the window of a game with save RAM ended the program with $status"
  python3 - sram/sram_write.srm <<'PY' || say "closing the window wrote no battery save with the game's words"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert len(data) == 2048, len(data)
assert list(struct.unpack("<128H", data[:256])) == list(range(128)), data[:16]
PY
  cd ..
fi
if ! command -v xvfb-run >/dev/null; then
  echo "desktop edges: quick taps skipped: xvfb-run is absent"
else
  # Each key goes down and up within one frame: Up wraps the Main Menu's
  # focus to "Exit Application", B takes it, and the program ends before
  # the snapshot. Had a tap been lost, the snapshot would be taken; had a
  # tap counted twice, Up would land on "Reset Game", which does nothing.
  mkdir -p taps && cd taps
  printf '30 UP DOWN\n30 UP UP\n50 B DOWN\n50 B UP\n200 SNAPSHOT %s\n260 CLOSE\n' "$scratch/taps/late.png" >taps.keys
  EMU_KEY_SCRIPT=taps.keys timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) "$program" >../taps.out 2>../taps.err
  status=$?
  [ $status -eq 0 ] || say "the quick taps ended the program with $status"
  if grep -q "window" ../taps.out; then
    say "a key pressed and released within one frame was lost: the menu was still open at frame 200"
  fi
  cd ..
fi
if [ $fail -ne 0 ]; then
  for f in *.out *.err; do echo "--- $f"; cat "$f"; done
  exit 1
fi
echo "desktop edges passed"
