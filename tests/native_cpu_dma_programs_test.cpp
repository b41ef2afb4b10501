// Our programs of general DMA beside HDMA, HDMA line counts and the field
// bit, run whole frames through the portable interpreter and, on the ARM
// tree (over the fast build's core), through the native core too: the
// register handlers and line events they meet are shared, the frame entries
// are not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/state.h"
#include "host_port.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/programs.h"

#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"
#endif

namespace {

struct Core {
    const char* name;
    bool native;
};

std::vector<Core> cores() {
    std::vector<Core> v = {{"portable interpreter", false}};
#if defined(EMU_NATIVE_CPU)
    v.push_back({"native core", true});
#endif
    return v;
}

bool g_native = false;

// Loads a program for one core; false when it was not built.
bool start(const char* name, const Core& core) {
    std::string path = program_path(name);
    if (!file_exists(path) || !test_start_rom(path, false)) return false;
    g_native = core.native;
    // The fast build's reset picks no table for the portable interpreter.
    cpu_ready_interpreter();
    return true;
}

void frame() {
#if defined(EMU_NATIVE_CPU)
    if (g_native) {
        native_use_cartridge_dsp();
        native_run_frame();
        return;
    }
#endif
    cpu_run_frame();
}

// With GOLDEN_PNG_DIR set, the last picture is written there for a look.
void dump_picture(const std::string& name) {
    if (const char* dir = getenv("GOLDEN_PNG_DIR")) host_write_png((std::string(dir) + "/" + name + ".png").c_str());
}

u16 wram_word(u32 offset) { return static_cast<u16>(g_mem.work_ram[offset] | g_mem.work_ram[offset + 1] << 8); }

// The configuration bytes and HDMA table of dma_beside_hdma (ROM $00:8000).
struct DmaConfig {
    u8 hdma_channels;  // $420C
    u8 dma_channels;   // $420B, 0: none
    u16 ch0_count;
    u16 ch1_count;  // 0: left as it is
};

void configure(const DmaConfig& c) {
    u8* rom = g_mem.rom;
    rom[0] = c.hdma_channels;
    rom[1] = c.dma_channels;
    rom[2] = static_cast<u8>(c.ch0_count);
    rom[3] = static_cast<u8>(c.ch0_count >> 8);
    rom[4] = static_cast<u8>(c.ch1_count);
    rom[5] = static_cast<u8>(c.ch1_count >> 8);
}

void patch_table(const std::vector<u8>& table) {
    ASSERT_LE(table.size(), 48u);
    memcpy(g_mem.rom + 0x10, table.data(), table.size());
}

constexpr u16 kTable = 0x8010;

// The colour of picture row `row` (the backdrop fills every row).
u16 row_colour(int row) { return g_host.frame[static_cast<size_t>(row) * g_host.last_width + 8]; }

// A $420B write on a channel that HDMA has set up or run while the write was
// being worked through drops that channel: it moves nothing and keeps HDMA's
// registers. A channel HDMA has not taken runs as a general DMA.
TEST(DmaBesideHdma, HdmaTakesItsChannelsFromAGeneralDma) {
    struct Case {
        const char* what;
        DmaConfig config;
        bool ch1_runs;
        bool ends_past_line_0;  // the last channel finished in the next frame
        u32 frames_of_lines;    // 262-line frames in the 8 frames run
    } cases[] = {
        {"channel 0's 8 KB upload runs past line 0, where HDMA takes channel 1", {0x02, 0x03, 0x2000, 0}, false, true, 8},
        {"both channels finish in V-blank", {0x02, 0x03, 0x0400, 0x0010}, true, false, 8},
        {"channel 1 alone in V-blank", {0x02, 0x02, 0x0400, 0x0010}, true, false, 8},
        {"channel 1 selected while HDMA is off: a 64 KB DMA", {0x00, 0x03, 0x2000, 0}, true, true, 9},
    };
    for (const Core& core : cores()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(core.name) + ": " + c.what);
            if (!start("dma_beside_hdma", core)) GTEST_SKIP() << "dma_beside_hdma.sfc not built (ca65 missing)";
            configure(c.config);
            g_sched_counters = SchedulerCounters{};
            std::vector<u64> pictures;
            for (int f = 1; f <= 8; f++) {
                frame();
                pictures.push_back(host_frame_hash());
                if (f == 2 || f == 8) dump_picture("dma_beside_hdma_" + std::to_string(&c - cases) + "_" + std::to_string(f));
            }
            EXPECT_EQ(wram_word(0), 8);
            EXPECT_EQ(g_sched_counters.lines, 262u * c.frames_of_lines);
            u16 line_after = wram_word(0x18);
            if (c.ends_past_line_0)
                EXPECT_LT(line_after, 225) << line_after;
            else
                EXPECT_GE(line_after, 225) << line_after;
            u16 addr_before = wram_word(0x10), count_before = wram_word(0x12);
            u16 addr_after = wram_word(0x14), count_after = wram_word(0x16);
            EXPECT_EQ(addr_before, kTable);
            if (c.ch1_runs) {
                u16 n = c.config.ch1_count ? c.config.ch1_count : 0xFFFF;
                EXPECT_EQ(addr_after, static_cast<u16>(kTable + n));
                EXPECT_EQ(count_after, 0);
            } else {
                EXPECT_EQ(addr_after, addr_before);
                EXPECT_EQ(count_after, count_before);
                EXPECT_EQ(g_dma[1].a_addr, kTable);
                EXPECT_EQ(g_dma[1].size, 0xFFFF);
                // Every later frame draws the bands of the first.
                for (size_t f = 3; f < pictures.size(); f++) EXPECT_EQ(pictures[f], pictures[1]) << "frame " << f + 1;
            }
            if (c.config.dma_channels & 1) {
                EXPECT_EQ(memcmp(g_mem.vram + 0x8000, g_mem.rom + 0x8000, c.config.ch0_count), 0);
            }
        }
    }
}

// An HDMA entry of $80 writes once and holds its value for 128 lines.
TEST(HdmaLineCount, Entry80HoldsItsValueFor128Lines) {
    for (const Core& core : cores()) {
        SCOPED_TRACE(core.name);
        if (!start("dma_beside_hdma", core)) GTEST_SKIP() << "dma_beside_hdma.sfc not built (ca65 missing)";
        configure({0x02, 0x00, 0, 0});
        patch_table({0x80, 0x0F, 0x01, 0x05, 0x00});
        for (int f = 0; f < 3; f++) frame();
        dump_picture("hdma_line_count_80");
        ASSERT_EQ(g_host.last_height, 224);
        u16 bright = row_colour(0), dim = row_colour(128);
        EXPECT_EQ(bright, 0xFFDF);  // white at full brightness
        EXPECT_NE(dim, bright);
        EXPECT_NE(dim, 0);
        EXPECT_EQ(row_colour(127), bright) << "the last line of the $80 entry";
        EXPECT_EQ(row_colour(128), dim) << "the line of the $01 entry";
        for (int row = 0; row < 128; row++) ASSERT_EQ(row_colour(row), bright) << "row " << row;
        for (int row = 128; row < 224; row++) ASSERT_EQ(row_colour(row), dim) << "row " << row;
    }
}

// The field bit of $213F toggles at every frame start; a program waiting for
// each change sees one per frame.
TEST(FieldBit, TogglesEveryFrame) {
    for (const Core& core : cores()) {
        SCOPED_TRACE(core.name);
        if (!start("field_bit", core)) GTEST_SKIP() << "field_bit.sfc not built (ca65 missing)";
        for (int f = 1; f <= 10; f++) {
            frame();
            // The toggle at the end of this frame is seen in the next.
            EXPECT_EQ(wram_word(2) + wram_word(4), f - 1) << "frame " << f;
        }
        EXPECT_EQ(wram_word(0), 10);  // NMIs
        EXPECT_EQ(wram_word(2), 5);   // rises
        EXPECT_EQ(wram_word(4), 4);   // falls
    }
}

}  // namespace
