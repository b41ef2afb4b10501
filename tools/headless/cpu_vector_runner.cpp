/*
 * Runs JSON test cases one at a time through a CPU core and compares the registers and RAM they
 * leave. cpu_vectors_run_path picks the core and the memory map, run_file parses a document, and
 * run_case pokes the initial RAM, loads the registers, steps once, reads the CPU back and
 * compares. All of it works on the global g_cpu, g_mem and g_core, so cases cannot overlap, and
 * each case zeroes the addresses it listed. Skip entries mask fields out of the comparison.
 */
#include "cpu_vector_runner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/bus.h"
#include "core/memory.h"
#include "core/cpu_interp.h"
#include "core/state.h"
#include "json.h"
#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"
#endif

namespace {

// The first ten names run parallel to want_f and got_f in run_case, where index 8 must stay "p".
// "ram" comes last because it is compared separately. The skip parser accepts the same names.
const char* const kFields[] = {"a", "x", "y", "s", "d", "dbr", "pbr", "pc", "p", "e", "ram"};

// Both sets of buffers are allocated on first use and kept for later calls, so their contents
// carry over from case to case.
u8* g_flat;
u8* g_scattered[kBlockCount];
CpuVectorCore g_core = CpuVectorPortable;

// The tables hold a base per 4 KB block, to which the full 16-bit address within the bank is
// added.
void map_memory(CpuVectorMap map) {
    for (u32 b = 0; b < kBlockCount; b++) {
        u8* base;
        if (map == CpuVectorFlat) {
            if (!g_flat) g_flat = static_cast<u8*>(calloc(1, 0x1000000));
            // The base is the start of the bank: block 0x7E3 gives g_flat + 0x7E0000, and address
            // 0x3004 then lands on 0x7E3004.
            base = g_flat + ((b >> 4) << 16);
        } else {
            // Each block lives alone, so a fetch that leaves its block
            // through the old base lands outside any allocation.
            if (!g_scattered[b]) g_scattered[b] = static_cast<u8*>(calloc(1, 0x1000));
            // The base is moved back by the block's offset in its bank: for block 0x7E3 that is
            // 0x3000, so address 0x3004 reaches byte 4 of the allocation.
            base = g_scattered[b] - ((b & 0xF) << 12);
        }
        g_mem.read[b] = g_mem.write[b] = base;
        g_mem.cost[b] = 8;
        g_mem.is_ram[b] = 0;
        g_mem.is_rom[b] = 0;
    }
}

// Goes through the write table, so it works with either map. Addresses wrap at 24 bits.
u8& ram_byte(u32 address) {
    address &= 0xFFFFFF;
    return g_mem.write[block_of(address)][a16_of(address)];
}

// Appends [address, value] pairs in list order. On false, out may already hold the pairs before
// the bad one.
bool ram_list(const JsonValue& v, std::vector<std::pair<u32, u8>>* out) {
    const JsonValue* r = v.get("ram");
    if (!r || r->kind != JsonValue::Array) return false;
    for (const JsonValue& item : r->items) {
        if (item.kind != JsonValue::Array || item.items.size() != 2) return false;
        out->push_back({static_cast<u32>(item.items[0].as_int()) & 0xFFFFFF,
                        static_cast<u8>(item.items[1].as_int())});
    }
    return true;
}

// The registers go in first, because cpu_ready_interpreter prepares the interpreter for the CPU
// state it finds.
void load_cpu(const CpuVectorRegs& s) {
    cpu_vectors_set_regs(g_cpu, s);
    cpu_ready_interpreter();
    // Whatever the previous case left behind is cleared, so a result depends on its own initial
    // state alone.
    g_cpu.pending = 0;
    g_cpu.skip_next_branch = 0;
    g_cpu.wai_flag = 0;
    g_cpu.irq_sources = 0;
    g_cpu.idle_loop_addr = 0;
    g_cpu.idle_counter = 0;
    g_cpu.cycles = 0;
    // With the cycle count at 0, this is far beyond what one instruction can use, and it leaves
    // room to add to it without overflow.
    g_cpu.next_event = 0x7FFFFFFF / 2;
    g_cpu.apu_mode = SoundOff;
    // Bank 0x12 with pc 0x3456 becomes 0x123456.
    bus_locate_pc((static_cast<u32>(g_cpu.pb) << 16) | static_cast<u16>(s.pc));
}


// The portable interpreter keeps status flags outside P while running, so they are packed before P
// is read. The native core stores P itself.
CpuVectorRegs save_cpu() {
    if (g_core == CpuVectorPortable) cpu_pack_status();
    CpuVectorRegs s;
    s.a = g_cpu.a;
    s.x = g_cpu.x;
    s.y = g_cpu.y;
    s.s = g_cpu.s;
    s.d = g_cpu.d;
    s.dbr = g_cpu.db;
    s.pbr = g_cpu.pb;
    // The host pointer becomes a bank offset again, cut to 16 bits like the vectors' pc.
    s.pc = static_cast<u16>(g_cpu.pc_ptr - g_cpu.pc_block_base);
    // The vectors give E as a field of its own, so P is reported as its low byte.
    s.p = g_cpu.p & 0xFF;
    s.e = (g_cpu.p & FlagE) ? 1 : 0;
    return s;
}

// A letter's position is its bit number in P: c is bit 0, n is bit 7.
const char kStatusBits[] = "czidxmvn";

// Bit of P that a "p.<flag>" field names, 0 for anything else.
long status_bit(const std::string& f) {
    if (f.size() != 3 || f[0] != 'p' || f[1] != '.') return 0;
    // For "p.v" the letter is at position 6, which gives 0x40.
    const char* at = strchr(kStatusBits, f[2]);
    return at ? 1L << (at - kStatusBits) : 0;
}

// Whole-field masks only. A "p.v" entry does not match "p" here and goes through
// masked_status_bits instead.
bool masked(const std::vector<const CpuVectorSkip*>& active, const char* field) {
    for (const CpuVectorSkip* k : active)
        for (const std::string& f : k->fields)
            if (f == "all" || f == field) return true;
    return false;
}

// Joins the bits of every active entry: "p.z" and "p.v" together give 0x42. Whole-field names add
// nothing.
long masked_status_bits(const std::vector<const CpuVectorSkip*>& active) {
    long bits = 0;
    for (const CpuVectorSkip* k : active)
        for (const std::string& f : k->fields) bits |= status_bit(f);
    return bits;
}

// Each case adds one to either passed or failed. The log gets the first difference only.
void run_case(const JsonValue& c, const std::vector<CpuVectorSkip>& skips, CpuVectorTotals* totals,
              FILE* log, const std::string& file) {
    const JsonValue* name = c.get("name");
    const JsonValue* ini = c.get("initial");
    const JsonValue* fin = c.get("final");
    std::string case_name = name && name->kind == JsonValue::String ? name->text : file;
    CpuVectorRegs before, expect;
    std::vector<std::pair<u32, u8>> ram_before, ram_expect;
    if (!ini || !fin || !cpu_vectors_read_regs(*ini, &before) || !cpu_vectors_read_regs(*fin, &expect) ||
        !ram_list(*ini, &ram_before) || !ram_list(*fin, &ram_expect)) {
        // A malformed case counts as a failure and returns before any RAM is written, so there is
        // nothing to clean up.
        if (log) fprintf(log, "%s: malformed case\n", case_name.c_str());
        totals->failed++;
        return;
    }
    // These stand when the name does not parse. No opcode entry can match -1, but a stack entry
    // without a mode still can.
    int opcode = -1;
    char mode = 0;
    {
        unsigned op;
        char m;
        // A name starting "a9 e" gives opcode 0xA9 and mode 'e'.
        if (sscanf(case_name.c_str(), "%x %c", &op, &m) == 2) {
            opcode = static_cast<int>(op);
            mode = m;
        }
    }
    for (auto& r : ram_before) ram_byte(r.first) = r.second;
    load_cpu(before);
    if (g_core == CpuVectorPortable)
        cpu_vectors_step();
    else
        cpu_vectors_native_step(g_core);
    CpuVectorRegs got = save_cpu();

    // A push or pull that crossed the edge of page 1 leaves S outside it
    // (nothing else moves S out of page 1 in emulation mode).
    bool left_stack_page = got.e && (got.s & 0xFF00) != 0x0100;
    std::vector<const CpuVectorSkip*> active;
    // Decimal mode is taken from P before the step, so an instruction that changes D is still
    // judged by how it started.
    for (const CpuVectorSkip& k : skips)
        if (cpu_vectors_skip_applies(k, opcode, mode, before.p & FlagD, left_stack_page)) active.push_back(&k);
    long p_mask = masked_status_bits(active);

    const long* want_f[] = {&expect.a, &expect.x, &expect.y, &expect.s, &expect.d, &expect.dbr,
                            &expect.pbr, &expect.pc, &expect.p, &expect.e};
    const long* got_f[] = {&got.a, &got.x, &got.y, &got.s, &got.d, &got.dbr, &got.pbr, &got.pc, &got.p, &got.e};
    std::string diff;
    bool any_mask = false;
    // Stops at the first difference. any_mask counts only for a passing case, and for that the
    // loop has visited all ten fields.
    for (int i = 0; i < 10 && diff.empty(); i++) {
        if (masked(active, kFields[i])) {
            any_mask = true;
            continue;
        }
        long ignore = (i == 8) ? p_mask : 0;
        if (ignore) any_mask = true;
        // The XOR leaves the differing bits. With P expected 0x45, got 0x05 and p.v masked, 0x40 &
        // ~0x40 is 0, so the field passes.
        if ((*want_f[i] ^ *got_f[i]) & ~ignore) {
            char buf[96];
            snprintf(buf, sizeof buf, "%s expected 0x%lX got 0x%lX", kFields[i], *want_f[i], *got_f[i]);
            diff = buf;
        }
    }
    if (diff.empty()) {
        if (masked(active, "ram")) {
            any_mask = true;
        } else {
            // RAM is checked only when the registers agree, and only at the addresses the final
            // state lists.
            for (auto& r : ram_expect) {
                u8 v = ram_byte(r.first);
                if (v != r.second) {
                    char buf[96];
                    snprintf(buf, sizeof buf, "ram[0x%06X] expected 0x%02X got 0x%02X", r.first, r.second, v);
                    diff = buf;
                    break;
                }
            }
        }
    }
    // Leave the map clean for the next case.
    for (auto& r : ram_before) ram_byte(r.first) = 0;
    // The final list can name addresses the initial one did not, where the instruction wrote.
    for (auto& r : ram_expect) ram_byte(r.first) = 0;

    if (diff.empty()) {
        totals->passed++;
        if (any_mask) totals->masked++;
    } else {
        totals->failed++;
        if (log) fprintf(log, "%s: %s\n", case_name.c_str(), diff.c_str());
    }
}

// False means the file could not be read or is not an array. Failing cases show up in the totals,
// not in the result.
bool run_file(const std::string& path, const std::vector<CpuVectorSkip>& skips, CpuVectorTotals* totals,
              FILE* log) {
    JsonValue doc;
    std::string error;
    if (!json_parse_file(path.c_str(), &doc, &error)) {
        if (log) fprintf(log, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (doc.kind != JsonValue::Array) {
        if (log) fprintf(log, "%s: not an array of cases\n", path.c_str());
        return false;
    }
    totals->files++;
    for (const JsonValue& c : doc.items) run_case(c, skips, totals, log, path);
    return true;
}

// Strips carriage returns too, so files with CRLF line ends parse the same. A blank string gives
// an empty one.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// names and slots are paired by index. On false, out may be partly filled.
bool cpu_vectors_read_regs(const JsonValue& state, CpuVectorRegs* out) {
    const char* names[] = {"a", "x", "y", "s", "d", "dbr", "pbr", "pc", "p", "e"};
    long* slots[] = {&out->a, &out->x, &out->y, &out->s, &out->d, &out->dbr, &out->pbr, &out->pc, &out->p, &out->e};
    for (int i = 0; i < 10; i++) {
        const JsonValue* f = state.get(names[i]);
        if (!f || f->kind != JsonValue::Number) return false;
        *slots[i] = static_cast<long>(f->as_int());
    }
    return true;
}

bool cpu_vectors_skip_applies(const CpuVectorSkip& k, int opcode, char mode, bool decimal, bool left_stack_page) {
    // A stack entry ignores the opcode and asks only whether S left page 1. Mode and decimal
    // limits apply to both kinds of entry.
    bool op_matches = k.stack_page ? left_stack_page : k.opcode == opcode;
    return op_matches && (k.mode == 0 || k.mode == mode) && (!k.decimal_only || decimal);
}

// Stops at the first bad line, with the entries before it already in out.
bool cpu_vectors_read_skips(const char* path, std::vector<CpuVectorSkip>* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = std::string(path) + ": cannot open";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are dropped, so the message gives the real line
        // number.
        number++;
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string op, fields, code, reason;
        words >> op >> fields >> code;
        // Everything after the code is the reason, spaces included.
        std::getline(words, reason);
        reason = trim(reason);
        CpuVectorSkip k;
        k.mode = 0;
        k.decimal_only = false;
        k.stack_page = op.compare(0, 5, "stack") == 0;
        char* end = nullptr;
        if (k.stack_page) {
            k.opcode = -1;
            // Just past "stack": the terminator, or the start of a ".e" or "+d" suffix.
            end = &op[5];
        } else {
            // strtol stops at the first non-hex character, so "61.e+d" gives 0x61 and leaves end
            // at ".e+d".
            k.opcode = static_cast<int>(strtol(op.c_str(), &end, 16));
        }
        if (end && *end == '.' && end[1]) {
            k.mode = end[1];
            end += 2;
        }
        // The suffixes have a fixed order. "61+d.e" leaves ".e" unread and is refused below.
        if (end && end[0] == '+' && end[1] == 'd') {
            k.decimal_only = true;
            end += 2;
        }
        bool fields_ok = !fields.empty();
        std::stringstream fs(fields);
        std::string f;
        while (std::getline(fs, f, ',')) {
            bool known = f == "all" || status_bit(f) != 0;
            for (const char* n : kFields) known = known || f == n;
            fields_ok = fields_ok && known;
            k.fields.push_back(f);
        }
        bool opcode_ok = k.stack_page ? true : (k.opcode >= 0 && k.opcode <= 255);
        // Leftover text after the suffixes, a one-character opcode, an unknown field, or a missing
        // code or reason makes the line malformed.
        if (op.size() < 2 || !end || *end || !opcode_ok ||
            (k.mode && k.mode != 'e' && k.mode != 'n') || !fields_ok || code.empty() || reason.empty()) {
            *error = std::string(path) + ":" + std::to_string(number) + ": malformed skip entry";
            return false;
        }
        k.code = code;
        k.reason = reason;
        out->push_back(k);
    }
    return true;
}

bool cpu_vectors_run_path(const char* path, const std::vector<CpuVectorSkip>& skips, CpuVectorMap map,
                          CpuVectorTotals* totals, FILE* log, CpuVectorCore core) {
    // Kept globally because run_case and save_cpu both depend on which core ran.
    g_core = core;
    // The native step ends its frame through the line-event processor,
    // which reads the register image.
    if (core != CpuVectorPortable && !g_mem.register_image && cart_alloc_memory(&g_mem) != 1) return false;
    map_memory(map);
    // These change the global settings and stay changed after the return.
    g_settings.idle_skip = 0;
    g_settings.has_sa1 = 0;
    struct stat st;
    if (stat(path, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return run_file(path, skips, totals, log);
    std::vector<std::string> names;
    if (DIR* d = opendir(path)) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The length test leaves out a file named just ".json".
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n);
        }
        closedir(d);
    } else {
        return false;
    }
    // readdir promises no order, so sorting keeps the log the same from run to run.
    std::sort(names.begin(), names.end());
    bool ok = true;
    // run_file stands before the &&, so the remaining files still run after one fails.
    for (const std::string& n : names) ok = run_file(std::string(path) + "/" + n, skips, totals, log) && ok;
    return ok;
}

// The registers are read into a local first, so g_cpu is untouched when one is missing.
bool cpu_vectors_load_state(const JsonValue& initial) {
    CpuVectorRegs s;
    if (!cpu_vectors_read_regs(initial, &s)) return false;
    load_cpu(s);
    return true;
}

void cpu_vectors_step() {
    // The opcode fetch is charged before the handler runs, at the cost of the block holding the
    // PC.
    g_cpu.cycles += g_cpu.pc_cost;
    g_cpu.opcode_start = g_cpu.pc_ptr;
    // The pointer moves past the opcode before the call, so the handler starts at the operands.
    g_interp.table->handlers[*g_cpu.pc_ptr++]();
}

#if defined(EMU_NATIVE_CPU)
bool cpu_vectors_native_available() { return true; }

// Arranges for the next line event to end the frame, so that the frame loop returns after the
// step. cycles_per_line is put back at the end.
void cpu_vectors_native_step(CpuVectorCore core, s32 until) {
    MainCpuState& c = g_cpu;
    const s32 per_line = g_settings.cycles_per_line;
    g_settings.cycles_per_line = 0;
    // The native core reaches memory through pointers in the CPU record, which must match the
    // current map.
    c.read_table = g_mem.read;
    c.write_table = g_mem.write;
    c.cost_table = g_mem.cost;
    c.ram_flags = g_mem.is_ram;
    // An event one cycle ahead is already due when any instruction finishes, so exactly one runs.
    c.next_event = until >= 0 ? until : c.cycles + 1;
    c.event_kind = LineEnds;
    // The last line of a frame, counting from 0: 312 lines for PAL, 262 for NTSC.
    c.line = g_settings.pal ? 311 : 261;
    if (core == CpuVectorNativeBatched)
        native_run_frame_batched_apu(&c);
    else
        native_run_frame_stepped_apu(&c);
    // The frame end was forced for the step, so its flag must not show in the state or reach the
    // next one.
    c.pending &= ~static_cast<u32>(EndOfFrame);
    g_settings.cycles_per_line = per_line;
}
#else
bool cpu_vectors_native_available() { return false; }

void cpu_vectors_native_step(CpuVectorCore, s32) { cpu_vectors_step(); }
#endif
