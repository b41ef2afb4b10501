#!/usr/bin/env python3
"""ARM instructions per frame of the benchmark programs and the shared demos
on the handheld build, counted under qemu-arm with the insncount plugin: a
run of N frames and one of M frames of the same image (sound mixed), the
difference divided by M - N so that start-up cancels out.

    tools/insn_bench.py [--frames N M] [--jobs J] [--only NAME,...] [--arm DIR]
                        [--sound-sync line|instruction] [--portable-spc]

Prints one table row per image: the compatible build's interpreter
(headless) and, where the ARM tree has headless-fast, the fast build's
native core (headless-fast run --native-cpu) with its share of the
compatible count. --arm names another ARM build tree (a copy kept to
compare against). --sound-sync and --portable-spc are handed to both
programs (the sound CPU caught up per line by default, as by the headless
driver; the handheld program catches it up per instruction unless its audio
option says otherwise)."""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sysroot_lib = os.path.join(top, "build", "arm-sysroot", "usr", "lib", "arm-linux-gnueabi")
plugin_src = os.path.normpath(os.path.join(top, "..", "shared", "tools", "insncount", "insncount.c"))
plugin = os.path.join(top, "build", "libinsncount.so")
demos = os.path.normpath(os.path.join(top, "..", "shared", "testroms", "demos"))

# Our benchmark programs: heavy scenes, a main loop that polls the NMI flag,
# and a frame of main-CPU work with little drawing.
HEAVY = ["bench_mode7", "bench_mode7_poll", "bench_palette", "bench_superfx", "bench_sprites", "bench_sa1",
         "bench_cpu"]
# The light shared demos (the project's budget of 0.8 million holds for
# these); the others are counted too, as "demo".
LIGHT = ["SNES_07/SNES_07.sfc", "SNES_08/SNES_08.sfc", "SNES_09/SNES_09.sfc", "SNES_11/SNES_11.sfc",
         "SNES_12/SNES_12.sfc", "SNES_14_SNESMOD/SNES_14.sfc", "SNES_MODE2/SNES_M2.sfc"]


def shared_demos():
    """Every image of the shared demos, the light ones first."""
    if not os.path.isdir(demos):
        return []
    found = sorted(os.path.join(d, f) for d in os.listdir(demos) if os.path.isdir(os.path.join(demos, d))
                   for f in os.listdir(os.path.join(demos, d)) if f.lower().endswith(".sfc"))
    return [(d, "light") for d in LIGHT] + [(d, "demo") for d in found if d not in LIGHT]


def qemu(args):
    return ["qemu-arm", "-cpu", "arm926", "-L", "/usr/arm-linux-gnueabi", "-E", "LD_LIBRARY_PATH=" + sysroot_lib] + args


def count(program, image, frames, extra):
    cmd = qemu(["-plugin", plugin, "-d", "plugin", program, "run", image, str(frames), "--audio-hash"] + extra)
    p = subprocess.run(cmd, capture_output=True, text=True)
    m = re.search(r"insns: (\d+)", p.stdout + p.stderr)
    if p.returncode != 0 or not m:
        return None
    return int(m.group(1))


def per_frame(program, image, n, m, extra):
    a, b = count(program, image, n, extra), count(program, image, m, extra)
    if a is None or b is None:
        return None
    return (b - a) / (m - n)


def native_cpu_available(program, image):
    if not os.path.exists(program):
        return False
    p = subprocess.run(qemu([program, "run", image, "1", "--native-cpu"]), capture_output=True, text=True)
    return p.returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", nargs=2, type=int, default=[100, 200], metavar=("N", "M"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", default="")
    ap.add_argument("--arm", default=os.path.join(top, "build", "arm"))
    ap.add_argument("--sound-sync", choices=["line", "instruction"], default="line")
    ap.add_argument("--portable-spc", action="store_true")
    o = ap.parse_args()
    sound = ["--sound-sync", o.sound_sync] + (["--portable-spc"] if o.portable_spc else [])
    arm = os.path.abspath(o.arm)
    headless = os.path.join(arm, "tools", "headless")
    headless_fast = os.path.join(arm, "tools", "headless-fast")
    if not os.path.exists(headless):
        sys.exit("insn_bench: build the ARM tree first (build/arm/tools/headless)")
    if not os.path.exists(plugin) or os.path.getmtime(plugin) < os.path.getmtime(plugin_src):
        subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", plugin, plugin_src], check=True)
    images = [(name, "heavy", os.path.join(arm, "programs", name + ".sfc")) for name in HEAVY]
    images += [(os.path.basename(d), kind, os.path.join(demos, d)) for d, kind in shared_demos()]
    if o.only:
        wanted = o.only.split(",")
        images = [i for i in images if i[0] in wanted]
    images = [i for i in images if os.path.exists(i[2])]
    if not images:
        sys.exit("insn_bench: no images found")
    # An image the native core can run (it has no SA-1).
    probe = next((i[2] for i in images if i[0] != "bench_sa1"), images[0][2])
    native = native_cpu_available(headless_fast, probe)
    n, m = o.frames
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=o.jobs) as pool:
        for name, kind, path in images:
            jobs[(name, "compatible")] = pool.submit(per_frame, headless, path, n, m, sound)
            if native:
                jobs[(name, "native")] = pool.submit(per_frame, headless_fast, path, n, m, ["--native-cpu"] + sound)

    def value(key):
        return jobs[key].result() if key in jobs else None

    def cell(v):
        return "%.3fM" % (v / 1e6) if v is not None else "-"

    head = "| image | kind | compatible (interpreter) |" + (" fast (native core) | fast / compatible |" if native else "")
    print("ARM instructions per frame, frames %d to %d, sound mixed, sound CPU caught up per %s%s"
          % (n, m, o.sound_sync, ", portable sound core" if o.portable_spc else ""))
    print(head)
    print("|" + "---|" * (5 if native else 3))
    for name, kind, _ in images:
        compatible = value((name, "compatible"))
        row = "| %s | %s | %s |" % (name, kind, cell(compatible))
        if native:
            fast = value((name, "native"))
            share = "%.3f" % (fast / compatible) if fast is not None and compatible else "-"
            row += " %s | %s |" % (cell(fast), share)
        print(row)


main()
