// Differential runs of the native ARM sound-CPU core against the portable
// handlers: the same state through both, one instruction or one budget at
// a time, compared register by register, byte by byte and call by call.
#include <gtest/gtest.h>

#if !defined(__arm__)

TEST(NativeSpc, NeedsTheArmBuild) { GTEST_SKIP() << "the native sound core exists only in the ARM build"; }

#else

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/state.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"
#include "sound/spc.h"
#include "support/machine.h"

// ---- Call-out log ------------------------------------------------------------
// The native core calls the C routines below directly; the portable handlers
// reach them through spc_write_byte/spc_write_direct_page. The link wraps
// both layers (-Wl,--wrap) so each run leaves one log in the same terms.

enum CallKind : u8 { CallControl = 1, CallIo, CallHighPage, CallDspWrite, CallDspRead };

struct CallEvent {
    u8 kind;
    u8 value;
    u16 address;
    bool operator==(const CallEvent& o) const {
        return kind == o.kind && value == o.value && address == o.address;
    }
};

static std::vector<CallEvent> g_log;
static bool g_logging;
static u32 g_misaligned_calls;
static u32 g_calls_checked;

static inline void check_stack() {
    u32 sp;
    asm volatile("mov %0, sp" : "=r"(sp));
    g_calls_checked++;
    if (sp & 7) g_misaligned_calls++;
}

static u64 g_kind_counts[CallDspRead + 1];

static void log_event(u8 kind, u8 value, u32 address) {
    if (!g_logging) return;
    g_log.push_back(CallEvent{kind, value, static_cast<u16>(address)});
    g_kind_counts[kind]++;
}

// A write the I/O decoding turns into a call (the portable side's view).
static void log_decoded_write(u8 value, u32 address) {
    if (address >= 0xF0 && address <= 0xFF) {
        if (g_spc_plain_io) return;
        if (address == 0xF1)
            log_event(CallControl, value, address);
        else if (address != 0xF3 && address < 0xFD)
            log_event(CallIo, value, address);
    } else if (address >= kHighPageBase) {
        log_event(CallHighPage, value, address);
    }
}

extern "C" {
void __real__Z17spc_write_controlh(u8 value);
void __real__Z21spc_write_io_registerhj(u8 value, u32 reg);
void __real__Z19spc_write_high_pagehj(u8 value, u32 address);
void __real__Z19sdsp_write_registerh(u8 value);
u8 __real__Z18sdsp_read_registerv();
void __real__Z14spc_write_bytehj(u8 value, u32 address);
void __real__Z21spc_write_direct_pagehj(u8 value, u32 offset);

void __wrap__Z17spc_write_controlh(u8 value) {
    check_stack();
    log_event(CallControl, value, 0xF1);
    __real__Z17spc_write_controlh(value);
}
void __wrap__Z21spc_write_io_registerhj(u8 value, u32 reg) {
    check_stack();
    if (reg < 0xFD) log_event(CallIo, value, reg);  // $FD and up do nothing
    __real__Z21spc_write_io_registerhj(value, reg);
}
void __wrap__Z19spc_write_high_pagehj(u8 value, u32 address) {
    check_stack();
    log_event(CallHighPage, value, address);
    __real__Z19spc_write_high_pagehj(value, address);
}
void __wrap__Z19sdsp_write_registerh(u8 value) {
    check_stack();
    log_event(CallDspWrite, value, g_spc.ram[0xF2]);
    __real__Z19sdsp_write_registerh(value);
}
u8 __wrap__Z18sdsp_read_registerv() {
    check_stack();
    log_event(CallDspRead, 0, g_spc.ram[0xF2]);
    return __real__Z18sdsp_read_registerv();
}
void __wrap__Z14spc_write_bytehj(u8 value, u32 address) {
    log_decoded_write(value, address & 0xFFFF);
    __real__Z14spc_write_bytehj(value, address);
}
void __wrap__Z21spc_write_direct_pagehj(u8 value, u32 offset) {
    offset &= 0xFF;
    if (g_spc.direct_page == g_spc.ram) log_decoded_write(value, offset);
    __real__Z21spc_write_direct_pagehj(value, offset);
}
}

// ---- Machine state ---------------------------------------------------------------

static u32 g_rng = 0x2545F491;
static u32 rnd() {
    g_rng ^= g_rng << 13;
    g_rng ^= g_rng >> 17;
    g_rng ^= g_rng << 5;
    return g_rng;
}

// Bytes biased towards the values where instructions have edges.
static u8 edge_byte() {
    static const u8 kEdges[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x09, 0x0A, 0x99, 0x9A, 0xF0, 0xF1};
    u32 r = rnd();
    if ((r & 3) == 0) return kEdges[(r >> 2) % sizeof kEdges];
    return static_cast<u8>(r >> 8);
}

// Operand bytes: often the I/O page, the direct-page edge or the top page.
static u8 operand_byte() {
    u32 r = rnd() % 8;
    if (r == 0) return static_cast<u8>(0xF0 + (rnd() & 15));
    if (r == 1) return edge_byte();
    return static_cast<u8>(rnd());
}

struct MixerSnapshot {
    SoundMixerState mixer;
    s32 fir_taps[8];
    FirHistory fir_history;
    u8 fir_bypass;
    s32 volume_words[4];
    s32 noise_frequency;
    u8 pending_key_on;
    u8 deferred_key_on;
};

static void save_dsp(MixerSnapshot* s) {
    memcpy(&s->mixer, &g_sound_mixer, sizeof g_sound_mixer);
    memcpy(s->fir_taps, sdsp_fir_taps, sizeof s->fir_taps);
    s->fir_history = sdsp_fir_history;
    s->fir_bypass = sdsp_fir_bypass;
    memcpy(s->volume_words, sdsp_volume_words, sizeof s->volume_words);
    s->noise_frequency = sdsp_noise_frequency;
    s->pending_key_on = sdsp_pending_key_on;
    s->deferred_key_on = sdsp_deferred_key_on;
}

static void load_dsp(const MixerSnapshot* s) {
    memcpy(&g_sound_mixer, &s->mixer, sizeof g_sound_mixer);
    memcpy(sdsp_fir_taps, s->fir_taps, sizeof s->fir_taps);
    sdsp_fir_history = s->fir_history;
    sdsp_fir_bypass = s->fir_bypass;
    memcpy(sdsp_volume_words, s->volume_words, sizeof s->volume_words);
    sdsp_noise_frequency = s->noise_frequency;
    sdsp_pending_key_on = s->pending_key_on;
    sdsp_deferred_key_on = s->deferred_key_on;
}

// The sound CPU as the two cores must agree on it.
struct CpuView {
    u32 pc;
    u8 a, x, y, sp, psw;
    u8 page1;
    s32 cycles;
    s32 apu_mode;
};

static bool operator==(const CpuView& l, const CpuView& r) {
    return l.pc == r.pc && l.a == r.a && l.x == r.x && l.y == r.y && l.sp == r.sp && l.psw == r.psw &&
           l.page1 == r.page1 && l.cycles == r.cycles && l.apu_mode == r.apu_mode;
}

static std::string describe(const CpuView& v) {
    char text[128];
    snprintf(text, sizeof text, "pc=%04X a=%02X x=%02X y=%02X sp=%02X psw=%02X p1=%d cycles=%d apu=%d", v.pc, v.a,
             v.x, v.y, v.sp, v.psw, v.page1, v.cycles, v.apu_mode);
    return text;
}

// The logical starting state of one case; each core gets it in its own
// working layout.
struct CaseState {
    u16 pc;
    u8 a, x, y, sp, psw, nz, nz_both;
    SoundCpuIoState io;
};

static u8 g_base[kSoundRamSize];
static u8 g_ram_native[kSoundRamSize];
static u8 g_ram_portable[kSoundRamSize];

static void enter(const CaseState& c, u8* ram, int native) {
    g_settings.core_select = static_cast<u8>(native);
    g_spc.ram = ram;
    g_spc.high_page = g_spc_io.high_page_store;
    g_spc_io = c.io;
    g_spc.pc = ram + c.pc;
    g_spc.a = c.a;
    g_spc.x = c.x;
    g_spc.y = c.y;
    g_spc.sp = c.sp;
    g_spc.psw = c.psw;
    g_spc.nz = c.nz;
    g_spc.nz_both = c.nz_both;
    g_spc.carry = c.psw & SpcFlagC;
    g_spc.overflow = c.psw & SpcFlagV;
    spc_update_direct_page();
    g_cpu.apu_mode = SoundPerInstruction;
    g_cpu.sound_cycles = 0;
}

static CpuView leave(const u8* ram) {
    spc_pack_status();  // in the layout of the core that ran
    CpuView v;
    v.pc = static_cast<u32>(g_spc.pc - ram);
    v.a = g_spc.a;
    v.x = g_spc.x;
    v.y = g_spc.y;
    v.sp = g_spc.sp;
    v.psw = g_spc.psw;
    v.page1 = g_spc.direct_page == ram + 0x100 ? 1 : (g_spc.direct_page == ram ? 0 : 2);
    v.cycles = g_cpu.sound_cycles;
    v.apu_mode = g_cpu.apu_mode;
    return v;
}

static void set_multiplier(s32 m, const NativeSpcOpcodeTable* table) {
    g_spc.clock_multiplier = m;
    g_spc.branch_penalty = 2 * m;
    for (int op = 0; op < 256; op++) spc_cycle_table[op] = spc_base_cycles[op] * m;
    g_spc.native_table = table;
}

// Differences the two cores are allowed, all of them here:
// - AND1 and OR1 (0x0A 0x2A 0x4A 0x6A) read their operand in the native core
//   whatever C is; the portable core skips the read when C already decides.
//   Seen only when the operand is a register with a read effect: $F3 (the
//   DSP read call) and $FD-$FF (the counter cleared by the read).
// - The N/Z byte is compared as N and Z (through the packed status word),
//   not as a byte: the cores may hold different non-zero values.
// - operand_address, carry, overflow and bit_number are the portable core's
//   working fields; C and V are compared through the packed status word.
static bool membit_read_excluded(u8 op, u32 address) {
    bool and_or = op == 0x0A || op == 0x2A || op == 0x4A || op == 0x6A;
    return and_or && (address == 0xF3 || address >= 0xFD);
}

static void strip_dsp_reads(std::vector<CallEvent>* log) {
    std::vector<CallEvent> kept;
    for (const CallEvent& e : *log)
        if (e.kind != CallDspRead) kept.push_back(e);
    *log = kept;
}

struct DiffStats {
    u64 cases = 0;
    u64 mismatches = 0;
    u64 full_compares = 0;
    u64 wrapped = 0;  // cases whose instruction passes $FFFF
    std::string first;
    u32 ops_seen[8] = {};  // opcodes with a mismatch
    std::string opcodes() const {
        std::string s;
        char t[8];
        for (int op = 0; op < 256; op++)
            if (ops_seen[op >> 5] & (1u << (op & 31))) {
                snprintf(t, sizeof t, " %02X", op);
                s += t;
            }
        return s;
    }
};

static std::string describe_log(const std::vector<CallEvent>& log) {
    std::string s;
    char t[32];
    for (const CallEvent& e : log) {
        snprintf(t, sizeof t, " %d:%02X@%04X", e.kind, e.value, e.address);
        s += t;
    }
    return s;
}

// Addresses one instruction may touch besides pages 0, 1 and the top page.
static void candidate_windows(const CaseState& c, const u8* ram, u32 out[8]) {
    u32 b1 = ram[(c.pc + 1) & 0xFFFF], b2 = ram[(c.pc + 2) & 0xFFFF];
    u32 w = b1 | (b2 << 8);
    const u8* dp = ram + ((c.psw & SpcFlagP) ? 0x100 : 0);
    u32 px = dp[(b1 + c.x) & 0xFF] | (dp[(b1 + c.x + 1) & 0xFF] << 8);
    u32 py = (dp[b1] | (dp[(b1 + 1) & 0xFF] << 8)) + c.y;
    out[0] = c.pc;
    out[1] = w;
    out[2] = w + c.x;
    out[3] = w + c.y;
    out[4] = w & 0x1FFF;
    out[5] = px;
    out[6] = py;
    out[7] = w + c.x + 1;
}

static bool windows_equal(const u32 w[8], u32* where) {
    if (memcmp(g_ram_native, g_ram_portable, 0x200) != 0 ||
        memcmp(g_ram_native + kHighPageBase, g_ram_portable + kHighPageBase, 64) != 0) {
        *where = 0x10000;
        return false;
    }
    for (int i = 0; i < 8; i++)
        for (int d = -3; d <= 3; d++) {
            u32 a = (w[i] + d) & 0xFFFF;
            if (g_ram_native[a] != g_ram_portable[a]) {
                *where = a;
                return false;
            }
        }
    return true;
}

static void restore_windows(const u32 w[8]) {
    memcpy(g_ram_native, g_base, 0x200);
    memcpy(g_ram_portable, g_base, 0x200);
    memcpy(g_ram_native + kHighPageBase, g_base + kHighPageBase, 64);
    memcpy(g_ram_portable + kHighPageBase, g_base + kHighPageBase, 64);
    for (int i = 0; i < 8; i++)
        for (int d = -3; d <= 3; d++) {
            u32 a = (w[i] + d) & 0xFFFF;
            g_ram_native[a] = g_ram_portable[a] = g_base[a];
        }
}

static void new_base_ram() {
    for (u32 i = 0; i < kSoundRamSize; i += 4) {
        u32 r = rnd();
        memcpy(g_base + i, &r, 4);
    }
    for (u32 i = 0; i < 64; i++) g_base[(rnd() & 0xFFFF)] = edge_byte();
    memcpy(g_ram_native, g_base, kSoundRamSize);
    memcpy(g_ram_portable, g_base, kSoundRamSize);
}

static CaseState random_case(u8 op) {
    CaseState c;
    u32 r = rnd() % 16;
    if (r == 0)
        c.pc = static_cast<u16>(0xFFFC + (rnd() & 3));  // fall-through past $FFFF
    else if (r == 1)
        c.pc = static_cast<u16>(0xFF00 + (rnd() & 0xFF));
    else
        c.pc = static_cast<u16>(rnd());
    c.a = edge_byte();
    c.x = edge_byte();
    c.y = edge_byte();
    c.sp = edge_byte();
    c.psw = static_cast<u8>(rnd());
    u32 n = rnd() % 4;
    c.nz = n == 0 ? 0 : (n == 1 ? 0x80 : edge_byte());
    c.nz_both = 0;
    if (rnd() % 16 == 0) {  // N and Z both set, as a loaded status word can hold them
        c.nz = 0x80;
        c.nz_both = 1;
    }
    memset(&c.io, 0, sizeof c.io);
    c.io.boot_rom_visible = rnd() & 1;
    for (int i = 0; i < 4; i++) c.io.output_ports[i] = static_cast<u8>(rnd());
    for (u32 i = 0; i < kSoundDspRegisterCount; i++) c.io.dsp_registers[i] = static_cast<u8>(rnd());
    for (int i = 0; i < 64; i++) c.io.high_page_store[i] = static_cast<u8>(rnd());
    for (int t = 0; t < 3; t++) {
        c.io.timer_enabled[t] = rnd() & 1;
        c.io.timer_target[t] = static_cast<u16>(1 + (rnd() & 0xFF));
        c.io.timer_ticks[t] = static_cast<u16>(rnd() % c.io.timer_target[t]);
    }
    // The instruction and its operands, written into both RAM copies.
    u8 bytes[3] = {op, operand_byte(), operand_byte()};
    for (int i = 0; i < 3; i++) {
        u32 a = (c.pc + i) & 0xFFFF;
        g_ram_native[a] = g_ram_portable[a] = g_base[a] = bytes[i];
    }
    // Some pointer bytes and DSP addresses at edges.
    u32 b1 = bytes[1];
    for (u32 a : {b1, (b1 + c.x) & 0xFF, (b1 + 1) & 0xFF, (b1 + c.x + 1) & 0xFF, 0xF2u}) {
        u8 v = operand_byte();
        for (u32 page : {0u, 0x100u}) {
            u32 at = page + a;
            g_ram_native[at] = g_ram_portable[at] = g_base[at] = v;
        }
    }
    return c;
}

// Runs one case through both cores and counts a mismatch.
static void run_case(const CaseState& c, u8 op, s32 target, bool full, DiffStats* stats) {
    u32 windows[8];
    candidate_windows(c, g_ram_native, windows);
    MixerSnapshot dsp;
    save_dsp(&dsp);

    enter(c, g_ram_native, 1);
    g_log.clear();
    g_logging = true;
    spc_catch_up(target);
    g_logging = false;
    CpuView native = leave(g_ram_native);
    std::vector<CallEvent> native_log = g_log;
    SoundCpuIoState native_io = g_spc_io;
    static MixerSnapshot native_dsp;
    save_dsp(&native_dsp);

    load_dsp(&dsp);
    enter(c, g_ram_portable, 0);
    g_log.clear();
    g_logging = true;
    spc_catch_up(target);
    g_logging = false;
    CpuView portable = leave(g_ram_portable);
    std::vector<CallEvent> portable_log = g_log;

    u32 membit = ((g_base[(c.pc + 1) & 0xFFFF] | (g_base[(c.pc + 2) & 0xFFFF] << 8)) & 0x1FFF);
    if (target == 1 && membit_read_excluded(op, membit)) {
        strip_dsp_reads(&native_log);
        strip_dsp_reads(&portable_log);
        g_ram_portable[membit] = g_ram_native[membit];
    }

    u32 where = 0;
    bool ram_ok = full ? memcmp(g_ram_native, g_ram_portable, kSoundRamSize) == 0 : windows_equal(windows, &where);
    if (full && !ram_ok)
        for (where = 0; where < kSoundRamSize && g_ram_native[where] == g_ram_portable[where]; where++) {
        }
    bool io_ok = memcmp(&native_io, &g_spc_io, sizeof native_io) == 0;
    static MixerSnapshot portable_dsp;
    save_dsp(&portable_dsp);
    bool dsp_ok = memcmp(&native_dsp.mixer, &portable_dsp.mixer, sizeof native_dsp.mixer) == 0 &&
                  native_dsp.pending_key_on == portable_dsp.pending_key_on &&
                  native_dsp.deferred_key_on == portable_dsp.deferred_key_on &&
                  memcmp(native_dsp.volume_words, portable_dsp.volume_words, sizeof native_dsp.volume_words) == 0 &&
                  memcmp(native_dsp.fir_taps, portable_dsp.fir_taps, sizeof native_dsp.fir_taps) == 0;
    bool same = native == portable && ram_ok && io_ok && dsp_ok && native_log == portable_log;
    stats->cases++;
    if (c.pc >= 0xFFFE) stats->wrapped++;
    if (!same) {
        if (stats->mismatches == 0) {
            char text[160];
            snprintf(text, sizeof text, "op %02X multiplier %d pc %04X a %02X x %02X y %02X sp %02X psw %02X nz %02X/%d", op,
                     g_spc.clock_multiplier, c.pc, c.a, c.x, c.y, c.sp, c.psw, c.nz, c.nz_both);
            stats->first = std::string(text) + "\n native   " + describe(native) + describe_log(native_log) +
                           "\n portable " + describe(portable) + describe_log(portable_log);
            if (!ram_ok) {
                snprintf(text, sizeof text, "\n RAM differs at %04X: native %02X portable %02X", where,
                         where < kSoundRamSize ? g_ram_native[where] : 0,
                         where < kSoundRamSize ? g_ram_portable[where] : 0);
                stats->first += text;
            }
            if (!io_ok) stats->first += "\n I/O state differs";
            if (!dsp_ok) stats->first += "\n DSP state differs";
        }
        stats->mismatches++;
        stats->ops_seen[op >> 5] |= 1u << (op & 31);
    }
    if (full) {
        memcpy(g_ram_native, g_base, kSoundRamSize);
        memcpy(g_ram_portable, g_base, kSoundRamSize);
        stats->full_compares++;
    } else {
        restore_windows(windows);
    }
}

struct HandlerSet {
    s32 multiplier;
    const NativeSpcOpcodeTable* table;
};

static const HandlerSet kSets[] = {
    {13, &native_spc_table_13},
    {14, &native_spc_table_14},
    {15, &native_spc_table_15},
    {21, &native_spc_table_21},
};

class NativeSpc : public ::testing::Test {
protected:
    void SetUp() override {
        test_machine_init();
        saved_ram_ = g_spc.ram;
        g_misaligned_calls = 0;
        g_calls_checked = 0;
    }
    void TearDown() override {
        g_spc.ram = saved_ram_;
        g_settings.core_select = 0;
        spc_reset();
    }
    u8* saved_ram_ = nullptr;
};

// One instruction per case (a budget of one cycle), every opcode of every
// handler set over random states.
TEST_F(NativeSpc, EveryOpcodeMatchesThePortableCore) {
    const int kCasesPerOpcode = 1000;
    DiffStats stats;
    clock_t start = clock();
    for (const HandlerSet& set : kSets) {
        new_base_ram();
        for (int op = 0; op < 256; op++) {
            for (int i = 0; i < kCasesPerOpcode; i++) {
                if ((i & 255) == 255) new_base_ram();
                CaseState c = random_case(static_cast<u8>(op));
                set_multiplier(set.multiplier, set.table);
                run_case(c, static_cast<u8>(op), 1, (i & 63) == 0, &stats);
            }
        }
    }
    double seconds = double(clock() - start) / CLOCKS_PER_SEC;
    printf("native/portable: %llu instructions, %llu with full RAM compare, %llu past $FFFF, %llu mismatches, %.1f s\n",
           static_cast<unsigned long long>(stats.cases), static_cast<unsigned long long>(stats.full_compares),
           static_cast<unsigned long long>(stats.wrapped), static_cast<unsigned long long>(stats.mismatches), seconds);
    printf("calls logged: control %llu, I/O %llu, high page %llu, DSP write %llu, DSP read %llu\n",
           static_cast<unsigned long long>(g_kind_counts[CallControl]),
           static_cast<unsigned long long>(g_kind_counts[CallIo]),
           static_cast<unsigned long long>(g_kind_counts[CallHighPage]),
           static_cast<unsigned long long>(g_kind_counts[CallDspWrite]),
           static_cast<unsigned long long>(g_kind_counts[CallDspRead]));
    EXPECT_EQ(stats.mismatches, 0u) << "opcodes:" << stats.opcodes() << "\nfirst: " << stats.first;
    // The random states reach every kind of call and the wrap past $FFFF.
    for (int kind = CallControl; kind <= CallDspRead; kind++) EXPECT_GT(g_kind_counts[kind], 0u) << kind;
    EXPECT_GT(stats.wrapped, 1000u);
    EXPECT_GT(g_calls_checked, 0u);
    EXPECT_EQ(g_misaligned_calls, 0u) << "calls into C with sp not 8-byte aligned";
}

// Whole budgets: random code runs up to a target through both catch-ups,
// so the dispatch, the budget test and the overshoot agree too.
TEST_F(NativeSpc, BudgetsMatchThePortableCatchUp) {
    DiffStats stats;
    for (const HandlerSet& set : kSets) {
        for (int i = 0; i < 500; i++) {
            new_base_ram();
            CaseState c = random_case(static_cast<u8>(rnd()));
            set_multiplier(set.multiplier, set.table);
            run_case(c, g_base[c.pc], 1 + static_cast<s32>(rnd() % 4000), true, &stats);
        }
    }
    EXPECT_EQ(stats.mismatches, 0u) << "opcodes:" << stats.opcodes() << "\nfirst: " << stats.first;
    EXPECT_EQ(g_misaligned_calls, 0u);
}

// A budget below the first instruction's cost still runs it and reports
// the overshoot; the catch-up then lies past its target.
TEST_F(NativeSpc, SmallBudgetRunsOneInstructionAndOvershoots) {
    spc_reset();
    set_multiplier(21, &native_spc_table_21);
    g_settings.core_select = 1;
    spc_unpack_status();
    u8* ram = g_spc.ram;
    ram[0x0200] = 0x8F;  // MOV $10,#$55 (5 cycles)
    ram[0x0201] = 0x55;
    ram[0x0202] = 0x10;
    ram[0x0203] = 0xBC;  // INC A
    g_spc.pc = ram + 0x0200;
    EXPECT_EQ(native_spc_run(1), 1 - 5 * 21);
    EXPECT_EQ(ram[0x10], 0x55);
    EXPECT_EQ(spc_pc16(), 0x0203u);
    // A budget used up exactly stops there: nothing runs on a budget of 0.
    g_spc.pc = ram + 0x0200;
    EXPECT_EQ(native_spc_run(5 * 21 + 2 * 21), 0);
    EXPECT_EQ(spc_pc16(), 0x0204u);
}

// An instruction at the top of RAM takes its operand from $0000 and the
// next opcode comes from $0001, as in the portable core.
TEST_F(NativeSpc, FallThroughPastTheTopWraps) {
    spc_reset();
    set_multiplier(21, &native_spc_table_21);
    g_settings.core_select = 1;
    u8* ram = g_spc.ram;
    ram[0xFFFF] = 0xE8;  // MOV A,#$5A
    ram[0x0000] = 0x5A;
    ram[0x0001] = 0xBC;  // INC A
    g_spc.pc = ram + 0xFFFF;
    EXPECT_EQ(native_spc_run(1), 1 - 2 * 21);
    EXPECT_EQ(g_spc.a, 0x5A);
    EXPECT_EQ(g_spc.pc, ram + 0x0001);
    EXPECT_EQ(native_spc_run(1), 1 - 2 * 21);
    EXPECT_EQ(g_spc.a, 0x5B);
    EXPECT_EQ(g_spc.pc, ram + 0x0002);
}

// SLEEP turns the sound CPU off, but the budget in progress still runs.
TEST_F(NativeSpc, SleepEndsSchedulingAfterTheBudget) {
    spc_reset();
    set_multiplier(21, &native_spc_table_21);
    g_settings.core_select = 1;
    u8* ram = g_spc.ram;
    ram[0x0300] = 0xEF;  // SLEEP
    for (int i = 1; i < 16; i++) ram[0x0300 + i] = 0xBC;  // INC A
    g_spc.pc = ram + 0x0300;
    g_spc.a = 0;
    g_cpu.apu_mode = SoundPerInstruction;
    g_cpu.sound_cycles = 0;
    spc_catch_up(3 * 21 + 2 * 21 * 3);
    EXPECT_EQ(g_cpu.apu_mode, SoundOff);
    EXPECT_EQ(g_spc.a, 3);
    spc_catch_up(100000);
    EXPECT_EQ(g_spc.a, 3);
}

// Picks its own set from the multiplier while none is chosen.
TEST_F(NativeSpc, TableFollowsTheMultiplier) {
    EXPECT_EQ(native_spc_table_for(13), &native_spc_table_13);
    EXPECT_EQ(native_spc_table_for(14), &native_spc_table_14);
    EXPECT_EQ(native_spc_table_for(15), &native_spc_table_15);
    EXPECT_EQ(native_spc_table_for(21), &native_spc_table_21);
    EXPECT_EQ(native_spc_table_for(17), &native_spc_table_21);
    spc_reset();
    g_spc.clock_multiplier = 15;
    g_spc.native_table = nullptr;
    g_settings.core_select = 1;
    g_spc.ram[0x0400] = 0x00;  // NOP
    g_spc.pc = g_spc.ram + 0x0400;
    EXPECT_EQ(native_spc_run(1), 1 - 2 * 15);
    EXPECT_EQ(g_spc.native_table, &native_spc_table_15);
    // A reset brings the set in line with the multiplier of the cartridge.
    g_spc.clock_multiplier = 13;
    spc_reset();
    EXPECT_EQ(g_spc.native_table, &native_spc_table_13);
    g_spc.clock_multiplier = 21;
    spc_reset();
    EXPECT_EQ(g_spc.native_table, &native_spc_table_21);
}

// Not a timed test: prints how long each core takes over the same loop (under
// qemu the ratio says little about the handheld; it is recorded, not checked).
TEST_F(NativeSpc, SpeedOfBothCoresOnALoop) {
    static const u8 kLoop[] = {
        0xE8, 0x12,        // 0200 mov a,#$12
        0x84, 0x10,        // 0202 adc a,$10
        0xC4, 0x11,        // 0204 mov $11,a
        0xF5, 0x00, 0x30,  // 0206 mov a,$3000+x
        0x3D,              // 0209 inc x
        0xAB, 0x12,        // 020A inc $12
        0xC8, 0x40,        // 020C cmp x,#$40
        0xD0, 0xF0,        // 020E bne 0200
        0xCD, 0x00,        // 0210 mov x,#0
        0x5F, 0x00, 0x02,  // 0212 jmp $0200
    };
    const s32 kCycles = 100000000;
    double seconds[2];
    for (int native = 0; native < 2; native++) {
        spc_reset();
        set_multiplier(21, &native_spc_table_21);
        g_settings.core_select = static_cast<u8>(native);
        spc_unpack_status();
        memcpy(g_spc.ram + 0x0200, kLoop, sizeof kLoop);
        g_spc.pc = g_spc.ram + 0x0200;
        g_cpu.apu_mode = SoundPerLine;
        g_cpu.sound_cycles = 0;
        clock_t start = clock();
        for (s32 done = 0; done < kCycles; done += 1368) {
            spc_catch_up(1368);
            g_cpu.sound_cycles -= 1368;  // the line rebase
        }
        seconds[native] = double(clock() - start) / CLOCKS_PER_SEC;
    }
    printf("%d master cycles of sound-CPU code, 1368 per call: portable %.3f s, native %.3f s\n", kCycles,
           seconds[0], seconds[1]);
}

#endif
