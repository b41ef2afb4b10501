// headless spc-vectors: runs single-instruction SPC700 vectors through the
// sound CPU, one instruction per case, on a flat 64 KB RAM with the boot
// ROM hidden and $F0-$FF as plain RAM.
//
// Skip file: one entry per line, "#" starts the reason, which is required.
//   SELECTOR [CONDITION] [FIELD...]   # reason
// SELECTOR is XX (opcode, hex), "XX NNNN" (one case by name) or * (all).
// CONDITION narrows the entry to cases whose initial state satisfies it:
//   nz-both       the PSW has N and Z set
//   pop-nz-both   the byte at $0100 + SP + 1 has N and Z set
//   div-overflow  Y >= X (the quotient does not fit in 8 bits)
// With FIELDs (a x y sp pc ram cycles psw.N psw.V psw.P psw.B psw.H psw.I
// psw.Z psw.C) only those comparisons are waived; without, the case is
// skipped. An entry that matches no case is reported.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/state.h"
#include "json.h"
#include "sound/spc.h"

namespace {

// Mask of waived comparisons. Bits 0 to 6 stand for whole fields and bits 8 to 15 for single PSW
// flags, so psw.Z (bit 1) is 1 << 9 = 0x200. FAll is more than the union of these: naming every
// field gives 0xFF7F, and such a case still runs, while FAll means it is skipped.
enum FieldBit : u32 {
    FA = 1 << 0, FX = 1 << 1, FY = 1 << 2, FSP = 1 << 3, FPC = 1 << 4, FRam = 1 << 5,
    FCycles = 1 << 6, FPswShift = 8,  // psw bit b -> 1 << (8 + b)
    FAll = 0xFFFFFFFFu,
};

// A missing key reads as 0, in initial and final states alike.
int field(const JsonValue& obj, const char* key) {
    const JsonValue* v = obj.get(key);
    return v ? static_cast<int>(v->as_int()) : 0;
}

// Searches the [address, value] pairs of the initial state. An address that is not listed gives 0,
// which agrees with run_case clearing RAM before it loads the pairs.
int initial_ram(const JsonValue& initial, u32 address) {
    if (const JsonValue* r = initial.get("ram"))
        for (const JsonValue& pair : r->items)
            if (pair.items.size() == 2 && (pair.items[0].as_int() & 0xFFFF) == address)
                return static_cast<int>(pair.items[1].as_int());
    return 0;
}

// A named test on a case's initial state, evaluated before the case runs. The lambdas in the table
// capture nothing, so they convert to plain function pointers.
struct SkipCondition {
    const char* name;
    bool (*holds)(const JsonValue& initial);
};
const SkipCondition kConditions[] = {
    {"nz-both", [](const JsonValue& i) { return (field(i, "psw") & 0x82) == 0x82; }},
    {"pop-nz-both",
     [](const JsonValue& i) {
         // A pull reads page 1 at SP + 1, wrapped to 8 bits: SP = 0xFF looks at $0100, not $0200.
         return (initial_ram(i, 0x100 + ((field(i, "sp") + 1) & 0xFF)) & 0x82) == 0x82;
     }},
    {"div-overflow", [](const JsonValue& i) { return field(i, "y") >= field(i, "x"); }},
};

// One parsed line of the skip file. A null condition matches any initial state; otherwise it
// points into the static kConditions table and stays valid when the entry is copied. used counts
// matches and text keeps the line for the report on entries that matched nothing.
struct SkipEntry {
    int opcode;           // -1: every opcode
    std::string name;     // a case name, or empty for the whole opcode
    const SkipCondition* condition;
    u32 waived;           // FieldBit mask
    std::string text;
    int used;
};

// Turns a field name into its mask bit, or 0 for an unknown name. The order of simple has to
// follow bits 0 to 6 of FieldBit, and flags lists the PSW from bit 0 up: psw.H is index 3, giving
// 1 << 11.
u32 field_bit(const std::string& f) {
    static const char* const simple[] = {"a", "x", "y", "sp", "pc", "ram", "cycles"};
    for (int i = 0; i < 7; i++)
        if (f == simple[i]) return 1u << i;
    static const char flags[] = "CZIHBPVN";
    if (f.size() == 5 && f.compare(0, 4, "psw.") == 0) {
        const char* c = strchr(flags, f[4]);
        // strchr also finds the terminating zero, so *c rules out a match on that.
        if (c && *c) return 1u << (FPswShift + (c - flags));
    }
    return 0;
}

// Parses the whole file even after a bad line, so one run reports every error found. Any error
// makes the result false, and the command then stops with status 2.
bool read_skip_file(const char* path, std::vector<SkipEntry>* out) {
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "spc-vectors: cannot open skip file %s\n", path);
        return false;
    }
    char line[512];
    int number = 0;
    bool ok = true;
    while (fgets(line, sizeof line, f)) {
        number++;
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        size_t hash = s.find('#');
        // Without a "#", hash is npos and substr takes the whole line.
        std::string body = s.substr(0, hash);
        std::vector<std::string> words;
        size_t i = 0;
        while (i < body.size()) {
            while (i < body.size() && body[i] == ' ') i++;
            size_t j = i;
            while (j < body.size() && body[j] != ' ') j++;
            if (j > i) words.push_back(body.substr(i, j - i));
            i = j;
        }
        // Blank lines and pure comments leave here, before a reason is demanded.
        if (words.empty()) continue;
        std::string reason = hash == std::string::npos ? "" : s.substr(hash + 1);
        if (reason.find_first_not_of(' ') == std::string::npos) {
            fprintf(stderr, "%s:%d: entry without a reason\n", path, number);
            ok = false;
            continue;
        }
        // Value initialisation leaves condition null and waived and used at 0, which the code
        // below relies on.
        SkipEntry e{};
        size_t w = 1;
        if (words[0] == "*") {
            e.opcode = -1;
        } else {
            char* end = nullptr;
            long op = strtol(words[0].c_str(), &end, 16);
            if (words[0].size() != 2 || *end || op < 0 || op > 255) {
                fprintf(stderr, "%s:%d: bad selector '%s'\n", path, number, words[0].c_str());
                ok = false;
                continue;
            }
            e.opcode = static_cast<int>(op);
            // A second word of exactly four decimal digits selects one case. The name is rebuilt
            // as typed and later compared exactly, so the letter case of the hex opcode matters
            // here, though not for an entry with the opcode alone.
            if (words.size() > 1 && words[1].size() == 4 &&
                words[1].find_first_not_of("0123456789") == std::string::npos) {
                e.name = words[0] + " " + words[1];
                w = 2;
            }
        }
        // A condition counts only directly after the selector, and just one is taken; a second
        // would be reported as an unknown field.
        if (w < words.size())
            for (const SkipCondition& c : kConditions)
                if (words[w] == c.name) {
                    e.condition = &c;
                    w++;
                    break;
                }
        for (; w < words.size(); w++) {
            u32 b = field_bit(words[w]);
            if (!b) {
                fprintf(stderr, "%s:%d: unknown field '%s'\n", path, number, words[w].c_str());
                ok = false;
            }
            e.waived |= b;
        }
        // An entry that names no fields skips its cases entirely.
        if (!e.waived) e.waived = FAll;
        e.text = s;
        out->push_back(e);
    }
    fclose(f);
    return ok;
}

// Anything opendir cannot open is passed on as a file name, so a missing path surfaces later as a
// parse error. Directories are read one level deep, for names ending in .json.
void collect_files(const char* path, std::vector<std::string>* out) {
    DIR* d = opendir(path);
    if (!d) {
        out->push_back(path);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n);
    }
    closedir(d);
    // readdir promises no order; sorting makes the order of files, and of reported failures,
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out->push_back(std::string(path) + "/" + n);
}

// Clock scale given to the sound CPU. run_case divides by the same constant to get instruction
// cycles back: 42 counted units are 2 cycles.
const s32 kMultiplier = 21;

// Loads the initial state, runs one instruction, returns the cycles taken.
int run_case(const JsonValue& initial) {
    u8* ram = g_spc.ram;
    // Clears what the previous case left, so addresses that the vector does not list start at 0.
    memset(ram, 0, kSoundRamSize);
    if (const JsonValue* r = initial.get("ram"))
        for (const JsonValue& pair : r->items)
            if (pair.items.size() == 2)
                ram[pair.items[0].as_int() & 0xFFFF] = static_cast<u8>(pair.items[1].as_int());
    g_spc_io.boot_rom_visible = 0;
    // Has to follow the RAM fill, since it copies the vector's bytes from there into the separate
    // high-page store.
    memcpy(g_spc_io.high_page_store, ram + kHighPageBase, 64);
    spc_set_pc(field(initial, "pc"));
    g_spc.a = static_cast<u8>(field(initial, "a"));
    g_spc.x = static_cast<u8>(field(initial, "x"));
    g_spc.y = static_cast<u8>(field(initial, "y"));
    g_spc.sp = static_cast<u8>(field(initial, "sp"));
    g_spc.psw = static_cast<u8>(field(initial, "psw"));
    // Comes after psw is loaded; spc_pack_status is its counterpart after the instruction, before
    // the caller compares g_spc.psw.
    spc_unpack_status();
    spc_update_direct_page();
    g_cpu.apu_mode = SoundPerInstruction;
    // Starts from 0 so that the value left after the instruction is its own cost.
    g_cpu.sound_cycles = 0;
    // One instruction: any instruction costs more than one master cycle.
    spc_catch_up(1);
    spc_pack_status();
    return g_cpu.sound_cycles / kMultiplier;
}

}  // namespace

int cmd_spc_vectors(int argc, char** argv) {
    std::vector<SkipEntry> skips;
    std::vector<std::string> files;
    bool native = false, verbose = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--skip") == 0 && i + 1 < argc) {
            if (!read_skip_file(argv[++i], &skips)) return 2;
        } else if (strcmp(argv[i], "--native-spc") == 0) {
            native = true;
        } else if (strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (argv[i][0] == '-') {
            // A --skip with no file after it also ends up here.
            fprintf(stderr, "spc-vectors: unknown option %s\n", argv[i]);
            return 2;
        } else {
            collect_files(argv[i], &files);
        }
    }
    if (files.empty()) {
        fprintf(stderr, "usage: headless spc-vectors [--skip FILE] [--native-spc] PATH...\n");
        return 2;
    }
    if (!spc_alloc_memory()) return 1;
    g_settings.core_select = native ? 1 : 0;
    g_settings.sound_mode = SoundPerInstruction;
    spc_reset();
    spc_set_clock_multiplier(kMultiplier);
    // Makes $F0-$FF plain RAM for the run; cleared again once all files are done.
    g_spc_plain_io = 1;

    long passed = 0, failed = 0, skipped = 0, shown = 0;
    for (const std::string& path : files) {
        JsonValue doc;
        std::string error;
        if (!json_parse_file(path.c_str(), &doc, &error)) {
            fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            // A file that does not parse counts as one failure, and the remaining files still run.
            failed++;
            continue;
        }
        for (const JsonValue& c : doc.items) {
            const JsonValue* name_v = c.get("name");
            const JsonValue* initial = c.get("initial");
            const JsonValue* final_v = c.get("final");
            if (!name_v || !initial || !final_v) continue;
            const std::string& name = name_v->text;
            // strtol stops at the space, so a name such as "A8 0012" gives opcode 0xA8.
            int opcode = static_cast<int>(strtol(name.c_str(), nullptr, 16));
            u32 waived = 0;
            // Goes through all entries without stopping at the first match: waivers add up, and
            // each matching entry is marked as used.
            for (SkipEntry& e : skips) {
                bool match = (e.opcode < 0 || e.opcode == opcode) && (e.name.empty() || e.name == name) &&
                             (!e.condition || e.condition->holds(*initial));
                if (match) {
                    waived |= e.waived;
                    e.used++;
                }
            }
            if (waived == FAll) {
                skipped++;
                continue;
            }
            int cycles = run_case(*initial);
            std::string diff;
            char buf[64];
            auto check = [&](u32 bit, const char* what, int got, int want) {
                if (!(waived & bit) && got != want) {
                    // Even with two 8-digit values the text is at most 41 characters, so it fits
                    // the 64-byte buffer.
                    snprintf(buf, sizeof buf, " %.16s=%02X(want %02X)", what, got, want);
                    diff += buf;
                }
            };
            check(FA, "a", g_spc.a, field(*final_v, "a"));
            check(FX, "x", g_spc.x, field(*final_v, "x"));
            check(FY, "y", g_spc.y, field(*final_v, "y"));
            check(FSP, "sp", g_spc.sp, field(*final_v, "sp"));
            check(FPC, "pc", static_cast<int>(spc_pc16()), field(*final_v, "pc"));
            int want_psw = field(*final_v, "psw");
            // Keeps the flags that are not waived: waiving psw.Z alone gives the mask 0xFD.
            u32 psw_mask = ~(waived >> FPswShift) & 0xFF;
            if ((g_spc.psw & psw_mask) != (want_psw & psw_mask)) {
                snprintf(buf, sizeof buf, " psw=%02X(want %02X)", g_spc.psw, want_psw);
                diff += buf;
            }
            // RAM is compared at the addresses that the final state lists.
            if (const JsonValue* r = final_v->get("ram"))
                for (const JsonValue& pair : r->items) {
                    if (pair.items.size() != 2) continue;
                    u32 addr = pair.items[0].as_int() & 0xFFFF;
                    char where[16];
                    snprintf(where, sizeof where, "[%04X]", addr);
                    check(FRam, where, g_spc.ram[addr], static_cast<int>(pair.items[1].as_int()));
                }
            const JsonValue* cyc = c.get("cycles");
            // The vector holds one array item per cycle, so the array length is the expected
            // count. A case without the key has no cycle check.
            if (cyc) check(FCycles, "cycles", cycles, static_cast<int>(cyc->items.size()));
            if (diff.empty()) {
                passed++;
            } else {
                failed++;
                // Prints the first 50 failures unless --verbose is given; the rest are still
                // counted.
                if (verbose || shown < 50) {
                    printf("FAIL %s:%s\n", name.c_str(), diff.c_str());
                    shown++;
                }
            }
        }
    }
    // Entries that matched nothing are reported but leave the exit status alone.
    for (const SkipEntry& e : skips)
        if (!e.used) printf("skip entry matched nothing: %s\n", e.text.c_str());
    g_spc_plain_io = 0;
    if (skipped) printf("%ld skipped\n", skipped);
    printf("%ld passed, %ld failed\n", passed, failed);
    return failed ? 1 : 0;
}
