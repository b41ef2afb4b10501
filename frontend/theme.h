// Menu themes: seven colours and four bitmaps read from themes/<name>.ini.
#pragma once
#include "frontend/image.h"

struct Theme {
    u16 text_title;
    u16 text_item;
    u16 text_version;
    u16 text_info;
    u16 text_loading;
    u16 text_focus;
    u16 background;
    RgbaImage* background_bitmap;
    RgbaImage* bar_bitmap;
    RgbaImage* loading_bitmap;
    RgbaImage* ingame_bitmap;
};

extern Theme g_theme;

void theme_reset();
int theme_has_background();
// An RGB565 colour, or -1 when the key is missing or malformed.
int theme_read_colour(const char* path, const char* key);
// With a size given, a bitmap of any other size is refused as a damaged one.
RgbaImage* theme_load_bitmap(const char* path, const char* key, const char* folder, u32 width = 0, u32 height = 0);
// 0, or -1 (nothing applied) when the background or bar bitmap is missing.
int theme_load(const char* name);
int theme_load_configured();
