// The global records through which the core, the renderer, the sound CPU,
// the coprocessors and the front end meet. Plain storage, no behaviour.
#pragma once
#include "core/types.h"

// ---- Main CPU -------------------------------------------------------------

enum CpuPendingFlag : u32 {
    CpuStopped = 0x1,
    EndOfFrame = 0x10,
    NmiPending = 0x80,
    IrqPending = 0x800,
};

enum IrqSource : u8 {
    IrqHTimer = 0x01,
    IrqVTimer = 0x02,
    IrqSuperFx = 0x04,
    IrqSa1Dma = 0x20,
    IrqSa1 = 0x80,
};

enum LineEvent : u8 {
    BlankBegins = 0,
    LineEnds = 1,
    HIrqEarly = 2,
    HIrqLate = 3,
};

enum SoundSchedule : s32 {
    SoundOff = 0,
    SoundPerInstruction = 1,
    SoundPerLine = 3,
};

// Field order and widths are fixed: the native core moves pb..pc_block_base
// as seven 32-bit words and reads the other fields at their offsets.
struct MainCpuState {
    u32 pending;
    u8 skip_next_branch;
    u8 nmi_raised;
    u8 irq_sources;
    u8 wai_flag;
    u8 pb;
    u8 db;
    u16 p;  // bits 0-7 C Z I D X M V N, bit 8 E
    u16 a;
    u16 d;
    u16 x;
    u16 s;
    u16 y;
    u16 pc;
    u8* pc_ptr;
    s32 cycles;
    u8* pc_block_base;
    u8* opcode_start;
    uintptr_t idle_loop_addr;  // an opcode_start value; 0 = not armed
    s32 idle_counter;
    s32 next_event;
    s32 line;
    s32 pc_cost;
    s32 pc_cost_double;
    s32 fast_rom_cost;
    s32 nmi_delay;
    s32 nmi_countdown;
    s32 irq_countdown;
    u8 in_dma;
    u8 event_kind;
    u8 save_ram_written;
    u8 brk_seen;
    const void* native_table;
    u8 deinterleave_tried;
    u8* const* read_table;
    u8* const* write_table;
    const u32* cost_table;
    const u8* ram_flags;
    u8* save_ram;
    u8* bw_ram;
    u32 sram_mask;
    s32 apu_mode;
    s32 sound_cycles;
    const void* dsp_read;
    const void* dsp_write;
    u32 native_flags_shadow;
    // Native core only: below this cycle count the next instruction needs no
    // event, sound or pending check; lowered to force one.
    s32 native_limit;
};

// P register bits.
enum StatusFlag : u16 {
    FlagC = 0x01,
    FlagZ = 0x02,
    FlagI = 0x04,
    FlagD = 0x08,
    FlagX = 0x10,
    FlagM = 0x20,
    FlagV = 0x40,
    FlagN = 0x80,
    FlagE = 0x100,
};

// ---- Settings -------------------------------------------------------------

struct CoreSettings {
    u8 sound_mode;
    u8 idle_skip;
    s32 cycles_per_line;
    s32 hblank_start;
    s32 cycle_percent;
    u8 force_pal;
    u8 force_ntsc;
    u8 pal;
    s32 frame_time_pal;
    s32 frame_time_ntsc;
    s32 frame_time;
    u8 force_lorom, force_hirom;
    u8 force_header, force_no_header;
    u8 force_interleaved, force_interleaved_gd24, force_not_interleaved;
    u8 force_superfx, force_no_superfx, force_dsp1, force_no_dsp1, force_sa1,
        force_no_sa1, force_c4, force_no_c4, force_sdd1, force_no_sdd1;
    u8 multitap_option, mouse_option, superscope_option;
    u8 has_rtc;
    s32 port2_default;
    u8 idle_skip_default;
    u8 multitap, superscope, mouse;
    u8 has_superfx, has_dsp, has_sa1, has_c4, has_sdd1;
    u32 output_rate;
    u8 stereo;
    u8 palette_recompute;
    u8 transparencies;
    u8 cheats_on;
    u32 ignore_flags;
    u8 fx_slice_exempt, fx_sliced;
    u8 hirom_variant_layout;
    u8 keep_timer_irq;
    u8 sdd1_decompress;
    u8 core_select;
    u8 speed_hacks;
};

// The defaults `main` sets after zeroing the record.
void core_settings_defaults(CoreSettings* s);

// ---- Memory ---------------------------------------------------------------

constexpr u32 kBlockCount = 4096;
constexpr u32 kWorkRamSize = 0x20000;
constexpr u32 kVramSize = 0x10000;
constexpr u32 kSramSize = 0x20000;
constexpr u32 kRegisterImageSize = 0x8000;
constexpr u32 kRomRoom = 0x600200;           // largest image the buffer holds
constexpr u32 kRomBufferSize = 0x608200;     // register image + image room
constexpr u32 kC4RamOffset = 0x400000 + 0x10000;  // from `rom`
constexpr u32 kClockBlockSize = 25;

// A read/write table entry below this value is a RegionCode.
enum RegionCode : uintptr_t {
    RegionPpuIo = 0,
    RegionCpuIo = 1,
    RegionDsp = 2,
    RegionLoRomSram = 3,
    RegionHiRomSram = 4,
    RegionOpenBus = 5,
    RegionSharedRam = 6,
    RegionC4 = 7,
    RegionBwram = 8,
    RegionBitmap = 9,
    RegionBitmapWindow = 10,
    RegionSa1Sram = 11,
    RegionCodeLimit = 12,
};

inline u8* region_entry(RegionCode c) { return reinterpret_cast<u8*>(static_cast<uintptr_t>(c)); }
inline bool is_region(const u8* entry) { return reinterpret_cast<uintptr_t>(entry) < RegionCodeLimit; }

// Offsets of the cartridge header fields from its base (0x7FB0 / 0xFFB0).
enum CartridgeHeaderOffset : u32 {
    HdrMaker = 0x00,
    HdrGameCode = 0x02,
    HdrTitle = 0x10,
    HdrMapMode = 0x25,
    HdrCartType = 0x26,
    HdrRomSize = 0x27,
    HdrSramSize = 0x28,
    HdrCountry = 0x29,
    HdrFixed = 0x2A,
    HdrComplement = 0x2C,
    HdrChecksum = 0x2E,
};
constexpr u32 kLoRomHeaderBase = 0x7FB0;
constexpr u32 kHiRomHeaderBase = 0xFFB0;

struct Sdd1PackEntry;

struct EmulatedMemory {
    u8* work_ram;
    u8* rom;
    u8* vram;
    u8* sram;
    u8* bwram;
    u8* register_image;
    u8* c4_ram;
    u8 hirom, lorom;
    u8 sram_size_code;
    u8* read[kBlockCount];
    u8* write[kBlockCount];
    u32 cost[kBlockCount];
    u8 is_ram[kBlockCount];
    u8 is_rom[kBlockCount];
    char title[23];
    char game_code[5];
    char maker[3];
    u8 map_mode, cart_type, rom_size_code;
    s32 frame_rate;
    s32 header_count;
    s32 loaded_size;
    u32 rom_crc32;
    s32 header_checksum, header_complement;
    Sdd1PackEntry* sdd1_pack_index;
    u8* sdd1_pack_data;
    s32 sdd1_pack_count;
    char rom_path[4096];
};

// ---- The instances --------------------------------------------------------

extern MainCpuState g_cpu;
extern CoreSettings g_settings;
extern EmulatedMemory g_mem;
// Copies beside EmulatedMemory, read by the layouts, the clock chip and the
// speed-hack loader.
extern u8* g_sram_ptr;
extern u8* g_rom_ptr;
extern u8* g_rom_buffer;
// Per-title option bytes; byte 8 is the save-RAM fill byte.
extern u8 compat_options[12];
enum CompatOption { CompatSramFill = 8 };

// Block index and bank offset of a 24-bit address.
inline u32 block_of(u32 address) { return (address >> 12) & 0xFFF; }
inline u32 a16_of(u32 address) { return address & 0xFFFF; }
