#!/usr/bin/env bash
# A desktop session under Xvfb, played by a key script: the Main Menu's
# "Select Rom", the ROM browser walked into a shared demo's folder, the demo
# played, left with both volume buttons, a state saved into slot 0, then
# "Exit Application". Checks: the window showed the page the program
# presented (read back from the window's renderer) in the menu and in the
# game, the two pictures differ, the state file exists and thaws in the
# headless driver, and the program ended with 0.
# Arguments: PROGRAM HEADLESS DEMOS_DIR SCRATCH_DIR
set -uo pipefail
program=$1 headless=$2 demos=$3 scratch=$4
demo_dir=SNES_10 demo=SNES_10.sfc
if [ ! -f "$demos/$demo_dir/$demo" ]; then
  echo "desktop session skipped: $demos/$demo_dir/$demo is absent"
  exit 0
fi
if ! command -v xvfb-run >/dev/null; then
  echo "desktop session skipped: xvfb-run is not installed"
  exit 0
fi
rm -rf "$scratch"
mkdir -p "$scratch/options"
printf '%s' "$(cd "$demos" && pwd)" >"$scratch/options/romdir.opt"

# One press: held for 4 display frames, then 16 frames for the page to react.
frame=30
keys="$scratch/session.keys"
: >"$keys"
press() {  # KEY [COUNT]
  local n=${2:-1} i
  for ((i = 0; i < n; i++)); do
    echo "$frame $1 DOWN" >>"$keys"
    echo "$((frame + 4)) $1 UP" >>"$keys"
    frame=$((frame + 20))
  done
}
wait_frames() { frame=$((frame + $1)); }
snapshot() { echo "$frame SNAPSHOT $scratch/$1" >>"$keys"; frame=$((frame + 2)); }

snapshot menu.png
press DOWN            # Select Rom
press B
wait_frames 20
# The browser: three fixed rows and a blank one, then the folders in name
# order; the focus starts on the blank row.
rows=$(cd "$demos" && ls -d */ | sed 's#/##' | LC_ALL=C sort -f | grep -n -x "$demo_dir" | cut -d: -f1)
press DOWN "$rows"
press B               # into the folder
wait_frames 20
press DOWN            # its one game
press B
wait_frames 240       # loading, then playing
snapshot game.png
# Both volume buttons leave the game.
echo "$frame VOLUP DOWN" >>"$keys"
echo "$frame VOLDOWN DOWN" >>"$keys"
echo "$((frame + 10)) VOLUP UP" >>"$keys"
echo "$((frame + 10)) VOLDOWN UP" >>"$keys"
frame=$((frame + 60))
press DOWN 2          # Manage Save States
press B
press DOWN            # Save State
press B
press B               # slot 0
wait_frames 60
press X               # back to the list
press X               # back to the Main Menu
press UP 3            # Exit Application
press B

cd "$scratch"
EMU_KEY_SCRIPT="$keys" timeout 300 xvfb-run -a -n $((100 + RANDOM % 4000)) -s "-screen 0 1024x768x24" "$program" >out.txt 2>err.txt
status=$?
fail=0
say() { echo "$*"; fail=1; }
[ $status -eq 0 ] || say "the program ended with $status"
n=$(grep -c "window shows the presented page" out.txt)
[ "$n" -eq 2 ] || say "the window did not show the presented page ($n of 2 snapshots)"
state="savestate/${demo%.*}.sv0"
if [ ! -s "$state" ]; then
  say "no state file $state"
else
  python3 - "$state" thaw.frz <<'PY' || say "the state file is no zip with one SNAPSHOT entry"
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.namelist() == ["SNAPSHOT"], z.namelist()
    data = z.read("SNAPSHOT")
assert data.startswith(b"#!zarvex:0001\n"), data[:16]
open(sys.argv[2], "wb").write(data)
PY
  "$headless" run "$demos/$demo_dir/$demo" 10 --thaw thaw.frz >thaw.txt 2>&1 ||
    say "the state does not thaw: $(cat thaw.txt)"
fi
if [ -f menu.png ] && [ -f game.png ] && cmp -s menu.png game.png; then
  say "the game's picture is the menu's"
fi
if [ $fail -ne 0 ]; then
  echo "--- stdout"; cat out.txt; echo "--- stderr"; cat err.txt; echo "--- keys"; cat "$keys"
  exit 1
fi
echo "desktop session passed"
