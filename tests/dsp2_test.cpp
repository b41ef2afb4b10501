// DSP-2 coprocessor: the bitmap commands against pixel-by-pixel references,
// the two-phase protocol (including zero counts), the port addresses, the
// title choice that installs it, and hostile records.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/dsp.h"
#include "chips/dsp1.h"
#include "chips/dsp2.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/state.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"

namespace {

// The tests reach the data port through this one address; ZeroCountsAndUnknownCommands checks
// which other addresses also lead to it.
constexpr u16 kData = 0x6000;

// The coprocessor state lives in global records, so each test starts by clearing them. send and
// receive then play the console's side of the protocol: a command byte, its parameters, and one
// read for each result byte.
class Dsp2 : public ::testing::Test {
protected:
    void SetUp() override {
        memset(&g_dsp_port, 0, sizeof g_dsp_port);
        memset(&g_dsp2, 0, sizeof g_dsp2);
        // This comes after the zero fill because a zero waiting_for_command is what the port shows
        // in the middle of a command, and a test's first byte has to be taken as a command.
        dsp1_reset();
    }
    static void send(const std::vector<u8>& bytes) {
        for (u8 b : bytes) dsp2_write(b, kData);
    }
    static std::vector<u8> receive(size_t n) {
        std::vector<u8> out;
        for (size_t i = 0; i < n; i++) out.push_back(dsp2_read(kData));
        return out;
    }
};

// Two pixels share a byte with the left one in the high half, so for 0xAB pixel 0 is 0xA and pixel
// 1 is 0xB.
u8 nibble(const std::vector<u8>& packed, u32 pixel) {
    u8 b = packed[pixel / 2];
    return pixel % 2 ? b & 0x0F : b >> 4;
}

TEST_F(Dsp2, WorkedCases) {
    // Command 0x09 multiplies two 16-bit operands sent low byte first. 0xFFFF * 0xFFFF =
    // 0xFFFE0001, which comes back low byte first as 01 00 FE FF.
    send({0x09, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(receive(4), (std::vector<u8>{0x01, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(dsp2_read(kData), 0xFF) << "all results read";
    // 0x1234 * 0x0010 = 0x00012340, read as 40 23 01 00.
    send({0x09, 0x34, 0x12, 0x10, 0x00});
    EXPECT_EQ(receive(4), (std::vector<u8>{0x40, 0x23, 0x01, 0x00}));

    // Reversal works on pixels, not bytes: the row 1 2 3 4 becomes 4 3 2 1, so each byte also has
    // its halves swapped.
    send({0x06, 2, 0x12, 0x34});
    EXPECT_EQ(receive(2), (std::vector<u8>{0x43, 0x21}));

    // With colour 0 transparent, foreground 0x0C lets the background show in its high half and
    // keeps its own low half: A from 0xAB, then C.
    send({0x03, 0x00});
    send({0x05, 1, 0xAB, 0x0C});
    EXPECT_EQ(receive(1), (std::vector<u8>{0xAC}));
    EXPECT_EQ(dsp2_read(kData), 0xFF);
}

TEST_F(Dsp2, OverlayAndReverseAgainstPixels) {
    std::mt19937 rng(3);
    // The count is a single byte, so 255 is the largest row; odd and even lengths are both
    // covered.
    for (u32 n : {1u, 7u, 64u, 255u}) {
        u8 t = static_cast<u8>(rng() & 0x0F);
        send({0x03, static_cast<u8>(0xF0 | t)});  // only the low nibble counts
        std::vector<u8> bg(n), fg(n);
        for (u32 i = 0; i < n; i++) {
            bg[i] = static_cast<u8>(rng());
            // About a third of the foreground bytes have both pixels transparent, for example 0xAA
            // when t is 0xA. With purely random bytes only one pixel in sixteen would match, and
            // short rows would hardly test the background path.
            fg[i] = static_cast<u8>(rng() % 3 ? rng() : t * 0x11);
        }
        std::vector<u8> cmd{0x05, static_cast<u8>(n)};
        // The background row goes first and the foreground second; swapping them would make the
        // foreground show through the background.
        cmd.insert(cmd.end(), bg.begin(), bg.end());
        cmd.insert(cmd.end(), fg.begin(), fg.end());
        send(cmd);
        std::vector<u8> got = receive(n);
        for (u32 px = 0; px < 2 * n; px++) {
            u8 want = nibble(fg, px) == t ? nibble(bg, px) : nibble(fg, px);
            ASSERT_EQ(nibble(got, px), want) << n << " pixel " << px;
        }

        std::vector<u8> row(n);
        for (auto& b : row) b = static_cast<u8>(rng());
        cmd = {0x06, static_cast<u8>(n)};
        cmd.insert(cmd.end(), row.begin(), row.end());
        send(cmd);
        got = receive(n);
        for (u32 px = 0; px < 2 * n; px++) ASSERT_EQ(nibble(got, px), nibble(row, 2 * n - 1 - px)) << px;
        EXPECT_EQ(dsp2_read(kData), 0xFF);
    }
}

TEST_F(Dsp2, ConvertBitmapMakesAPlanarTile) {
    std::vector<u8> bitmap(32);
    std::mt19937 rng(5);
    for (auto& b : bitmap) b = static_cast<u8>(rng());
    // This command carries no count: 32 bytes go in and 32 come out.
    std::vector<u8> cmd{0x01};
    cmd.insert(cmd.end(), bitmap.begin(), bitmap.end());
    send(cmd);
    std::vector<u8> tile = receive(32);
    // Decode the tile as the picture processor reads a 4-bit tile.
    for (u32 r = 0; r < 8; r++) {
        for (u32 x = 0; x < 8; x++) {
            u32 bit = 7 - x;
            // Planes 0 and 1 alternate in the first 16 bytes, planes 2 and 3 in the last 16. Row 3
            // is therefore built from bytes 6, 7, 22 and 23, and the leftmost pixel is bit 7.
            u8 px = static_cast<u8>(((tile[2 * r] >> bit) & 1) | ((tile[2 * r + 1] >> bit) & 1) << 1 |
                                    ((tile[16 + 2 * r] >> bit) & 1) << 2 | ((tile[17 + 2 * r] >> bit) & 1) << 3);
            ASSERT_EQ(px, nibble(bitmap, r * 8 + x)) << r << "," << x;
        }
    }
}

TEST_F(Dsp2, ScaleBitmap) {
    // L input pixels onto N output bytes: pixel k takes source pixel k L / N.
    const struct {
        u8 l, n;
    } cases[] = {{8, 4}, {8, 8}, {6, 3}, {255, 255}, {1, 1}, {16, 2}};
    std::mt19937 rng(9);
    for (const auto& c : cases) {
        // The source is packed two pixels to a byte and an odd length rounds up, so 255 pixels
        // need 128 bytes.
        std::vector<u8> src((c.l + 1) / 2);
        for (auto& b : src) b = static_cast<u8>(rng());
        std::vector<u8> cmd{0x0D, c.l, c.n};
        cmd.insert(cmd.end(), src.begin(), src.end());
        send(cmd);
        std::vector<u8> got = receive(c.n);
        for (u32 k = 0; k < 2u * c.n; k++) {
            // N output bytes hold 2N pixels, so k runs past the L source pixels. For 8 onto 4, k =
            // 3 takes pixel 6, while k = 4 asks for pixel 8, beyond the 4 bytes sent, and is
            // skipped.
            u32 q = k * c.l / c.n;
            if (q / 2 >= src.size()) continue;  // beyond the row sent: whatever the port held
            ASSERT_EQ(nibble(got, k), nibble(src, q)) << int(c.l) << "/" << int(c.n) << " pixel " << k;
        }
    }
}

TEST_F(Dsp2, ZeroCountsAndUnknownCommands) {
    // Count 0: back to waiting at once; the next use runs the second phase.
    send({0x06, 0});
    EXPECT_EQ(g_dsp_port.waiting_for_command, 1);
    EXPECT_EQ(g_dsp2.reverse_second_phase, 1);
    send({0x06, 0x77});  // taken as the (empty) second phase
    EXPECT_EQ(g_dsp2.reverse_second_phase, 0);
    EXPECT_EQ(dsp2_read(kData), 0xFF);
    // Both phases are over by now, so 1 is read as a count again and a normal reversal works.
    send({0x06, 1, 0x5A});
    EXPECT_EQ(receive(1), (std::vector<u8>{0xA5}));

    // Scaling with no source pixels must not wait for bytes that never come.
    send({0x0D, 0, 4});
    EXPECT_EQ(g_dsp_port.waiting_for_command, 1);
    send({0x0D, 0x00, 0x00});  // its two bytes are taken as the second phase
    EXPECT_EQ(g_dsp2.scale_second_phase, 0);
    // Only the number of reads is fixed here, as the size check cannot fail; the read after them
    // must find the results used up.
    EXPECT_EQ(receive(4).size(), 4u);
    EXPECT_EQ(dsp2_read(kData), 0xFF);
    send({0x09, 2, 0, 3, 0});
    EXPECT_EQ(receive(4), (std::vector<u8>{6, 0, 0, 0}));

    testing::internal::CaptureStdout();
    // Commands 0x02 and 0xC3 are reported by name, while 0x0F is dropped in silence. None of them
    // may leave the port waiting for parameters.
    send({0x02});
    send({0x0F});
    send({0xC3});
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Op02\nOpC3\n");
    EXPECT_EQ(g_dsp_port.waiting_for_command, 1);
    // 0xFFFF * 2 = 0x0001FFFE, which comes out right only if 0x09 is seen as a new command.
    send({0x09, 0xFF, 0xFF, 2, 0});
    EXPECT_EQ(receive(4), (std::vector<u8>{0xFE, 0xFF, 0x01, 0x00}));

    // Outside the data port: reads 0x80, writes ignored.
    for (u16 a : {0x7000, 0x5FFF, 0xC000, 0x0000, 0x7FFF}) {
        dsp2_write(0x09, a);
        EXPECT_EQ(g_dsp_port.waiting_for_command, 1) << std::hex << a;
        EXPECT_EQ(dsp2_read(a), 0x80) << std::hex << a;
    }
    for (u16 a : {0x8000, 0xBFFF, 0x6ABC}) {
        dsp2_write(0x09, a);
        EXPECT_EQ(g_dsp_port.waiting_for_command, 0) << std::hex << a;
        // The 0x09 just accepted is waiting for four operand bytes. Without a reset the next
        // address would start with the flag already 0, and its check would pass even if its write
        // were ignored.
        dsp1_reset();
    }
}

TEST_F(Dsp2, HostileRecordsAndTraffic) {
    std::mt19937 rng(13);
    testing::internal::CaptureStdout();
    // No results are compared: the test passes if 200 rounds of 600 random port accesses end
    // without a crash or a sanitizer report.
    for (int round = 0; round < 200; round++) {
        g_dsp_port.command = static_cast<u8>(rng());
        g_dsp_port.waiting_for_command = static_cast<u8>(rng() & 1);
        // Three times in four the counters stay below 600, so a round can run through them;
        // otherwise they take any 32-bit value.
        g_dsp_port.bytes_expected = rng() % 4 ? rng() % 600 : rng();
        g_dsp_port.bytes_received = rng() % 4 ? rng() % 600 : rng();
        g_dsp_port.bytes_to_send = rng();
        g_dsp_port.send_index = rng();
        g_dsp2.overlay_count = rng();
        g_dsp2.reverse_count = rng();
        g_dsp2.scale_in_length = rng();
        g_dsp2.scale_out_length = rng();
        for (int i = 0; i < 600; i++) {
            u8 v = static_cast<u8>(rng());
            if (rng() & 1)
                dsp2_write(v, kData);
            else
                dsp2_read(kData);
        }
    }
    // Random traffic hits unknown commands, which print, so the captured text is thrown away.
    testing::internal::GetCapturedStdout();
    SUCCEED();
}

// The title installs the DSP-2 in the DSP pair; the bus reaches it.
TEST(Dsp2Game, DungeonMasterTitleSelectsIt) {
    test_machine_init();
    std::string dir = make_scratch_dir("dsp2_game");
    FixtureHeader h;
    h.title = "DUNGEON MASTER";
    h.cart_type = 0x03;
    write_file(dir + "/dm.sfc", fixture_image(0x100000, h));
    ASSERT_EQ(cart_load(&g_mem, (dir + "/dm.sfc").c_str()), 1);
    EXPECT_EQ(g_dsp2_selected, 1);
    EXPECT_EQ(dsp_get_pointer, &dsp2_read);
    EXPECT_EQ(dsp_set_pointer, &dsp2_write);
    // The port must be waiting for a command before the multiply goes in over the bus: 0x10 * 0x10
    // = 0x0100, low byte first.
    dsp1_reset();
    for (u8 b : {0x09, 0x10, 0x00, 0x10, 0x00}) bus_write_byte(b, 0x006000);
    EXPECT_EQ(bus_read_byte(0x006000), 0x00);
    EXPECT_EQ(bus_read_byte(0x006000), 0x01);

    // Only the title differs from the first image, so this load shows that the title decides, and
    // that a DSP-2 chosen earlier does not stick.
    h.title = "OTHER DSP GAME";
    write_file(dir + "/other.sfc", fixture_image(0x100000, h));
    ASSERT_EQ(cart_load(&g_mem, (dir + "/other.sfc").c_str()), 1);
    EXPECT_EQ(g_dsp2_selected, 0);
    EXPECT_EQ(dsp_get_pointer, &dsp1_read);
}

}  // namespace
