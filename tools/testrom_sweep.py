#!/usr/bin/env python3
"""Runs every image under the shared test ROMs through `headless`.

For each image: `info` must load it with the layout listed in the
expectations file, the same image behind a 512-byte copier header must load
with the same CRC-32 and layout, and `run IMAGE FRAMES` must finish (a
sanitizer report ends the process with an error). With --reference, a second
headless binary (the host build, when this one is the ARM build) runs the
same frames and the state hashes must agree.

usage: testrom_sweep.py --roms DIR [--subdir PATH] --layouts FILE --frames N
                        --scratch DIR [--reference HEADLESS] -- HEADLESS-COMMAND...

--subdir limits the sweep to the images under one folder of DIR (and to the
expectations listed for it), so the sweep can be split into several tests.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


def field(output, name):
    for line in output.splitlines():
        if line.startswith(name + ":"):
            return line[len(name) + 1:].strip()
    return None


def check(image, rel, args, expected):
    problems = []
    headless = args.command
    code, out = run(headless + ["info", image])
    layout, crc = field(out, "layout"), field(out, "crc32")
    if code != 0 or layout is None:
        return [f"info failed ({code}): {out.strip()[-300:]}"]
    if expected.get(rel) != layout:
        problems.append(f"layout {layout!r}, expected {expected.get(rel)!r}")
    copy = os.path.join(args.scratch, rel.replace("/", "_") + ".smc")
    with open(image, "rb") as src, open(copy, "wb") as dst:
        dst.write(bytes(512) + src.read())
    code, out = run(headless + ["info", copy])
    os.remove(copy)
    if code != 0 or field(out, "crc32") != crc or field(out, "layout") != layout:
        problems.append("with a copier header it loads differently")
    code, out = run(headless + ["run", image, str(args.frames)])
    digest = field(out, "hash")
    if code != 0 or digest is None:
        return problems + [f"run failed ({code}): {out.strip()[-600:]}"]
    if args.reference:
        rcode, rout = run([args.reference, "run", image, str(args.frames)])
        if rcode != 0 or field(rout, "hash") != digest:
            problems.append(f"state hash {digest} differs from the reference's {field(rout, 'hash')}")
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--roms", required=True)
    ap.add_argument("--subdir", default="")
    ap.add_argument("--layouts", required=True)
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--scratch", required=True)
    ap.add_argument("--reference")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("command", nargs="+")
    args = ap.parse_args()
    if not os.path.isdir(args.roms):
        print(f"skipped: {args.roms} is absent")
        return 0
    if args.reference and not os.path.exists(args.reference):
        print(f"skipped: reference {args.reference} is not built")
        return 0
    expected = {}
    with open(args.layouts) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                path, layout = line.split("|")
                expected[path] = layout
    top = os.path.join(args.roms, args.subdir)
    images = sorted(
        os.path.relpath(os.path.join(d, n), args.roms)
        for d, _, names in os.walk(top)
        for n in names
        if n.lower().endswith((".sfc", ".smc", ".zip")))
    if args.subdir:
        prefix = args.subdir.rstrip("/") + "/"
        expected = {k: v for k, v in expected.items() if k.startswith(prefix)}
    if not images:
        print(f"skipped: no images under {top}")
        return 0
    os.makedirs(args.scratch, exist_ok=True)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = pool.map(lambda rel: (rel, check(os.path.join(args.roms, rel), rel, args, expected)), images)
        for rel, problems in results:
            for p in problems:
                print(f"{rel}: {p}")
            failed += bool(problems)
    missing = sorted(set(expected) - set(images))
    for rel in missing:
        print(f"{rel}: listed but not found")
    print(f"{len(images) - failed} passed, {failed + len(missing)} failed")
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
