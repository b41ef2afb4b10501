// The main CPU's instance of the 65c816 interpreter: its context over
// MainCpuState, InterpreterState and the main bus, the handlers that only the
// main CPU has (BRK, COP, WAI, WDM, STP), the interrupt entries and the
// idle-loop detector.
#include "core/cpu_interp.h"

#include "core/bus.h"
#include "core/cpu_ops.h"
#include "core/flavour.h"
#include "sound/spc.h"

// While the interpreter runs, C, Z, N and V live in these flag bytes and the matching bits of
// g_cpu.p may be stale, so p has to be packed before it is pushed or looked at as a whole.
InterpreterState g_interp;
u32 effective_address;

namespace {

// regs() and pcrec() return the same record because the main CPU keeps its program pointer beside
// its registers. The flag bytes and bank bases come from g_interp.
struct MainCpu {
    static MainCpuState& regs() { return g_cpu; }
    static InterpreterState& flags() { return g_interp; }
    static MainCpuState& pcrec() { return g_cpu; }
    static void cycles(s32 n) { g_cpu.cycles += n; }
    static s32 pc_cost() { return g_cpu.pc_cost; }
    static u8 read8(u32 a) { return bus_read_byte(a); }
    static u16 read16(u32 a) { return bus_read_word(a); }
    static void write8(u8 v, u32 a) { bus_write_byte(v, a); }
    static void write16(u16 v, u32 a) { bus_write_word(v, a); }
    static void locate_pc(u32 a) { bus_locate_pc(a); }
    static void select_table() { cpu_select_opcode_table(); }
    // Zero matches no program pointer, so the next cpu_idle_loop_check returns at its address
    // compare.
    static void clear_idle() { g_cpu.idle_loop_addr = 0; }
    static void branch_taken() { cpu_idle_loop_check(); }
    static constexpr bool kBranchSkip = true;
    static u8& skip_flag() { return g_cpu.skip_next_branch; }
    static void after_jmp_abs() {}
    static void after_return() {}
    static void op_brk();
    static void op_cop();
    static void op_wai();
    static void op_wdm();
    static void op_stp();
};

// The skipped time still has to reach the sound CPU when it runs per
// instruction.
void skip_to_next_event() {
    // The clock is set to the event, not advanced by an amount, so the frame loop finds the event
    // due at once.
    g_cpu.cycles = g_cpu.next_event;
    if (g_cpu.apu_mode == SoundPerInstruction) spc_catch_up(g_cpu.cycles);
}

// Shared tail of BRK, COP and the two interrupt entries.
void enter_vector(u16 pushed_pc, u32 vector, u32 extra_native, u32 extra_emulation,
                  const u16* override_vector) {
    // The native frame is four bytes (PB, PC, P) and the emulation frame three, without PB.
    // cpu_op_rti pulls them in the reverse order and makes the same choice on E.
    if (!(g_cpu.p & FlagE)) {
        cpu_push8<MainCpu>(g_cpu.pb);
        cpu_push16<MainCpu>(pushed_pc);
        cpu_pack_status();
        cpu_push8<MainCpu>(static_cast<u8>(g_cpu.p));
        g_cpu.cycles += static_cast<s32>(extra_native);
    } else {
        cpu_push16<MainCpu>(pushed_pc);
        cpu_pack_status();
        cpu_push8<MainCpu>(static_cast<u8>(g_cpu.p));
        g_cpu.cycles += static_cast<s32>(extra_emulation);
    }
    g_cpu.p = static_cast<u16>((g_cpu.p & ~FlagD) | FlagI);
    // The handler runs in bank 0. PB and pb_base must change together, since relocations build
    // their address from pb_base.
    g_cpu.pb = 0;
    g_interp.pb_base = 0;
    u16 target = override_vector ? *override_vector : bus_read_word(vector);
    bus_locate_pc(target);
}

void brk_or_cop(u32 native_vector, u32 emulation_vector) {
    cpu_pc_settle<MainCpu>();
    // The settled PC is on the signature byte behind the opcode. An opcode at 0x8000 has its
    // signature at 0x8001, and 0x8002 is pushed.
    u16 after_signature = static_cast<u16>(cpu_pc16<MainCpu>() + 1);
    enter_vector(after_signature, (g_cpu.p & FlagE) ? emulation_vector : native_vector, 12, 6,
                 nullptr);
}

void MainCpu::op_brk() {
    g_cpu.brk_seen = 1;
    brk_or_cop(0xFFE6, 0xFFFE);
}

void MainCpu::op_cop() { brk_or_cop(0xFFE4, 0xFFF4); }

void MainCpu::op_wai() {
    cpu_pc_settle<MainCpu>();
    if (g_cpu.irq_sources) {
        g_cpu.cycles += 12;
        return;
    }
    g_cpu.wai_flag = 1;
    cpu_pc_rewind<MainCpu>(1);
    if (g_settings.idle_skip) skip_to_next_event();
}

// The opcode serves as a short backward branch packed into one operand byte: the high nibble picks
// the condition, the low nibble gives a distance of -16 to -1. With operand 0xDC and the PC then
// at 0x8012, the target is 0x8012 + 12 - 16 = 0x800E, taken on BNE's condition.
void MainCpu::op_wdm() {
    cpu_pc_settle<MainCpu>();
    g_cpu.idle_loop_addr = 0;
    // The clock jumps before the operand is looked at, so time is skipped even when the branch is
    // not taken.
    skip_to_next_event();
    u8 b = cpu_fetch8<MainCpu>();
    u16 target = static_cast<u16>(cpu_pc16<MainCpu>() + (b & 0x0F) - 16);
    switch (b >> 4) {
    case 0x8:
        g_cpu.cycles += 6;
        cpu_pc_jump16<MainCpu>(target);
        cpu_idle_loop_check();
        return;
    // The odd high nibbles are those of the real branch opcodes 0x10 to 0xF0, so the kind is the
    // nibble shifted right by one.
    case 0x1: cpu_branch_to<MainCpu>(0, target); return;
    case 0x3: cpu_branch_to<MainCpu>(1, target); return;
    case 0x5: cpu_branch_to<MainCpu>(2, target); return;
    case 0x7: cpu_branch_to<MainCpu>(3, target); return;
    case 0x9: cpu_branch_to<MainCpu>(4, target); return;
    case 0xB: cpu_branch_to<MainCpu>(5, target); return;
    case 0xD: cpu_branch_to<MainCpu>(6, target); return;
    case 0xF: cpu_branch_to<MainCpu>(7, target); return;
    default: return;
    }
}

void MainCpu::op_stp() {
    cpu_pc_settle<MainCpu>();
    g_cpu.pending |= CpuStopped;
    // The PC stays on the STP opcode, so a further dispatch would only stop again.
    cpu_pc_rewind<MainCpu>(1);
}

// The SA-1 can take over the main CPU's NMI and IRQ vectors.
const u16* sa1_vector_override(u8 control_bit, u32 image_offset, u16* storage) {
    if (!g_settings.has_sa1 || !g_mem.register_image) return nullptr;
    const u8* image = g_mem.register_image;
    if (!(image[0x2209] & control_bit)) return nullptr;
    *storage = static_cast<u16>(image[image_offset] | image[image_offset + 1] << 8);
    return storage;
}

}  // namespace

// The template arguments say which registers are 16 bits wide, so they are the inverse of the M
// and X values in the table names.
const OpcodeTable cpu_table_8bit = cpu_build_table<MainCpu, false, false>();
const OpcodeTable cpu_table_m1x0 = cpu_build_table<MainCpu, false, true>();
const OpcodeTable cpu_table_m0x0 = cpu_build_table<MainCpu, true, true>();
const OpcodeTable cpu_table_m0x1 = cpu_build_table<MainCpu, true, false>();

void cpu_unpack_status() { cpu_unpack_status_of<MainCpu>(); }

void cpu_pack_status() { cpu_pack_status_of<MainCpu>(); }

void cpu_select_opcode_table() {
    u16 p = g_cpu.p;
    // E is tested first because emulation mode means 8-bit registers even if M or X reads clear in
    // p.
    if ((p & FlagE) || (p & (FlagM | FlagX)) == (FlagM | FlagX))
        g_interp.table = &cpu_table_8bit;
    else if (p & FlagM)
        g_interp.table = &cpu_table_m1x0;
    else if (p & FlagX)
        g_interp.table = &cpu_table_m0x1;
    else
        g_interp.table = &cpu_table_m0x0;
}

void cpu_ready_interpreter() {
    g_interp.pb_base = static_cast<u32>(g_cpu.pb) << 16;
    g_interp.db_base = static_cast<u32>(g_cpu.db) << 16;
    cpu_unpack_status();
    cpu_select_opcode_table();
}

void cpu_set_nz16(u16 value) { cpu_set_nz16_of<MainCpu>(value); }

void cpu_enter_nmi() {
    u16 storage;
    const u16* over = sa1_vector_override(0x20, 0x220C, &storage);
    // A set E bit selects the emulation vector. storage lives in this frame because over may point
    // at it until enter_vector has read the target.
    enter_vector(cpu_pc16<MainCpu>(), (g_cpu.p & FlagE) ? 0xFFFA : 0xFFEA, 12, 6, over);
}

void cpu_enter_irq() {
    u16 storage;
    const u16* over = sa1_vector_override(0x40, 0x220E, &storage);
    enter_vector(cpu_pc16<MainCpu>(), (g_cpu.p & FlagE) ? 0xFFFE : 0xFFEE, 12, 6, over);
}

void cpu_step_over_wai() {
    // pc_ptr is on the WAI opcode here, because op_wai rewound it.
    g_cpu.pc_ptr += 1;
    if (!kFastBuild) {
        cpu_pc_settle<MainCpu>();
        return;
    }
    // The native core keeps PB in its own register (stored at every event
    // exit); the interpreter's pb_base is only as reset and freeze load left it.
    uintptr_t off = static_cast<uintptr_t>(g_cpu.pc_ptr - g_cpu.pc_block_base);
    // Only an offset that is a multiple of 4 KB has left the old block. The mask wraps the end of
    // the bank to offset 0.
    if ((static_cast<u32>(off) & 0xFFF) == 0)
        bus_locate_pc((static_cast<u32>(g_cpu.pb) << 16) | static_cast<u32>(off & 0xFFFF));
}

void cpu_idle_loop_check() {
    if (!g_settings.idle_skip) return;
    // idle_loop_addr is the address of an instruction that polled a status register. A branch
    // landing on it means the loop is about to poll again.
    if (reinterpret_cast<uintptr_t>(g_cpu.pc_ptr) != g_cpu.idle_loop_addr) return;
    u32 counter = static_cast<u32>(g_cpu.idle_counter);
    if (counter != 0) {
        // The unsigned view turns -1 into a huge count, so -1 becomes 1 and then 0: two passes run
        // normally before a skip is considered again.
        g_cpu.idle_counter = counter > 1 ? 1 : 0;
        return;
    }
    if (g_cpu.pending & (NmiPending | IrqPending)) {
        g_cpu.idle_counter = -1;
        return;
    }
    // Disarming makes the loop poll a status register again before another skip can happen.
    g_cpu.idle_loop_addr = 0;
    skip_to_next_event();
}
