// What the headless subcommands share: the option table, the machine set-up
// and loading, the controller script and the state hash.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"

struct RunOptions {
    std::vector<const char*> positional;
    const char* input_script = nullptr;
    const char* png_out = nullptr;
    const char* wav_out = nullptr;
    bool state_hash = false;
    long png_every = 0;  // with png_dir: every Nth drawn frame as a PNG
    const char* png_dir = nullptr;
    bool frame_hash = false;  // print a hash of each drawn picture
    long rate = 32000;      // --rate: mixer output rate
    bool mono = false;      // --mono
    bool audio_hash = false;
    long freeze_at = -1;              // --freeze-at FRAME FILE
    const char* freeze_path = nullptr;
    const char* thaw_path = nullptr;  // --thaw FILE: start from a freeze
};

// Each returns false (after a message) on a value it cannot take.
struct OptionSpec {
    const char* name;
    bool takes_value;
    bool (*apply)(RunOptions* options, const char* value);
    // Options with a second value: it is the next argument.
    bool (*apply_second)(RunOptions* options, const char* value);
};

// A whole number from min to max in the base (0: 0x and 0 prefixes too),
// the whole text and nothing else; otherwise false after a message naming
// `what` and the text.
bool headless_number(const char* what, const char* text, long min, long max, long* out, int base = 10);

// --sound-sync instruction|line: how often the sound CPU is caught up
// (line by default: faster, enough for most programs).
extern s32 g_headless_sound_mode;
// --native-spc / --portable-spc: the sound-CPU core (-1: the program's
// default setting).
extern s32 g_headless_core_select;

// --native-cpu: frames through the native 65c816 core (ARM builds; no SA-1).
extern bool g_headless_native_cpu;
bool headless_native_cpu_available();

// The options every frame-running subcommand accepts; add a line to extend.
extern const OptionSpec kRunOptions[];

// False (after a message) on an unknown option, a missing value or one
// that does not parse.
bool parse_run_options(int argc, char** argv, RunOptions* out);

// Allocates the machine (on the first call only; later calls load on the
// memory already held, as the program loads its next game) and loads the
// image as the program would. False (after a message) when either fails.
bool headless_load(const char* image);

// Controller-1 script: lines "FRAME BUTTONS" (names joined by '+'), a frame
// number alone releases every button.
struct PadEvent {
    long frame;
    u32 pad;
};
bool load_pad_script(const char* path, std::vector<PadEvent>* out);
// Parses "A+Start"; false on an unknown name.
bool parse_buttons(const std::string& text, u32* pad);

// Runs `frames` frames, feeding the script; with `per_frame_hash` prints the
// state hash after each. Returns the lines the last frame ran.
// Called after every frame headless_run_frames runs, when set.
extern void (*g_headless_after_frame)();
u64 headless_run_frames(long frames, const std::vector<PadEvent>& script, bool per_frame_hash);
// A freeze file written after this many frames of headless_run_frames
// (-1: none); false from headless_run_frames' caller's view is reported.
extern long g_headless_freeze_at;
extern const char* g_headless_freeze_path;
// Set when a freeze file or a picture could not be written: the run then
// exits 1.
extern bool g_headless_write_failed;
// Restores a freeze into the loaded machine and resumes as the program
// does (its sound schedule); false after a message.
bool headless_thaw(const char* path);

// Hash of work RAM, VRAM, the CPU's emulated registers and the picture
// processor's registers, colours and sprites: the same on every host for the
// same run.
u64 headless_state_hash();
