// The benchmark programs and the light shared demos that the instruction
// counts are taken on, run through the whole machine for hundreds of frames:
// picture, state and sound hashes are pinned so that speed work cannot change
// what they show unnoticed. Each picture hash was accepted after looking at
// the PNG (GOLDEN_PNG_DIR=dir writes them again); the same hashes are
// expected on the host and the handheld builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio_out.h"
#include "core/cart_load.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "session.h"
#include "sound/native_spc.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

// One program or demo with its expected hashes after a fixed number of frames. The shared flag
// chooses which helper turns the image into a path; the shows text appears in the message when the
// picture differs, so that whoever accepts a new hash knows what to look for.
struct Pin {
    const char* image;  // our program's name, or a path under the shared directory
    bool shared;
    long frames;
    u64 picture, state, audio;
    const char* shows;
};

// The audio hash is the same in every row but the last, the one whose music plays, so a change to
// it in a single other row points at that program. The two mode 7 rows share a picture hash but
// not a state hash: how the main loop waits must not alter what is drawn.
const Pin kPins[] = {
    {"bench_mode7", false, 300, 0x19bab7e68c2bc7aaull, 0xd7bbb27c6ae07eefull, 0x1cbb35efac03a3e5ull,
     "a warped checkered mode 7 plane, green, red and blue"},
    {"bench_mode7_poll", false, 300, 0x19bab7e68c2bc7aaull, 0x04f78136c5a2896bull, 0x1cbb35efac03a3e5ull,
     "the same plane as bench_mode7, its main loop polling the NMI flag"},
    {"bench_cpu", false, 300, 0xfb86675d3a102325ull, 0xf4d9f01eab90536full, 0x1cbb35efac03a3e5ull,
     "the backdrop alone, dark green (the colour of the checksum)"},
    {"bench_palette", false, 300, 0xf1d3ae92b6d868adull, 0xf2e49e5beba0ac4eull, 0x1cbb35efac03a3e5ull,
     "pale rainbow bands and stripes (palette rewritten per line, added)"},
    {"bench_superfx", false, 300, 0x2565998236285f3cull, 0xb598a44cce0b88b4ull, 0x1cbb35efac03a3e5ull,
     "colour bands and eight flat triangles from line 80, black above"},
    {"bench_sprites", false, 300, 0xc476d61c70e7a4adull, 0x0c2f1760425fb6c7ull, 0x1cbb35efac03a3e5ull,
     "ringed sprites over three patterned layers"},
    {"bench_sa1", false, 300, 0x52e50b75810331d1ull, 0xf3e5e74c661c70eeull, 0x1cbb35efac03a3e5ull,
     "green and brown striped tiles from the SA-1's buffer"},
    {"testroms/demos/SNES_07/SNES_07.sfc", true, 300, 0x60fe659f4d7dd125ull, 0x1d4037c4df9e8105ull,
     0x1cbb35efac03a3e5ull, "pong: green and blue paddles, scores 0 0, red gradient"},
    {"testroms/demos/SNES_08/SNES_08.sfc", true, 300, 0x5fe58e5b30a0f6eaull, 0x0463ea6e35bde4ccull,
     0x1cbb35efac03a3e5ull, "moon, red SPACEBAR text, blue bar and the digit 1 on four layers"},
    {"testroms/demos/SNES_09/SNES_09.sfc", true, 300, 0xd1dd570820356500ull, 0x7a7b9e1f242e9b86ull,
     0x1cbb35efac03a3e5ull, "green and red brick maze with a blue and a yellow block"},
    {"testroms/demos/SNES_11/SNES_11.sfc", true, 300, 0xc998532032b76770ull, 0x68547ae0c0babdd6ull,
     0x1cbb35efac03a3e5ull, "a framed portrait on black"},
    {"testroms/demos/SNES_12/SNES_12.sfc", true, 300, 0x2345a214945fd705ull, 0xdee417dfe4e08a6dull,
     0x1cbb35efac03a3e5ull, "grey rocks"},
    {"testroms/demos/SNES_MODE2/SNES_M2.sfc", true, 300, 0x0aebb2b29478eb33ull, 0xe135b5525ec11e17ull,
     0x1cbb35efac03a3e5ull, "a brown hill under blue sky shaped by offset-per-tile"},
    {"testroms/demos/SNES_14_SNESMOD/SNES_14.sfc", true, 300, 0x5d1af1a668773b8full, 0xf16836f199d46450ull,
     0x2a616edc7411723eull, "\"SNESMOD SFX MOD\" and its button help in white on black, music playing"},
};

TEST(BenchPrograms, PinnedHashes) {
    // Null when the variable is unset, and then no pictures are written.
    const char* png_dir = getenv("GOLDEN_PNG_DIR");
    int ran = 0;
    for (const Pin& p : kPins) {
        std::string path = p.shared ? shared_path(p.image) : program_path(p.image);
        if (!file_exists(path)) continue;
        SCOPED_TRACE(p.image);
        ASSERT_TRUE(headless_load(path.c_str()));
        // The sound pins hold for this rate and for stereo only; changing either means accepting
        // new audio hashes.
        headless_audio_begin(32000, true);
        g_headless_after_frame = headless_audio_frame;
        headless_run_frames(p.frames, {}, false);
        g_headless_after_frame = nullptr;
        // The three hashes are taken together once the run has ended, before the picture is
        // written or a check can fail.
        u64 picture = host_frame_hash(), state = headless_state_hash(), audio = headless_audio_hash();
        // The PNG is written before the comparison, so a picture whose hash no longer matches can
        // still be looked at.
        if (png_dir) {
            std::string out = std::string(png_dir) + "/" + port_base_name(p.image) + ".png";
            host_write_png(out.c_str());
        }
        // These are EXPECTs, not ASSERTs, so one run reports the new picture, state and sound
        // values together and goes on to the next program.
        EXPECT_EQ(picture, p.picture) << "should show " << p.shows << "; got 0x" << std::hex << picture;
        EXPECT_EQ(state, p.state) << "state; got 0x" << std::hex << state;
        EXPECT_EQ(audio, p.audio) << "sound; got 0x" << std::hex << audio;
        ran++;
    }
    // An absent image is passed over quietly above; the test is skipped only when not one of them
    // was found.
    if (ran == 0) GTEST_SKIP() << "neither the benchmark programs (ca65 missing) nor the shared demos are present";
}

// A picture-processor register, colour or sprite byte left otherwise alone
// changes the state hash.
TEST(BenchPrograms, StateHashSeesThePictureProcessor) {
    std::string path = program_path("bench_sprites");
    if (!file_exists(path)) GTEST_SKIP() << "the benchmark programs are not built (ca65 missing)";
    ASSERT_TRUE(headless_load(path.c_str()));
    headless_run_frames(2, {}, false);
    // The changes are lambdas without captures, which convert to plain function pointers and so
    // can sit in a constant table.
    struct Case {
        const char* what;
        void (*change)();
    };
    // Each change flips one bit with XOR, so the value is sure to differ from what the program
    // left there; a plain assignment might happen to store the same value. Some flip a bit in the
    // upper byte, such as 0x100 in the scroll and 0x4000 in the colour, which a hash of low bytes
    // alone would miss.
    const Case cases[] = {
        {"BG1 horizontal scroll", [] { g_ppu.bg[0].h_offset ^= 1; }},
        {"BG3 vertical scroll", [] { g_ppu.bg[2].v_offset ^= 0x100; }},
        {"background mode", [] { g_ppu.bg_mode ^= 1; }},
        {"brightness", [] { g_ppu.brightness ^= 8; }},
        {"a colour", [] { g_ppu.cgram[17] ^= 0x4000; }},
        {"a sprite byte", [] { g_ppu.oam[300] ^= 0x80; }},
        {"a mode 7 matrix entry", [] { g_ppu.m7[1] ^= 1; }},
        {"a window position", [] { g_ppu.window_pos[3] ^= 1; }},
    };
    const u64 before = headless_state_hash();
    for (const Case& c : cases) {
        // The whole structure is copied and put back, so each case differs from the starting state
        // by its own change alone.
        const PpuState saved = g_ppu;
        c.change();
        EXPECT_NE(headless_state_hash(), before) << c.what;
        g_ppu = saved;
        // Getting the first hash back shows that the restore was complete and that taking a hash
        // does not itself disturb the state.
        EXPECT_EQ(headless_state_hash(), before) << c.what;
    }
}

}  // namespace
