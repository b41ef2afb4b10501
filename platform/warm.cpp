// Caching of the upper memory through the outside wARM kernel module.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pollux.h"
#include "platform/sys.h"

namespace {
// Opens /proc/warm, loading its kernel module when the first open fails, and sends two kinds of
// request to it by ioctl. The functions below share this descriptor: while it is -1 both requests
// return -1 without a system call, so hw_warm_open has to succeed first.
int g_warm_fd = -1;
const unsigned long kWarmChangeCb = 0x40104101;
const unsigned long kWarmVirtToPhys = 0xC0044102;
}  // namespace

int hw_warm_open() {
    g_warm_fd = g_sys->open("/proc/warm", O_RDWR);
    if (g_warm_fd < 0) {
        // A fixed program and argument vector, no shell: the release string
        // only ever becomes one argument. The module lies beside the program.
        char release[100];
        if (g_sys->kernel_release(release, sizeof release)) {
            char module[1200];
            if (hw_module_path(module, sizeof module, "warm_", release, ".ko")) {
                const char* argv[] = {"/sbin/insmod", module, nullptr};
                g_sys->run(argv);
                g_warm_fd = g_sys->open("/proc/warm", O_RDWR);
            }
        }
    }
    if (g_warm_fd < 0) {
        fprintf(stderr, "wARM: can't init, acting as sys_cacheflush wrapper\n");
        return -1;
    }
    return 0;
}

int hw_warm_change_cb(u32 a, u32 b, u32 c, u32 d) {
    if (g_warm_fd < 0) return -1;
    // The request takes its words in another order than the parameters:
    // hw_warm_cache_upper(pattern, set) sends {0, 0, pattern, set}.
    u32 arg[4] = {c, d, a, b};
    if (g_sys->ioctl(g_warm_fd, kWarmChangeCb, arg) != 0) {
        perror("WARMC_CHANGE_CB failed");
        return -1;
    }
    return 0;
}

int hw_warm_cache_upper(u32 pattern, u32 set) { return hw_warm_change_cb(pattern, set, 0, 0); }

s32 hw_warm_virt_to_phys(u32 address) {
    if (g_warm_fd < 0) return -1;
    // The ioctl reads the address from this word and leaves its answer in the same place.
    u32 word = address;
    if (g_sys->ioctl(g_warm_fd, kWarmVirtToPhys, &word) != 0) {
        perror("WARMC_VIRT2PHYS failed");
        return -1;
    }
    return (s32)word;
}

void hw_warm_close() {
    if (g_warm_fd >= 0) g_sys->close(g_warm_fd);
    g_warm_fd = -1;
    // The descriptor is closed before the module is removed; rmmod runs even when none was open.
    const char* argv[] = {"/sbin/rmmod", "warm", nullptr};
    g_sys->run(argv);
}

// Drops the number without closing it; requests then return -1 until hw_warm_open succeeds again.
void hw_warm_forget() { g_warm_fd = -1; }
