/*
 * Builds option-file paths, loads and saves the 64-byte option record, and gets or puts text
 * values in config.ini. File paths go through opt_file_path, which uses menu_split_extension to
 * drop the name's own extension. A record is read into a local copy, checked and clamped, and
 * reaches menu_options only once accepted; the names of clamped fields wait in opt_fixed_fields
 * until opt_show_fixed_fields shows and clears them. The config functions build their path from
 * options_dir, so that must be filled first.
 */
#include "frontend/options.h"
#include "core/file_read.h"

#include <minIni.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/file_write.h"

MenuOptions menu_options;
char opt_fixed_fields[256];

namespace {

// Counts the terminating null, so the longest path that fits has 1023 characters.
constexpr size_t kOptPathMax = 1024;

// "dir/base.ext"; 0 when the name does not fit.
int opt_file_path(char* out, const char* dir, const char* name, const char* ext) {
    // The count includes the null, so a name that passes fits in either buffer however it is
    // split.
    size_t n = strlen(name) + 1;
    char base[kOptPathMax], extension[kOptPathMax];
    if (n > kOptPathMax) return 0;
    menu_split_extension(name, base, extension);
    // The name's extension is replaced, not kept: game.smc with ext opt gives dir/game.opt, and
    // game.sfc gives that same path.
    int len = snprintf(out, kOptPathMax, "%s%s%s.%s", dir, "/", base, ext);
    return len >= 0 && static_cast<size_t>(len) < kOptPathMax;
}

// Each interpreted field's largest value and its default (the start-up
// value 0 for the fields the defaults keep), in the record's order.
struct FieldRange {
    const char* name;
    size_t offset, size;
    u16 largest, fallback;
};
// The member's name doubles as the text shown to the user, so renaming a member changes the
// messages.
#define FIELD(f, largest, fallback) {#f, offsetof(MenuOptions, f), sizeof(MenuOptions::f), largest, fallback}
const FieldRange kFieldRanges[] = {
    FIELD(frameskip, 6, 0),       FIELD(sound, 1, 1),          FIELD(cpu_speed, 45, 8),
    FIELD(show_fps, 1, 1),        FIELD(stereo, 1, 0),         FIELD(sound_rate, 2, 0),
    FIELD(sram_mode, 2, 0),       FIELD(render_mode, 2, 0),    FIELD(volume, 100, 100),
    FIELD(swap_buttons, 1, 0),    FIELD(transparencies, 1, 0), FIELD(region, 2, 0),
    FIELD(audio_hack, 1, 0),      FIELD(ignore_flags, 0x1FF, 0), FIELD(emulation, 1, 1),
    FIELD(speed_hacks, 1, 1),     FIELD(autoload, 1, 0),
};
#undef FIELD

// Brings every field of `o` into its range and names those changed.
void clamp_fields(MenuOptions* o, const char* path) {
    std::string names, values;
    u8* raw = reinterpret_cast<u8*>(o);
    for (const FieldRange& f : kFieldRanges) {
        // One-byte fields are widened so that one comparison serves both sizes: a stored cpu_speed
        // of 60 is above 45 and becomes 8.
        u16 v = raw[f.offset];
        if (f.size == 2) memcpy(&v, raw + f.offset, 2);
        if (v <= f.largest) continue;
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += f.name;
        values += std::string(f.name) + " " + std::to_string(v);
        if (f.size == 2) memcpy(raw + f.offset, &f.fallback, 2);
        else raw[f.offset] = static_cast<u8>(f.fallback);
    }
    // Also written when nothing was changed, which leaves the list empty.
    snprintf(opt_fixed_fields, sizeof opt_fixed_fields, "%s", names.c_str());
    if (!names.empty()) printf("%s: out of range, so the default: %s\r\n", path, values.c_str());
}

const char* config_key_name(int key) {
    switch (key) {
        case ConfigLastLoaded: return "last_loaded";
        case ConfigTheme: return "theme";
        default: return nullptr;
    }
}

// Bytes are compared as unsigned so that those from 0x80 up, as in UTF-8 text, pass; as signed
// values they would be negative and fall below 0x20. A tab is refused, an empty value passes.
bool config_value_clean(const char* value) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; p++)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

// The INI library opens the file itself: it is handed only a regular file
// or none (a FIFO would hold it in open).
int config_path(char* out) {
    int len = snprintf(out, kOptPathMax, "%s/%s", options_dir, "config.ini");
    if (len < 0 || static_cast<size_t>(len) >= kOptPathMax) return 0;
    if (file_is_irregular(out)) {
        printf("%s is not a regular file: not used\r\n", out);
        return 0;
    }
    return 1;
}

}  // namespace

void menu_split_extension(const char* name, char* base, char* extension) {
    base[0] = 0;
    extension[0] = 0;
    size_t n = strlen(name);
    if (n == 0) return;
    // The test comes before the decrement, so names of one or two characters skip the loop. For
    // a.b.c (n = 5) the search starts at index 3 and gives a.b and c; .smc finds no inner dot and
    // becomes the base whole.
    for (size_t i = n - 1; i-- > 1;) {  // second-to-last down to the second
        if (name[i] == '.') {
            memcpy(base, name, i);
            base[i] = 0;
            // n - i bytes take the terminating null along.
            memcpy(extension, name + i + 1, n - i);
            return;
        }
    }
    memcpy(base, name, n + 1);
}

// Fields not assigned here, such as stereo and region, keep the values they already have in
// menu_options.
void opt_set_defaults() {
    MenuOptions& o = menu_options;
    o.marker = 1;
    o.frameskip = 0;
    o.sound = 1;
    o.cpu_speed = 8;
    memset(o.reserved_ff, 0xFF, sizeof o.reserved_ff);
    o.show_fps = 1;
    o.unused_39 = 0;
    o.sound_rate = 0;
    o.volume = 100;
    o.emulation = 1;
    o.speed_hacks = 1;
    o.autoload = 0;
    o.unused_57 = 1;
}

// A short or empty file also returns 0 and the count read is not reported, so a caller can notice
// it only by what it put in the buffer beforehand.
int opt_read_file(const char* dir, const char* name, const char* ext, void* buffer, size_t maximum,
                  int show_status) {
    char path[kOptPathMax];
    if (show_status) menu_draw_status("Loading...", 1);
    if (!opt_file_path(path, dir, name, ext)) return 1;
    // Anything but a regular file (a directory, a FIFO) counts as missing.
    FILE* f = file_open_regular(path);
    if (!f) return 1;
    // Reads to the smaller of the file and the buffer: a short file changes
    // only its own length of the buffer.
    size_t got = fread(buffer, 1, maximum, f);
    (void)got;
    fclose(f);
    return 0;
}

int opt_read_options(const char* dir, const char* name, int show_status) {
    char path[kOptPathMax];
    if (show_status) menu_draw_status("Loading...", 1);
    if (!opt_file_path(path, dir, name, "opt")) return 1;
    struct stat st;
    FILE* f = file_open_regular(path);
    // When stat succeeds without an open file, something does exist at the path, so it is treated
    // as damaged (2) and not as missing (1).
    if (!f && stat(path, &st) != 0) return 1;
    MenuOptions read;
    const char* why = nullptr;
    // The first failing test ends the chain, and the order matters: fileno needs an open file, and
    // the marker means something only once the whole record is in.
    if (!f) why = "not a file";
    else if (fstat(fileno(f), &st) != 0 || st.st_size != static_cast<off_t>(sizeof read)) why = "not 64 bytes long";
    else if (fread(&read, 1, sizeof read, f) != sizeof read) why = "cannot be read";
    else if (read.marker != 1) why = "no option file marker";
    if (f) fclose(f);
    // Drops the names left by an earlier read, so a damaged file does not show them.
    opt_fixed_fields[0] = 0;
    if (!why) {
        clamp_fields(&read, path);
        menu_options = read;
        if (show_status) opt_show_fixed_fields();
        return 0;
    }
    printf("%s: %s, so using defaults\r\n", path, why);
    if (show_status) menu_draw_status("Damaged option file: using defaults", 1);
    opt_set_defaults();
    return 2;
}

void opt_show_fixed_fields() {
    if (!opt_fixed_fields[0]) return;
    char line[40];
    // 38 characters, the ~ and the null fill the 40 bytes exactly. A list of 38 is shown whole; a
    // longer one is cut there and marked with ~.
    snprintf(line, sizeof line, "%.38s%s", opt_fixed_fields, strlen(opt_fixed_fields) > 38 ? "~" : "");
    opt_fixed_fields[0] = 0;
    menu_show_failure("Out of range, so the default:", line);
}

int opt_write_file(const char* dir, const char* name, const char* ext, const void* data, size_t length,
                   int show_status) {
    char path[kOptPathMax];
    if (show_status) menu_draw_status("Saving...", 1);
    if (!opt_file_path(path, dir, name, ext)) return 1;
    int ok = file_write_replace(path, data, length);
    // Flushes the whole system's pending writes, not just this file's, and runs after a failed
    // write too.
    sync();
    return ok ? 0 : 1;
}

// Returns 0 in every case: the result of remove is not looked at, and a path that does not fit
// removes nothing.
int opt_delete_file(const char* dir, const char* name, const char* ext, int show_status) {
    char path[kOptPathMax];
    if (show_status) menu_draw_status("Deleting...", 1);
    if (opt_file_path(path, dir, name, ext)) remove(path);
    sync();
    return 0;
}

int opt_config_put(int key, const char* value) {
    const char* k = config_key_name(key);
    char path[kOptPathMax];
    // A null value must stop here, because minIni takes it as a request to delete the key.
    if (!k || !value || !config_path(path)) return 0;
    if (!config_value_clean(value)) {
        printf("config.ini: the %s value holds control characters: not written\r\n", k);
        return 0;
    }
    // minIni rewrites through a temporary file and a rename.
    return ini_puts("general", k, value, path) ? 1 : 0;
}

int opt_config_get(int key, char* buffer, int size) {
    const char* k = config_key_name(key);
    char path[kOptPathMax];
    if (size <= 0) return 0;
    const char* def = key == ConfigTheme ? "default" : "";
    // An unknown key gives an empty string, a known key without a usable path its default. The
    // length is measured in the buffer because a small size may have cut the text.
    if (!k || !config_path(path)) {
        snprintf(buffer, static_cast<size_t>(size), "%s", k ? def : "");
        return static_cast<int>(strlen(buffer));
    }
    int n = ini_gets("general", k, def, buffer, size, path);
    // The check is repeated on reading since the file can be changed by other means than
    // opt_config_put.
    if (!config_value_clean(buffer)) {
        printf("config.ini: the %s value holds control characters: not used\r\n", k);
        snprintf(buffer, static_cast<size_t>(size), "%s", def);
        n = static_cast<int>(strlen(buffer));
    }
    return n;
}
