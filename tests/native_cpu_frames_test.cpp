// Whole frames through the native 65c816 core: the self-checking CPU ROM
// reaches the same case with the same failures as through the portable
// interpreter; the two variants draw the same pictures with sound off; and
// every shared demo shows the portable interpreter's pictures over 600
// frames, but for the frames listed where the native core's own timing
// shows. The binary is built over the fast build's core (no SA-1), in which
// the portable interpreter's frame loops still run the demos.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/port.h"
#include "core/state.h"
#include "host_port.h"
#include "audio_out.h"
#include "session.h"
#include "support/machine.h"
#include "support/paths.h"

#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"

namespace {

// ---- The self-checking CPU ROM ------------------------------------------------

// Where the ROM waits for button A after a failure (bank 0) and the work-RAM
// word with the current case.
constexpr u16 kWaitForA_First = 0x8242;
constexpr u16 kWaitForA_Last = 0x8259;
constexpr u32 kCaseWord = 0x10;
constexpr int kLastCase = 0x0444;  // where the ROM derails (cputest.skip)

int case_number() { return g_mem.work_ram[kCaseWord] | g_mem.work_ram[kCaseWord + 1] << 8; }

void native_frame() {
    native_use_cartridge_dsp();
    native_run_frame();
}

struct SelfCheck {
    std::set<int> failed;
    int reached = 0;
    int frames = 0;
};

SelfCheck run_selfcheck(const std::string& rom, void (*frame)()) {
    EXPECT_TRUE(test_start_rom(rom, false));
    // The fast build's reset picks no table for the portable interpreter.
    cpu_ready_interpreter();
    SelfCheck out;
    int release_at = -1;
    for (; out.frames < 8000 && case_number() != kLastCase; out.frames++) {
        frame();
        if (release_at >= 0) {
            if (out.frames >= release_at) {
                g_host.pad = 0;
                release_at = -1;
            }
            continue;
        }
        if (g_cpu.pb == 0 && g_cpu.pc >= kWaitForA_First && g_cpu.pc <= kWaitForA_Last) {
            out.failed.insert(case_number());
            g_host.pad = PadA;
            release_at = out.frames + 4;
        }
    }
    out.reached = case_number();
    return out;
}

// Cases only the native core fails, by its design.
struct NativeOnlyFailure {
    int number;
    const char* why;
};
const NativeOnlyFailure kNativeOnly[] = {
    {0x0000, "the program counter runs on from $7E:FFFF into $7F:0000 (sequential fetches never look the "
             "block up again) instead of wrapping to $7E:0000"},
};

TEST(NativeCpuFrames, SelfCheckRomSameCasesAsThePortableInterpreter) {
    std::string rom = shared_path("testroms/cpu-selfcheck/cputest-v1.2-full.sfc");
    if (!file_exists(rom)) GTEST_SKIP() << "test ROM not present: " << rom;
    SelfCheck portable = run_selfcheck(rom, cpu_run_frame);
    SelfCheck native = run_selfcheck(rom, native_frame);
    EXPECT_EQ(portable.reached, kLastCase);
    EXPECT_EQ(native.reached, portable.reached);
    std::set<int> want = portable.failed;
    for (const NativeOnlyFailure& f : kNativeOnly) {
        EXPECT_FALSE(portable.failed.count(f.number)) << "case " << f.number << " fails in both cores now";
        want.insert(f.number);
    }
    EXPECT_EQ(native.failed, want);
    printf("self-check ROM: case %04X after %d frames (portable) / %d frames (native), %zu failures\n",
           native.reached, portable.frames, native.frames, native.failed.size());
    EXPECT_EQ(native_core_checks.misaligned, 0u);
}

// ---- The shared demos ------------------------------------------------------------

std::vector<u64>* g_hashes;
void collect() { g_hashes->push_back(host_frame_hash()); }

// Picture hashes of `frames` frames: native core (variant A or B) or not.
std::vector<u64> demo_pictures(const std::string& image, bool native, int core_select, s32 sound_mode,
                               long frames) {
    std::vector<u64> hashes;
    // With the sound CPU off its ports answer from rand(): the same series
    // for every run.
    srand(1);
    g_headless_native_cpu = native;
    g_headless_core_select = core_select;
    g_headless_sound_mode = sound_mode;
    if (!headless_load(image.c_str())) {
        ADD_FAILURE() << "cannot load " << image;
        return hashes;
    }
    if (sound_mode == SoundOff) g_cpu.apu_mode = SoundOff;
    g_hashes = &hashes;
    g_host.frame_hook = collect;
    headless_run_frames(frames, {}, false);
    g_host.frame_hook = nullptr;
    g_headless_native_cpu = false;
    g_headless_core_select = -1;
    g_headless_sound_mode = SoundPerLine;
    return hashes;
}

int differing(const std::vector<u64>& a, const std::vector<u64>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

struct Demo {
    const char* image;
    int differing_frames;  // against the compatible build, 600 frames
    const char* why;
};

// The native core charges 7 cycles for a taken branch and 20/12 for an
// interrupt entry, so a program whose frame work sits near a frame's end can
// finish a frame later than under the portable interpreter.
const Demo kDemos[] = {
    {"SNES_00/SNES_00.sfc", 125, "from frame 101 each step of its 4-frame animation shows one frame later"},
    {"SNES_01/SNES_01.sfc", 0, ""},
    {"SNES_06/SNES_06.sfc", 0, ""},
    {"SNES_07/SNES_07.sfc", 0, ""},
    {"SNES_08/SNES_08.sfc", 0, ""},
    {"SNES_09/SNES_09.sfc", 0, ""},
    {"SNES_10/SNES_10.sfc", 1, "one picture of its opening animation is a step behind"},
    {"SNES_11/SNES_11.sfc", 1, "one picture of its opening animation is a step behind"},
    {"SNES_12/SNES_12.sfc", 1, "one picture of its opening animation is a step behind"},
    {"SNES_13/SNES_13.sfc", 0, ""},
    {"SNES_13/SNES_13B.sfc", 1, "one picture of its opening animation is a step behind"},
    {"SNES_14_SNESMOD/SNES_14.sfc", 0, ""},
    {"SNES_MODE2/SNES_M2.sfc", 0, ""},
};

TEST(NativeCpuFrames, VariantsDrawTheSamePicturesWithSoundOff) {
    for (const Demo& d : kDemos) {
        std::string image = shared_path(std::string("testroms/demos/") + d.image);
        if (!file_exists(image)) GTEST_SKIP() << "demo not present: " << image;
        std::vector<u64> a = demo_pictures(image, true, 1, SoundOff, 600);
        std::vector<u64> b = demo_pictures(image, true, 0, SoundOff, 600);
        EXPECT_GT(a.size(), 500u) << d.image;
        EXPECT_EQ(differing(a, b), 0) << d.image;
    }
}

TEST(NativeCpuFrames, DemosShowTheCompatiblePictures) {
    for (const Demo& d : kDemos) {
        std::string image = shared_path(std::string("testroms/demos/") + d.image);
        if (!file_exists(image)) GTEST_SKIP() << "demo not present: " << image;
        std::vector<u64> compatible = demo_pictures(image, false, -1, SoundPerLine, 600);
        std::vector<u64> fast = demo_pictures(image, true, -1, SoundPerLine, 600);
        int n = differing(compatible, fast);
        EXPECT_EQ(n, d.differing_frames) << d.image << (d.differing_frames ? ": " : "") << d.why;
        printf("%-28s %3d of %zu pictures differ%s%s\n", d.image, n, compatible.size(), n ? ": " : "", d.why);
    }
}

// With the sound CPU caught up before every instruction, the idle skips, WAI
// and WDM of the native core catch it up too: a music demo sounds and ends
// the same through both variants and the compatible build.
TEST(NativeCpuFrames, SoundPerInstructionSameAudioInEveryCore) {
    std::string image = shared_path("testroms/demos/SNES_10/SNES_10.sfc");
    if (!file_exists(image)) GTEST_SKIP() << "demo not present: " << image;
    struct Run {
        bool native;
        int core_select;
    } runs[] = {{false, 1}, {true, 1}, {true, 0}};
    u64 audio[3], state[3];
    for (int i = 0; i < 3; i++) {
        srand(1);
        g_headless_native_cpu = runs[i].native;
        g_headless_core_select = runs[i].core_select;
        g_headless_sound_mode = SoundPerInstruction;
        ASSERT_TRUE(headless_load(image.c_str()));
        headless_audio_begin(32000, true);
        g_headless_after_frame = headless_audio_frame;
        headless_run_frames(300, {}, false);
        g_headless_after_frame = nullptr;
        audio[i] = headless_audio_hash();
        state[i] = headless_state_hash();
        EXPECT_GT(g_headless_audio.samples.size(), 100000u);
    }
    g_headless_native_cpu = false;
    g_headless_core_select = -1;
    g_headless_sound_mode = SoundPerLine;
    EXPECT_EQ(audio[1], audio[0]) << "variant A";
    EXPECT_EQ(audio[2], audio[0]) << "variant B";
    EXPECT_EQ(state[1], state[0]) << "variant A";
    EXPECT_EQ(state[2], state[0]) << "variant B";
}

}  // namespace

#else

TEST(NativeCpuFrames, SelfCheckRomSameCasesAsThePortableInterpreter) {
    GTEST_SKIP() << "this build has no native 65c816 core (ARM builds only)";
}

#endif
