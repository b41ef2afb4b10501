// The user's settings: the 64-byte option record (global and per game), the
// default ROM directory and options/config.ini.
#pragma once
#include <stddef.h>

#include "core/types.h"

enum SramSaveMode : u8 { SramManual = 0, SramAutomatic = 1, SramManualIndicator = 2 };
enum RenderMode : u8 { RenderUnscaled = 0, RenderScaled = 1, RenderHorizontalScaled = 2 };
enum RegionSetting : u8 { RegionAuto = 0, RegionNtsc = 1, RegionPal = 2 };

// Stored byte for byte as the option file; the unnamed bytes are kept as
// they were read so a save restores every byte.
struct MenuOptions {
    u8 marker;
    u8 frameskip;  // 0 automatic, else one frame in n is drawn
    u8 sound;
    u8 cpu_speed;  // index into the clock table
    u8 reserved_ff[32];
    u8 unused_36[2];
    u8 show_fps;
    u8 unused_39;
    u8 unused_40;
    u8 stereo;
    u8 sound_rate;  // 0 22050, 1 32000, 2 44100 Hz
    u8 sram_mode;   // SramSaveMode
    u8 render_mode; // RenderMode
    u8 volume;      // 0..100
    u8 swap_buttons;
    u8 transparencies;
    u8 unused_48[2];
    u8 region;  // RegionSetting
    u8 audio_hack;
    u16 ignore_flags;  // little-endian in the file, as in memory on both targets
    u8 emulation;      // 0 compatible, 1 fast
    u8 speed_hacks;
    u8 autoload;
    u8 unused_57;
    u8 unused_58[6];
};
static_assert(sizeof(MenuOptions) == 64, "the option file is the record");

extern MenuOptions menu_options;

// Directories the rest of the front end fills at start-up (menu_globals.cpp).
extern char start_dir[];
extern char options_dir[];
extern char browser_dir[];

// Provided by the menu and the program's port layer.
void menu_draw_status(const char* text, int show);
void menu_show_failure(const char* line1, const char* line2);
void port_loading_line(const char* text);
void input_wait_button();

enum ConfigKey { ConfigLastLoaded = 0, ConfigTheme = 1 };

void opt_set_defaults();
// 0 when read, 1 when the file cannot be opened (buffer untouched).
int opt_read_file(const char* dir, const char* name, const char* ext, void* buffer, size_t maximum,
                  int show_status);
// Reads a whole MenuOptions file into menu_options: 0 when read, 1 when it
// cannot be opened (menu_options unchanged), 2 when it is no option file (a
// directory, a size other than the record's, no marker): menu_options then
// takes the defaults and the message says so.
// A record read whole gets every field outside its range set to its default
// (the console names them; with show status the menu's dialog does too).
int opt_read_options(const char* dir, const char* name, int show_status);
// The fields that the last opt_read_options set to their defaults, joined
// by ", "; empty when none.
extern char opt_fixed_fields[256];
// The menu's dialog naming them (when there are any), once: they are then
// cleared.
void opt_show_fixed_fields();
// 0 when written, 1 when it cannot be; the old file survives a failure.
int opt_write_file(const char* dir, const char* name, const char* ext, const void* data, size_t length,
                   int show_status);
int opt_delete_file(const char* dir, const char* name, const char* ext, int show_status);
// Values with control characters (a newline would start a line of its own
// in the file) are refused: put writes nothing and returns 0; get gives the
// key's default. Both say so on the console.
int opt_config_put(int key, const char* value);
int opt_config_get(int key, char* buffer, int size);

// Splits at the last '.' that is neither the first nor the last character.
// base and extension must each hold strlen(name) + 1 bytes.
void menu_split_extension(const char* name, char* base, char* extension);
