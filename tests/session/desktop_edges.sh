#!/usr/bin/env bash
# The desktop program's edges: without a display it says so and ends with a
# non-zero code; a demo started directly from the command line plays until
# its window is closed, which ends the program with 0 and writes the
# options as the menu's exit does; a game that wrote its save RAM has it
# written when its window is closed, and by "Exit Application"; a key
# pressed and released within one display frame still counts, once.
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
  # "Exit Application" after the game was left for the menu (in the default
  # save mode, Manual): the battery save is written before the program ends.
  # With no folder to hold it the menu says so and stays, until the window
  # is closed.
  exit_keys='120 VOLUP DOWN
120 VOLDOWN DOWN
130 VOLUP UP
130 VOLDOWN UP
200 UP DOWN
204 UP UP
224 B DOWN
228 B UP
600 CLOSE'
  mkdir -p exit_ok exit_fail && touch exit_fail/sram
  for run in exit_ok exit_fail; do
    (cd $run && printf '%s\n' "$exit_keys" >exit.keys &&
      EMU_KEY_SCRIPT=exit.keys timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) "$program" "$sram_program" \
        >../$run.out 2>../$run.err)
    echo $? >$run.status
  done
  [ "$(cat exit_ok.status)" = 0 ] || say "Exit Application ended the program with $(cat exit_ok.status)"
  # The window's close writes the options; the menu's exit does not.
  [ ! -e exit_ok/options/menu.opt ] || say "the program did not end through Exit Application"
  python3 - exit_ok/sram/sram_write.srm <<'PY' || say "Exit Application wrote no battery save with the game's words"
import struct, sys
data = open(sys.argv[1], "rb").read()
assert list(struct.unpack("<128H", data[:256])) == list(range(128)), data[:16]
PY
  # A patch cut short: its message stays on the loading page, and the game
  # does not start (nor write its save RAM) until a button is pressed.
  for run in patch_wait patch_go; do
    mkdir -p $run
    printf 'PATCH\000\020\000\000\004\001\002' >$run/sram_write.ips
  done
  printf '240 CLOSE\n' >patch_wait/patch.keys
  printf '200 B DOWN\n210 B UP\n400 CLOSE\n' >patch_go/patch.keys
  for run in patch_wait patch_go; do
    (cd $run && EMU_KEY_SCRIPT=patch.keys timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) "$program" \
      "$sram_program" >../$run.out 2>../$run.err)
    [ $? -eq 0 ] || say "$run: the program ended with a failure"
  done
  grep -q "IPS patch ./sram_write.ips was cut" patch_wait.out || say "the cut patch was not reported"
  [ ! -e patch_wait/sram/sram_write.srm ] || say "the game ran before the cut patch's message was read"
  [ -s patch_go/sram/sram_write.srm ] || say "the game did not start after the cut patch's message"
  grep -q "Save SRAM failed: the game's save stays in memory; not leaving." exit_fail.out ||
    say "a battery save that could not be written on Exit Application was not reported"
  [ "$(cat exit_fail.status)" = 0 ] || say "the window close after a failed exit ended with $(cat exit_fail.status)"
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
