// The native 65c816 core's frame: the five memory routines against the
// main-CPU bus on the same machine state, entry and exit, the dispatch's
// interrupt service and sound catch-up, and whole frames through the event
// exit against the portable interpreter. Every call from the core into C is
// checked for an 8-byte aligned stack.
#include <gtest/gtest.h>

#if !defined(__arm__)

TEST(FastCore, NeedsTheArmBuild) { GTEST_SKIP() << "the native core exists only in the ARM build"; }

#else

#include <cstring>
#include <string>
#include <vector>

#include "chips/dsp.h"
#include "core/bus.h"
#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/memory.h"
#include "core/state.h"
#include "fastcore/native_core.h"
#include "host_port.h"
#include "sound/spc.h"
#include "support/machine.h"

extern "C" const NativeOpcodeTable fastcore_test_table_a, fastcore_test_table_b;

namespace {

constexpr u32 kIdle = 0x200000, kSkip = 0x400000, kE = 0x800000;

u8* const kOpcodeStart = reinterpret_cast<u8*>(0x1230);

// The DSP pair is a logging stand-in, so both sides' calls can be compared.
struct DspCall {
    bool write;
    u8 value;
    u16 address;
    bool operator==(const DspCall& o) const { return write == o.write && value == o.value && address == o.address; }
};
std::vector<DspCall> g_dsp_log;
u8 log_dsp_read(u16 a16) {
    g_dsp_log.push_back({false, 0, a16});
    return static_cast<u8>(a16 ^ 0x5A);
}
void log_dsp_write(u8 value, u16 a16) { g_dsp_log.push_back({true, value, a16}); }

void copy_tables_into_state() {
    g_cpu.read_table = g_mem.read;
    g_cpu.write_table = g_mem.write;
    g_cpu.cost_table = g_mem.cost;
    g_cpu.ram_flags = g_mem.is_ram;
    g_cpu.save_ram = g_mem.sram;
    g_cpu.bw_ram = g_mem.bwram;
    g_cpu.dsp_read = reinterpret_cast<const void*>(&log_dsp_read);
    g_cpu.dsp_write = reinterpret_cast<const void*>(&log_dsp_write);
    dsp_get_pointer = log_dsp_read;
    dsp_set_pointer = log_dsp_write;
}

// One block of every region code and host blocks with the edges that matter.
void build_map() {
    test_machine_init();
    g_cpu.opcode_start = kOpcodeStart;
    for (u32 i = 0; i < kWorkRamSize; i++) g_mem.work_ram[i] = static_cast<u8>(i ^ (i >> 8) ^ 0x21);
    for (u32 i = 0; i < 0x10000; i++) g_mem.rom[i] = static_cast<u8>(i * 7 + 1);
    for (u32 i = 0; i < kSramSize; i++) g_mem.sram[i] = static_cast<u8>(i * 13 + 5);
    memset(g_mem.register_image, 0, kRegisterImageSize);
    for (u32 b = 0x7E0; b < 0x800; b++) {
        u8* base = g_mem.work_ram + ((b >> 4) - 0x7E) * 0x10000;
        test_map_block(b, base, base, 8, 1);
    }
    // Low RAM in banks $00, $01 and $FF; ROM above $8000 in bank $00 and $80.
    for (u32 bank : {0x00u, 0x01u, 0xFFu})
        for (u32 b = 0; b < 2; b++)
            test_map_block(bank << 4 | b, g_mem.work_ram, g_mem.work_ram, 8, 1);
    for (u32 bank : {0x00u, 0x80u})
        for (u32 b = 8; b < 16; b++)
            test_map_block(bank << 4 | b, g_mem.rom - 0x8000, region_entry(RegionOpenBus), 6, 0);
    for (u32 b = 0xFF8; b < 0x1000; b++)
        test_map_block(b, g_mem.work_ram + 0x10000, g_mem.work_ram + 0x10000, 8, 1);
    auto code = [](u32 block, RegionCode c, u32 cost) { test_map_block(block, region_entry(c), region_entry(c), cost, 0); };
    code(0x002, RegionPpuIo, 6);
    code(0x004, RegionCpuIo, 6);
    code(0x006, RegionDsp, 8);
    code(0x007, RegionDsp, 8);
    for (u32 b = 0x700; b < 0x708; b++) code(b, RegionLoRomSram, 8);
    for (u32 bank = 0x30; bank <= 0x31; bank++)
        for (u32 b = 6; b < 8; b++) code(bank << 4 | b, RegionHiRomSram, 8);
    code(0x406, RegionBwram, 8);
    code(0x407, RegionBwram, 8);
    code(0x016, RegionC4, 8);
    code(0x506, RegionSharedRam, 8);
    code(0x600, RegionBitmap, 8);
    code(0x601, RegionBitmapWindow, 8);
    code(0x602, RegionSa1Sram, 8);
    g_cpu.sram_mask = 0x1FFF;
    copy_tables_into_state();
    g_dsp_log.clear();
}

enum Access : u32 { ReadB = NativeReadByte, ReadW = NativeReadWord, WriteB = NativeWriteByte, WriteW = NativeWriteWord };

// Where the native routines knowingly differ from the bus.
enum Difference {
    Same,
    C4Costs,          // 8 cycles a byte where the bus charges none
    OpenWordLow,      // both bytes of an open-bus word are address bits 8-15
    SharedWordZero,   // a shared-RAM word reads 0
    Sa1SramOpen,      // SA-1 save RAM reads as open bus
    SharedIgnored,    // shared-RAM and SA-1 save-RAM writes are dropped
    WriteSplits,      // a word write ending an 8 KB area is two byte writes
};

struct MemCase {
    const char* name;
    u32 address;
    Access access;
    u16 value;      // written
    u8 in_dma;
    u32 sram_mask;
    s32 cycles;     // charged by the native routine
    Difference diff;
};

const MemCase kMemCases[] = {
    {"wram byte", 0x7E0010, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"wram word inside block 0FFF", 0x7E0FFF, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"wram word odd", 0x7E0123, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"wram word 1FFF splits", 0x7E1FFF, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"low ram word 1FFF high byte from ppu", 0x001FFF, ReadW, 0, 0, 0x1FFF, 14, Same},
    {"word FFFF continues in next bank", 0x00FFFF, ReadW, 0, 0, 0x1FFF, 14, Same},
    {"word FFFFFF wraps to bank 0", 0xFFFFFF, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"byte past FFFFFF is bank 0", 0x1000010, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"rom byte", 0x808000, ReadB, 0, 0, 0x1FFF, 6, Same},
    {"rom word", 0x808010, ReadW, 0, 0, 0x1FFF, 12, Same},
    {"ppu byte", 0x002134, ReadB, 0, 0, 0x1FFF, 6, Same},
    {"ppu byte in dma", 0x002134, ReadB, 0, 1, 0x1FFF, 0, Same},
    {"ppu word", 0x002134, ReadW, 0, 0, 0x1FFF, 12, Same},
    {"ppu word in dma", 0x002134, ReadW, 0, 1, 0x1FFF, 0, Same},
    {"cpu io byte", 0x004214, ReadB, 0, 0, 0x1FFF, 6, Same},
    {"cpu io word in dma", 0x004214, ReadW, 0, 1, 0x1FFF, 12, Same},
    {"cpu io byte 4210 arms the idle detector", 0x004210, ReadB, 0, 0, 0x1FFF, 6, Same},
    {"cpu io word 4212 arms the idle detector", 0x004212, ReadW, 0, 0, 0x1FFF, 12, Same},
    {"dsp byte", 0x006000, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"dsp word", 0x007FFE, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"lorom sram byte", 0x700123, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"lorom sram word", 0x700FFF, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"lorom sram mask 0 reads byte 0", 0x700123, ReadB, 0, 0, 0, 8, Same},
    {"hirom sram byte bank 31", 0x316001, ReadB, 0, 0, 0x7FFF, 8, Same},
    {"hirom sram word", 0x306FFE, ReadW, 0, 0, 0x7FFF, 16, Same},
    {"open bus byte", 0x123456, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"open bus word", 0x123456, ReadW, 0, 0, 0x1FFF, 16, OpenWordLow},
    {"shared ram byte", 0x506010, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"shared ram word", 0x506010, ReadW, 0, 0, 0x1FFF, 16, SharedWordZero},
    {"c4 byte", 0x016100, ReadB, 0, 0, 0x1FFF, 8, C4Costs},
    {"c4 word", 0x016100, ReadW, 0, 0, 0x1FFF, 16, C4Costs},
    {"bwram byte", 0x406100, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"bwram word at window top", 0x407FFF, ReadW, 0, 0, 0x1FFF, 16, Same},
    {"bitmap byte", 0x600123, ReadB, 0, 0, 0x1FFF, 8, Same},
    {"bitmap window word", 0x601124, ReadW, 0, 0, 0x1FFF, 16, OpenWordLow},
    {"sa1 sram byte", 0x602123, ReadB, 0, 0, 0x1FFF, 8, Sa1SramOpen},
    {"sa1 sram word", 0x602124, ReadW, 0, 0, 0x1FFF, 16, OpenWordLow},
    {"bitmap word", 0x600FFF, ReadW, 0, 0, 0x1FFF, 16, OpenWordLow},
    {"wram write", 0x7E0100, WriteB, 0x22, 0, 0x1FFF, 8, Same},
    {"wram word write odd", 0x7E0101, WriteW, 0x3344, 0, 0x1FFF, 16, Same},
    {"wram word write at bank end continues in next bank", 0x7EFFFF, WriteW, 0x5566, 0, 0x1FFF, 16, WriteSplits},
    {"wram word write 0FFF in one block", 0x7E0FFF, WriteW, 0x5566, 0, 0x1FFF, 16, Same},
    {"word write FFFFFF wraps to bank 0", 0xFFFFFF, WriteW, 0x7788, 0, 0x1FFF, 16, WriteSplits},
    {"word write 1FFF into ppu", 0x001FFF, WriteW, 0x0F0F, 0, 0x1FFF, 14, WriteSplits},
    {"rom write ignored", 0x808000, WriteB, 0xFF, 0, 0x1FFF, 8, Same},
    {"rom word write ignored", 0x808000, WriteW, 0xFFFF, 0, 0x1FFF, 16, Same},
    {"ppu write", 0x002100, WriteB, 0x0F, 0, 0x1FFF, 6, Same},
    {"ppu word write in dma", 0x002116, WriteW, 0x1234, 1, 0x1FFF, 0, Same},
    {"cpu io word write", 0x004202, WriteW, 0x0907, 0, 0x1FFF, 12, Same},
    {"cpu io write in dma still costs", 0x004202, WriteB, 0x21, 1, 0x1FFF, 6, Same},
    {"dsp write", 0x006000, WriteB, 0x1A, 0, 0x1FFF, 8, Same},
    {"dsp word write", 0x006FFF, WriteW, 0x1A2B, 0, 0x1FFF, 16, Same},
    {"lorom sram write", 0x700123, WriteB, 0x5A, 0, 0x1FFF, 8, Same},
    {"lorom sram write mask 0", 0x700123, WriteB, 0x5A, 0, 0, 8, Same},
    {"lorom sram word write", 0x700FFF, WriteW, 0xBEEF, 0, 0x1FFF, 16, Same},
    {"lorom sram word write mask 0", 0x700FFE, WriteW, 0xBEEF, 0, 0, 16, Same},
    {"hirom sram word write", 0x316000, WriteW, 0xCAFE, 0, 0x7FFF, 16, Same},
    {"hirom sram write mask 0", 0x306000, WriteB, 0x12, 0, 0, 8, Same},
    {"bwram write", 0x406100, WriteB, 0x11, 0, 0x1FFF, 8, Same},
    {"bwram word write", 0x406FFF, WriteW, 0x1122, 0, 0x1FFF, 16, Same},
    {"c4 write", 0x016200, WriteB, 0x33, 0, 0x1FFF, 8, C4Costs},
    {"c4 word write", 0x016201, WriteW, 0x3344, 0, 0x1FFF, 16, C4Costs},
    {"open bus write", 0x123456, WriteB, 0x44, 0, 0x1FFF, 8, Same},
    {"shared ram write ignored", 0x506010, WriteB, 0x55, 0, 0x1FFF, 8, SharedIgnored},
    {"shared ram word write ignored", 0x506010, WriteW, 0x5566, 0, 0x1FFF, 16, SharedIgnored},
    {"bitmap window word write", 0x601000, WriteW, 0x6677, 0, 0x1FFF, 16, Same},
    {"bitmap write", 0x600001, WriteB, 0x66, 0, 0x1FFF, 8, Same},
    {"hirom sram write bank 31", 0x317FFF, WriteB, 0x99, 0, 0x7FFF, 8, Same},
    {"sa1 sram write ignored", 0x602123, WriteB, 0x77, 0, 0x1FFF, 8, SharedIgnored},
    {"sa1 sram word write ignored", 0x602124, WriteW, 0x7788, 0, 0x1FFF, 16, SharedIgnored},
};

u32 memory_hash() {
    u32 h = 2166136261u;
    auto mix = [&](const u8* p, u32 n) {
        for (u32 i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    };
    mix(g_mem.work_ram, kWorkRamSize);
    mix(g_mem.sram, kSramSize);
    mix(g_mem.register_image, kRegisterImageSize);
    mix(g_mem.rom, 0x10000);
    return h;
}

struct Outcome {
    u16 value;
    s32 cycles;
    u32 memory;
    u8 sram_written;
    std::vector<DspCall> dsp;
    uintptr_t idle;  // the idle detector's address after the access
};

Outcome run_bus(const MemCase& c) {
    build_map();
    g_cpu.in_dma = c.in_dma;
    g_cpu.sram_mask = c.sram_mask;
    u16 v = 0;
    switch (c.access) {
    case ReadB: v = bus_read_byte(c.address); break;
    case ReadW: v = bus_read_word(c.address); break;
    case WriteB: bus_write_byte(static_cast<u8>(c.value), c.address); break;
    case WriteW:
        if (c.diff == WriteSplits) {
            bus_write_byte(static_cast<u8>(c.value), c.address);
            bus_write_byte(static_cast<u8>(c.value >> 8), c.address + 1);
        } else {
            bus_write_word(c.value, c.address);
        }
        break;
    }
    return {v, g_cpu.cycles, memory_hash(), g_cpu.save_ram_written, g_dsp_log, g_cpu.idle_loop_addr};
}

const u32 kKept[5] = {0x55000000, 0x12340056, 0x7F000000, 0x000001FF, 0x80800000};

NativeMemoryCall native_call(u32 routine, u32 r0, u32 r1, u32 flags) {
    NativeMemoryCall call{};
    call.routine = routine;
    call.r0 = r0;
    call.r1 = r1;
    call.flags = flags;
    memcpy(call.kept, kKept, sizeof kKept);
    native_memory_trampoline(&call);
    return call;
}

void expect_core_registers_kept(const NativeMemoryCall& call) {
    for (int i = 0; i < 5; i++) EXPECT_EQ(call.kept[i], kKept[i]) << "r" << (5 + i);
    EXPECT_EQ(call.state, reinterpret_cast<u32>(&g_cpu));
    EXPECT_EQ(call.sp_delta, 0);
}

class NativeMemory : public ::testing::TestWithParam<MemCase> {};

TEST_P(NativeMemory, AgreesWithTheBus) {
    const MemCase& c = GetParam();
    Outcome bus = run_bus(c);

    build_map();
    g_cpu.in_dma = c.in_dma;
    g_cpu.sram_mask = c.sram_mask;
    const bool write = c.access >= WriteB;
    // Writes start armed (and must disarm only the flag word's bit).
    const uintptr_t armed = reinterpret_cast<uintptr_t>(kOpcodeStart) + 4;
    if (write) g_cpu.idle_loop_addr = armed;
    const u32 flags_in = 0x3C0A0012 | (write ? kIdle : 0) | (8u << 16);
    u32 shadow_before = g_cpu.native_flags_shadow = 0xDEADBEEF;
    u32 memory_before = memory_hash();
    NativeMemoryCall call = native_call(c.access, c.address, c.value, flags_in);
    expect_core_registers_kept(call);

    u16 expect_value = bus.value;
    s32 expect_cycles = bus.cycles;
    u32 expect_memory = bus.memory;
    const u32 width = c.access == ReadW || c.access == WriteW ? 2 : 1;
    switch (c.diff) {
    case Same:
    case WriteSplits: break;
    case C4Costs: expect_cycles += 8 * width; break;
    case OpenWordLow: expect_value = static_cast<u16>(((c.address >> 8) & 0xFF) * 0x101); break;
    case SharedWordZero: expect_value = 0; break;
    case Sa1SramOpen: expect_value = static_cast<u8>(c.address >> 8); break;
    case SharedIgnored:
        expect_memory = memory_before;
        expect_cycles = 8 * width;
        break;
    }
    if (!write) {
        EXPECT_EQ(call.r0, expect_value);
    }
    EXPECT_EQ(g_cpu.cycles, c.cycles);
    EXPECT_EQ(g_cpu.cycles, expect_cycles) << "the bus charged " << bus.cycles;
    EXPECT_EQ(memory_hash(), expect_memory);
    EXPECT_EQ(g_cpu.save_ram_written, bus.sram_written);
    EXPECT_TRUE(g_dsp_log == bus.dsp) << g_dsp_log.size() << " calls against " << bus.dsp.size();

    // The flag word: only the idle bit changes; reads that arm the bus's
    // detector (RAM, the polled status registers) arm it and record the
    // instruction, writes disarm it and leave the address.
    const u32 block = (c.address >> 12) & 0xFFF;
    const bool ram = g_mem.is_ram[block] || (width == 2 && (c.address & 0x1FFF) == 0x1FFF &&
                                              g_mem.is_ram[((c.address + 1) >> 12) & 0xFFF]);
    if (write) {
        EXPECT_EQ(call.flags, flags_in & ~kIdle);
        EXPECT_EQ(g_cpu.idle_loop_addr, armed);
    } else {
        const bool arms = bus.idle != 0;
        if (ram) {
            EXPECT_TRUE(arms);
        }
        EXPECT_EQ(bus.idle, arms ? reinterpret_cast<uintptr_t>(kOpcodeStart) : 0u);
        EXPECT_EQ(call.flags, flags_in | (arms ? kIdle : 0));
        EXPECT_EQ(g_cpu.idle_loop_addr, bus.idle);
    }
    // A register read (picture or CPU I/O) parks the flag word in the shadow.
    const u32 last_block = width == 2 && (c.address & 0x1FFF) == 0x1FFF ? ((c.address + 1) >> 12) & 0xFFF : block;
    const bool reg_read = !write && (g_mem.read[last_block] == region_entry(RegionPpuIo) ||
                                     g_mem.read[last_block] == region_entry(RegionCpuIo));
    EXPECT_EQ(g_cpu.native_flags_shadow, reg_read ? call.flags : shadow_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeMemory, ::testing::ValuesIn(kMemCases),
                         [](const ::testing::TestParamInfo<MemCase>& i) {
                             std::string s = i.param.name;
                             for (char& ch : s) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(NativeMemoryShadow, OnlyRegisterReadsPassTheShadow) {
    build_map();
    // The DSP region has no shadow: only picture and CPU I/O register reads pass it.
    g_cpu.native_flags_shadow = 0;
    NativeMemoryCall call = native_call(ReadB, 0x006000, 0, 0x01000000);
    EXPECT_EQ(call.flags, 0x01000000u);
    EXPECT_EQ(g_cpu.native_flags_shadow, 0u);
}

TEST(NativeMemory, LocatePcAgreesWithTheBusEverywhere) {
    build_map();
    g_mem.c4_ram[0] = 0;  // the C4 base is used below
    for (u32 block = 0; block < kBlockCount; block++) {
        for (u32 offset : {0x000u, 0xFFFu}) {
            u32 address = block << 12 | offset;
            g_cpu.pc_ptr = g_cpu.pc_block_base = nullptr;
            bus_locate_pc(address);
            u8* bus_ptr = g_cpu.pc_ptr;
            u8* bus_base = g_cpu.pc_block_base;
            s32 bus_cost = g_cpu.pc_cost;
            g_cpu.pc_cost = -1;
            NativeMemoryCall call = native_call(NativeLocatePc, address, 0, 0x12345678);
            expect_core_registers_kept(call);
            ASSERT_EQ(g_cpu.pc_ptr, bus_ptr) << std::hex << address;
            ASSERT_EQ(g_cpu.pc_block_base, bus_base) << std::hex << address;
            ASSERT_EQ(g_cpu.pc_cost, bus_cost) << std::hex << address;
            ASSERT_EQ(call.flags, (0x12345678u & ~0xF0000u) | static_cast<u32>(bus_cost) << 16);
            // Code run from here, a few bytes past the block end included,
            // stays inside an allocation.
            ASSERT_TRUE(mem_owns_range(g_cpu.pc_ptr, 16)) << std::hex << address;
        }
    }
    // An address that carried past bank $FF locates in bank 0.
    native_call(NativeLocatePc, 0x1008123, 0, 0);
    EXPECT_EQ(g_cpu.pc_ptr, g_mem.rom + 0x123);
}

// Random reads through every layout, native against the bus (register
// regions, whose handlers have side effects, are left to the table above).
TEST(NativeMemory, RandomReadsInEveryLayoutAgreeWithTheBus) {
    build_map();
    g_mem.loaded_size = 0x200000;
    for (u32 i = 0; i < 0x200000; i++) g_mem.rom[i] = static_cast<u8>(i * 31 + (i >> 11));
    u32 rng = 0x9E3779B9;
    auto next = [&] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    for (int layout = 0; layout < LayoutCount; layout++) {
        cart_map_layout(&g_mem, layout);
        copy_tables_into_state();
        g_cpu.sram_mask = layout & 1 ? 0x7FFF : 0x1FFF;
        int checked = 0;
        for (int n = 0; n < 3000; n++) {
            u32 r = next();
            // Often the last bytes of a block or an 8 KB area.
            u32 address = r & 0xFFFFFF;
            if ((r >> 28) == 0) address |= 0xFFF;
            if ((r >> 28) == 1) address |= 0x1FFF;
            const bool word = (next() & 1) != 0;
            auto kind = [](u32 a) { return reinterpret_cast<uintptr_t>(g_mem.read[(a >> 12) & 0xFFF]); };
            bool skip = false;
            for (u32 a : {address, address + 1})
                for (uintptr_t k : {RegionPpuIo, RegionCpuIo, RegionDsp, RegionC4, RegionSharedRam,
                                    RegionSa1Sram, RegionOpenBus, RegionBitmap, RegionBitmapWindow})
                    skip = skip || kind(a) == k;
            if (skip) continue;
            g_cpu.cycles = 0;
            g_cpu.idle_loop_addr = 0;
            u16 expect = word ? bus_read_word(address) : bus_read_byte(address);
            s32 expect_cycles = g_cpu.cycles;
            uintptr_t expect_idle = g_cpu.idle_loop_addr;
            g_cpu.cycles = 0;
            g_cpu.idle_loop_addr = 0;
            NativeMemoryCall call = native_call(word ? NativeReadWord : NativeReadByte, address, 0, 0);
            ASSERT_EQ(call.r0, expect) << "layout " << layout << std::hex << " address " << address;
            ASSERT_EQ(g_cpu.cycles, expect_cycles) << "layout " << layout << std::hex << " address " << address;
            ASSERT_EQ(g_cpu.idle_loop_addr, expect_idle);
            ASSERT_EQ((call.flags & kIdle) != 0, expect_idle != 0);
            checked++;
        }
        EXPECT_GT(checked, 500) << "layout " << layout;
    }
}

// Code run from any block of any layout stays inside an allocation wherever
// it goes in its bank: sequential code and branches keep the block base
// where the last jump landed, so the base's whole 64 KB window (and a few
// bytes run on past $FFFF) must be owned (the bases formed below the
// register image, save RAM and the LoROM scratch RAM land in the front
// padding of their buffers, the windows' ends in the tail padding).
TEST(NativeMemory, CodeFromEveryBlockOfEveryLayoutStaysInsideAnAllocation) {
    build_map();
    for (u32 size : {0x80000u, 0x600000u}) {
        g_mem.loaded_size = static_cast<s32>(size);
        for (int layout = 0; layout < LayoutCount; layout++) {
            cart_map_layout(&g_mem, layout);
            copy_tables_into_state();
            for (u32 block = 0; block < kBlockCount; block++) {
                native_call(NativeLocatePc, block << 12, 0, 0);
                ASSERT_TRUE(mem_owns_range(g_cpu.pc_block_base, 0x10000 + 16))
                    << "layout " << layout << " size " << std::hex << size << " block " << block;
            }
        }
    }
}

TEST(NativeMemory, EveryLayoutHasEvenHostBasesForHalfwordAccess) {
    build_map();
    g_mem.loaded_size = 0x300000;
    for (int layout = 0; layout < LayoutCount; layout++) {
        cart_map_layout(&g_mem, layout);
        for (u32 b = 0; b < kBlockCount; b++) {
            for (const u8* entry : {g_mem.read[b], g_mem.write[b]})
                if (!is_region(entry)) {
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(entry) & 1, 0u) << layout << " " << b;
                }
        }
    }
}

// ---- Frames ---------------------------------------------------------------

constexpr u32 kNmiHandler = 0x2000;
constexpr u32 kIrqHandler = 0x3000;

u8* g_flat;

class NativeFrame : public ::testing::Test {
protected:
    void SetUp() override {
        g_flat = test_interrupt_machine(kNmiHandler, kIrqHandler);
        copy_tables_into_state();
    }
    void TearDown() override {
        const NativeOpcodeTable* a[4] = {&native_table_a_m0x0, &native_table_a_m0x1, &native_table_a_m1x0,
                                         &native_table_a_m1x1};
        const NativeOpcodeTable* b[4] = {&native_table_b_m0x0, &native_table_b_m0x1, &native_table_b_m1x0,
                                         &native_table_b_m1x1};
        for (int i = 0; i < 4; i++) {
            native_tables_a[i] = a[i];
            native_tables_b[i] = b[i];
        }
    }
    static void use_test_handlers() {
        for (int i = 0; i < 4; i++) {
            native_tables_a[i] = &fastcore_test_table_a;
            native_tables_b[i] = &fastcore_test_table_b;
        }
    }
    static void run(int variant) {
        if (variant == 0)
            native_run_frame_batched_apu(&g_cpu);
        else
            native_run_frame_stepped_apu(&g_cpu);
    }
    static u16 pc16() { return static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base); }
};

// A frame left at once changes only what the register store rewrites.
TEST_F(NativeFrame, EntryAndExitKeepTheRecord) {
    struct Regs { u16 p; u16 a, x, y, s, d; u8 pb, db; u8 skip; uintptr_t idle; };
    const Regs cases[] = {
        {0x134, 0xABCD, 0x1234, 0x5678, 0x01FF, 0x0000, 0x00, 0x00, 0, 0},       // E=1: high bytes dropped
        {0x030, 0xBEEF, 0xFFFF, 0x8001, 0x1FF0, 0x2100, 0x7E, 0x80, 1, 0x4321},  // M=1 X=1: B kept
        {0x0FF & ~0x30, 0x8000, 0xFFFF, 0x0102, 0x0100, 0xFFFF, 0xFF, 0xFF, 0, 0},  // M=0 X=0, all flags
        {0x010, 0x7FFF, 0xA5A5, 0x5A5A, 0xFFFF, 0x1234, 0x12, 0x34, 2, 1},       // M=0 X=1
        {0x020, 0x00FF, 0x8000, 0x7FFF, 0x0000, 0x8000, 0x80, 0x01, 0, 0},       // M=1 X=0
    };
    for (int variant = 0; variant < 2; variant++) {
        for (const Regs& r : cases) {
            SetUp();
            MainCpuState& c = g_cpu;
            c.p = r.p; c.a = r.a; c.x = r.x; c.y = r.y; c.s = r.s; c.d = r.d; c.pb = r.pb; c.db = r.db;
            c.skip_next_branch = r.skip;
            c.idle_loop_addr = r.idle;
            c.pending = EndOfFrame;
            c.apu_mode = 0;
            c.cycles = 345;
            c.pc = 0x8123;
            MainCpuState before, expect;
            memcpy(&before, &c, sizeof c);
            run(variant);
            memcpy(&expect, &before, sizeof c);
            expect.pc = 0;
            expect.skip_next_branch = r.skip ? 1 : 0;
            expect.idle_loop_addr = r.idle ? 1 : 0;
            expect.pc_cost_double = 2 * before.pc_cost;
            if (r.p & 0x10) {
                expect.x &= 0xFF;
                expect.y &= 0xFF;
            }
            // the table of the variant for E, M and X
            int index = (r.p & 0x100) ? 3 : ((r.p >> 5) & 1) << 1 | ((r.p >> 4) & 1);
            expect.native_table = variant == 0 ? native_tables_a[index] : native_tables_b[index];
            EXPECT_EQ(memcmp(&c, &expect, sizeof c), 0)
                << "variant " << variant << " p " << std::hex << r.p << ": a " << c.a << " x " << c.x << " y "
                << c.y << " s " << c.s << " d " << c.d << " p " << c.p << " pb " << int(c.pb) << " db "
                << int(c.db) << " pc " << c.pc;
        }
    }
}

TEST_F(NativeFrame, NmiAtTheFrameEventIsServedBeforeTheCoreReturns) {
    // The countdown reaching 0, and one restored as 0 or below.
    for (int variant = 0; variant < 2; variant++) {
        for (s32 countdown : {1, 0, -5}) {
            SetUp();
            g_cpu.pending = EndOfFrame | NmiPending;
            g_cpu.nmi_countdown = countdown;
            g_cpu.p = 0x004 | 0x008 | 0x030;  // native mode, I and D set, 8-bit
            g_cpu.pb = 0x00;
            g_cpu.s = 0x01F0;
            bus_locate_pc(0x8234);
            s32 cycles = g_cpu.cycles;
            run(variant);
            EXPECT_EQ(g_cpu.pending, static_cast<u32>(EndOfFrame)) << countdown;
            EXPECT_EQ(pc16(), kNmiHandler) << countdown;
            EXPECT_EQ(g_cpu.s, 0x01EC);
            EXPECT_EQ(g_flat[0x1F0], 0x00);  // PB
            EXPECT_EQ(g_flat[0x1EF], 0x82);  // PC high
            EXPECT_EQ(g_flat[0x1EE], 0x34);  // PC low
            EXPECT_EQ(g_flat[0x1ED], 0x3C);  // P as it was
            EXPECT_EQ(g_cpu.p & 0x0C, 0x04);  // D cleared, I set
            // 20 internal, four pushed bytes and the vector word at 8 each
            EXPECT_EQ(g_cpu.cycles - cycles, 20 + 4 * 8 + 16);
        }
    }
}

TEST_F(NativeFrame, EmulationModeInterruptPushesPcAndPOnly) {
    g_cpu.pending = EndOfFrame | NmiPending;
    g_cpu.nmi_countdown = 1;
    g_cpu.p = 0x134;
    g_cpu.s = 0x01FF;
    g_cpu.pb = 0;
    bus_locate_pc(0x9001);
    s32 cycles = g_cpu.cycles;
    run(1);
    EXPECT_EQ(pc16(), kNmiHandler);
    EXPECT_EQ(g_cpu.s, 0x01FC);
    EXPECT_EQ(g_flat[0x1FF], 0x90);
    EXPECT_EQ(g_flat[0x1FE], 0x01);
    EXPECT_EQ(g_flat[0x1FD], 0x34);
    EXPECT_EQ(g_cpu.cycles - cycles, 12 + 3 * 8 + 16);
}

// NMI and IRQ entry against the interpreter's on the same state: pushed
// bytes (the stack stays in bank 0 when S wraps), S, P, PB and the new PC.
// The native entry charges 8 internal cycles more in native mode and 6 in
// emulation mode.
TEST_F(NativeFrame, InterruptEntryMatchesTheInterpreter) {
    struct Case {
        bool irq;
        bool emulation;
        u16 s;
    };
    std::vector<Case> cases;
    for (bool irq : {false, true})
        for (bool emulation : {false, true})
            for (u16 s : {0x0000, 0x0001, 0x0002, 0x0100, 0x01F0}) cases.push_back({irq, emulation, s});
    constexpr u32 kCompared = 0x20000;  // banks $00 and $01
    auto prepare = [](const Case& k) {
        memset(g_flat + 0x10000, 0, 0x10000);
        g_cpu.p = static_cast<u16>((k.emulation ? FlagE : 0) | 0x30 | 0x08 | 0xC3);
        g_cpu.s = k.s;
        g_cpu.pb = 0x00;
        g_cpu.db = 0x12;
        bus_locate_pc(0x8A5C);
    };
    for (int variant = 0; variant < 2; variant++) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.irq ? "IRQ" : "NMI") + (k.emulation ? " emulation" : " native") +
                         " S " + std::to_string(k.s) + " variant " + std::to_string(variant));
            SetUp();
            prepare(k);
            g_interp.pb_base = 0;
            cpu_unpack_status();
            const s32 start = g_cpu.cycles;
            if (k.irq)
                cpu_enter_irq();
            else
                cpu_enter_nmi();
            cpu_pack_status();
            const MainCpuState want = g_cpu;
            const std::vector<u8> want_memory(g_flat, g_flat + kCompared);

            SetUp();
            prepare(k);
            if (k.irq) {
                g_cpu.pending = EndOfFrame | IrqPending;
                g_cpu.irq_sources = IrqVTimer;
                g_cpu.irq_countdown = 0;
            } else {
                g_cpu.pending = EndOfFrame | NmiPending;
                g_cpu.nmi_countdown = 1;
            }
            run(variant);
            EXPECT_EQ(g_cpu.s, want.s);
            EXPECT_EQ(g_cpu.p, want.p);
            EXPECT_EQ(g_cpu.pb, want.pb);
            EXPECT_EQ(pc16(), static_cast<u16>(want.pc_ptr - want.pc_block_base));
            EXPECT_EQ(g_cpu.cycles - start, want.cycles - start + (k.emulation ? 6 : 8));
            for (u32 i = 0; i < kCompared; i++)
                if (g_flat[i] != want_memory[i]) {
                    ADD_FAILURE() << "byte at " << std::hex << i << ": interpreter " << int(want_memory[i])
                                  << " native " << int(g_flat[i]);
                }
        }
    }
}

TEST_F(NativeFrame, IrqServiceAndWaiRelease) {
    struct Case {
        const char* name;
        u8 sources;
        bool i_set;
        s32 countdown;
        bool taken;
        bool stays_pending;
    };
    const Case cases[] = {
        {"taken", IrqVTimer, false, 0, true, true},
        {"I set: released from WAI, not taken", IrqVTimer, true, 0, false, true},
        {"sources gone: dropped", 0, false, 0, false, false},
        {"counting down", IrqVTimer, false, 2, false, true},
    };
    for (int variant = 0; variant < 2; variant++) {
        for (const Case& k : cases) {
            SetUp();
            g_cpu.pending = EndOfFrame | IrqPending;
            g_cpu.irq_sources = k.sources;
            g_cpu.irq_countdown = k.countdown;
            g_cpu.wai_flag = 1;
            g_cpu.p = k.i_set ? 0x34 : 0x30;
            g_cpu.s = 0x01F0;
            bus_locate_pc(0x8500);
            run(variant);
            const bool released = k.countdown == 0;
            EXPECT_EQ(g_cpu.wai_flag, released ? 0 : 1) << k.name;
            EXPECT_EQ((g_cpu.pending & IrqPending) != 0, k.stays_pending) << k.name;
            if (k.taken) {
                EXPECT_EQ(pc16(), kIrqHandler) << k.name;
                EXPECT_EQ(g_cpu.s, 0x01EC) << k.name;
                EXPECT_EQ(g_flat[0x1EE], 0x01) << k.name;  // pushed PC is past WAI
            } else {
                EXPECT_EQ(pc16(), released ? 0x8501 : 0x8500) << k.name;
                EXPECT_EQ(g_cpu.s, 0x01F0) << k.name;
            }
            if (k.countdown) {
                EXPECT_EQ(g_cpu.irq_countdown, k.countdown - 1);
            }
        }
    }
}

TEST_F(NativeFrame, StoppedCpuStillRunsInstructions) {
    for (int variant = 0; variant < 2; variant++) {
        SetUp();
        use_test_handlers();
        g_cpu.pending = CpuStopped;
        g_cpu.next_event = 1 << 30;
        // LDA #$00; STA $0100; LDA $0100 (8-bit, DB 0); BRA +1; (skipped); end
        const u8 program[] = {0xA9, 0x80, 0x8D, 0x00, 0x01, 0xA9, 0x00, 0xAD, 0x00, 0x01, 0x80, 0x01, 0xEA, 0xDB};
        memcpy(g_flat + 0x8000, program, sizeof program);
        bus_locate_pc(0x8000);
        s32 cycles = g_cpu.cycles;
        run(variant);
        EXPECT_EQ(g_cpu.pending, static_cast<u32>(CpuStopped | EndOfFrame));
        EXPECT_EQ(g_flat[0x100], 0x80);
        EXPECT_EQ(g_cpu.a & 0xFF, 0x80);
        EXPECT_EQ(g_cpu.p & 0x82, 0x80);  // N from the load
        EXPECT_EQ(pc16(), 0x800E);
        // 13 bytes fetched (the skipped NOP is not), the store and the load,
        // and the branch's internal 6
        const s32 fetched = 13 * 8, accessed = 2 * 8, internal = 6;
        EXPECT_EQ(g_cpu.cycles - cycles, fetched + accessed + internal);
        g_cpu.pending = 0;
    }
}

TEST_F(NativeFrame, SoundLevelWithTheMainCpu) {
    // Variant A still runs the native sound core with a budget of 0 (one
    // instruction, the overshoot carried); variant B runs nothing.
    for (int variant = 0; variant < 2; variant++) {
        SetUp();
        spc_reset();
        g_cpu.apu_mode = SoundPerInstruction;
        g_cpu.pending = EndOfFrame;
        g_cpu.cycles = 500;
        g_cpu.sound_cycles = 500;
        u8* sound_pc = g_spc.pc;
        run(variant);
        if (variant == 0) {
            EXPECT_GT(g_cpu.sound_cycles, 500);
            EXPECT_NE(g_spc.pc, sound_pc);
        } else {
            EXPECT_EQ(g_cpu.sound_cycles, 500);
            EXPECT_EQ(g_spc.pc, sound_pc);
        }
        // Behind: both catch up to at least the main CPU.
        SetUp();
        spc_reset();
        g_cpu.apu_mode = SoundPerInstruction;
        g_cpu.pending = EndOfFrame;
        g_cpu.cycles = 800;
        g_cpu.sound_cycles = 100;
        run(variant);
        EXPECT_GE(g_cpu.sound_cycles, 800) << variant;
    }
}

// A frame of NOPs through the dispatch and the event exit, against the
// portable interpreter on the same machine: the line events, the NMI and
// the frame's end land on the same instructions. (One frame: the program
// counter stays inside bank 0.)
TEST_F(NativeFrame, FramesOfNopsMatchTheInterpreter) {
    for (int variant = 0; variant < 2; variant++) {
        for (int nmi = 0; nmi < 2; nmi++) {
            // The native interrupt entry charges 8 cycles more than the
            // interpreter's, so with the NMI only its push is compared.
            SetUp();
            g_settings.core_select = variant == 0 ? 1 : 0;
            g_mem.register_image[0x4200] = nmi ? 0x80 : 0x00;
            // The fast build's reset leaves the interpreter's table unset.
            cpu_unpack_status();
            cpu_select_opcode_table();
            cpu_run_frame();
            MainCpuState portable = g_cpu;
            std::vector<u8> portable_stack(g_flat, g_flat + 0x200);

            SetUp();
            g_settings.core_select = variant == 0 ? 1 : 0;
            g_mem.register_image[0x4200] = nmi ? 0x80 : 0x00;
            native_run_frame();
            EXPECT_EQ(g_cpu.line, portable.line);
            EXPECT_EQ(g_cpu.s, portable.s);
            EXPECT_EQ(g_cpu.p, portable.p);
            EXPECT_EQ(g_cpu.pending, portable.pending);
            EXPECT_EQ(g_cpu.next_event, portable.next_event);
            if (nmi) {
                EXPECT_EQ(g_flat[0x1FD], portable_stack[0x1FD]);  // P
                EXPECT_EQ(g_cpu.pc_block_base, portable.pc_block_base);
            } else {
                EXPECT_EQ(g_cpu.cycles, portable.cycles) << "variant " << variant;
                EXPECT_EQ(g_cpu.pc, portable.pc) << "variant " << variant;
                EXPECT_EQ(std::vector<u8>(g_flat, g_flat + 0x200), portable_stack);
            }
        }
    }
}

// A register access whose handler raises something for the CPU (an interrupt,
// the frame's end) is served at the end of that very instruction, however
// far the next line event is.
u32 g_raise;
u8 raising_dsp_read(u16) {
    g_cpu.pending |= g_raise;
    return 0x42;
}
void raising_dsp_write(u8, u16) { g_cpu.pending |= g_raise; }

TEST_F(NativeFrame, PendingRaisedByARegisterHandlerIsServedAfterThatInstruction) {
    struct Case {
        const char* name;
        u8 opcode;  // absolute $6000
        u32 raise;
    };
    const Case cases[] = {
        {"write ends the frame", 0x8D, EndOfFrame},
        {"read ends the frame", 0xAD, EndOfFrame},
        {"write raises an NMI", 0x8D, EndOfFrame | NmiPending},
    };
    for (int variant = 0; variant < 2; variant++) {
        for (const Case& k : cases) {
            SetUp();
            test_map_block(0x006, region_entry(RegionDsp), region_entry(RegionDsp), 8, 0);
            g_cpu.dsp_read = reinterpret_cast<const void*>(&raising_dsp_read);
            g_cpu.dsp_write = reinterpret_cast<const void*>(&raising_dsp_write);
            g_raise = k.raise;
            g_cpu.pending = 0;
            g_cpu.nmi_countdown = 1;
            g_cpu.next_event = g_cpu.cycles + 4000;  // hundreds of NOPs away
            g_cpu.p = 0x134;
            g_cpu.s = 0x01FF;
            const u8 program[] = {k.opcode, 0x00, 0x60};
            memcpy(g_flat + 0x8000, program, sizeof program);
            bus_locate_pc(0x8000);
            run(variant);
            if (k.raise & NmiPending) {
                EXPECT_EQ(pc16(), kNmiHandler) << k.name << ", variant " << variant;
                EXPECT_EQ(g_flat[0x1FF] << 8 | g_flat[0x1FE], 0x8003) << k.name << ", variant " << variant;
            } else {
                EXPECT_EQ(pc16(), 0x8003) << k.name << ", variant " << variant;
            }
            g_cpu.pending = 0;
        }
    }
}

// After every test of the binary: no call-out had a misaligned stack.
class AlignedCallOuts : public ::testing::Environment {
public:
    void TearDown() override {
        // (A run of the whole binary makes well over a thousand.)
        if (::testing::UnitTest::GetInstance()->test_to_run_count() > 50) {
            EXPECT_GT(native_core_checks.call_outs, 1000u);
        }
        EXPECT_EQ(native_core_checks.misaligned, 0u) << "of " << native_core_checks.call_outs;
        printf("call-outs checked: %u, misaligned: %u\n", native_core_checks.call_outs,
               native_core_checks.misaligned);
    }
};
::testing::Environment* const g_aligned_call_outs = ::testing::AddGlobalTestEnvironment(new AlignedCallOuts);

TEST(NativeCoreProbe, QemuStoresPcPlus8) {
    EXPECT_EQ(native_pc_store_offset(), 8);
    EXPECT_EQ(native_pc_store_offset_expected(), 8);
    EXPECT_TRUE(native_core_probe());
}

}  // namespace

#endif
