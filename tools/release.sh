#!/usr/bin/env bash
# Makes the folder that runs on the handheld as it is: the programs
# (stripped), every shared library they load, taken from the armel sysroot,
# the C library's loader, and a start script beside each program.
# Arguments: OUT_DIR SYSROOT READELF STRIP PROGRAM...
#
# OUT_DIR/
#   emulator-compatible.gpe, emulator-fast.gpe   start scripts (the launcher runs .gpe files)
#   emulator-compatible, emulator-fast           the programs
#   ld-linux.so.3                                the loader
#   lib/                                         the libraries the programs and the libraries load
#
# The loader lies beside the programs: run through it, the program's
# /proc/self/exe is the loader, and the program looks for its kernel modules
# in that one's folder.
set -euo pipefail
out=$1 sysroot=$2 readelf=$3 strip=$4
shift 4
libdirs=("$sysroot/lib/arm-linux-gnueabi" "$sysroot/usr/lib/arm-linux-gnueabi")
loader=ld-linux.so.3

needed() {  # ELF file: its NEEDED names, one a line
  "$readelf" -d "$1" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p'
}

find_lib() {  # name: its path in the sysroot
  local d
  for d in "${libdirs[@]}"; do
    if [ -e "$d/$1" ]; then
      echo "$d/$1"
      return 0
    fi
  done
  echo "release: $1 is not in the sysroot $sysroot (run tools/setup.sh)" >&2
  return 1
}

rm -rf "$out.new"
mkdir -p "$out.new/lib"
cp -L "$(find_lib "$loader")" "$out.new/$loader"
queue=()
for p in "$@"; do
  name=$(basename "$p")
  cp "$p" "$out.new/$name"
  "$strip" "$out.new/$name"
  queue+=("$out.new/$name")
done
# Every library that a program or a bundled library needs, until none is new.
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for lib in $(needed "$file"); do
    [ "$lib" = "$loader" ] && continue
    [ -e "$out.new/lib/$lib" ] && continue
    cp -L "$(find_lib "$lib")" "$out.new/lib/$lib"
    queue+=("$out.new/lib/$lib")
  done
done

for p in "$@"; do
  name=$(basename "$p")
  cat >"$out.new/$name.gpe" <<EOF
#!/bin/sh
# Starts $name with the C library, the loader and the libraries of this
# folder, none of the system's: this folder is the working directory (the
# program keeps its options, sram and savestate folders in it), the loader
# beside the program finds the libraries in lib/. No LD_LIBRARY_PATH is set,
# so the launcher that the program starts at its exit runs on the system's
# own libraries.
here=\$(cd "\$(dirname "\$0")" && pwd) || exit 1
cd "\$here" || exit 1
exec "\$here/$loader" --inhibit-cache --library-path "\$here/lib" "\$here/$name" "\$@"
EOF
  chmod 755 "$out.new/$name.gpe"
done
rm -rf "$out"
mv "$out.new" "$out"
