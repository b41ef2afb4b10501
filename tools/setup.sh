#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root),
# then prepares the armel sysroot inside the build tree. Safe to run again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

pkgs=(g++ cmake ninja-build pkg-config zlib1g-dev libminizip-dev liblodepng-dev
      libminini-dev libgtest-dev gcc-arm-linux-gnueabi g++-arm-linux-gnueabi
      qemu-user cc65 python3 clang libclang-rt-14-dev libsdl2-dev xvfb xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# armel libraries: multi-arch installs fail on version skew, so unpack the
# packages into a private sysroot instead.
# The C library, its loader and the C++ runtime come along too: the release
# folder for the handheld carries them (tools/release.sh).
arm_debs=(zlib1g:armel zlib1g-dev:armel libminizip1:armel libminizip-dev:armel
          liblodepng0:armel liblodepng-dev:armel libminini1:armel libminini-dev:armel
          libc6:armel libstdc++6:armel libgcc-s1:armel)
sysroot="$top/build/arm-sysroot"
stamp="$sysroot/.done"
# A sysroot unpacked from another list of packages is made again.
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${arm_debs[*]}" ]; then
  dl="$top/build/arm-debs"
  rm -rf "$dl" "$sysroot"
  mkdir -p "$dl" "$sysroot"
  # apt needs the armel indices to download armel packages (nothing is installed).
  if ! dpkg --print-foreign-architectures | grep -qx armel; then
    dpkg --add-architecture armel
    apt-get update
  fi
  ( cd "$dl" && apt-get download "${arm_debs[@]}" )
  for d in "$dl"/*.deb; do dpkg -x "$d" "$sysroot"; done
  # Absolute symlinks point at the host's root; aim them into the sysroot.
  find "$sysroot" -type l | while read -r l; do
    t=$(readlink "$l")
    case "$t" in /*) ln -sfn "$sysroot$t" "$l" ;; esac
  done
  echo "${arm_debs[*]}" >"$stamp"
fi
