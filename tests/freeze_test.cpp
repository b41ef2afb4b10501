// Freeze files: round trips on running programs, the block layouts, and
// damaged or foreign files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/dma.h"
#include "core/freeze.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "chips/sa1.h"
#include "host_port.h"
#include "render/gfx.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"
#include "sound/spc.h"
#include "support/cart_fixture.h"
#include "support/machine.h"
#include "support/paths.h"
#include "support/programs.h"

namespace {

constexpr s32 kRate = 32000;

u64 fnv(u64 h, const void* data, size_t n) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}
template <typename T>
u64 fnv_value(u64 h, T v) {
    return fnv(h, &v, sizeof v);
}

// Everything a frame leaves behind that a restored machine must reproduce:
// memories, registers of both CPUs, the picture and the sound of the frame.
u64 machine_hash(const std::vector<s16>& audio) {
    u64 h = 0xCBF29CE484222325ull;
    h = fnv(h, g_mem.work_ram, kWorkRamSize);
    h = fnv(h, g_mem.vram, kVramSize);
    h = fnv(h, g_mem.sram, kSramSize);
    h = fnv(h, g_spc.ram, kSoundRamSize);
    h = fnv(h, g_ppu.cgram, sizeof g_ppu.cgram);
    h = fnv(h, g_ppu.oam, sizeof g_ppu.oam);
    const MainCpuState& c = g_cpu;
    u16 regs[] = {c.pb, c.db, c.p, c.a, c.d, c.x, c.s, c.y, static_cast<u16>(c.pc_ptr - c.pc_block_base)};
    h = fnv(h, regs, sizeof regs);
    h = fnv_value(h, c.cycles);
    h = fnv_value(h, c.line);
    h = fnv_value(h, c.pending);
    u8 spc[] = {g_spc.a, g_spc.x, g_spc.y, g_spc.sp, g_spc.psw};
    h = fnv(h, spc, sizeof spc);
    h = fnv_value(h, spc_pc16());
    h = fnv_value(h, host_frame_hash());
    h = fnv(h, audio.data(), audio.size() * sizeof(s16));
    return h;
}

// What the front end's resume does after a load: its sound schedule and
// the native handler set.
void resume() {
    if (g_settings.sound_mode) {
        g_settings.sound_mode = SoundPerLine;
        g_cpu.apu_mode = SoundPerLine;
    }
    native_spc_select_table();
    g_sound_mixer.mute = 0;
}

// Runs frames, mixing each frame's sound; returns the hash after the last,
// with the pictures of all.
// `first` is the number of the first frame; button A is held for the five
// frames from `press` on (none when negative).
u64 run_frames(int frames, int first = 0, int press = -1) {
    std::vector<s16> audio;
    u64 pictures = 0;
    for (int f = first; f < first + frames; f++) {
        g_host.pad = (press >= 0 && f >= press && f < press + 5) ? static_cast<u32>(PadA) : 0u;
        cpu_run_frame();
        pictures = fnv_value(pictures, host_frame_hash());  // every frame's picture
        size_t at = audio.size();
        audio.resize(at + 2 * kRate / 60);
        sdsp_mix_frame(audio.data() + at, 2 * kRate / 60);
    }
    return machine_hash(audio) ^ pictures;
}

bool start_image(const std::string& path) {
    test_machine_init();
    g_settings.sound_mode = SoundPerLine;
    g_settings.transparencies = 1;
    host_port_reset();
    g_host.quiet = true;
    if (!gfx_init() || !cart_load(&g_mem, path.c_str())) return false;
    native_spc_select_table();
    g_sound_mixer.stereo = 1;
    sdsp_set_output_rate(kRate);
    g_sound_mixer.mute = 0;
    return true;
}

// ---- File helpers -----------------------------------------------------

// Builds freeze files block by block.
struct FileBuilder {
    Bytes data;
    FileBuilder& raw(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    FileBuilder& block(const char* name, const Bytes& payload, long declared = -1) {
        char h[16];
        snprintf(h, sizeof h, "%.3s:%06ld:", name, declared < 0 ? static_cast<long>(payload.size()) : declared);
        raw(h);
        data.insert(data.end(), payload.begin(), payload.end());
        return *this;
    }
};

// Splits a written file into its magic line and blocks.
struct Block {
    std::string name;
    Bytes payload;
};
std::vector<Block> split_blocks(const Bytes& file) {
    std::vector<Block> out;
    size_t at = kFreezeMagicBytes;
    while (at + kFreezeHeaderBytes <= file.size()) {
        Block b;
        b.name.assign(file.begin() + at, file.begin() + at + 3);
        u32 length = static_cast<u32>(std::stoul(std::string(file.begin() + at + 4, file.begin() + at + 10)));
        at += kFreezeHeaderBytes;
        b.payload.assign(file.begin() + at, file.begin() + at + length);
        at += length;
        out.push_back(b);
    }
    return out;
}

Bytes join(const Bytes& magic, const std::vector<Block>& blocks) {
    FileBuilder f;
    f.data = magic;
    for (const Block& b : blocks) f.block(b.name.c_str(), b.payload);
    return f.data;
}

// A written file with the voices' decode-needed flags cleared: a load sets
// them (every voice decodes its next block afresh).
Bytes normalized(const Bytes& file) {
    std::vector<Block> blocks = split_blocks(file);
    for (Block& b : blocks)
        if (b.name == "SOU")
            for (u32 x = 0; x < 8; x++) b.payload.at(48 + x * 117 + 104) = 0;
    return join(Bytes(file.begin(), file.begin() + kFreezeMagicBytes), blocks);
}

// ---- Round trips -------------------------------------------------------

struct RoundTripCase {
    const char* image;  // under the shared test material, or a program name
    bool program;
    int before, after;
    int press;  // frame of an A press before the freeze, or -1
};

const RoundTripCase kRoundTrips[] = {
    {"testroms/demos/SNES_07/SNES_07.sfc", false, 90, 40, 60},   // game with sprites and input
    {"testroms/demos/SNES_10/SNES_10.sfc", false, 60, 40, -1},   // music with echo
    {"testroms/demos/SNES_11/SNES_11.sfc", false, 130, 40, 101}, // an HDMA effect running
    {"testroms/cpu-selfcheck/spctest-v1.2.sfc", false, 30, 30, -1},
    {"irq_hv", true, 20, 20, -1},                                 // H/V timer IRQs
};

TEST(FreezeRoundTrip, LoadedFreezeRunsLikeTheOriginal) {
    const std::string dir = make_scratch_dir("freeze_round_trip");
    int ran = 0;
    for (const RoundTripCase& rc : kRoundTrips) {
        SCOPED_TRACE(rc.image);
        std::string path = rc.program ? program_path(rc.image) : shared_path(rc.image);
        if (!file_exists(path)) continue;
        ASSERT_TRUE(start_image(path));
        run_frames(rc.before, 0, rc.press);
        const std::string file = dir + "/state.frz";
        ASSERT_EQ(freeze_save(file.c_str()), 1);
        const u64 expected = run_frames(rc.after, rc.before);

        ASSERT_EQ(freeze_load(file.c_str()), 1);
        for (const std::string& m : g_host.messages) EXPECT_EQ(m.find("freeze"), std::string::npos) << m;
        resume();
        // A freeze of the restored machine is the same file.
        const std::string again = dir + "/again.frz";
        ASSERT_EQ(freeze_save(again.c_str()), 1);
        EXPECT_EQ(normalized(read_file(file)), normalized(read_file(again)));
        EXPECT_EQ(run_frames(rc.after, rc.before), expected);
        ran++;
    }
    if (!ran) GTEST_SKIP() << "no test image present";
}

// ---- Layouts -----------------------------------------------------------

TEST(FreezeLayout, DeclaredLengthsAndPackedSizes) {
    struct Row {
        const FreezeLayout* layout;
        const char* name;
        u32 fields, declared, packed;
    };
    const Row rows[] = {
        {&freeze_cpu_layout, "CPU", 12, 86, 33},      {&freeze_reg_layout, "REG", 9, 16, 16},
        {&freeze_ppu_layout, "PPU", 1139, 2794, 2625}, {&freeze_dma_layout, "DMA", 120, 190, 152},
        {&freeze_apu_layout, "APU", 11, 222, 221},     {&freeze_are_layout, "ARE", 5, 12, 7},
        {&freeze_sou_layout, "SOU", 236, 1976, 984},   {&freeze_sa1_layout, "SA1", 9, 81, 24},
        {&freeze_sar_layout, "SAR", 9, 16, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.layout->name, r.name);
        EXPECT_EQ(r.layout->count, r.fields);
        EXPECT_EQ(r.layout->declared_length, r.declared);
        EXPECT_EQ(freeze_packed_bytes(r.layout->fields, r.layout->count), r.packed);
        for (u32 i = 0; i < r.layout->count; i++) {
            const FieldDescriptor& d = r.layout->fields[i];
            if (d.kind == FieldScalar) {
                EXPECT_TRUE(d.count == 1 || d.count == 2 || d.count == 4 || d.count == 8);
            }
            EXPECT_LE(d.kind, 3);
        }
    }
    EXPECT_EQ(freeze_field_bytes(3, FieldWords), 6u);
    EXPECT_EQ(freeze_field_bytes(3, FieldLongs), 12u);
    EXPECT_EQ(freeze_field_bytes(3, FieldBytes), 3u);
}

// ---- Hand-made files ---------------------------------------------------

class FreezeFiles : public ::testing::Test {
protected:
    std::string dir;
    Bytes original;  // a file written from a running fixture image
    Bytes magic;
    std::vector<Block> blocks;

    void SetUp() override {
        dir = make_scratch_dir("freeze_files");
        test_machine_init();
        host_port_reset();
        g_host.quiet = true;
        g_settings.sound_mode = SoundPerLine;
        ASSERT_TRUE(gfx_init());
        FixtureHeader header;
        Bytes image = fixture_image(0x40000, header);
        // A program that counts in work RAM: CLC / XCE / INC $10 / BRA back.
        const u8 program[] = {0x18, 0xFB, 0xE6, 0x10, 0x80, 0xFC};
        memcpy(image.data(), program, sizeof program);
        const std::string rom = dir + "/game.sfc";
        write_file(rom, image);
        ASSERT_TRUE(cart_load(&g_mem, rom.c_str()));
        for (int f = 0; f < 3; f++) cpu_run_frame();
        ASSERT_EQ(freeze_save(path("good.frz").c_str()), 1);
        original = read_file(path("good.frz"));
        ASSERT_GT(original.size(), kFreezeMagicBytes);
        magic.assign(original.begin(), original.begin() + kFreezeMagicBytes);
        blocks = split_blocks(original);
        g_host.messages.clear();
    }

    std::string path(const char* name) const { return dir + "/" + name; }

    // Loads `data` as a file; returns freeze_load's result.
    int load(const Bytes& data) {
        write_file(path("test.frz"), data);
        g_host.messages.clear();
        return freeze_load(path("test.frz").c_str());
    }
    static Block* find_in(std::vector<Block>& list, const char* name) {
        for (Block& b : list)
            if (b.name == name) return &b;
        return nullptr;
    }
    Block* find(const char* name) {
        for (Block& b : blocks)
            if (b.name == name) return &b;
        return nullptr;
    }
    // The running game: memories, registers, program position, picture
    // and DMA state.
    u64 game_hash() const {
        u64 h = machine_hash({});
        h = fnv(h, g_mem.register_image, kRegisterImageSize);
        h = fnv(h, g_dma, sizeof g_dma);
        h = fnv_value(h, g_cpu.pc_ptr);
        h = fnv_value(h, g_cpu.pc_block_base);
        h = fnv_value(h, g_cpu.fast_rom_cost);
        h = fnv_value(h, g_settings.sound_mode);
        h = fnv_value(h, g_sa1.pc_ptr);
        h = fnv(h, &g_sa1_regs, sizeof g_sa1_regs);
        return h;
    }
    bool said(const char* text) const {
        for (const std::string& m : g_host.messages)
            if (m == text) return true;
        return false;
    }
};

TEST_F(FreezeFiles, WrittenLayout) {
    EXPECT_EQ(std::string(magic.begin(), magic.end()), "#!zarvex:0001\n");
    const char* order[] = {"NAM", "CPU", "REG", "PPU", "DMA", "VRA", "RAM", "SRA", "FIL", "APU", "ARE", "ARA", "SOU"};
    const u32 lengths[] = {0, 86, 16, 2794, 190, 65536, 131072, 131072, 32768, 222, 12, 65536, 1976};
    ASSERT_EQ(blocks.size(), 13u);
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_EQ(blocks[i].name, order[i]);
        if (lengths[i]) {
            EXPECT_EQ(blocks[i].payload.size(), lengths[i]) << order[i];
        }
    }
    std::string nam(blocks[0].payload.begin(), blocks[0].payload.end());
    EXPECT_EQ(nam, std::string(g_mem.rom_path) + '\0');
    // Packed fields are big-endian: REG holds pb, db, then p as a word.
    const Bytes& reg = find("REG")->payload;
    EXPECT_EQ(reg[0], g_cpu.pb);
    EXPECT_EQ(reg[2] << 8 | reg[3], g_cpu.p);
    // The filler after the packed bytes is zero.
    const Bytes& sou = find("SOU")->payload;
    for (size_t i = 984; i < sou.size(); i++) ASSERT_EQ(sou[i], 0) << i;
}

TEST_F(FreezeFiles, RefusedHeaders) {
    struct Case {
        const char* what;
        std::string head;
        const char* message;
    };
    const Case cases[] = {
        {"bad magic", "#!snes9x:0001\n", "File not in Zarvex freeze format"},
        {"short magic", "#!zar", "File not in Zarvex freeze format"},
        {"version 2", "#!zarvex:0002\n", "Incompatable Zarvex freeze file format version"},
        {"version not a number", "#!zarvex:00x1\n", "Incompatable Zarvex freeze file format version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_mem.work_ram[0x100] = 0x12;
        Bytes data(c.head.begin(), c.head.end());
        if (c.head.size() == kFreezeMagicBytes) data.insert(data.end(), original.begin() + kFreezeMagicBytes, original.end());
        const u64 before = game_hash();
        EXPECT_EQ(load(data), 0);
        EXPECT_TRUE(said(c.message));
        EXPECT_EQ(g_mem.work_ram[0x100], 0x12);  // the game goes on as it was
        EXPECT_EQ(game_hash(), before);
    }
    EXPECT_EQ(freeze_load(path("missing.frz").c_str()), 0);
}

TEST_F(FreezeFiles, DamagedFilesLeaveTheGameAsItWas) {
    struct Case {
        const char* what;
        Bytes (*make)(const Bytes& magic, std::vector<Block> b);
    };
    const Case cases[] = {
        {"CPU block missing", [](const Bytes& m, std::vector<Block> b) { b.erase(b.begin() + 1); return join(m, b); }},
        {"empty VRA block", [](const Bytes& m, std::vector<Block> b) { b[5].payload.clear(); return join(m, b); }},
        {"blocks out of order", [](const Bytes& m, std::vector<Block> b) { std::swap(b[6], b[7]); return join(m, b); }},
        {"ARE missing after APU (SRA already read)", [](const Bytes& m, std::vector<Block> b) { b.erase(b.begin() + 10); return join(m, b); }},
        {"file cut inside RAM",
         [](const Bytes& m, std::vector<Block> b) {
             b.resize(7);
             b[6].payload.resize(1000);
             FileBuilder f;
             f.data = join(m, std::vector<Block>(b.begin(), b.end() - 1));
             f.block("RAM", b[6].payload, 131072);  // the header promises more than follows
             return f.data;
         }},
        {"file cut inside a header",
         [](const Bytes& m, std::vector<Block> b) {
             Bytes d = join(m, std::vector<Block>(b.begin(), b.begin() + 3));
             d.insert(d.end(), {'P', 'P', 'U', ':', '0'});
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(g_mem.sram, 0x3C, kSramSize);
        cpu_run_frame();
        const u64 before = game_hash();
        const u8 counter = g_mem.work_ram[0x10];
        EXPECT_EQ(load(c.make(magic, blocks)), 0);
        EXPECT_TRUE(said("File not in Zarvex freeze format"));
        // Nothing of the running game changed, whatever part of the file
        // was read: it runs on from where it was.
        EXPECT_EQ(game_hash(), before);
        cpu_run_frame();
        EXPECT_NE(g_mem.work_ram[0x10], counter);
        EXPECT_EQ(load(original), 1);
    }
}

TEST_F(FreezeFiles, BlockLengthsOtherThanExpected) {
    // A longer RAM block: the surplus is skipped and loading goes on.
    std::vector<Block> longer = blocks;
    find("RAM")->payload[5] = 0xAB;
    longer[6].payload = find("RAM")->payload;
    longer[6].payload.resize(131072 + 5000, 0xEE);
    EXPECT_EQ(load(join(magic, longer)), 1);
    EXPECT_EQ(g_mem.work_ram[5], 0xAB);
    EXPECT_EQ(g_spc.ram[0xFFC0], find("ARA")->payload[0xFFC0]);  // blocks after it are in place

    // A shorter PPU block fills only its beginning; later fields keep their
    // reset values and the VRAM address (early) is taken.
    std::vector<Block> shorter = blocks;
    Bytes& ppu = shorter[3].payload;
    ppu[5] = 0x12;
    ppu[6] = 0x34;  // vram_addr, big-endian, after five bytes
    ppu.resize(20);
    EXPECT_EQ(load(join(magic, shorter)), 1);
    EXPECT_EQ(g_ppu.vram_addr, 0x1234);
    EXPECT_EQ(g_ppu.screen_height, 224);
    EXPECT_EQ(g_ppu.forced_blank, 1);
    cpu_run_frame();

    // A length field that is not six digits is damage.
    Bytes bad = join(magic, blocks);
    bad[kFreezeMagicBytes + kFreezeHeaderBytes + blocks[0].payload.size() + 5] = 'x';
    EXPECT_EQ(load(bad), 0);
}

TEST_F(FreezeFiles, ImageNames) {
    struct Case {
        const char* what;
        std::string name;
        bool warns;
    };
    const std::string base = port_base_name(g_mem.rom_path);
    const Case cases[] = {
        {"same path", g_mem.rom_path, false},
        {"same name in another directory", "/elsewhere/games/" + base, false},
        {"another image", "/elsewhere/other.sfc", true},
        {"overlong name", std::string(3000, 'n'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Block> b = blocks;
        b[0].payload.assign(c.name.begin(), c.name.end());
        b[0].payload.push_back(0);
        EXPECT_EQ(load(join(magic, b)), 1);
        EXPECT_EQ(said("Current loaded ROM image doesn't match that required by freeze-game file."), c.warns);
    }
}

TEST_F(FreezeFiles, WithoutSoundBlocksSoundIsSwitchedOff) {
    std::vector<Block> silent(blocks.begin(), blocks.begin() + 9);
    g_settings.sound_mode = SoundPerLine;
    EXPECT_EQ(load(join(magic, silent)), 1);
    EXPECT_EQ(g_settings.sound_mode, 0);
    EXPECT_EQ(g_cpu.apu_mode, SoundOff);
    EXPECT_EQ(g_sound_mixer.mute, 1);
    cpu_run_frame();
    // Saved without sound, the file ends after FIL.
    ASSERT_EQ(freeze_save(path("silent.frz").c_str()), 1);
    std::vector<Block> written = split_blocks(read_file(path("silent.frz")));
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(written.back().name, "FIL");
}

// Each load stages afresh: blocks read by an earlier load (its sound, its
// full work RAM) are not taken for blocks the next file lacks or cuts short.
TEST_F(FreezeFiles, NothingStagedByAnEarlierLoadCarriesOver) {
    EXPECT_EQ(load(original), 1);
    EXPECT_EQ(g_cpu.apu_mode, SoundPerInstruction);
    std::vector<Block> silent(blocks.begin(), blocks.begin() + 9);
    for (Block& b : silent)
        if (b.name == "RAM") b.payload.resize(16);
    EXPECT_EQ(load(join(magic, silent)), 1);
    EXPECT_EQ(g_cpu.apu_mode, SoundOff);
    EXPECT_EQ(g_sound_mixer.mute, 1);
    for (Block& b : silent)
        if (b.name == "RAM") {
            EXPECT_EQ(0, memcmp(g_mem.work_ram, b.payload.data(), 16));
            // Past the short block: the power-on fill, not the earlier file's RAM.
            EXPECT_EQ(g_mem.work_ram[16], 0x55);
            EXPECT_EQ(g_mem.work_ram[kWorkRamSize - 1], 0x55);
        }
}

TEST_F(FreezeFiles, LoadedWithSoundSetsTheSchedule) {
    EXPECT_EQ(load(original), 1);
    EXPECT_EQ(g_settings.sound_mode, SoundPerInstruction);
    EXPECT_EQ(g_cpu.apu_mode, SoundPerInstruction);
    EXPECT_EQ(g_sound_mixer.mute, 0);
}

// With the SA-1 the file ends with its run record and registers; the
// SA-1's P is packed from its flags and its PC taken from its pointers.
TEST_F(FreezeFiles, Sa1Blocks) {
    g_settings.has_sa1 = 1;
    cart_map_sa1(&g_mem);
    static u8 program[0x1000];
    g_sa1.table = program;  // a reset SA-1
    g_sa1.pc_block_base = program;
    g_sa1.pc_ptr = program + 0x0ABC;
    g_sa1.flag_c = 1;
    g_sa1.flag_z = 0;  // Z set
    g_sa1.flag_n = 0x80;
    g_sa1.flag_v = 0;
    g_sa1_regs = Sa1RegisterBank{0x12, 0x34, 0x0130, 0xAAAA, 0x0100, 0x01FF, 0x5678, 0x9ABC, 0};
    g_sa1.pending = 0x00010203;
    g_sa1.ma = -5;
    g_sa1.mb = 300;
    g_sa1.math_mode = 2;
    g_sa1.math_result = -0x123456789LL;
    g_sa1.math_overflow = 1;
    ASSERT_EQ(freeze_save(path("sa1.frz").c_str()), 1);
    std::vector<Block> b = split_blocks(read_file(path("sa1.frz")));
    ASSERT_EQ(b.size(), 15u);
    EXPECT_EQ(b[13].name, "SA1");
    EXPECT_EQ(b[13].payload.size(), 81u);
    EXPECT_EQ(b[14].name, "SAR");
    ASSERT_EQ(b[14].payload.size(), 16u);
    EXPECT_EQ(b[14].payload[2] << 8 | b[14].payload[3], 0x0130 | FlagC | FlagZ | FlagN);
    EXPECT_EQ(b[14].payload[14] << 8 | b[14].payload[15], 0x0ABC);

    const Sa1RegisterBank regs = g_sa1_regs;
    memset(&g_sa1_regs, 0, sizeof g_sa1_regs);
    g_sa1.math_result = 0;
    g_sa1.ma = g_sa1.mb = 0;
    g_sa1.pending = 0x2;  // a pending bit 0x2 survives the load
    ASSERT_EQ(freeze_load(path("sa1.frz").c_str()), 1);
    EXPECT_EQ(memcmp(&g_sa1_regs, &regs, sizeof regs), 0);
    EXPECT_EQ(g_sa1.math_result, -0x123456789LL);
    EXPECT_EQ(g_sa1.ma, -5);
    EXPECT_EQ(g_sa1.mb, 300);
    EXPECT_EQ(g_sa1.pending, 0x00010203u | 0x2u);
    EXPECT_EQ(g_sa1.pb_base, 0x120000u);
    EXPECT_EQ(g_sa1.flag_z, 0);
    EXPECT_EQ(g_sa1.flag_c, 1);

    // SA1 without SAR is damage; a file without either leaves the SA-1 as reset.
    b.pop_back();
    EXPECT_EQ(load(join(magic, b)), 0);
    b.pop_back();
    g_sa1.math_result = 77;
    cpu_reset_machine();
    const s64 after_reset = g_sa1.math_result;
    g_sa1.math_result = 77;
    EXPECT_EQ(load(join(magic, b)), 1);
    EXPECT_EQ(g_sa1.math_result, after_reset);
    g_settings.has_sa1 = 0;
}

// Random payloads in every block: the load either fails or leaves a
// machine that runs frames without touching memory out of bounds.
TEST_F(FreezeFiles, HostilePayloads) {
    u32 seed = 0x2468ACE1u;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<u8>(seed >> 16);
    };
    const char* packed[] = {"CPU", "REG", "PPU", "DMA", "APU", "ARE", "SOU"};
    for (int round = 0; round < 12; round++) {
        std::vector<Block> b = blocks;
        for (Block& blk : b) {
            bool is_packed = false;
            for (const char* p : packed) is_packed |= blk.name == p;
            if (is_packed || blk.name == "FIL" || (blk.name == "ARA" && round % 2))
                for (u8& v : blk.payload) v = rnd();
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(load(join(magic, b)), 1);
        resume();
        for (int f = 0; f < 2; f++) cpu_run_frame();
        std::vector<s16> audio(2 * kRate / 60);
        g_sound_mixer.stereo = 1;
        sdsp_set_output_rate(kRate);
        sdsp_mix_frame(audio.data(), static_cast<s32>(audio.size()));
    }
}

// The CPU block's fast-ROM cost follows $420D whatever the file says: a cost
// of 0 made a JMP to itself in bank $80 run without ever ending the frame.
TEST_F(FreezeFiles, CraftedCostsCannotHangAFrame) {
    struct Case {
        s32 cost;  // in the CPU block
        u8 speed;  // $420D in the FIL block
        s32 expected;
    };
    const Case cases[] = {{0, 0, 8}, {0, 1, 6}, {-40, 1, 6}, {1000000, 0, 8}, {6, 0, 8}, {8, 1, 6}};
    // JMP $8006 at $80:8006: an endless loop in the fast-ROM banks.
    g_mem.rom[6] = 0x4C;
    g_mem.rom[7] = 0x06;
    g_mem.rom[8] = 0x80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        std::vector<Block> b = blocks;
        Bytes& cpu = find_in(b, "CPU")->payload;
        for (int i = 0; i < 4; i++) cpu[29 + i] = static_cast<u8>(static_cast<u32>(c.cost) >> (24 - 8 * i));
        Bytes& reg = find_in(b, "REG")->payload;
        reg[0] = 0x80;
        reg[2] = 0x01;  // emulation mode
        reg[3] = 0x34;
        reg[14] = 0x80;
        reg[15] = 0x06;
        find_in(b, "FIL")->payload[0x420D] = c.speed;
        ASSERT_EQ(load(join(magic, b)), 1);
        ASSERT_EQ(g_cpu.fast_rom_cost, c.expected);
        ASSERT_EQ(g_mem.cost[0x808], static_cast<u32>(c.expected));
        const s32 line = g_cpu.line;
        cpu_run_frame();  // ends
        EXPECT_EQ(g_cpu.line, line);
        EXPECT_EQ(g_cpu.pc_ptr - g_cpu.pc_block_base, 0x8006);
    }
}

// Register states the processor cannot be in are loaded as the nearest one
// it can: emulation mode with M or X clear, a stack outside page 1 in
// emulation mode, 8-bit index registers with a high byte.
TEST_F(FreezeFiles, ImpossibleRegisterStatesAreNormalised) {
    struct Case {
        u16 p, s, x, y;
        u16 want_p, want_s, want_x, want_y;
    };
    const Case cases[] = {
        {0x104, 0x01F0, 0x1234, 0x5678, 0x134, 0x01F0, 0x0034, 0x0078},  // E with M, X clear
        {0x134, 0x1FF0, 0x0012, 0x0034, 0x134, 0x01F0, 0x0012, 0x0034},  // E, stack outside page 1
        {0x010, 0x1FF0, 0xABCD, 0x00EF, 0x010, 0x1FF0, 0x00CD, 0x00EF},  // native, X set
        {0x020, 0x1FF0, 0xABCD, 0x1234, 0x020, 0x1FF0, 0xABCD, 0x1234},  // native, 16-bit index: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        std::vector<Block> b = blocks;
        Bytes& reg = find_in(b, "REG")->payload;
        auto put16 = [&reg](int at, u16 v) {
            reg[at] = static_cast<u8>(v >> 8);
            reg[at + 1] = static_cast<u8>(v);
        };
        put16(2, c.p);
        put16(8, c.s);
        put16(10, c.x);
        put16(12, c.y);
        ASSERT_EQ(load(join(magic, b)), 1);
        EXPECT_EQ(g_cpu.p, c.want_p);
        EXPECT_EQ(g_cpu.s, c.want_s);
        EXPECT_EQ(g_cpu.x, c.want_x);
        EXPECT_EQ(g_cpu.y, c.want_y);
    }
}

// The SA-1's program counter from the file must run from the machine's own
// memory; a window never set before the load is set from the loaded $2225.
TEST_F(FreezeFiles, Sa1ProgramCounterFromTheFile) {
    g_settings.has_sa1 = 1;
    cart_map_sa1(&g_mem);
    sa1_init();
    static u8 program[16];
    g_sa1.table = program;  // a reset SA-1: its P and PC are packed from it
    g_sa1.pc_block_base = g_sa1.pc_ptr = nullptr;
    ASSERT_EQ(freeze_save(path("sa1.frz").c_str()), 1);
    const std::vector<Block> saved = split_blocks(read_file(path("sa1.frz")));
    struct Case {
        const char* what;
        u8 pb;
        u16 pc;
        u8 window;            // $2225
        bool map_built;
        s64 sram_offset;      // where the PC lands in BW-RAM, or -1
        bool loads;
    };
    const Case cases[] = {
        {"BW-RAM window, no window before", 0x00, 0x6010, 0x03, true, 3 * 8192 + 0x10, true},
        {"BW-RAM window block 0", 0x21, 0x7FFF, 0x00, true, 0x1FFF, true},
        {"bitmap window", 0x00, 0x6000, 0x81, true, -1, true},
        {"ROM", 0x00, 0x8000, 0x00, true, -1, true},
        {"BW-RAM bank", 0x40, 0x1234, 0x00, true, 0x1234, true},
        {"a map never built", 0x00, 0x0100, 0x00, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Block> b = saved;
        Bytes& sar = find_in(b, "SAR")->payload;
        sar[0] = c.pb;
        sar[14] = static_cast<u8>(c.pc >> 8);
        sar[15] = static_cast<u8>(c.pc);
        find_in(b, "FIL")->payload[0x2225] = c.window;
        find_in(b, "FIL")->payload[0x2200] = 0x00;  // running
        cart_map_sa1(&g_mem);
        if (!c.map_built)
            for (u32 blk = 0; blk < 16; blk++) g_sa1.read_table[blk] = nullptr;
        g_sa1.bwram_window = nullptr;
        const u64 before = game_hash();
        ASSERT_EQ(load(join(magic, b)), c.loads ? 1 : 0);
        if (!c.loads) {
            EXPECT_EQ(game_hash(), before);
            continue;
        }
        const uintptr_t p = reinterpret_cast<uintptr_t>(g_sa1.pc_ptr);
        if (c.sram_offset >= 0) {
            EXPECT_EQ(p, reinterpret_cast<uintptr_t>(g_mem.sram) + static_cast<uintptr_t>(c.sram_offset));
        }
        for (int f = 0; f < 2; f++) cpu_run_frame();
    }
    g_settings.has_sa1 = 0;
}

// A stream that cannot take the data reports the save as failed.
s32 refuse_write(const void*, s32) { return 0; }
// Takes every byte but cannot finish the file (a full disk at the end).
s32 take_write(const void*, s32 length) { return length; }
int refuse_close() { return 0; }

TEST_F(FreezeFiles, ShortWritesFailTheSave) {
    FreezeStream saved = g_freeze_stream;
    g_freeze_stream.write = refuse_write;
    EXPECT_EQ(freeze_save(path("refused.frz").c_str()), 0);
    g_freeze_stream.write = take_write;
    g_freeze_stream.close = refuse_close;
    EXPECT_EQ(freeze_save(path("refused.frz").c_str()), 0);
    g_freeze_stream = saved;
    EXPECT_EQ(freeze_save((dir + "/no/such/dir/x.frz").c_str()), 0);
}

}  // namespace
