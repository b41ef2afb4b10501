// The screen capture taken as the menu opens, written as a PNG on request.
#pragma once
#include "frontend/image.h"

extern RgbaImage* screen_capture;

// Columns 32..287 of all 240 rows of the page.
void image_capture_page(const u16* page);
void image_release_capture();
const char* image_screenshot_dir();
// Writes the capture as screenshots/<the running game's name>.png: -1
// without a capture or a game, else image_save_png's code (0 = success).
int image_save_screenshot();
