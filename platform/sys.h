// The one seam between the platform layer and the operating system: every
// device the layer opens, maps, asks, reads or writes, every program it runs
// and every clock it reads goes through g_sys. The handheld program uses the
// plain system calls (sys_linux); the desktop program a stand-in over a
// window; the tests a recording fake. The build picks one (see CMakeLists).
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "core/types.h"

struct SysCalls {
    int (*open)(const char* path, int flags);  // -1 and errno on failure
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    // length bytes of a memory device at a physical address; null on failure.
    void* (*map)(int fd, u32 length, uintptr_t physical);
    void (*unmap)(void* address, u32 length);
    ssize_t (*read)(int fd, void* buffer, size_t length);
    ssize_t (*write)(int fd, const void* buffer, size_t length);
    // Runs argv[0] (a fixed path, no shell) and waits: its exit status, or
    // -1 when it could not run.
    int (*run)(const char* const* argv);
    // Changes to dir and replaces the process by argv[0]; returns -1 when
    // that failed, 0 when there is nothing to hand back to.
    int (*exec)(const char* dir, const char* const* argv);
    // The kernel release into out; false on failure.
    bool (*kernel_release)(char* out, u32 size);
    void (*close_all_files)();
    u64 (*clock_us)();  // monotonic
    void (*sleep_us)(u32 us);
    // A spin-wait's pause (wait_us > 0) or a look at the inputs (0), which
    // comes right before the program reads them: the devices may move on
    // meanwhile.
    void (*poll)(u32 wait_us);
};

extern const SysCalls sys_linux;
// Chosen by the program (or test) at link time; never null.
extern const SysCalls* g_sys;
