#!/usr/bin/env python3
"""Where the ARM build spends its instructions: runs build/arm/tools/headless
under qemu-arm with the per-address counting plugin (tools/pcprof.c) and
prints the functions that executed the most instructions.

    tools/arm_profile.py IMAGE [FRAMES] [--top N]

Counts are exact ARM instructions of the whole run (start-up included), by
function as the ARM tool chain's nm names them."""
import argparse
import bisect
import collections
import os
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
headless = os.path.join(top, "build", "arm", "tools", "headless")
sysroot_lib = os.path.join(top, "build", "arm-sysroot", "usr", "lib", "arm-linux-gnueabi")
plugin_src = os.path.join(top, "tools", "pcprof.c")
plugin = os.path.join(top, "build", "libpcprof.so")


def symbols(binary):
    out = subprocess.run(["arm-linux-gnueabi-nm", "-n", "-C", binary], capture_output=True, text=True).stdout
    syms = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[0] and parts[1] in ("t", "T", "w", "W"):
            syms.append((int(parts[0], 16), parts[2]))
    return syms


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("frames", nargs="?", type=int, default=200)
    ap.add_argument("--top", type=int, default=30)
    o = ap.parse_args()
    if not os.path.exists(headless):
        sys.exit("arm_profile: build the ARM tree first (build/arm/tools/headless)")
    if not os.path.exists(plugin) or os.path.getmtime(plugin) < os.path.getmtime(plugin_src):
        subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", plugin, plugin_src], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "pcprof.txt")
        env = dict(os.environ, PCPROF_OUT=out)
        cmd = ["qemu-arm", "-cpu", "arm926", "-L", "/usr/arm-linux-gnueabi", "-E", "LD_LIBRARY_PATH=" + sysroot_lib,
               "-plugin", plugin, headless, "run", o.image, str(o.frames), "--audio-hash"]
        p = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if p.returncode != 0 or not os.path.exists(out):
            sys.exit("arm_profile: the run failed:\n" + p.stdout + p.stderr)
        counts = [line.split() for line in open(out)]
    syms = symbols(headless)
    starts = [s[0] for s in syms]
    end = max(starts) + 0x10000 if starts else 0
    by_function = collections.Counter()
    total = 0
    for a, c in counts:
        a, c = int(a, 16), int(c)
        total += c
        i = bisect.bisect_right(starts, a) - 1
        by_function[syms[i][1] if i >= 0 and a < end else "(shared libraries)"] += c
    print("ARM instructions of %s, %d frames: %d" % (os.path.basename(o.image), o.frames, total))
    for name, c in by_function.most_common(o.top):
        print("%6.2f%% %13d  %s" % (100.0 * c / total, c, name))


main()
