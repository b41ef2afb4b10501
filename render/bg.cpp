// Background layer renderers for modes 0-6: walk the segment in line groups
// and each window span tile by tile, handing tiles to the drawer set.
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/gfx.h"

namespace {

// Draws one background over the lines of a segment. gfx_draw_bg puts the layer's format into
// g_layer and picks the tiled, mosaic, offset-per-tile or hires renderer, which looks up tile
// words in the map and calls the drawers with a pixel index and a row count. Lines that share a
// tile row and a scroll are drawn together. The tiled renderer also keeps column marks in
// g_render, so that tiles over untouched depths can go to the fresh drawer; those marks hold only
// while depth_fresh is set, and the other renderers end that.
struct BgFormat {
    u8 bpp;  // 0: the layer is not drawn in this mode
    u8 palette_shift;
    u8 palette_mask;
};

// Indexed by mode, then background; mode 7 has no row, so draw_bg rejects it before looking here.
// For tiled formats the shift equals the depth, as a 2 bpp palette spans 4 colours and a 4 bpp one
// 16; an 8 bpp layer has no palette number to apply.
const BgFormat kFormats[7][4] = {
    {{2, 2, 7}, {2, 2, 7}, {2, 2, 7}, {2, 2, 7}},
    {{4, 4, 7}, {4, 4, 7}, {2, 2, 7}, {0, 0, 0}},
    {{4, 4, 7}, {4, 4, 7}, {0, 0, 0}, {0, 0, 0}},
    {{8, 0, 0}, {4, 4, 7}, {0, 0, 0}, {0, 0, 0}},
    {{8, 0, 0}, {2, 2, 7}, {0, 0, 0}, {0, 0, 0}},
    {{4, 4, 7}, {2, 2, 7}, {0, 0, 0}, {0, 0, 0}},
    {{4, 4, 7}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

// What to add to a 16x16 entry to reach one of its 8x8 tiles (n, n+1, n+16, n+17). The first eight
// places serve the lower half on screen, the last eight the upper, with two places for each
// combination of flips.
const u16 kBigTileTable[16] = {16, 17, 17, 16, 0, 1, 1, 0, 0, 1, 1, 0, 16, 17, 17, 16};

// The four 2 KB screens of a map as VRAM byte addresses: TL, TR, BL, BR.
struct MapScreens {
    u32 s[4];
};

MapScreens map_screens(u32 bg) {
    const BgRegs& r = g_ppu.bg[bg & 3];
    MapScreens m;
    // The map base counts words, hence the doubling. Sums wrap inside 64 KB: base 0x7C00 with size
    // 1 gives a left screen at 0xF800 and a right one at 0x0000. A dimension that is not doubled
    // repeats the same screen, so callers can pick one of four without looking at the size.
    m.s[0] = (2u * r.map_base) & 0xFFFF;
    m.s[1] = (r.map_size & 1) ? (m.s[0] + 0x800) & 0xFFFF : m.s[0];
    m.s[2] = (r.map_size & 2) ? (m.s[1] + 0x800) & 0xFFFF : m.s[0];
    m.s[3] = (r.map_size & 1) ? (m.s[2] + 0x800) & 0xFFFF : m.s[2];
    return m;
}

inline u32 map_entry(u32 screen, u32 row, u32 column) {
    // A screen is 32 rows of 32 little-endian words, 64 bytes a row. Row and column are reduced
    // here, so callers may pass them unwrapped.
    u32 a = screen + 64 * (row & 31) + 2 * (column & 31);
    return g_mem.vram[a & 0xFFFF] | g_mem.vram[(a + 1) & 0xFFFF] << 8;
}

// Tile word of the 8x8 tile that covers background pixel (x, y).
inline u32 tile_at(const MapScreens& m, bool big, u32 x, u32 y) {
    if (!big) {
        u32 column = (x & 0x1FF) >> 3;
        u32 screen = (y & 0x100 ? 2 : 0) + (column >= 32 ? 1 : 0);
        return map_entry(m.s[screen], y >> 3, column);
    }
    // With 16x16 tiles the map is up to 1024 pixels wide; n counts 8-pixel halves, two to an
    // entry.
    u32 n = (x & 0x3FF) >> 3;
    u32 screen = (y & 0x200 ? 2 : 0) + (n > 63 ? 1 : 0);
    u32 entry = map_entry(m.s[screen], y >> 4, n >> 1);
    u32 flips = entry >> 14;
    // Picks the left half as seen on screen. Entry 0x4005 (flipped sideways) in its upper half has
    // flips 1, so place 10 adds 1 and the left half shows 0x4006; the next line steps back to
    // 0x4005 for the right half.
    u32 tile = (entry + kBigTileTable[(y & 8) ? 2 * flips : 8 + 2 * flips]) & 0xFFFF;
    if (n & 1) tile = (entry & 0x4000) ? tile - 1 : tile + 1;
    return tile & 0xFFFF;
}

// Bit 13 of a tile word is its priority. Test and write depth are set together and stay in
// g_render, so this must come before the drawer call for the same tile.
inline void set_depth(u32 tile, u8 low, u8 high) {
    g_render.depth_test = g_render.depth_write = (tile & 0x2000) ? high : low;
}

// Spans of a layer; the whole line when it is unrestricted.
struct SpanList {
    u32 count;
    u32 left[kMaxSpans], right[kMaxSpans];
};

SpanList layer_spans(u32 layer) {
    SpanList l;
    const WindowSpans* w = g_render.window_spans;
    // A count of 0 means no restriction, not an empty layer. A layer whose spans are all empty
    // ends up with l.count 0 instead, and nothing of it is drawn.
    if (!w || w->count[layer] == 0) {
        l.count = 1;
        l.left[0] = 0;
        l.right[0] = 256;
        return l;
    }
    l.count = 0;
    u32 n = w->count[layer] < kMaxSpans ? w->count[layer] : kMaxSpans;
    for (u32 i = 0; i < n; i++) {
        u32 left = w->left[i][layer], right = w->right[i][layer] > 256 ? 256 : w->right[i][layer];
        if (left >= right) continue;
        l.left[l.count] = left;
        l.right[l.count] = right;
        l.count++;
    }
    return l;
}

inline const BgLineScroll& scroll_of(u32 line, u32 bg) { return g_line_state[line].bg[bg & 3]; }

// Both offsets must agree, since a group of lines is drawn from one x and one starting y.
inline bool same_scroll(const BgLineScroll& a, const BgLineScroll& b) {
    return a.v_offset1 == b.v_offset1 && a.h_offset == b.h_offset;
}

// Lines from `line` sharing one tile row and, when per-line scroll is in
// force, one captured scroll; never past the segment end.
u32 line_group(u32 line, u32 bg, u32 row, bool per_line) {
    u32 n = 8 - row;
    u32 left = g_render.last_line - line + 1;
    if (n > left) n = left;
    if (per_line)
        for (u32 k = 1; k < n; k++)
            if (!same_scroll(scroll_of(line + k, bg), scroll_of(line, bg))) return k;
    return n;
}

// Columns: whether earlier layers' marks are read or this layer's kept;
// without either every tile meets fresh depths or none does.
template <bool Columns>
void bg_tiles_with(u32 bg, u8 low, u8 high, bool big, bool fresh, bool read, bool record) {
    MapScreens m = map_screens(bg);
    SpanList spans = layer_spans(bg);
    // With no scroll change noted, the first line's scroll serves the whole segment and the
    // line-by-line comparison is skipped.
    bool per_line = g_ppu.bg[bg].scroll_changed != 0;
    // Tiles of one layer never overlap, so where no layer has drawn yet a
    // tile meets only cleared depths.
    g_last_blank_tile = 0xFFFFFFFFu;
    for (u32 line = g_render.first_line; line <= g_render.last_line;) {
        const BgLineScroll& sc = scroll_of(per_line ? line : g_render.first_line, bg);
        // The sum may be negative; as an unsigned value it still wraps correctly, because tile_at
        // only looks at its low bits.
        u32 y = static_cast<u32>(static_cast<s32>(line) + sc.v_offset1);
        u32 row = y & 7;
        u32 rows = line_group(line, bg, row, per_line);
        s32 base = static_cast<s32>(line * kPitch);
        // Columns drawn on some line of the group before this layer (all when
        // the depths are not fresh), and those this layer draws in.
        u32 drawn = fresh ? 0 : ~0u, mine = 0;
        // Marks of all lines in the group are merged, so a column drawn on a single line counts as
        // drawn for the whole group.
        if (Columns && read)
            for (u32 k = line; k < line + rows; k++) drawn |= g_render.drawn_columns[k];
        for (u32 s = 0; s < spans.count; s++) {
            u32 pos = spans.left[s], width = spans.right[s] - spans.left[s];
            u32 x = pos + static_cast<u16>(sc.h_offset);
            u32 first = x & 7;
            if (first) {
                // The left edge may cut a tile. With scroll 3 at position 0, first is 3 and w is
                // 5; the index passed is that of the tile's own column 0, three pixels further
                // left, and the next tile starts at position 5.
                u32 w = 8 - first < width ? 8 - first : width;
                u32 tile = tile_at(m, big, x, y);
                if (tile != g_last_blank_tile) {
                    set_depth(tile, low, high);
                    g_drawers.span(tile, base + static_cast<s32>(pos) - static_cast<s32>(first),
                                   first, w, row * 8, rows);
                    if (Columns) mine |= gfx_column_bits(pos, pos + w);
                }
                pos += w;
                x += w;
                width -= w;
            }
            // Whole 8x8 tiles go to the drawer set a map row piece at a time.
            while (!big && rows == 1 && width >= 8) {
                u32 column = (x & 0x1FF) >> 3;
                u32 screen = (y & 0x100 ? 2 : 0) + (column >= 32 ? 1 : 0);
                // A run stops at the right edge of its 32-column screen, because the next screen
                // may lie elsewhere in VRAM: from column 30 it holds at most 2 tiles, and the loop
                // then looks up the screen again.
                u32 count = 32 - (column & 31);
                if (count > width / 8) count = width / 8;
                TileRun run;
                run.map = g_mem.vram + m.s[screen] + 64 * ((y >> 3) & 31) + 2 * (column & 31);
                run.count = count;
                run.index = base + static_cast<s32>(pos);
                run.row = row;
                run.low = low;
                run.high = high;
                if (Columns) {
                    u32 bits = gfx_column_bits(pos, pos + 8 * count);
                    // One flag covers the whole run, so a single column drawn earlier makes all
                    // its tiles take the tested way.
                    run.fresh = !(drawn & bits);
                    mine |= bits;
                } else {
                    run.fresh = fresh;
                }
                g_drawers.run(run);
                pos += 8 * count;
                x += 8 * count;
                width -= 8 * count;
            }
            // The fresh form stands in for gfx_plot_tile alone; a tile drawer of another set is
            // called whatever the marks say.
            bool plain = g_drawers.tile == gfx_plot_tile;
            // Reached with whole tiles left only for 16x16 tiles or groups of several lines, as
            // the run loop above uses up the others.
            for (; width >= 8; pos += 8, x += 8, width -= 8) {
                u32 tile = tile_at(m, big, x, y);
                if (tile == g_last_blank_tile) continue;
                set_depth(tile, low, high);
                // A tile off the 8-pixel grid touches two columns: position 13 gives 3 << 1,
                // columns 1 and 2. Since 8 pixels must still fit, the shift stays below 32.
                u32 bits = Columns ? ((pos & 7) ? 3u : 1u) << (pos >> 3) : 0;
                if (plain && (Columns ? !(drawn & bits) : fresh))
                    gfx_plot_tile_fresh(tile, base + static_cast<s32>(pos), row * 8, rows);
                else
                    g_drawers.tile(tile, base + static_cast<s32>(pos), row * 8, rows);
                mine |= bits;
            }
            if (width) {
                u32 tile = tile_at(m, big, x, y);
                if (tile != g_last_blank_tile) {
                    set_depth(tile, low, high);
                    g_drawers.span(tile, base + static_cast<s32>(pos), 0, width, row * 8, rows);
                    if (Columns) mine |= gfx_column_bits(pos, pos + width);
                }
            }
        }
        // The marks are added after all spans are done, and on each line of the group, so that a
        // later background sees them whichever way it groups its lines.
        if (Columns && record && mine)
            for (u32 k = line; k < line + rows; k++) g_render.drawn_columns[k] |= mine;
        line += rows;
    }
}

void bg_tiles(u32 bg, u8 low, u8 high, bool big) {
    // Columns are read only where an earlier layer marked them, and marked
    // only when a later background reads them.
    bool fresh = g_render.depth_fresh && (g_render.column_readers >> bg & 1);
    // A background the pass did not plan for leaves no marks behind it.
    if (!fresh) g_render.depth_fresh = 0;
    // Taken before gfx_begin_column_marks sets the flag. If nothing was marked yet, this layer is
    // the first and all its tiles are fresh.
    bool read = fresh && g_render.columns_marked;
    // Looks at higher-numbered backgrounds only, which are drawn later. With readers 0b111, BG 0
    // and 1 record and BG 2 does not.
    bool record = fresh && (g_render.column_readers >> (bg + 1));
    if (record) gfx_begin_column_marks();
    if (read || record) bg_tiles_with<true>(bg, low, high, big, fresh, read, record);
    else bg_tiles_with<false>(bg, low, high, big, fresh, false, false);
}

void set_start_palette(u32 mode, u32 bg) {
    // In mode 0 each background has its own 32 colours, so BG 2 starts at colour 64; the other
    // modes share the palette from 0.
    g_layer.start_palette = mode == 0 ? bg * 32 : 0;
    gfx_pick_palette();
}

}  // namespace

namespace {

// True when the layer marked the columns it drew in (or drew nothing).
bool draw_bg(u32 mode, u32 bg, u8 low_depth, u8 high_depth) {
    // Drawing nothing leaves the depths as they were, so these exits report true and depth_fresh
    // survives.
    if (mode > 6 || bg > 3) return true;
    const BgFormat& f = kFormats[mode][bg];
    if (!f.bpp) return true;
    const BgRegs& r = g_ppu.bg[bg];
    g_layer.tile_size = r.big_tiles ? 16 : 8;
    gfx_set_layer_depth(f.bpp);
    g_layer.tile_base = (2u * r.tile_base) & 0xFFFF;
    g_layer.palette_shift = f.palette_shift;
    g_layer.palette_mask = f.palette_mask;
    // Direct colour applies to the 8 bpp background of modes 3 and 4 when bit 0 of the colour
    // window select is set.
    g_layer.direct_colour = bg == 0 && (mode == 3 || mode == 4) &&
                            (g_render.colour_window_select & 1);
    // The table is refilled on first use after gfx_init or a brightness change, which both set the
    // dirty mark.
    if (g_layer.direct_colour && g_frame.direct_colour_dirty) gfx_fill_direct_colour_table();
    // Tested before the mode switch, so a background with mosaic goes this way in all modes. It
    // keeps no column marks, hence the false.
    if (g_ppu.mosaic_bg[bg] && g_ppu.mosaic_size > 1) {
        gfx_bg_mosaic(mode, bg, low_depth, high_depth);
        return false;
    }
    switch (mode) {
        case 0:
        case 1:
        case 3:
            set_start_palette(mode, bg);
            if (r.big_tiles) gfx_bg_tiles_16(mode, bg, low_depth, high_depth);
            else gfx_bg_tiles_8(mode, bg, low_depth, high_depth);
            return true;
        case 2:
        case 4:
            gfx_bg_offset_per_tile(mode, bg, low_depth, high_depth);
            return false;
        case 5:
        case 6:
            gfx_bg_hires(mode, bg, low_depth, high_depth);
            return false;
        default:
            return true;
    }
}

}  // namespace

void gfx_draw_bg(u32 mode, u32 bg, u8 low_depth, u8 high_depth) {
    // Once a layer has drawn without marking its columns, the marks no longer tell which depths
    // are untouched, so the layers after it must test them.
    if (!draw_bg(mode, bg, low_depth, high_depth)) g_render.depth_fresh = 0;
}

void gfx_bg_tiles_8(u32, u32 bg, u8 low, u8 high) { bg_tiles(bg & 3, low, high, false); }
void gfx_bg_tiles_16(u32, u32 bg, u8 low, u8 high) { bg_tiles(bg & 3, low, high, true); }

void gfx_bg_mosaic(u32 mode, u32 bg, u8 low, u8 high) {
    bg &= 3;
    u32 size = g_ppu.mosaic_size;
    if (size < 2) size = 2;
    if (size > 16) size = 16;
    bool big = g_ppu.bg[bg].big_tiles;
    MapScreens m = map_screens(bg);
    SpanList spans = layer_spans(bg);
    set_start_palette(mode, bg);
    // A tile word has 16 bits and never equals this, so nothing is skipped because of a blank tile
    // an earlier layer left here.
    g_last_blank_tile = 0xFFFFFFFFu;
    for (u32 line = g_render.first_line; line <= g_render.last_line;) {
        u32 t = line % size;
        u32 rows = size - t;
        if (rows > g_render.last_line - line + 1) rows = g_render.last_line - line + 1;
        for (u32 k = 1; k < rows; k++)
            if (!same_scroll(scroll_of(line + k, bg), scroll_of(line, bg))) {
                rows = k;
                break;
            }
        const BgLineScroll& sc = scroll_of(line, bg);
        u32 y = static_cast<u32>(static_cast<s32>(line - t) + sc.v_offset1);
        s32 base = static_cast<s32>(line * kPitch);
        for (u32 s = 0; s < spans.count; s++) {
            for (u32 pos = spans.left[s]; pos < spans.right[s];) {
                // Blocks also line up with screen column 0: with size 4 a span starting at 5 first
                // draws a piece of 3 pixels, then whole blocks from 8.
                u32 end = (pos / size + 1) * size;
                if (end > spans.right[s]) end = spans.right[s];
                u32 x = pos + static_cast<u16>(sc.h_offset);
                u32 tile = tile_at(m, big, x, y);
                if (tile != g_last_blank_tile) {
                    set_depth(tile, low, high);
                    g_drawers.mosaic(tile, base + static_cast<s32>(pos), x & 7, end - pos,
                                     (y & 7) * 8, rows);
                }
                pos = end;
            }
        }
        line += rows;
    }
}

namespace {

// Lines from `line` on which the layer and the offset layer keep their
// scroll, so that every piece of the line repeats on them; never past the
// segment end.
u32 offset_line_group(u32 line, u32 bg) {
    u32 n = 1;
    while (line + n <= g_render.last_line && same_scroll(scroll_of(line + n, bg), scroll_of(line, bg)) &&
           same_scroll(scroll_of(line + n, 2), scroll_of(line, 2)))
        n++;
    return n;
}

}  // namespace

void gfx_bg_offset_per_tile(u32 mode, u32 bg, u8 low, u8 high) {
    bg &= 3;
    bool big = g_ppu.bg[bg].big_tiles;
    u32 tile_px = big ? 16 : 8;
    u32 m_mask = big ? 1023 : 511;
    MapScreens m = map_screens(bg);
    MapScreens offsets = map_screens(2);
    SpanList spans = layer_spans(bg);
    // Tells a line without windows from one with spans, which decides below who may use the
    // layer's own scroll.
    bool restricted = g_render.window_spans && g_render.window_spans->count[bg] != 0;
    g_layer.start_palette = 0;
    gfx_pick_palette();
    g_last_blank_tile = 0xFFFFFFFFu;
    // The bit in an offset entry that makes it apply to this layer: 0x2000 for BG 0, 0x4000 for BG
    // 1.
    u32 apply_bit = 0x2000u << bg;
    for (u32 line = g_render.first_line; line <= g_render.last_line;) {
        const BgLineScroll& own = scroll_of(line, bg);
        const BgLineScroll& bg2 = scroll_of(line, 2);
        u32 lines = offset_line_group(line, bg);
        // The captured value is the scroll plus one; the offset map is read at the plain scroll,
        // and the screen line plays no part.
        u32 v2 = static_cast<u16>(bg2.v_offset1 - 1);
        u32 offset_row = (v2 >> 3) & 31;
        u32 offset_screen_v = (v2 & 0x100) ? 2 : 0;
        s32 base = static_cast<s32>(line * kPitch);
        for (u32 s = 0; s < spans.count; s++) {
            bool first_piece = true;
            for (u32 pos = spans.left[s]; pos < spans.right[s];) {
                s32 v1 = own.v_offset1;
                u32 h = static_cast<u16>(own.h_offset);
                // The leftmost tile of the screen has no offset entry and keeps the layer's
                // scroll. A span that starts further right is already past it and looks its entry
                // up.
                bool own_offsets = first_piece && (pos == 0 || !restricted);
                if (!own_offsets) {
                    // The minus 1 makes the second tile column read the first entry: with BG 2
                    // scroll 0, position 8 gives 7 >> 3 = 0 and position 16 gives 1.
                    u32 column = ((pos + static_cast<u16>(bg2.h_offset) - 1) & m_mask) >> 3;
                    // 16x16 columns run to 127: all above 31 are on the right.
                    u32 screen = offset_screen_v + (column > 31 ? 1 : 0);
                    u32 entry = map_entry(offsets.s[screen], offset_row, column);
                    // Mode 4 has one entry a column, and bit 15 decides whether it replaces the
                    // vertical or the horizontal scroll. The vertical form adds 1 to match
                    // v_offset1.
                    if (mode == 4) {
                        if (entry & apply_bit) {
                            if (entry & 0x8000) v1 = static_cast<s32>(entry & 0xFFFF) + 1;
                            else h = entry;
                        }
                    } else {
                        // In mode 2 the vertical entry lies one map row below the horizontal one;
                        // from row 31 it wraps to row 0 of the screen above or below.
                        u32 vscreen = screen, vrow = offset_row + 1;
                        if (vrow > 31) {
                            vrow = 0;
                            vscreen ^= 2;
                        }
                        u32 ventry = map_entry(offsets.s[vscreen], vrow, column);
                        // Only whole tiles are taken from the entry, the fine scroll stays the
                        // layer's own: entry 0x2015 with h 3 gives 0x2013.
                        if (entry & apply_bit) h = (entry & ~7u) | (h & 7);
                        if (ventry & apply_bit) v1 = static_cast<s32>(ventry & 0xFFFF) + 1;
                    }
                }
                u32 x = (pos + h) & 0xFFFF;
                u32 end = pos + (tile_px - (x & (tile_px - 1)));
                // A drawer call covers one 8x8 tile, so a 16x16 tile is cut in its middle: at x 3
                // within it the piece is 5 pixels, not 13.
                if (end - pos > 8) end = pos + 8 - (x & 7);
                // A first piece also ends at the 8-pixel screen column, so a window edge at 13
                // gives at most 3 pixels before the offset entry is looked up anew.
                if (first_piece) {
                    u32 screen_end = (pos / 8 + 1) * 8;
                    if (end > screen_end) end = screen_end;
                }
                if (end > spans.right[s]) end = spans.right[s];
                // The piece repeats down the group, one tile row at a time.
                s32 at = base + static_cast<s32>(pos) - static_cast<s32>(x & 7);
                for (u32 k = 0; k < lines;) {
                    // The vertical offset may differ from column to column, so the tile rows are
                    // split for each piece and not once for the line.
                    u32 y = static_cast<u32>(static_cast<s32>(line + k) + v1);
                    u32 rows = 8 - (y & 7);
                    if (rows > lines - k) rows = lines - k;
                    u32 tile = tile_at(m, big, x, y);
                    if (tile != g_last_blank_tile) {
                        set_depth(tile, low, high);
                        g_drawers.span(tile, at + static_cast<s32>(k * kPitch), x & 7, end - pos,
                                       (y & 7) * 8, rows);
                    }
                    k += rows;
                }
                first_piece = false;
                pos = end;
            }
        }
        line += lines;
    }
}

void gfx_bg_hires(u32, u32 bg, u8 low, u8 high) {
    bg &= 3;
    bool big = g_ppu.bg[bg].big_tiles;
    MapScreens m = map_screens(bg);
    SpanList spans = layer_spans(bg);
    g_layer.start_palette = 0;
    gfx_pick_palette();
    g_last_blank_tile = 0xFFFFFFFFu;
    for (u32 line = g_render.first_line; line <= g_render.last_line;) {
        const BgLineScroll& sc = scroll_of(line, bg);
        u32 y = static_cast<u32>(static_cast<s32>(line) + sc.v_offset1);
        u32 row = y & 7;
        // Scroll is compared line by line whether or not a change was noted.
        u32 rows = line_group(line, bg, row, true);
        s32 base = static_cast<s32>(line * kPitch);
        for (u32 s = 0; s < spans.count; s++) {
            // Widths and x count half pixels, 512 to a line, while index counts the 256 stored
            // pixels. Both start even, so a piece never begins on half a stored pixel.
            u32 width = 2 * (spans.right[s] - spans.left[s]);
            u32 x = (2u * static_cast<u16>(sc.h_offset) + 2 * spans.left[s]) & 0x3FF;
            s32 index = base + static_cast<s32>(spans.left[s]);
            while (width) {
                u32 j = x >> 3;
                u32 screen_x = j > 63 ? 1 : 0;
                u32 tile;
                if (!big) {
                    u32 screen = (y & 0x100 ? 2 : 0) + screen_x;
                    // A map entry is 16 half pixels wide in both tile sizes, hence x >> 4; big
                    // tiles only add the second tile row.
                    u32 entry = map_entry(m.s[screen], y >> 3, (x >> 4) & 31);
                    // The second tile is due in the right half, or in the left half when the entry
                    // is flipped sideways; the two conditions cancel each other.
                    bool right = ((entry & 0x4000) != 0) != ((x & 8) != 0);
                    tile = right ? (entry + 1) & 0xFFFF : entry;
                } else {
                    u32 screen = (y & 0x200 ? 2 : 0) + screen_x;
                    u32 entry = map_entry(m.s[screen], y >> 4, (x >> 4) & 31);
                    bool lower = ((y & 8) != 0) != ((entry & 0x8000) != 0);
                    bool right = ((x & 8) != 0) != ((entry & 0x4000) != 0);
                    tile = (entry + (lower ? 16 : 0) + (right ? 1 : 0)) & 0xFFFF;
                }
                u32 start = x & 7;
                u32 w = 8 - start < width ? 8 - start : width;
                if (tile != g_last_blank_tile) {
                    set_depth(tile, low, high);
                    s32 at = index - static_cast<s32>(start / 2);
                    if (start == 0 && w == 8) g_plot_hires(tile, at, row * 8, rows);
                    else g_plot_span_hires(tile, at, start, w, row * 8, rows);
                }
                // Stored pixels covered by the piece: a whole tile advances 4, a piece from 6 to 8
                // advances (6 + 2 + 1) / 2 - 3 = 1.
                index += static_cast<s32>((start + w + 1) / 2 - start / 2);
                x = (x + w) & 0x3FF;
                width -= w;
            }
        }
        line += rows;
    }
}
