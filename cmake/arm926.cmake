# Cross build for the handheld: ARM926EJ-S (ARMv5TE), Debian's armel compilers,
# libraries from the sysroot that tools/setup.sh unpacks into the build tree.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

get_filename_component(_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ARM_SYSROOT "${_top}/build/arm-sysroot" CACHE PATH "unpacked armel libraries")
set(_libdirs "${ARM_SYSROOT}/usr/lib/arm-linux-gnueabi;${ARM_SYSROOT}/lib/arm-linux-gnueabi")

set(CMAKE_C_FLAGS_INIT "-mcpu=arm926ej-s -marm")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=arm926ej-s -marm")
set(CMAKE_ASM_FLAGS_INIT "-mcpu=arm926ej-s -marm")
include_directories(SYSTEM "${ARM_SYSROOT}/usr/include")
# The library search and run paths are added by the top CMakeLists.txt
# (EMU_ARM_LIBDIRS), so a change to them reaches existing build trees.
set(EMU_ARM_LIBDIRS "${_libdirs}" CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH "${ARM_SYSROOT}" /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run under user-mode qemu with the ARM926 model and the sysroot as the
# root: the loader and libc.so.6 are the ones the release folder carries (the
# two must come from one build), and the programs, which carry no run path,
# find their libraries in the loader's own folders under that root.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;arm926;-L;${ARM_SYSROOT})
