// A recording fake of the operating system under the platform layer: device
// files, their requests and mappings, programs run, clocks. Every call that
// reaches a device is written to the log as one line; the test steers the
// answers. Paths and descriptors that are no device pass to the real calls.
#pragma once
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys.h"

struct FakeDevices {
    // Steering.
    std::vector<std::string> missing;     // device paths whose open fails
    bool registers_map_fails = false;
    bool fb_info_fails = false;
    bool pages_map_fails = false;         // the frame buffer cannot be mapped
    u32 fb_smem_len = 0x96000;
    u32 fb_smem_start = 0x03101000;
    s32 dsp_rate_answer = 0;              // 0: the rate asked for
    bool dsp_speed_fails = false, dsp_format_fails = false;
    bool vsync_dead = false;              // the status bit never comes
    bool busy_stuck = false;              // memory-controller and PLL busy bits stay set
    volatile u8* extra_window = nullptr;  // another window whose busy bits clear
    int run_status = 1;                   // exit status of every program run
    std::vector<std::string> appears_after_run;  // opens that work once a program ran
    int exec_result = -1;
    std::string release = "2.6.24-fake";
    int dsp_sink = -1;                    // real descriptor the sound bytes go to
    // Register values found when the window is mapped (offset, value; the
    // display setting at 0x308E is 16 bits wide).
    std::vector<std::pair<u32, u32>> register_preset;

    // What was asked.
    s32 dsp_rate = 0, dsp_format = 0, dsp_stereo = -1;
    s32 mixer_pcm = -1;
    s32 display_mode = -1;
    u32 warm_last[4] = {};
    std::atomic<u32> dsp_bytes{0};
    u64 clock = 0;  // microseconds; read and advanced by the main thread only
    u8* registers = nullptr;  // the mapped register window, while mapped
    std::vector<u8> registers_at_unmap;
    u8* pages = nullptr;  // the frame-buffer mapping, from the page that holds smem_start
};
extern FakeDevices fake;

// Fresh steering, empty log, g_sys pointed at the fake.
void fake_reset();
// The log lines since the last take.
std::vector<std::string> fake_log_take();
// The handheld buttons (HandheldButton bits) held from now on.
void fake_hold_buttons(u32 buttons);
extern const SysCalls fake_sys;
