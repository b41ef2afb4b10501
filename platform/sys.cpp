/*
 * Implements the platform call table directly on Linux system calls and the C library. Callers
 * reach the functions through the table at the end, and most of them pass arguments and results
 * straight through. The others turn system conventions into simpler results, such as a null
 * pointer or an exit code.
 */
#include "platform/sys.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int linux_open(const char* path, int flags) { return open(path, flags); }
int linux_close(int fd) { return close(fd); }
int linux_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }

void* linux_map(int fd, u32 length, uintptr_t physical) {
    // MAP_SHARED carries writes through to the device instead of a private copy.
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)physical);
    return p == MAP_FAILED ? nullptr : p;
}

void linux_unmap(void* address, u32 length) { munmap(address, length); }
ssize_t linux_read(int fd, void* buffer, size_t length) { return read(fd, buffer, length); }
ssize_t linux_write(int fd, const void* buffer, size_t length) { return write(fd, buffer, length); }

int linux_run(const char* const* argv) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(argv[0], const_cast<char* const*>(argv));
        // _exit leaves the stdio buffers copied from the parent unflushed, so pending output is
        // not written twice.
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait; the child is still running then, so wait again.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int linux_exec(const char* dir, const char* const* argv) {
    // Changing directory first makes a relative argv[0] resolve inside dir. Success never returns.
    if (chdir(dir) != 0) return -1;
    execv(argv[0], const_cast<char* const*>(argv));
    return -1;
}

bool linux_kernel_release(char* out, u32 size) {
    struct utsname u;
    if (size == 0 || uname(&u) != 0) return false;
    snprintf(out, size, "%s", u.release);
    return true;
}

void linux_close_all_files() { fcloseall(); }

u64 linux_clock_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (u64)t.tv_sec * 1000000u + (u64)t.tv_nsec / 1000u;
}

void linux_sleep_us(u32 us) { usleep(us); }

// The registers are live: a spin-wait only lets the sound thread in.
void linux_poll(u32 wait_us) {
    if (wait_us) sched_yield();
}

}  // namespace

// Filled by position, so the order must match the fields of SysCalls.
const SysCalls sys_linux = {linux_open,  linux_close, linux_ioctl,          linux_map,
                            linux_unmap, linux_read,  linux_write,          linux_run,
                            linux_exec,  linux_kernel_release, linux_close_all_files,
                            linux_clock_us, linux_sleep_us, linux_poll};
