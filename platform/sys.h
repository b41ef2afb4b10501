// The narrow seam between the platform layer and the handheld's devices:
// opening a device, its requests, mapping physical memory, running a fixed
// program. On the handheld (EMU_POLLUX) these are the plain system calls;
// elsewhere a stand-in answers them, so the layer above runs unchanged.
#pragma once
#include <cstdint>

#include "core/types.h"

int sys_open_device(const char* path, int flags);
void sys_close_device(int fd);
int sys_device_ioctl(int fd, unsigned long request, void* arg);
// Maps length bytes of the memory device at a physical address; null on failure.
void* sys_map_physical(int fd, u32 length, uintptr_t physical);
void sys_unmap_physical(void* address, u32 length);
// Runs argv[0] (a fixed path, no shell) with the argument vector and waits
// for it; its exit status, or -1 when it could not run.
int sys_run_command(const char* const* argv);
// Closes every open stream before the hand-back to the launcher.
void sys_close_all_files();
// Changes to dir and replaces the process by program; returns only on failure.
int sys_exec_launcher(const char* dir, const char* program);
// Reads the kernel release into out (size bytes); false on failure.
bool sys_kernel_release(char* out, u32 size);

// What the stand-in records and lets a test steer. Unused on the handheld.
struct StandinDevices {
    int sound_sink;          // -1: /dev/dsp fails to open; else the fd that plays it
    int sound_speed_fails;   // refuse SNDCTL_DSP_SPEED
    int sound_format_fails;  // refuse SNDCTL_DSP_SETFMT
    s32 sound_rate, sound_format, sound_stereo;
    s32 mixer_pcm;           // last SOUND_MIXER_WRITE_PCM word, -1 before
    s32 display_mode;        // last mode requested from the frame-buffer driver
    int launcher_runs;       // hand-backs to the launcher requested
    int commands_run;        // programs run through sys_run_command
    char last_command[256];  // argv joined by spaces
    int warm_present;        // /proc/warm opens
    u32 warm_last[4];        // last cache change request
};
extern StandinDevices g_standin;
void standin_reset();
