/*
 * Reads a text of name=value entries and programs display, memory and clock registers from it in
 * two passes. The first pass matches each entry against a table, whose row supplies a parser and
 * an applier, and stores the parsed numbers in that row's array. The second walks the table and
 * lets the rows named in this call write their registers, so a text that fails to parse changes no
 * register. The stored values and flags are file-level state without a lock, so calls must not
 * overlap.
 */
#include "platform/pollux_set.h"
#include "platform/sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kPollLimit = 0x100000;

typedef int (*ParseStep)(const char* text, int* values);
typedef int (*ApplyStep)(volatile u8* regs, const int* values);

// parse returns the number of characters it used, or -1; apply returns 0 or -1. given is cleared
// at the start of a call, so values kept from an earlier call are not applied again by themselves.
struct PolluxParam {
    const char* name;
    const char* format;
    ParseStep parse;
    ApplyStep apply;
    int* values;  // kept between calls
    bool given, applied;
};

int lcd_values[8];
int ram_values[7];
// Shared by two table rows: after "dpc_clkdiv0=4;clkdiv0=8" both of them apply 8.
int clkdiv_value[1];
int cpuclk_value[1];

u16 read16(volatile u8* r, u32 off) { return *reinterpret_cast<volatile u16*>(r + off); }
void write16(volatile u8* r, u32 off, u16 v) { *reinterpret_cast<volatile u16*>(r + off) = v; }
u32 read32(volatile u8* r, u32 off) { return *reinterpret_cast<volatile u32*>(r + off); }
void write32(volatile u8* r, u32 off, u32 v) { *reinterpret_cast<volatile u32*>(r + off) = v; }

int parse_integer(const char* text, int* values) {
    // strtoul would skip blanks and accept a sign, so the first character must be a digit.
    if (*text < '0' || *text > '9') return -1;
    char* end = nullptr;
    values[0] = (int)strtoul(text, &end, 10);
    return (int)(end - text);
}

// Length up to the end of the digits after the n-th comma; -1 without it.
int list_length(const char* text, int commas) {
    const char* p = text;
    for (int seen = 0; seen < commas; p++) {
        if (*p == 0) return -1;
        if (*p == ',') seen++;
    }
    while (*p >= '0' && *p <= '9') p++;
    return (int)(p - text);
}

int parse_ram(const char* text, int* values) {
    float cas;
    int v[6];
    if (sscanf(text, "%f,%d,%d,%d,%d,%d,%d", &cas, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7)
        return -1;
    int code;
    if (cas == 2.0f) code = 1;
    else if (cas == 2.5f) code = 2;
    else if (cas == 3.0f) code = 3;
    else return -1;
    // sscanf reports how many fields it converted, not where it stopped, so a second scan finds
    // the length: "2.5,9,4,1,1,1,1" gives 15.
    int length = list_length(text, 6);
    if (length < 0) return -1;
    values[0] = code;
    for (int i = 0; i < 6; i++) values[i + 1] = v[i];
    return length;
}

int parse_lcd(const char* text, int* values) {
    int v[8];
    if (sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
               &v[7]) != 8)
        return -1;
    int length = list_length(text, 7);
    if (length < 0) return -1;
    memcpy(values, v, sizeof v);
    return length;
}

int apply_lcd(volatile u8* regs, const int* values) {
    for (int i = 0; i < 8; i++) {
        // The cast turns a negative into a huge number, so one test covers both ends. All eight
        // values pass before the first write, so a bad list leaves the registers alone.
        if ((unsigned)values[i] >= 0x10000) {
            printf("pollux_set: invalid lcd timing %d: %d\n", i, values[i]);
            return -1;
        }
    }
    for (int i = 0; i < 8; i++) write16(regs, 0x307C + 2 * i, (u16)values[i]);
    return 0;
}

int apply_clkdiv(volatile u8* regs, const int* values) {
    int divider = values[0];
    if (divider < 1 || divider > 64) {
        printf("pollux_set: invalid lcd clkdiv0: %d\n", divider);
        return -1;
    }
    u16 old = read16(regs, 0x31C4);
    // Bits 4 to 9 hold the divider minus one and the other bits are kept: 8 is stored as 0x70.
    write16(regs, 0x31C4, (u16)((old & ~0x03F0) | ((divider - 1) & 0x3F) << 4));
    return 0;
}

// Polls until the chip clears the busy bit; a setting that never takes is
// a failure, not an applied one.
int wait_clear(volatile u8* regs, u32 offset, u32 bit, bool wide, const char* name) {
    for (int i = 0; i < kPollLimit; i++) {
        u32 v = wide ? read32(regs, offset) : read16(regs, offset);
        if (!(v & bit)) return 0;
        g_sys->poll(0);
    }
    fprintf(stderr, "pollux_set: %s did not take effect\n", name);
    return -1;
}

int apply_ram(volatile u8* regs, const int* values) {
    int v[7];
    for (int i = 0; i < 7; i++) {
        // tRC and tRAS are stored less two, so 2 to 17 is their accepted range.
        v[i] = values[i] - (i == 1 || i == 2 ? 2 : 0);
        int lo = i == 0 ? 1 : 0, hi = i == 0 ? 3 : 15;
        if (v[i] < lo || v[i] > hi) {
            printf("pollux_set: invalid RAM timing %d\n", i);
            return -1;
        }
    }
    int cas = v[0], trc = v[1], tras = v[2], twr = v[3], tmrd = v[4], trp = v[5], trcd = v[6];
    u16 r2 = read16(regs, 0x14802);
    write16(regs, 0x14802, (u16)((r2 & 0x0F00) | tmrd << 12 | trp << 4 | trcd));
    u16 r4 = read16(regs, 0x14804);
    // CAS 2.5 (code 2), tRC 9, tRAS 4 and tWR 1 give 0xA721 when bit 0x4000 was clear. 0x8000 is
    // the busy bit polled below, so the other timing register is written first.
    write16(regs, 0x14804, (u16)((r4 & 0x4000) | 0x8000 | cas << 12 | trc << 8 | tras << 4 | twr));
    return wait_clear(regs, 0x14804, 0x8000, false, "ram_timings");
}

int apply_cpuclk(volatile u8* regs, const int* values) {
    long long pll = (long long)values[0] * 9 / 27;
    // 533 gives 177 and the word 0x24B100. Up to 1023 the number stays within bits 8 to 17, clear
    // of 0x240000.
    if (pll < 0 || pll > 1023) return -1;
    write32(regs, 0xF004, (u32)pll << 8 | 0x240000);
    write32(regs, 0xF07C, read32(regs, 0xF07C) | 0x8000);
    return wait_clear(regs, 0xF07C, 0x8000, true, "cpuclk");
}

// Rows are applied in this order, whatever the order in the text.
PolluxParam g_params[] = {
    {"lcd_timings", "htotal,hswidth,hastart,haend,vtotal,vswidth,vastart,vaend", parse_lcd,
     apply_lcd, lcd_values, false, false},
    {"ram_timings", "CAS,tRC,tRAS,tWR,tMRD,tRP,tRCD", parse_ram, apply_ram, ram_values, false,
     false},
    {"dpc_clkdiv0", "divider", parse_integer, apply_clkdiv, clkdiv_value, false, false},
    {"clkdiv0", "divider", parse_integer, apply_clkdiv, clkdiv_value, false, false},
    {"cpuclk", "MHZ", parse_integer, apply_cpuclk, cpuclk_value, false, false},
};

}  // namespace

int pollux_set(volatile u8* registers, const char* text) {
    if (!text || !registers) return -1;
    for (PolluxParam& p : g_params) p.given = p.applied = false;

    const char* pos = text;
    for (;;) {
        while (*pos == ' ' || *pos == '\t' || *pos == ';') pos++;
        if (*pos == 0) break;
        PolluxParam* found = nullptr;
        for (PolluxParam& p : g_params) {
            size_t n = strlen(p.name);
            if (strncmp(pos, p.name, n) == 0 && pos[n] == '=') {
                found = &p;
                break;
            }
        }
        if (!found) {
            // An unknown entry is skipped up to the next semicolon; a space does not end it.
            const char* end = strchr(pos, ';');
            size_t n = end ? (size_t)(end - pos) : strlen(pos);
            fprintf(stderr, "unhandled param: %.*s\n", (int)n, pos);
            pos += n;
            continue;
        }
        const char* value = pos + strlen(found->name) + 1;
        // Parse into a scratch block: a failing entry must not disturb the
        // values kept from an earlier call.
        int scratch[8];
        int used = found->parse(value, scratch);
        if (used < 0) {
            fprintf(stderr, "pollux_set parser: error at %-10s\n", value);
            fprintf(stderr, "  valid format is: <%s>\n", found->format);
            return -1;
        }
        // A new row with several values needs its own case here, and scratch must be large enough
        // for it.
        int count = found->values == lcd_values ? 8 : found->values == ram_values ? 7 : 1;
        memcpy(found->values, scratch, sizeof(int) * count);
        found->given = true;
        pos = value + used;
    }

    std::string applied;
    for (PolluxParam& p : g_params) {
        if (!p.given) continue;
        // A repeated name is applied once, with its last value. A failure here is only reported:
        // the remaining rows still run and the result stays 0.
        if (p.apply(registers, p.values) != 0) {
            fprintf(stderr, "pollux_set: failed to apply %s (bad value?)\n", p.name);
            continue;
        }
        p.applied = true;
        if (!applied.empty()) applied += ", ";
        applied += p.name;
    }
    if (!applied.empty()) printf("applied: %s\n", applied.c_str());
    return 0;
}
