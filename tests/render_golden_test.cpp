// Pictures of the shared test ROMs, run through the whole machine: each hash
// was accepted after looking at the frame's PNG (GOLDEN_PNG_DIR=dir writes
// them again). The same hashes are expected on the host and the handheld
// build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/cpu_sched.h"
#include "core/port.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// One picture to verify. The `shows` text is printed when the hash differs, so that a person can
// judge the frame by eye.
struct Checkpoint {
    int frame;  // drawn frames so far
    u64 hash;
    const char* shows;
};

struct Press {
    int frame;  // from this frame on (0-based) controller 1 holds `pad`
    u32 pad;
};

// The loops over both arrays stop at an entry with frame 0, which leaves room for 7 checkpoints
// and 15 presses. Filling an array to its last slot would remove the terminator and send the loop
// past its end.
struct Golden {
    const char* rom;
    Checkpoint checks[8];  // ended by frame 0
    Press presses[16];     // ended by frame 0
};

// A pressed at frames 110, 210, ... 610 for five frames each: the demos step
// to their next effect on each press.
#define STEP_PRESSES                                                                          \
    {{110, PadA}, {116, 0}, {210, PadA}, {216, 0}, {310, PadA}, {316, 0}, {410, PadA}, {416, 0}, \
     {510, PadA}, {516, 0}, {610, PadA}, {616, 0}, {0, 0}}

// For the stepping demos each later checkpoint falls about 90 frames after a press and 10 before
// the next, for example 200 between 110 and 210, so moving a press also means moving its
// checkpoint.
const Golden kGolden[] = {
    {"demos/SNES_01/SNES_01.sfc", {{30, 0xfbeeae7004522325ull, "the whole picture red"}, {0, 0, nullptr}}, {{0, 0}}},
    {"ppu/undisbeliever-ppu-bg/vram-writes-without-dma.sfc",
     {{60, 0xa3730885dcfdae7full, "white \"HELLO WORLD\" in the upper left on black"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"demos/SNES_11/SNES_11.sfc",
     {{100, 0xc998532032b76770ull, "a framed portrait on black"},
      {200, 0x851e0ed7bc39ef98ull, "the portrait over a black-to-red HDMA gradient"},
      {300, 0x625b4ca3b3e5eb61ull, "a black diamond (HDMA window) over the face"},
      {400, 0x47bbac22fbb4f3d8ull, "the frame waving sideways (HDMA scroll)"},
      {500, 0x9b1c903d228ba886ull, "mosaic growing towards the bottom"},
      {600, 0x002cd9b2f61ea6c4ull, "the inside of the frame tinted blue (colour window and maths)"},
      {0, 0, nullptr}},
     STEP_PRESSES},
    {"demos/SNES_12/SNES_12.sfc",
     {{100, 0x2345a214945fd705ull, "grey rocks"},
      {200, 0xeea8b9eb41c4b7eeull, "rocks plus a 3x3 grid of colour boxes (add)"},
      {300, 0x08eee89b6819636eull, "the grid added and halved"},
      {400, 0x3b028d1f1aaacd83ull, "the grid subtracted: cyan, yellow, magenta"},
      {500, 0x61ab1a9a36bad463ull, "the grid subtracted and halved"},
      {600, 0x1017e8e4753dd3edull, "rocks tinted red (fixed colour added)"},
      {700, 0x8e731ad84ffbc5e5ull, "only the sub screen: the colour boxes on black"},
      {0, 0, nullptr}},
     STEP_PRESSES},
    {"demos/SNES_08/SNES_08.sfc",
     {{180, 0x5fe58e5b30a0f6eaull, "moon, red SPACEBAR text, blue bar and the digit 1 on four layers"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"demos/SNES_MODE2/SNES_M2.sfc",
     {{180, 0x0aebb2b29478eb33ull, "a brown hill under blue sky shaped by offset-per-tile"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"demos/SNES_07/SNES_07.sfc",
     {{180, 0x60fe659f4d7dd125ull, "pong: green and blue paddles, scores 0 0, red gradient"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"demos/SNES_09/SNES_09.sfc",
     {{180, 0xd1dd570820356500ull, "green and red brick maze with a blue and a yellow block"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"demos/SNES_06/SNES_06.sfc",
     {{180, 0xf29264fdd9d9bbffull, "a caped character sprite on blue"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-bg/vmain-4bpp-no-remapping.sfc",
     {{180, 0xd82352e07ccf4e1eull, "coloured rays from the centre, 4 bpp"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-bg/vmain-8bpp-no-remapping.sfc",
     {{180, 0x1be14bf11e110e11ull, "rainbow rays from the centre, 8 bpp"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-bg/vmain-horizontal-scrolling.sfc",
     {{180, 0x7a73ef9d56b40a25ull, "large red letters L O scrolling"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-bg/textbuffer-hello-world.sfc",
     {{180, 0x70068df4aecf178dull, "a frame counter and \"Hello World!\" in white"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-window/window-mask-logic.sfc",
     {{180, 0xbef98776388bd423ull, "menu text left; black rectangles and diamonds (OR) on white"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-window/window-shapes-single.sfc",
     {{180, 0x0ad270c81fef51edull, "a black rectangle window on white"}, {0, 0, nullptr}},
     {{0, 0}}},
    {"ppu/undisbeliever-ppu-window/window-precalculated-symmetrical.sfc",
     {{180, 0x3b2949f0e32859efull, "a white chess pawn shape on black"}, {0, 0, nullptr}},
     {{0, 0}}},
};

// Starts each ROM afresh, runs it up to each checkpoint in turn and compares the hash of the
// presented frame. Checkpoints must be in ascending order, because the machine runs on from one to
// the next without a restart.
TEST(GoldenFrames, SharedTestRoms) {
    const char* png_dir = getenv("GOLDEN_PNG_DIR");
    for (const Golden& g : kGolden) {
        std::string path = shared_path(std::string("testroms/") + g.rom);
        // The skip leaves the whole test at the first absent ROM, so the entries after it in the
        // table are not run.
        if (!file_exists(path)) GTEST_SKIP() << "test ROM not present: " << path;
        ASSERT_TRUE(test_start_rom(path, true)) << g.rom;
        // The cursor moves only forward and starts over for each ROM, so presses must be listed by
        // rising frame number.
        const Press* press = g.presses;
        int run = 0;  // frames run; the count of drawn frames includes the first, partial one
        for (const Checkpoint* c = g.checks; c->frame; c++) {
            // Drawn and run frames are counted separately, since a ROM may run frames without
            // presenting one. The limit of twice the checkpoint ends a run that draws nothing: for
            // checkpoint 30 it gives up after 60 frames in total.
            while (g_host.frames_presented < c->frame && run < 2 * c->frame) {
                while (press->frame && press->frame <= run) g_host.pad = (press++)->pad;
                // Presses that are due have been applied by now, so the frame sees them from its
                // start. The pad keeps its value until the next entry: A goes down when `run` is
                // 110 and up when it is 116.
                cpu_run_frame();
                run++;
            }
            // Separates a machine that stopped presenting frames from one that drew a wrong
            // picture. Without it the hash below would belong to some other frame.
            ASSERT_EQ(g_host.frames_presented, c->frame) << g.rom << ": frames were not drawn";
            EXPECT_EQ(g_host.last_width, 256);
            EXPECT_EQ(g_host.last_height, 224);
            u64 hash = host_frame_hash();
            // The PNG is written whether or not the hash matches, which lets a changed picture be
            // looked at before its new hash is accepted. The frame number in the name keeps the
            // checkpoints of one ROM apart.
            if (png_dir) {
                std::string out = std::string(png_dir) + "/" + port_base_name(g.rom) + "-" +
                                  std::to_string(c->frame) + ".png";
                host_write_png(out.c_str());
            }
            // A mismatch does not end the test, so one run reports the new hashes of the remaining
            // checkpoints too.
            EXPECT_EQ(hash, c->hash) << g.rom << " at frame " << c->frame << " should show " << c->shows
                                     << "; got 0x" << std::hex << hash;
        }
    }
}

}  // namespace
