// Sprite layer: the list of visible sprites and its drawing through the
// 4 bpp plotters, in list order so the first listed sprite stays on top.
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/gfx.h"

namespace {

// Lists the sprites that touch the screen, then draws them tile by tile, clipped to the line range
// and the window spans. gfx_collect_sprites must run before gfx_draw_sprites, which takes size and
// top line from the list but position, tile and flips from the sprite registers. Each row pairs
// the small and the large size for one obj_size value.
const u8 kSpriteSizes[8][2] = {{8, 16}, {8, 32}, {8, 64}, {16, 32},
                               {16, 64}, {32, 64}, {32, 64}, {32, 64}};

}  // namespace

void gfx_collect_sprites() {
    SpriteList& list = g_render.sprites;
    const u8* sizes = kSpriteSizes[g_ppu.obj_size & 7];
    s32 height = g_ppu.screen_height;
    u32 n = 0;
    for (u32 k = 0; k < 128; k++) {
        // Listing starts at the priority sprite and wraps: from 126 the order is 126, 127, 0, 1.
        u32 i = (g_ppu.oam_priority_sprite + k) & 127;
        const SpriteRegs& sp = g_ppu.sprites[i];
        s32 size = sp.large ? sizes[1] : sizes[0];
        // A y at or past the screen height counts as above the top edge. With height 224, y 240
        // becomes -16, so a 32-pixel sprite shows its lower half and a 16-pixel one is not listed.
        s32 y = sp.y < height ? sp.y : sp.y - 256;
        if (sp.x > -size && sp.x < 256 && y > -size && y < height) {
            list.order[n++] = static_cast<s16>(i);
            list.size[i] = static_cast<u8>(size);
            list.top[i] = static_cast<s16>(y);
        }
    }
    // The end mark takes one entry more than the sprites, so order needs room for 129.
    list.order[n] = -1;
    g_frame.sprites_dirty = 0;
}

void gfx_draw_sprites(u8 maths_allowed, u8 depth_base) {
    // Sprites overlap one another: a layer after them keeps the depth test
    // only where they may have drawn. Where many are listed marking them
    // would cost more than it saves.
    bool mark = g_render.depth_fresh && g_render.column_readers;
    if (mark) {
        u32 listed = 0;
        while (listed <= 32 && g_render.sprites.order[listed] >= 0) listed++;
        if (listed > 32) g_render.depth_fresh = mark = false;
    }
    if (mark) gfx_begin_column_marks();
    g_layer.tile_size = 8;
    gfx_set_layer_depth(4);
    g_layer.start_palette = 128;
    g_layer.palette_shift = 4;
    g_layer.palette_mask = 7;
    g_layer.direct_colour = 0;
    gfx_pick_palette();
    // Sprites test at base + 2 but write base + 4 or more, so a pixel taken by one sprite refuses
    // all later ones, even those of higher priority.
    g_render.depth_test = static_cast<u8>(depth_base + 2);

    const WindowSpans* w = g_render.window_spans;
    // No spans for OBJ, column 4, means one span across the whole line.
    u32 span_count = (!w || w->count[4] == 0) ? 1 : (w->count[4] < kMaxSpans ? w->count[4] : kMaxSpans);
    s32 first = static_cast<s32>(g_render.first_line), last = static_cast<s32>(g_render.last_line);
    const SpriteList& list = g_render.sprites;
    for (u32 n = 0; n < 128 && list.order[n] >= 0; n++) {
        u32 i = static_cast<u32>(list.order[n]) & 127;
        const SpriteRegs& sp = g_ppu.sprites[i];
        s32 size = list.size[i], top = list.top[i];
        if (top + size <= first || top > last) continue;
        // Sprite palettes 0 to 3 take no colour maths unless hires_blend is set, so the drawer set
        // is chosen again for each sprite.
        if (maths_allowed && (g_render.colour_math_select & 0x10))
            gfx_select_drawer_set(!g_render.hires_blend && sp.palette < 4);
        g_render.depth_write = static_cast<u8>(depth_base + 4 + 4 * (sp.priority & 3));

        u32 word = (sp.name & 0x1FF) | (sp.palette & 7) << 10;
        // A flipped sprite starts from its rightmost tile and the column loop counts down. At size
        // 16, name 0x20 becomes 0x4021, then 0x4020.
        if (sp.h_flip) word += (size / 8 - 1) | 0x4000;
        if (sp.v_flip) word += 0x8000;
        s32 x0 = sp.x;
        for (u32 s = 0; s < span_count; s++) {
            s32 left = 0, right = 256;
            if (w && w->count[4]) {
                left = static_cast<s32>(w->left[s][4]);
                right = static_cast<s32>(w->right[s][4] > 256 ? 256 : w->right[s][4]);
            }
            if (left < x0) left = x0;
            if (right > x0 + size) right = x0 + size;
            if (left >= right) continue;
            if (mark)
                gfx_mark_drawn(static_cast<u32>(top > first ? top : first),
                               static_cast<u32>(top + size - 1 < last ? top + size - 1 : last),
                               static_cast<u32>(left), static_cast<u32>(right));
            for (s32 r = 0; r < size / 8; r++) {
                s32 row_top = top + 8 * r;
                s32 from = row_top > first ? row_top : first;
                s32 to = row_top + 7 < last ? row_top + 7 : last;
                if (from > to) continue;
                // Vertical flip reverses the order of the tile rows here; bit 15 of the word flips
                // the pixel rows within each tile.
                s32 tile_row = sp.v_flip ? size / 8 - 1 - r : r;
                u32 row_word = (word + 16 * static_cast<u32>(tile_row)) & 0xFFFF;
                g_layer.tile_base = (g_ppu.obj_name_base + ((row_word & 0x100) ? g_ppu.obj_name_select : 0)) & 0xFFFF;
                u32 row_offset = static_cast<u32>(from - row_top) * 8;
                u32 rows = static_cast<u32>(to - from + 1);
                s32 line_base = from * static_cast<s32>(kPitch);
                // Walk the sprite's 8-pixel columns that meet [left, right).
                for (s32 c = (left - x0) / 8; c * 8 + x0 < right; c++) {
                    // tile_left may be negative: at x -3 the first tile is passed with start 3 and
                    // width 5, so nothing is written left of the screen.
                    s32 tile_left = x0 + c * 8;
                    s32 a = left > tile_left ? left : tile_left;
                    s32 b = right < tile_left + 8 ? right : tile_left + 8;
                    if (a >= b) continue;
                    u32 tile = sp.h_flip ? (row_word - static_cast<u32>(c)) & 0xFFFF
                                         : (row_word + static_cast<u32>(c)) & 0xFFFF;
                    if (a == tile_left && b == tile_left + 8)
                        g_drawers.tile(tile, line_base + tile_left, row_offset, rows);
                    else
                        g_drawers.span(tile, line_base + tile_left, static_cast<u32>(a - tile_left),
                                       static_cast<u32>(b - a), row_offset, rows);
                }
            }
        }
    }
}
