#!/usr/bin/env python3
"""Where the ARM build spends its instructions: runs build/arm/tools/headless
under qemu-arm with the per-address counting plugin (tools/pcprof.c) and
prints the functions that executed the most instructions.

    tools/arm_profile.py IMAGE [FRAMES] [--top N] [--fast] [--from N] [--by-file]

Counts are exact ARM instructions of the whole run (start-up included), by
function as the ARM tool chain's nm names them. --fast profiles the fast
build's native core (headless-fast run --native-cpu); --from N subtracts a
run of N frames, so that only frames N to FRAMES are counted; --by-file
adds up the functions by the object file that defines them."""
import argparse
import bisect
import collections
import glob
import os
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
arm = os.path.join(top, "build", "arm")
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


def defining_files():
    """Function name -> object file, from the ARM tree's libraries and objects."""
    files = glob.glob(os.path.join(arm, "**", "*.a"), recursive=True)
    files += glob.glob(os.path.join(arm, "tools", "CMakeFiles", "headless*.dir", "**", "*.o"), recursive=True)
    where = {}
    for f in files:
        out = subprocess.run(["arm-linux-gnueabi-nm", "-A", "-C", "--defined-only", f],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            head, _, rest = line.partition(" ")  # FILE[:MEMBER]:ADDRESS TYPE NAME
            kind, _, name = rest.partition(" ")
            fields = head.split(":")
            if kind in ("t", "T", "w", "W") and len(fields) >= 2:
                where.setdefault(name, os.path.basename(fields[-2]))
    return where


def profile(program, image, frames, extra):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "pcprof.txt")
        env = dict(os.environ, PCPROF_OUT=out)
        cmd = ["qemu-arm", "-cpu", "arm926", "-L", "/usr/arm-linux-gnueabi", "-E", "LD_LIBRARY_PATH=" + sysroot_lib,
               "-plugin", plugin, program, "run", image, str(frames), "--audio-hash"] + extra
        p = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if p.returncode != 0 or not os.path.exists(out):
            sys.exit("arm_profile: the run failed:\n" + p.stdout + p.stderr)
        return [(int(a, 16), int(c)) for a, c in (line.split() for line in open(out))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("frames", nargs="?", type=int, default=200)
    ap.add_argument("--top", type=int, default=30)
    ap.add_argument("--fast", action="store_true")
    ap.add_argument("--from", dest="start", type=int, default=0)
    ap.add_argument("--by-file", action="store_true")
    o = ap.parse_args()
    program = os.path.join(arm, "tools", "headless-fast" if o.fast else "headless")
    extra = ["--native-cpu"] if o.fast else []
    if not os.path.exists(program):
        sys.exit("arm_profile: build the ARM tree first (%s)" % os.path.relpath(program, top))
    if not os.path.exists(plugin) or os.path.getmtime(plugin) < os.path.getmtime(plugin_src):
        subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", plugin, plugin_src], check=True)
    counts = collections.Counter()
    for a, c in profile(program, o.image, o.frames, extra):
        counts[a] += c
    if o.start:
        for a, c in profile(program, o.image, o.start, extra):
            counts[a] -= c
    syms = symbols(program)
    starts = [s[0] for s in syms]
    end = max(starts) + 0x10000 if starts else 0
    by_function = collections.Counter()
    total = 0
    for a, c in counts.items():
        total += c
        i = bisect.bisect_right(starts, a) - 1
        by_function[syms[i][1] if i >= 0 and a < end else "(shared libraries)"] += c
    span = "frames %d to %d" % (o.start, o.frames) if o.start else "%d frames" % o.frames
    print("ARM instructions of %s, %s: %d" % (os.path.basename(o.image), span, total))
    if o.by_file:
        where = defining_files()
        by_file = collections.Counter()
        for name, c in by_function.items():
            by_file[where.get(name, "(other)")] += c
        for name, c in by_file.most_common(o.top):
            print("%6.2f%% %13d  %s" % (100.0 * c / total, c, name))
        return
    for name, c in by_function.most_common(o.top):
        print("%6.2f%% %13d  %s" % (100.0 * c / total, c, name))


main()
