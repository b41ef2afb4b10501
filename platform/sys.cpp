#include "platform/sys.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

StandinDevices g_standin;

bool sys_kernel_release(char* out, u32 size) {
    struct utsname u;
    if (size == 0 || uname(&u) != 0) return false;
    snprintf(out, size, "%s", u.release);
    return true;
}

int sys_run_command(const char* const* argv) {
#ifndef EMU_POLLUX
    g_standin.commands_run++;
    g_standin.last_command[0] = 0;
    for (int i = 0; argv[i]; i++) {
        size_t used = strlen(g_standin.last_command);
        snprintf(g_standin.last_command + used, sizeof g_standin.last_command - used, "%s%s",
                 i ? " " : "", argv[i]);
    }
    // Nothing is loaded here: report a failing command.
    return 1;
#else
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

#ifdef EMU_POLLUX

void standin_reset() {}
int sys_open_device(const char* path, int flags) { return open(path, flags); }
void sys_close_device(int fd) { close(fd); }
int sys_device_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }
void* sys_map_physical(int fd, u32 length, uintptr_t physical) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)physical);
    return p == MAP_FAILED ? nullptr : p;
}
void sys_unmap_physical(void* address, u32 length) { munmap(address, length); }
void sys_close_all_files() { fcloseall(); }
int sys_exec_launcher(const char* dir, const char* program) {
    if (chdir(dir) != 0) return -1;
    execl(program, program, (char*)nullptr);
    return -1;
}

#else

namespace {

enum StandinKind { KindNone, KindMem, KindFb, KindDsp, KindMixer, KindWarm };
const int kMaxFds = 64;
StandinKind g_kind[kMaxFds];
// Where the frame-buffer driver says its memory starts.
const uintptr_t kStandinFbStart = 0x03101000;
const uintptr_t kRegisterBase = 0xC0000000;

int track(int fd, StandinKind kind) {
    if (fd < 0) return fd;
    if (fd >= kMaxFds) {
        close(fd);
        return -1;
    }
    g_kind[fd] = kind;
    return fd;
}

StandinKind kind_of(int fd) { return fd >= 0 && fd < kMaxFds ? g_kind[fd] : KindNone; }

}  // namespace

void standin_reset() {
    memset(&g_standin, 0, sizeof g_standin);
    g_standin.sound_sink = -1;
    g_standin.mixer_pcm = -1;
    g_standin.display_mode = -1;
}

namespace {
struct StandinInit {
    StandinInit() { standin_reset(); }
} g_standin_init;
}  // namespace

int sys_open_device(const char* path, int flags) {
    if (strcmp(path, "/dev/mem") == 0) return track(open("/dev/null", O_RDWR), KindMem);
    if (strcmp(path, "/dev/fb0") == 0) return track(open("/dev/null", O_RDWR), KindFb);
    if (strcmp(path, "/dev/mixer") == 0) return track(open("/dev/null", O_WRONLY), KindMixer);
    if (strcmp(path, "/dev/dsp") == 0) {
        if (g_standin.sound_sink < 0) return -1;
        return track(dup(g_standin.sound_sink), KindDsp);
    }
    if (strcmp(path, "/proc/warm") == 0) {
        if (!g_standin.warm_present) return -1;
        return track(open("/dev/null", O_RDWR), KindWarm);
    }
    return track(open(path, flags), KindNone);
}

void sys_close_device(int fd) {
    if (fd >= 0 && fd < kMaxFds) g_kind[fd] = KindNone;
    if (fd >= 0) close(fd);
}

int sys_device_ioctl(int fd, unsigned long request, void* arg) {
    switch (kind_of(fd)) {
    case KindFb:
        if (request == FBIOGET_FSCREENINFO) {
            fb_fix_screeninfo* info = static_cast<fb_fix_screeninfo*>(arg);
            memset(info, 0, sizeof *info);
            snprintf(info->id, sizeof info->id, "standin");
            info->smem_start = kStandinFbStart;
            info->smem_len = 0x96000;
            info->line_length = 640;
            return 0;
        }
        g_standin.display_mode = static_cast<s32*>(arg)[0];
        return 0;
    case KindDsp: {
        s32* v = static_cast<s32*>(arg);
        if (request == SNDCTL_DSP_SPEED) {
            if (g_standin.sound_speed_fails) return -1;
            g_standin.sound_rate = *v;
            return 0;
        }
        if (request == SNDCTL_DSP_SETFMT) {
            if (g_standin.sound_format_fails) return -1;
            g_standin.sound_format = *v;
            return 0;
        }
        if (request == SNDCTL_DSP_STEREO) {
            g_standin.sound_stereo = *v;
            return 0;
        }
        return 0;  // the sink plays what it is given at once
    }
    case KindMixer:
        if (request == SOUND_MIXER_WRITE_PCM) g_standin.mixer_pcm = *static_cast<s32*>(arg);
        return 0;
    case KindWarm:
        if (request == 0x40104101) {
            memcpy(g_standin.warm_last, arg, sizeof g_standin.warm_last);
            return 0;
        }
        return 0;
    default:
        return ioctl(fd, request, arg);
    }
}

void* sys_map_physical(int fd, u32 length, uintptr_t physical) {
    if (kind_of(fd) != KindMem) return nullptr;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (physical == kRegisterBase && length >= 0xA09A) {
        // Idle hardware: no button held (inputs read low when pressed), and
        // vertical sync always pending so a wait for it ends.
        u8* r = static_cast<u8*>(p);
        *reinterpret_cast<u16*>(r + 0xA058) = 0xFFFF;
        *reinterpret_cast<u16*>(r + 0xA098) = 0xFFFF;
        *reinterpret_cast<u16*>(r + 0x308C) = 0x400;
    }
    return p;
}

void sys_unmap_physical(void* address, u32 length) {
    if (address) munmap(address, length);
}

// The process carries on here (tests, or a program that returns from the
// failed hand-back): streams are flushed, not closed.
void sys_close_all_files() { fflush(nullptr); }

int sys_exec_launcher(const char*, const char*) {
    g_standin.launcher_runs++;
    return -1;
}

#endif
