/*
 * Answers the platform layer's system calls from the global fake when a path or descriptor belongs
 * to a listed device; opens, closes, ioctls, reads and writes on anything else go to the real
 * call. A test calls fake_reset first, since it undoes earlier steering, then sets fields of fake,
 * runs code through g_sys, and checks the log and the recorded fields. Mappings are heap blocks,
 * and time is a counter moved by fake_sleep_us and fake_poll.
 */
#include "fake/fake_sys.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/pollux.h"

FakeDevices fake;
const SysCalls* g_sys = &fake_sys;

namespace {

// Guards g_log alone; dsp_bytes, which the sound writer bumps, is an atomic instead.
std::mutex g_lock;
std::vector<std::string> g_log;
bool g_ran_program;

const uintptr_t kFakePageBytes = 4096;

// Device descriptors are numbers far above any real one.
const int kFirstFd = 900;
// The position sets the descriptor: /dev/dsp is entry 2 and opens as 902.
const char* const kDevices[] = {"/dev/mem", "/dev/fb0", "/dev/dsp", "/dev/mixer", "/proc/warm",
                                "/dev/mmuhack"};
const int kDeviceCount = sizeof kDevices / sizeof kDevices[0];
// One flag a device, not a count: a second open returns the same number, and one close ends both.
bool g_open[kDeviceCount];

// Takes g_lock itself, and std::mutex is not recursive, so a caller must not hold it.
void note(const std::string& line) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.push_back(line);
}

int device_index(const char* path) {
    for (int i = 0; i < kDeviceCount; i++)
        if (strcmp(path, kDevices[i]) == 0) return i;
    return -1;
}

// Null for a real descriptor and for a device that is not open, which sends the caller on to the
// real call or a refusal.
const char* device_of(int fd) {
    int i = fd - kFirstFd;
    return i >= 0 && i < kDeviceCount && g_open[i] ? kDevices[i] : nullptr;
}

bool is(const char* dev, const char* name) { return dev && strcmp(dev, name) == 0; }

std::string hex(unsigned long v) {
    char b[32];
    snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

const char* mode(int flags) {
    switch (flags & O_ACCMODE) {
    case O_RDONLY: return "ro";
    case O_WRONLY: return "wo";
    default: return "rw";
    }
}

// The button registers read 1 for a released button, so an all-zero window would mean every button
// held.
void idle_registers(u8* r) {
    memset(r, 0, kRegisterWindowBytes);
    *reinterpret_cast<u16*>(r + RegButtonsLow) = 0xFFFF;
    *reinterpret_cast<u16*>(r + RegButtonsHigh) = 0xFFFF;
}

// Drops bit 15 of each register and keeps the rest; null is accepted because the window may not be
// mapped.
void clear_busy(volatile u8* r) {
    if (!r) return;
    *reinterpret_cast<volatile u16*>(r + 0x14804) &= 0x7FFF;
    *reinterpret_cast<volatile u32*>(r + RegPowerMode) &= ~0x8000u;
}

int fake_open(const char* path, int flags) {
    int i = device_index(path);
    if (i < 0) return open(path, flags);
    bool missing = std::find(fake.missing.begin(), fake.missing.end(), path) != fake.missing.end();
    // A path in missing opens only if it is also in appears_after_run and fake_run has been
    // called, whatever status that run gave.
    if (missing && g_ran_program &&
        std::find(fake.appears_after_run.begin(), fake.appears_after_run.end(), path) !=
            fake.appears_after_run.end())
        missing = false;
    note(std::string("open ") + path + " " + mode(flags) + (missing ? " failed" : ""));
    if (missing) {
        errno = ENOENT;
        return -1;
    }
    g_open[i] = true;
    return kFirstFd + i;
}

int fake_close(int fd) {
    const char* dev = device_of(fd);
    if (!dev) return close(fd);
    note(std::string("close ") + dev);
    g_open[fd - kFirstFd] = false;
    return 0;
}

int fake_ioctl(int fd, unsigned long request, void* arg) {
    const char* dev = device_of(fd);
    if (!dev) return ioctl(fd, request, arg);
    s32* v = static_cast<s32*>(arg);
    if (is(dev, "/dev/fb0") && request == FBIOGET_FSCREENINFO) {
        note("ioctl /dev/fb0 FBIOGET_FSCREENINFO");
        if (fake.fb_info_fails) return -1;
        fb_fix_screeninfo* info = static_cast<fb_fix_screeninfo*>(arg);
        memset(info, 0, sizeof *info);
        snprintf(info->id, sizeof info->id, "fake");
        info->smem_start = fake.fb_smem_start;
        info->smem_len = fake.fb_smem_len;
        info->line_length = 640;
        return 0;
    }
    if (is(dev, "/dev/fb0")) {
        const u32* words = static_cast<const u32*>(arg);
        note("ioctl /dev/fb0 " + hex(request) + " " + std::to_string(words[0]) + "," +
             std::to_string(words[1]));
        fake.display_mode = (s32)words[0];
        return 0;
    }
    if (is(dev, "/dev/dsp")) {
        if (request == SNDCTL_DSP_SYNC) return 0;  // the writer thread: not logged
        const char* name = request == SNDCTL_DSP_SPEED    ? "SNDCTL_DSP_SPEED"
                           : request == SNDCTL_DSP_SETFMT ? "SNDCTL_DSP_SETFMT"
                           : request == SNDCTL_DSP_STEREO ? "SNDCTL_DSP_STEREO"
                                                          : nullptr;
        note(std::string("ioctl /dev/dsp ") + (name ? name : hex(request).c_str()) + " " +
             std::to_string(*v));
        // The log has the rate asked for, while *v and dsp_rate get the answer: with
        // dsp_rate_answer 22050, a request for 44100 logs 44100 and leaves 22050 in both.
        if (request == SNDCTL_DSP_SPEED) {
            if (fake.dsp_speed_fails) return -1;
            if (fake.dsp_rate_answer) *v = fake.dsp_rate_answer;
            fake.dsp_rate = *v;
        } else if (request == SNDCTL_DSP_SETFMT) {
            if (fake.dsp_format_fails) return -1;
            fake.dsp_format = *v;
        } else if (request == SNDCTL_DSP_STEREO) {
            fake.dsp_stereo = *v;
        }
        return 0;
    }
    if (is(dev, "/dev/mixer")) {
        note("ioctl /dev/mixer " + std::string(request == SOUND_MIXER_WRITE_PCM ? "SOUND_MIXER_WRITE_PCM"
                                                                              : hex(request).c_str()) +
             " " + hex((unsigned long)(u32)*v));
        if (request == SOUND_MIXER_WRITE_PCM) fake.mixer_pcm = *v;
        return 0;
    }
    if (is(dev, "/proc/warm")) {
        const u32* w = static_cast<const u32*>(arg);
        note("ioctl /proc/warm " + hex(request) + " " + std::to_string(w[0]) + "," +
             std::to_string(w[1]) + "," + std::to_string(w[2]) + "," + std::to_string(w[3]));
        if (request == 0x40104101) memcpy(fake.warm_last, arg, sizeof fake.warm_last);
        return 0;
    }
    note(std::string("ioctl ") + dev + " " + hex(request));
    return -1;
}

void* fake_map(int fd, u32 length, uintptr_t physical) {
    const char* dev = device_of(fd);
    // As the kernel: a mapping starts on a page.
    bool unaligned = (physical & (kFakePageBytes - 1)) != 0;
    note(std::string("map ") + (dev ? dev : "?") + " " + hex(length) + " @" + hex(physical) +
         (unaligned ? " refused" : ""));
    if (unaligned) {
        errno = EINVAL;
        return nullptr;
    }
    if (!is(dev, "/dev/mem")) return nullptr;
    if (physical == kRegisterPhysical && length == kRegisterWindowBytes) {
        if (fake.registers_map_fails) return nullptr;
        fake.registers = static_cast<u8*>(aligned_alloc(4096, length));
        // Idle values go in first so that a preset can override them.
        idle_registers(fake.registers);
        for (const auto& pr : fake.register_preset) {
            // A 32-bit store here would also overwrite the register two bytes further on.
            if (pr.first == RegDisplaySetting) *reinterpret_cast<u16*>(fake.registers + pr.first) = (u16)pr.second;
            else *reinterpret_cast<u32*>(fake.registers + pr.first) = pr.second;
        }
        return fake.registers;
    }
    // The frame buffer, from the page that holds its start.
    uintptr_t fb_page = fake.fb_smem_start & ~(uintptr_t)(kFakePageBytes - 1);
    // The start need not be page-aligned: with fb_smem_start 0x03101800 and fb_smem_len 0x96000,
    // the page is 0x03101000 and up to 0x96800 bytes can be mapped.
    if (physical == fb_page && length <= fake.fb_smem_len + (fake.fb_smem_start - fb_page)) {
        if (fake.pages_map_fails) return nullptr;
        // Whole pages, as the kernel maps them.
        size_t whole = (length + kFakePageBytes - 1) & ~(kFakePageBytes - 1);
        fake.pages = static_cast<u8*>(aligned_alloc(kFakePageBytes, whole));
        // Non-zero bytes let a test tell memory that was cleared from memory never touched.
        memset(fake.pages, 0xA5, length);
        return fake.pages;
    }
    return nullptr;
}

// The address must be a live block from fake_map, as it ends in free.
void fake_unmap(void* address, u32 length) {
    note("unmap " + hex(length));
    if (address == fake.registers) {
        // Copied before the block is freed, so a test can still check the registers as they were
        // left.
        fake.registers_at_unmap.assign(fake.registers, fake.registers + length);
        fake.registers = nullptr;
    }
    if (address == fake.pages) fake.pages = nullptr;
    free(address);
}

ssize_t fake_read(int fd, void* buffer, size_t length) {
    if (!device_of(fd)) return read(fd, buffer, length);
    errno = EINVAL;
    return -1;
}

ssize_t fake_write(int fd, const void* buffer, size_t length) {
    const char* dev = device_of(fd);
    if (!dev) return write(fd, buffer, length);
    if (!is(dev, "/dev/dsp")) {
        errno = EINVAL;
        return -1;
    }
    // Counts the bytes offered, even if the sink then takes fewer; sound writes are not logged.
    fake.dsp_bytes += (u32)length;
    if (fake.dsp_sink >= 0) return write(fake.dsp_sink, buffer, length);
    usleep(1000);  // a device takes its time; no hot spin in the writer
    return (ssize_t)length;
}

int fake_run(const char* const* argv) {
    std::string line = "run";
    for (int i = 0; argv[i]; i++) line += std::string(" ") + argv[i];
    note(line);
    g_ran_program = true;
    return fake.run_status;
}

// Unlike a real exec that succeeds, this returns to the caller, and it does not set g_ran_program.
int fake_exec(const char* dir, const char* const* argv) {
    std::string line = std::string("exec ") + dir;
    for (int i = 0; argv[i]; i++) line += std::string(" ") + argv[i];
    note(line);
    return fake.exec_result;
}

bool fake_kernel_release(char* out, u32 size) {
    if (fake.release.empty()) return false;
    snprintf(out, size, "%s", fake.release.c_str());
    return true;
}

// Closes nothing: descriptors stay open, and only buffered output streams are flushed.
void fake_close_all_files() {
    note("close_all_files");
    fflush(nullptr);
}

u64 fake_clock_us() { return fake.clock; }
void fake_sleep_us(u32 us) { fake.clock += us; }

// Time moves on every poll, so with busy_stuck or vsync_dead set a caller's timeout can still run
// out, without real waiting; otherwise the awaited bits are in place after one poll.
void fake_poll(u32 wait_us) {
    fake.clock += wait_us;
    if (!fake.busy_stuck) {
        clear_busy(fake.registers);
        clear_busy(fake.extra_window);
    }
    if (fake.registers && !fake.vsync_dead)
        *reinterpret_cast<volatile u16*>(fake.registers + RegDisplayStatus) |= 0x400;
}

}  // namespace

// Positional: the order must match the members of SysCalls.
const SysCalls fake_sys = {fake_open,  fake_close, fake_ioctl, fake_map,  fake_unmap,
                           fake_read,  fake_write, fake_run,   fake_exec, fake_kernel_release,
                           fake_close_all_files, fake_clock_us, fake_sleep_us, fake_poll};

// Resets field by field because the atomic dsp_bytes makes FakeDevices non-assignable, so a new
// field needs its own line here. The clock and the open flags are left as they are.
void fake_reset() {
    u8* registers = fake.registers;
    u8* pages = fake.pages;
    fake.missing.clear();
    fake.appears_after_run.clear();
    fake.registers_map_fails = fake.fb_info_fails = fake.pages_map_fails = false;
    fake.fb_smem_len = 0x96000;
    fake.fb_smem_start = 0x03101000;
    fake.dsp_rate_answer = 0;
    fake.dsp_speed_fails = fake.dsp_format_fails = false;
    fake.vsync_dead = fake.busy_stuck = false;
    fake.extra_window = nullptr;
    fake.run_status = 1;
    fake.exec_result = -1;
    fake.release = "2.6.24-fake";
    fake.dsp_sink = -1;
    fake.register_preset.clear();
    fake.registers_at_unmap.clear();
    fake.dsp_rate = fake.dsp_format = 0;
    fake.dsp_stereo = fake.mixer_pcm = fake.display_mode = -1;
    memset(fake.warm_last, 0, sizeof fake.warm_last);
    fake.dsp_bytes = 0;
    // Mappings stay with whoever holds them.
    fake.registers = registers;
    fake.pages = pages;
    g_ran_program = false;
    g_sys = &fake_sys;
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.clear();
}

// The swap empties g_log under the lock, so a line from another thread lands in this take or the
// next, never in both.
std::vector<std::string> fake_log_take() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
}

// Replaces the whole button state, inverted because a held button reads 0: buttons 0x00010001
// write 0xFFFE to both registers, and 0 releases all. Call it after the window is mapped, since
// before that it does nothing.
void fake_hold_buttons(u32 buttons) {
    if (!fake.registers) return;
    *reinterpret_cast<volatile u16*>(fake.registers + RegButtonsLow) = (u16)~(buttons & 0xFFFF);
    *reinterpret_cast<volatile u16*>(fake.registers + RegButtonsHigh) = (u16)~(buttons >> 16);
}
