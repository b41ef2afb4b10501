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
set(_link "")
foreach(d ${_libdirs})
  string(APPEND _link " -L${d} -Wl,-rpath,${d}")
endforeach()
# Old-style RPATH: it also covers the libraries' own dependencies (libz under
# libminizip), which RUNPATH does not.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_link} -Wl,--disable-new-dtags")

set(CMAKE_FIND_ROOT_PATH "${ARM_SYSROOT}" /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run under user-mode qemu with the ARM926 model.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;arm926;-L;/usr/arm-linux-gnueabi)
