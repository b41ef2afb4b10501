/*
 * Turns command-line options into a running emulation session and gives the subcommands their
 * shared steps. parse_run_options fills a RunOptions and a few globals, which headless_load then
 * applies to the core settings, so options must be parsed before loading. After that headless_thaw
 * may restore a saved state, and headless_run_frames plays frames with scripted pad input,
 * optionally freezing or hashing on the way. The hash covers work RAM, video memory, CPU and
 * picture registers, so two runs can be compared.
 */
#include "session.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/cart_load.h"
#include "core/cpu_interp.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "host_port.h"
#include "render/gfx.h"
#include "sound/native_spc.h"
#include "sound/spc.h"
#include "chips/dsp.h"
#if defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"
#endif

// Written by the option table and read by headless_load. The sound mode is used again after a
// thaw.
s32 g_headless_sound_mode = SoundPerLine;
// Negative leaves the core's default choice, 0 selects the portable sound core and 1 the native
// one.
s32 g_headless_core_select = -1;
bool g_headless_native_cpu = false;

// Writes *out only on success, so a default already there survives a bad value.
bool headless_number(const char* what, const char* text, long min, long max, long* out, int base) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would spoil a good
    // number.
    errno = 0;
    long v = strtol(text, &end, base);
    // strtol skips leading blanks and takes a sign; a number here has neither.
    const bool digits = isdigit(static_cast<unsigned char>(text[0])) ||
                        (text[0] == '-' && isdigit(static_cast<unsigned char>(text[1])));
    // The end check refuses trailing text such as "12x", and the digit check refuses an empty
    // string.
    if (digits && *end == 0 && errno == 0 && v >= min && v <= max) {
        *out = v;
        return true;
    }
    // LONG_MAX stands for no upper limit, so the message leaves it out.
    if (max == LONG_MAX) fprintf(stderr, "headless: %s: '%s' is not a whole number of %ld or more\n", what, text, min);
    else fprintf(stderr, "headless: %s: '%s' is not a whole number from %ld to %ld\n", what, text, min, max);
    return false;
}

// Each handler returns whether its value was accepted, and the comma expressions store and then
// yield true. An entry with a second handler takes two values. The sound and CPU core options
// write globals instead of the RunOptions. The null row ends the search.
const OptionSpec kRunOptions[] = {
    {"--input", true, [](RunOptions* o, const char* v) { return o->input_script = v, true; }, nullptr},
    {"--png", true, [](RunOptions* o, const char* v) { return o->png_out = v, true; }, nullptr},
    {"--wav", true, [](RunOptions* o, const char* v) { return o->wav_out = v, true; }, nullptr},
    {"--state-hash", false, [](RunOptions* o, const char*) { return o->state_hash = true; }, nullptr},
    {"--png-every", true,
     [](RunOptions* o, const char* v) { return headless_number("--png-every", v, 1, LONG_MAX, &o->png_every); },
     [](RunOptions* o, const char* v) { return o->png_dir = v, true; }},
    {"--frame-hash", false, [](RunOptions* o, const char*) { return o->frame_hash = true; }, nullptr},
    {"--rate", true, [](RunOptions* o, const char* v) { return headless_number("--rate", v, 1, LONG_MAX, &o->rate); },
     nullptr},
    {"--mono", false, [](RunOptions* o, const char*) { return o->mono = true; }, nullptr},
    {"--audio-hash", false, [](RunOptions* o, const char*) { return o->audio_hash = true; }, nullptr},
    {"--sound-sync", true,
     [](RunOptions*, const char* v) {
         if (strcmp(v, "instruction") == 0) g_headless_sound_mode = SoundPerInstruction;
         else if (strcmp(v, "line") == 0) g_headless_sound_mode = SoundPerLine;
         else {
             fprintf(stderr, "headless: --sound-sync: '%s' is neither instruction nor line\n", v);
             return false;
         }
         return true;
     },
     nullptr},
    {"--native-spc", false, [](RunOptions*, const char*) { return g_headless_core_select = 1, true; }, nullptr},
    {"--freeze-at", true,
     [](RunOptions* o, const char* v) { return headless_number("--freeze-at", v, 0, LONG_MAX, &o->freeze_at); },
     [](RunOptions* o, const char* v) { return o->freeze_path = v, true; }},
    {"--thaw", true, [](RunOptions* o, const char* v) { return o->thaw_path = v, true; }, nullptr},
    {"--portable-spc", false, [](RunOptions*, const char*) { return g_headless_core_select = 0, true; }, nullptr},
    {"--native-cpu", false, [](RunOptions*, const char*) { return g_headless_native_cpu = true; }, nullptr},
    {nullptr, false, nullptr, nullptr},
};

bool parse_run_options(int argc, char** argv, RunOptions* out) {
    // Starts at 1 because argv[0] is the subcommand name.
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Only a leading "--" marks an option, so "-5" is kept as a positional argument.
        if (strncmp(arg, "--", 2) != 0) {
            out->positional.push_back(arg);
            continue;
        }
        const OptionSpec* spec = kRunOptions;
        while (spec->name && strcmp(spec->name, arg) != 0) spec++;
        if (!spec->name) {
            fprintf(stderr, "headless: unknown option %s\n", arg);
            return false;
        }
        const char* value = nullptr;
        if (spec->takes_value) {
            if (i + 1 >= argc) {
                fprintf(stderr, "headless: %s needs a value\n", arg);
                return false;
            }
            value = argv[++i];
        }
        // value is null for options that take none. For "--png-every 10 DIR" the first handler
        // gets 10 and the second gets DIR.
        if (!spec->apply(out, value)) return false;
        if (spec->apply_second) {
            if (i + 1 >= argc) {
                fprintf(stderr, "headless: %s needs two values\n", arg);
                return false;
            }
            if (!spec->apply_second(out, argv[++i])) return false;
        }
    }
    return true;
}

// Starts from default settings on each call and applies the options before the cartridge is
// loaded. On false the reason has been printed.
bool headless_load(const char* image) {
    core_settings_defaults(&g_settings);
    // The sound CPU runs (the games wait for it), caught up once per line.
    g_settings.sound_mode = static_cast<u8>(g_headless_sound_mode);
    if (g_headless_core_select >= 0) g_settings.core_select = static_cast<u8>(g_headless_core_select);
    // Pictures as the handheld shows them with its default options.
    g_settings.transparencies = 1;
    // The memories are allocated once; a later load reuses them and starts
    // from power-on, as the program's next game does.
    if (!g_mem.work_ram && (!cart_alloc_memory(&g_mem) || !spc_alloc_memory())) {
        fprintf(stderr, "headless: out of memory\n");
        return false;
    }
    if (!gfx_init()) {
        fprintf(stderr, "headless: out of memory\n");
        return false;
    }
    host_port_reset();
    // Set after the reset, so the reset cannot undo it.
    g_host.quiet = true;
    if (!cart_load(&g_mem, image)) {
        fprintf(stderr, "headless: cannot load %s: %s\n", image, cart_load_failure());
        return false;
    }
    // As the program's resume does: the native handler set for the
    // multiplier the cartridge settings chose.
    native_spc_select_table();
#if defined(EMU_NATIVE_CPU)
    // The fast build's reset readies only the native core; the interpreter
    // needs its bank bases, flags and opcode table set up to run frames.
    if (!g_headless_native_cpu) cpu_ready_interpreter();
#endif
    // Tested after cart_load, since whether the SA-1 is needed depends on the cartridge.
    if (g_headless_native_cpu) {
        if (!headless_native_cpu_available()) {
            fprintf(stderr, "headless: --native-cpu: this program has no native 65c816 core (the ARM build's headless-fast has)\n");
            return false;
        }
        if (g_settings.has_sa1) {
            fprintf(stderr, "headless: --native-cpu: the native core runs no SA-1 (%s needs one)\n", image);
            return false;
        }
    }
    return true;
}

#if defined(EMU_NATIVE_CPU)
bool headless_native_cpu_available() { return true; }
#else
bool headless_native_cpu_available() { return false; }
#endif

// One frame through the core the options chose.
static void run_one_frame() {
#if defined(EMU_NATIVE_CPU)
    if (g_headless_native_cpu) {
        // As the fast program's resume: the cartridge's DSP chip for the core.
        native_use_cartridge_dsp();
        native_run_frame();
        return;
    }
#endif
    cpu_run_frame();
}

namespace {

// One name as scripts write it, with its bit in the pad word.
struct ButtonName {
    const char* name;
    u32 bit;
};

const ButtonName kButtons[] = {
    {"A", PadA}, {"B", PadB}, {"X", PadX}, {"Y", PadY}, {"L", PadL}, {"R", PadR},
    {"Start", PadStart}, {"Select", PadSelect}, {"Up", PadUp}, {"Down", PadDown},
    {"Left", PadLeft}, {"Right", PadRight},
};

// 64-bit FNV-1a. The running hash goes in and comes out, so chained calls hash the pieces as if
// they were one block.
u64 fnv(u64 h, const u8* p, size_t n) {
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// Feeds the value low byte first, so the host's byte order does not matter: a u16 0x1234 goes in
// as 34 12. The type's width counts, so changing a field's type changes the hash.
template <typename T>
u64 fnv_value(u64 h, T v) {
    u8 bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) bytes[i] = static_cast<u8>(static_cast<u64>(v) >> (8 * i));
    return fnv(h, bytes, sizeof bytes);
}

}  // namespace

// Reads names joined by '+', ignoring case: "Up+a" sets PadUp and PadA. An unknown or empty name,
// as in "A++B", gives false.
bool parse_buttons(const std::string& text, u32* pad) {
    *pad = 0;
    size_t from = 0;
    while (from < text.size()) {
        size_t plus = text.find('+', from);
        std::string name = text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        bool known = false;
        for (const ButtonName& b : kButtons)
            if (strcasecmp(b.name, name.c_str()) == 0) {
                *pad |= b.bit;
                known = true;
            }
        if (!known) return false;
        // No further '+' means this was the last name.
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    return true;
}

// Appends events in file order without sorting them, so a script must list its frames in ascending
// order for headless_run_frames.
bool load_pad_script(const char* path, std::vector<PadEvent>* out) {
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "headless: cannot read input script %s\n", path);
        return false;
    }
    char line[512];
    int number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, f)) {
        number++;
        char* p = line;
        while (isspace(static_cast<unsigned char>(*p))) p++;
        if (*p == 0 || *p == '#') continue;
        char* end;
        long frame = strtol(p, &end, 10);
        // No digits at all, or a negative frame, makes the line invalid.
        if (end == p || frame < 0) {
            ok = false;
            break;
        }
        p = end;
        while (isspace(static_cast<unsigned char>(*p))) p++;
        // A frame with no buttons leaves this empty and the pad at 0, which releases everything.
        std::string buttons;
        while (*p && !isspace(static_cast<unsigned char>(*p))) buttons += *p++;
        PadEvent e{frame, 0};
        if (!buttons.empty() && !parse_buttons(buttons, &e.pad)) ok = false;
        out->push_back(e);
    }
    fclose(f);
    if (!ok) fprintf(stderr, "headless: %s:%d: expected 'FRAME [BUTTON+BUTTON...]'\n", path, number);
    return ok;
}

// The order and width of the fields are part of the result. Adding, moving or resizing one changes
// every hash, so hashes stored earlier would no longer compare.
u64 headless_state_hash() {
    // The standard 64-bit FNV starting value.
    u64 h = 0xCBF29CE484222325ull;
    h = fnv(h, g_mem.work_ram, kWorkRamSize);
    h = fnv(h, g_mem.vram, kVramSize);
    const MainCpuState& c = g_cpu;
    // Host pointers differ between builds: the PC goes in as a bank offset.
    u16 pc = static_cast<u16>(c.pc_ptr - c.pc_block_base);
    h = fnv_value(h, c.pb);
    h = fnv_value(h, c.db);
    h = fnv_value(h, c.p);
    h = fnv_value(h, c.a);
    h = fnv_value(h, c.d);
    h = fnv_value(h, c.x);
    h = fnv_value(h, c.s);
    h = fnv_value(h, c.y);
    h = fnv_value(h, pc);
    h = fnv_value(h, c.cycles);
    h = fnv_value(h, c.line);
    h = fnv_value(h, c.pending);
    h = fnv_value(h, c.irq_sources);
    h = fnv_value(h, c.wai_flag);
    // The picture processor's registers and its colour and sprite memories,
    // field by field so that record padding never counts.
    const PpuState& v = g_ppu;
    for (u8 b : {v.bg_mode, v.bg3_priority, v.brightness, v.forced_blank, v.vram_inc_on_high, v.vram_step,
                 v.obj_size, v.mosaic_size, v.m7_hflip, v.m7_vflip, v.m7_screen_over, v.v_timer_on, v.h_timer_on})
        h = fnv_value(h, b);
    for (u16 w : {v.vram_addr, v.screen_height, v.obj_name_base, v.obj_name_select, v.oam_addr_reload,
                  v.v_irq_line, v.h_irq_dot})
        h = fnv_value(h, w);
    for (const BgRegs& bg : v.bg) {
        h = fnv_value(h, bg.map_base);
        h = fnv_value(h, static_cast<u16>(bg.v_offset));
        h = fnv_value(h, static_cast<u16>(bg.h_offset));
        h = fnv_value(h, bg.big_tiles);
        h = fnv_value(h, bg.tile_base);
        h = fnv_value(h, bg.map_size);
    }
    for (s16 m : v.m7) h = fnv_value(h, static_cast<u16>(m));
    for (u16 colour : v.cgram) h = fnv_value(h, colour);
    h = fnv(h, v.oam, sizeof v.oam);
    h = fnv(h, v.fixed_colour, sizeof v.fixed_colour);
    h = fnv(h, v.mosaic_bg, sizeof v.mosaic_bg);
    h = fnv(h, v.window_pos, sizeof v.window_pos);
    // These are pointers, so the length is given by hand: six bytes from each array.
    for (const u8* layer : {v.window_logic, v.w1_enable, v.w2_enable, v.w1_outside, v.w2_outside})
        h = fnv(h, layer, 6);
    return h;
}

// When set, called after each frame, before any freeze or hash of that frame.
void (*g_headless_after_frame)();
// -1 never equals a count of finished frames, so nothing is frozen unless this is set.
long g_headless_freeze_at = -1;
const char* g_headless_freeze_path;

// A failed freeze is noted here and the run goes on.
bool g_headless_write_failed;

// done is the number of finished frames. 0 freezes the state before the first frame.
static void freeze_if_due(long done) {
    if (done != g_headless_freeze_at || !g_headless_freeze_path) return;
    if (!freeze_save(g_headless_freeze_path)) {
        fprintf(stderr, "headless: cannot write the freeze file %s\n", g_headless_freeze_path);
        g_headless_write_failed = true;
    }
}

// Restores a saved state, then puts this session's sound schedule back. A state whose sound is off
// stays off.
bool headless_thaw(const char* path) {
    if (!freeze_load(path)) {
        fprintf(stderr, "headless: cannot restore %s\n", path);
        return false;
    }
    // The load leaves the sound CPU caught up per instruction (or off);
    // the program's resume puts its own schedule back.
    if (g_settings.sound_mode) g_settings.sound_mode = static_cast<u8>(g_headless_sound_mode);
    // The CPU record has its own copy of the sound mode, which must agree with the settings.
    g_cpu.apu_mode = g_settings.sound_mode;
    native_spc_select_table();
    return true;
}

// Returns the lines counted in the last frame alone, or 0 when no frame runs.
u64 headless_run_frames(long frames, const std::vector<PadEvent>& script, bool per_frame_hash) {
    // Index of the first event not yet applied. An event takes effect before the first frame at or
    // after its number and holds until the next: A at 0 and nothing at 10 hold A for frames 0 to
    // 9. When several are due together, the last one wins.
    size_t next = 0;
    u64 lines = 0;
    freeze_if_due(0);
    for (long f = 0; f < frames; f++) {
        while (next < script.size() && script[next].frame <= f) g_host.pad = script[next++].pad;
        // The counter keeps growing across frames, so the difference gives this frame's lines.
        u64 before = g_sched_counters.lines;
        run_one_frame();
        lines = g_sched_counters.lines - before;
        if (g_headless_after_frame) g_headless_after_frame();
        // Frames are reported by how many are finished, so the first one is number 1 here and in
        // the hash output.
        freeze_if_due(f + 1);
        if (per_frame_hash)
            printf("frame %ld hash %016llx\n", f + 1, static_cast<unsigned long long>(headless_state_hash()));
    }
    return lines;
}
