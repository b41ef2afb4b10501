/*
 * Reads a theme's colours and pictures from an ini file and a folder of PNGs into the shared
 * g_theme. Names are checked before they become part of a path. theme_load gathers everything in
 * local variables first and replaces the current theme only when the two required pictures have
 * loaded, so a failed load leaves the old theme whole.
 */
#include "frontend/theme.h"

#include <minIni.h>
#include <stdio.h>
#include <string.h>

#include "core/file_read.h"
#include "frontend/options.h"

// The built-in colours, with no pictures. theme_reset repeats these values, so the two lists must
// change together.
Theme g_theme = {0xF800, 0xFFFF, 0x001F, 0xFBE5, 0xFFFF, 0x0000, 0x0000,
                 nullptr, nullptr, nullptr, nullptr};

namespace {
constexpr int kThemePathMax = 1024;

// A name of a file or folder inside the themes folder: no path separator,
// no "..", no control character, not empty.
bool plain_name(const char* name) {
    if (!name[0] || strstr(name, "..")) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not taken for negative
    // control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++)
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F) return false;
    return true;
}
}  // namespace

void theme_reset() {
    image_free(g_theme.background_bitmap);
    image_free(g_theme.bar_bitmap);
    image_free(g_theme.loading_bitmap);
    image_free(g_theme.ingame_bitmap);
    g_theme = {0xF800, 0xFFFF, 0x001F, 0xFBE5, 0xFFFF, 0x0000, 0x0000,
               nullptr, nullptr, nullptr, nullptr};
}

int theme_has_background() { return g_theme.background_bitmap != nullptr; }

// Returns the colour as 16-bit RGB565, or -1 when the key is missing or malformed; the two cannot
// clash because a colour is never negative. "RGB(255, 0, 0)" gives 0xF800.
int theme_read_colour(const char* path, const char* key) {
    char value[256];
    ini_gets("colors", key, "none", value, sizeof value, path);
    if (strcmp(value, "none") == 0) {
        printf("- No \"%s\" color specified\n", key);
        return -1;
    }
    printf("- Parsing color : %s", key);
    // Starting at -1 makes a component that sscanf did not reach fail the range test: "RGB(10,
    // 20)" leaves b at -1.
    int r = -1, g = -1, b = -1;
    sscanf(value, "RGB(%d, %d, %d)", &r, &g, &b);
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) {
        printf(" - ERROR parsing color !!\n");
        return -1;
    }
    printf(" - OK: RGB(%d,%d,%d)\n", r, g, b);
    return image_rgb565(static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b));
}

// The caller owns the returned image. Null covers a missing key, a refused name, a failed load and
// a wrong size alike, so the caller decides whether the picture is required.
RgbaImage* theme_load_bitmap(const char* path, const char* key, const char* folder, u32 width, u32 height) {
    char value[kThemePathMax], file[kThemePathMax];
    ini_gets("bitmaps", key, "none", value, sizeof value, path);
    if (strcmp(value, "none") == 0) {
        printf("- No \"%s\" image specified\n", key);
        return nullptr;
    }
    if (!plain_name(value)) {
        printf("- \"%s\" image \"%s\" is not a plain file name: not loaded\n", key, value);
        return nullptr;
    }
    int len = snprintf(file, sizeof file, "%s%s", folder, value);
    printf("- Loading bitmap: %s", file);
    RgbaImage* image = nullptr;
    // A path that did not fit is not opened, since its cut form could name another file.
    if (len >= 0 && len < kThemePathMax) image = image_load_png(file, nullptr);
    if (!image) {
        printf(" - ERROR loading file !!\n");
        return nullptr;
    }
    // A width of 0 accepts a picture of any size.
    if (width && (image->width != width || image->height != height)) {
        printf(" - ERROR: %ux%u, not the page's %ux%u !!\n", image->width, image->height, width, height);
        image_free(image);
        return nullptr;
    }
    printf(" - OK\n");
    return image;
}

int theme_load(const char* name) {
    char path[kThemePathMax], folder[kThemePathMax];
    if (!plain_name(name)) {
        printf("Theme name \"%s\" is not a plain name: not loaded\n", name);
        return -1;
    }
    // The name "blue" gives "themes/blue.ini" and the folder "themes/blue/"; the final slash
    // matters because theme_load_bitmap appends the file name directly.
    int a = snprintf(path, sizeof path, "%s/%s.ini", "themes", name);
    int b = snprintf(folder, sizeof folder, "%s/%s/", "themes", name);
    if (a < 0 || a >= kThemePathMax || b < 0 || b >= kThemePathMax) return -1;
    printf("Loading theme file from: %s\n", path);
    if (file_is_irregular(path)) {
        printf("- %s is not a regular file: not loaded\n", path);
        return -1;
    }

    // keys, members and colours run in parallel: entry i of each belongs to the same colour.
    const char* keys[7] = {"text_title", "text_focus", "text_item", "text_version",
                           "text_info", "text_loading", "background"};
    u16* members[7] = {&g_theme.text_title, &g_theme.text_focus, &g_theme.text_item,
                       &g_theme.text_version, &g_theme.text_info, &g_theme.text_loading,
                       &g_theme.background};
    int colours[7];
    // Held back until the pictures are in, so that a failure below does not leave new colours
    // beside old pictures.
    for (int i = 0; i < 7; i++) colours[i] = theme_read_colour(path, keys[i]);

    // Drawn over the whole page without clearing it first.
    RgbaImage* background = theme_load_bitmap(path, "background", folder, kPageWidth, kPageHeight);
    if (!background) return -1;
    RgbaImage* bar = theme_load_bitmap(path, "bar", folder);
    if (!bar) {
        image_free(background);
        return -1;
    }
    // These two are optional; a null result is stored and simply means the theme has no such
    // picture.
    RgbaImage* loading = theme_load_bitmap(path, "loading", folder);
    RgbaImage* ingame = theme_load_bitmap(path, "ingame", folder);

    // Nothing can fail from here on, so the old pictures can go.
    image_free(g_theme.background_bitmap);
    image_free(g_theme.bar_bitmap);
    image_free(g_theme.loading_bitmap);
    image_free(g_theme.ingame_bitmap);
    g_theme.background_bitmap = background;
    g_theme.bar_bitmap = bar;
    g_theme.loading_bitmap = loading;
    g_theme.ingame_bitmap = ingame;
    // A colour the file does not give keeps its current value, which may come from the theme
    // loaded before rather than from the defaults.
    for (int i = 0; i < 7; i++)
        if (colours[i] != -1) *members[i] = static_cast<u16>(colours[i]);
    return 0;
}

// An empty configured name is refused by plain_name, so the result is -1 and the current theme
// stays.
int theme_load_configured() {
    char name[257];
    opt_config_get(ConfigTheme, name, sizeof name);
    return theme_load(name);
}
