// Runs 65c816 single-step vectors (JSON: initial/final register and RAM
// state) through the interpreter over a plain-RAM 16 MB map.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"

struct JsonValue;

// One reviewed deviation: an opcode (optionally one mode, 'e' or 'n', and
// optionally only cases that start in decimal mode) whose listed fields are
// not compared. A field is a register name, "ram", "all", or one status bit
// such as "p.v".
// Line format: OPCODE[.MODE][+d] FIELD[,FIELD...] CODE reason words...
// OPCODE "stack" stands for every opcode, but only for the cases whose
// stack accesses left page 1 (S outside $0100-$01FF after the step in
// emulation mode): one rule for every push and pull.
struct CpuVectorSkip {
    int opcode;         // -1 with stack_page
    char mode;          // 0 = both modes
    bool decimal_only;  // only cases with D set initially
    bool stack_page;    // only cases whose stack left page 1
    std::vector<std::string> fields;
    std::string code;
    std::string reason;
};

struct CpuVectorTotals {
    long passed = 0;
    long failed = 0;
    long masked = 0;  // cases that passed with at least one field masked
    long files = 0;
};

enum CpuVectorMap {
    CpuVectorFlat,       // one 16 MB host buffer
    CpuVectorScattered,  // every 4 KB block its own allocation
};

// Whether a skip entry covers a case: its opcode and mode ('e' or 'n'),
// whether it started with D set, and whether its step left S outside page 1
// in emulation mode.
bool cpu_vectors_skip_applies(const CpuVectorSkip& k, int opcode, char mode, bool decimal, bool left_stack_page);

// Which core runs the instruction: the portable interpreter, or the native
// ARM core (either variant) where the build has it.
enum CpuVectorCore {
    CpuVectorPortable,
    CpuVectorNativeBatched,
    CpuVectorNativeStepped,
};

// True where the native core is built in (ARM builds).
bool cpu_vectors_native_available();

// Parses a skip file; false with a message on a malformed line.
bool cpu_vectors_read_skips(const char* path, std::vector<CpuVectorSkip>* out, std::string* error);
// Runs every case of one JSON file (or every *.json of a directory); failing
// cases are printed to `log` (may be null). False when a file cannot be read.
bool cpu_vectors_run_path(const char* path, const std::vector<CpuVectorSkip>& skips, CpuVectorMap map,
                          CpuVectorTotals* totals, FILE* log, CpuVectorCore core = CpuVectorPortable);

// States the hardware cannot hold, fixed up the same way for every CPU record
// (main CPU or SA-1): in emulation mode S lives in page 1 and M and X read as
// set; narrow index registers have no high byte.
template <class R>
void cpu_vectors_normalise(R& r) {
    if (r.p & FlagE) {
        r.s = static_cast<u16>(0x100 | (r.s & 0xFF));
        r.p |= FlagM | FlagX;
    }
    if (r.p & FlagX) {
        r.x &= 0xFF;
        r.y &= 0xFF;
    }
}

// A vector state's registers.
struct CpuVectorRegs {
    long a, x, y, s, d, dbr, pbr, pc, p, e;
};
// False when a register is missing or not a number.
bool cpu_vectors_read_regs(const JsonValue& state, CpuVectorRegs* out);

// A CPU record (the main CPU's, the SA-1's or another with the same fields)
// set from a state's registers and normalised; the program counter is left
// to the caller, which knows how its CPU finds code.
template <class R>
void cpu_vectors_set_regs(R& r, const CpuVectorRegs& s) {
    r.a = static_cast<u16>(s.a);
    r.x = static_cast<u16>(s.x);
    r.y = static_cast<u16>(s.y);
    r.s = static_cast<u16>(s.s);
    r.d = static_cast<u16>(s.d);
    r.db = static_cast<u8>(s.dbr);
    r.pb = static_cast<u8>(s.pbr);
    r.p = static_cast<u16>((s.p & 0xFF) | (s.e ? FlagE : 0));
    cpu_vectors_normalise(r);
}

// The main CPU set from a vector's "initial" object, ready to run one
// instruction over whatever map is in place; false when a register is missing.
bool cpu_vectors_load_state(const JsonValue& initial);
// Runs the instruction at the program counter as the frame loop does.
void cpu_vectors_step();
// The same through the native core: the core runs until the line event
// after the instruction (or the first one at or after cycle `until`), which
// ends the frame (cycles per line set to 0 for
// the step, so the counter is not moved). P is stored by the core itself.
void cpu_vectors_native_step(CpuVectorCore core, s32 until = -1);
