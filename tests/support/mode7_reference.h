// A slow per-pixel model of mode 7's plane, for the tests that check the
// renderer's pictures against it.
#pragma once
#include "core/types.h"

// One line's matrix (M7A-M7D) and centre (M7X, M7Y) as written.
struct Mode7Line {
    s32 a, b, c, d, x, y;
};

// The plane pixel (a colour index from VRAM) that a line with registers `m`
// and scroll (hscroll, vscroll) shows at plane column `column`, row `row`
// (the screen position after any flip), under M7SEL's screen-over bits
// `over` (bits 7-6: 0 and 1 wrap, 2 transparent, 3 tile 0); -1 where it
// shows nothing.
int mode7_plane_pixel(const Mode7Line& m, s32 hscroll, s32 vscroll, s32 column, s32 row, u32 over);
