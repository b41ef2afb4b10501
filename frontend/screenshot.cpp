/*
 * Copies the game picture from a 16-bit screen page into a 32-bit image held in memory, and later
 * writes that image as a PNG named after the running game. The capture must come before the save,
 * and it stays until it is replaced or released.
 */
#include "frontend/screenshot.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/menu.h"
#include "frontend/options.h"

RgbaImage* screen_capture;

namespace {
char g_screenshot_dir[1024];
bool g_screenshot_dir_made;
}

void image_capture_page(const u16* page) {
    // The image is allocated on the first capture and reused by later ones, which overwrite it.
    if (!screen_capture) screen_capture = image_create(256, 240, 32);
    if (!screen_capture || !page) return;
    u8* out = screen_capture->pixels;
    for (int y = 0; y < 240; y++) {
        const u16* row = page + y * kPageWidth + 32;
        for (int x = 0; x < 256; x++, out += 4) {
            u16 p = row[x];
            // Shifts the 5, 6 and 5 bit channels up to 8 bits without filling the low bits, so
            // white 0xFFFF becomes 248, 252, 248.
            out[0] = static_cast<u8>((p >> 11) << 3);
            out[1] = static_cast<u8>(((p >> 5) & 0x3F) << 2);
            out[2] = static_cast<u8>((p & 0x1F) << 3);
            out[3] = 255;
        }
    }
}

void image_release_capture() {
    image_free(screen_capture);
    screen_capture = nullptr;
}

const char* image_screenshot_dir() {
    snprintf(g_screenshot_dir, sizeof g_screenshot_dir, "%s/%s", start_dir, "screenshots");
    // mkdir is tried once per run and its result ignored, since the folder may already exist.
    if (!g_screenshot_dir_made) {
        mkdir(g_screenshot_dir, 0777);
        g_screenshot_dir_made = true;
    }
    return g_screenshot_dir;
}

int image_save_screenshot() {
    if (!screen_capture || !rom_file_name[0]) return -1;
    char path[2100];
    // The running game's file name with ".png" for its extension: the name
    // the browser looks for as its preview.
    const char* name = rom_file_name;
    const char* dot = strrchr(name, '.');
    // Only the last extension goes: "a.b.smc" is saved as "a.b.png".
    size_t keep = dot ? static_cast<size_t>(dot - name) : strlen(name);
    int len = snprintf(path, sizeof path, "%s/%.*s.png", image_screenshot_dir(), static_cast<int>(keep), name);
    // A cut path would name another file; the nonzero code keeps this from passing as success.
    if (len < 0 || static_cast<size_t>(len) >= sizeof path) return 79;
    int code = static_cast<int>(image_save_png(screen_capture, path));
    sync();
    return code;
}
