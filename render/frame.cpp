// Frame pipeline: per-line capture, the deferred-write queue replayed
// between segments, and the three ways a segment of lines is drawn.
#include <cstdlib>
#include <cstring>

#include "core/cheat.h"
#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/colour_math.h"
#include "render/deferred.h"
#include "render/gfx.h"

// Turns captured lines and queued register changes into pixels. gfx_begin_frame empties the queue
// and resets the line counters, gfx_capture_line_state records each line's scroll, and
// gfx_render_pending_lines walks the queue, cutting the lines into segments at the changes that
// matter. draw_segment then sends each segment down one of three paths: blended, main screen
// alone, or plain without transparency. The register values written and the working copies in
// g_render are separate, because a path may alter the copies. gfx_finish_frame draws what is left
// and hands the picture over.
DeferredWriteQueue g_deferred;
RenderTarget g_render;
// Written by gfx_capture_line_state and read by the background renderers when the line is drawn,
// which may be much later, after the scroll registers have moved on.
LineState g_line_state[kPageLines];
Mode7LineState g_mode7_line_state[kPageLines];

namespace {

// One entry for each 16-bit pixel value, so any masked pixel is a valid index.
constexpr u32 kTableEntries = 65536;

inline u8 reg(u32 address) { return g_mem.register_image ? g_mem.register_image[address & 0x7FFF] : 0; }

// The distances go through integers, as subtracting pointers into different buffers is undefined.
// The first counts 16-bit pixels, the second bytes.
void update_offsets() {
    // Kept for callers that add them to pointers; the renderer itself reaches
    // the sub screen and its depths by index.
    g_render.sub_screen_offset =
        static_cast<s32>((reinterpret_cast<intptr_t>(g_render.sub_screen) -
                          reinterpret_cast<intptr_t>(g_render.main_screen)) /
                         static_cast<intptr_t>(sizeof(u16)));
    g_render.depth_offset = static_cast<s32>(reinterpret_cast<intptr_t>(g_render.sub_screen_depth) -
                                             reinterpret_cast<intptr_t>(g_render.main_screen_depth));
}

const u8* brightness_row() {
    if (!g_frame.brightness_row) ppu_apply_brightness();
    return g_frame.brightness_row;
}

// The last line a segment may reach: captured, inside the screen height and
// inside the page the frame started with.
s32 last_drawable_line() {
    // With nothing captured this is -1, and the drawing loop does not run. With 225 lines captured
    // and a height of 224 the result is 223.
    s32 last = static_cast<s32>(g_frame.capture_end) - 1;
    s32 height = static_cast<s32>(g_ppu.screen_height);
    if (last > height - 1) last = height - 1;
    s32 page = static_cast<s32>(g_frame.output_height);
    if (last > page - 1) last = page - 1;
    if (last > static_cast<s32>(kPageLines) - 1) last = kPageLines - 1;
    return last;
}

void fill_line(u16* pixels, u32 line, u32 left, u32 right, u16 colour) {
    u16* p = pixels + line * kPitch;
    for (u32 x = left; x < right; x++) p[x] = colour;
}

// Blocks of 64 bytes of one word from a word-aligned p. The line fills are a
// large part of a frame's fixed cost: on the handheld eight registers go out
// a store.
void fill_blocks(void* p, u32 word, u32 blocks) {
#if defined(__arm__)
    // The count is tested after the stores, so blocks must be at least 1. Each round writes eight
    // registers twice, 64 bytes.
    asm volatile(
        "mov r3, %[w]\n\tmov r4, %[w]\n\tmov r5, %[w]\n\tmov r6, %[w]\n\t"
        "mov r7, %[w]\n\tmov r8, %[w]\n\tmov r9, %[w]\n\tmov r10, %[w]\n"
        "1:\n\t"
        "stmia %[p]!, {r3-r10}\n\t"
        "stmia %[p]!, {r3-r10}\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b"
        : [p] "+r"(p), [n] "+r"(blocks)
        : [w] "r"(word)
        : "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
#else
    u8* q = static_cast<u8*>(__builtin_assume_aligned(p, 4));
    for (u32 x = 0; x < 64 * blocks; x += 16) {
        memcpy(q + x, &word, 4);
        memcpy(q + x + 4, &word, 4);
        memcpy(q + x + 8, &word, 4);
        memcpy(q + x + 12, &word, 4);
    }
#endif
}

// A whole line of one colour, in blocks when the line is word aligned.
void fill_whole_line(u16* pixels, u32 line, u16 colour) {
    u16* p = pixels + line * kPitch;
    // The block fill stores whole words and needs an aligned start; other lines go pixel by pixel.
    if (reinterpret_cast<uintptr_t>(p) & 3) {
        fill_line(pixels, line, 0, 256, colour);
        return;
    }
    // A line is 256 pixels of 2 bytes, so 8 blocks; the multiplication doubles the colour into
    // both halves of the word, 0xF800 to 0xF800F800.
    fill_blocks(p, colour * 0x10001u, 8);
}

// The 256 depths of a line.
void fill_depth_line(u8* d, u8 value) {
    if (reinterpret_cast<uintptr_t>(d) & 3) memset(d, value, 256);
    else fill_blocks(d, value * 0x01010101u, 4);
}

// Depth buffers have kPitch entries a line like the screens, so one index serves pixel and depth.
// Only the segment's lines are touched; others may already be drawn.
void clear_depth(u8* depth, u8 value) {
    for (u32 line = g_render.first_line; line <= g_render.last_line; line++)
        fill_depth_line(depth + line * kPitch, value);
}

// Calls f(left, right) for each non-empty span of a layer, or once for the
// whole line when the layer is unrestricted.
template <class F>
void for_each_span(const WindowSpans& w, u32 layer, F f) {
    if (w.count[layer] == 0) {
        f(0u, 256u);
        return;
    }
    u32 n = w.count[layer] < kMaxSpans ? w.count[layer] : kMaxSpans;
    for (u32 i = 0; i < n; i++) {
        u32 left = w.left[i][layer], right = w.right[i][layer] > 256 ? 256 : w.right[i][layer];
        if (left < right) f(left, right);
    }
}

// The backgrounds draw_layers_plain_path draws (bit n for BG n).
u32 plain_path_bgs() {
    // Must pick the same backgrounds as the use() test in draw_layers_plain_path: the column marks
    // are planned from this set.
    u32 enabled = gfx_enabled_layers();
    u32 shown = g_render.main_layers;
    if (g_render.colour_math_select & 0x3F) shown |= g_render.sub_layers;
    return enabled & shown & 0xF;
}

void draw_layers_plain_path() {
    u8 cgadsub = g_render.colour_math_select;
    u8 main = g_render.main_layers, sub = g_render.sub_layers;
    u32 enabled = gfx_enabled_layers();
    // Besides answering, this sets the window spans for the layer, so it has to be called right
    // before that layer is drawn. A layer on both screens is drawn once, with the main screen's
    // windows.
    auto use = [&](u32 bit) -> bool {
        if (!(enabled & bit)) return false;
        if (main & bit) {
            g_render.window_spans = &g_frame.main_windows;
            return true;
        }
        if ((sub & bit) && (cgadsub & 0x3F)) {
            g_render.window_spans = &g_frame.sub_windows;
            return true;
        }
        return false;
    };
    u32 mode = g_ppu.bg_mode & 7;
    if (mode == 7) {
        g_render.window_spans = &g_frame.main_windows;
        gfx_draw_mode7_flat(g_render.main_screen);
        if (use(0x10)) gfx_draw_sprites(0, 0);
        return;
    }
    // Layers need not come back to front, since the depths decide what shows. Each background gets
    // two depths, for tiles without and with priority; in mode 1 BG 2 rises to 17, above the other
    // backgrounds, when bg3_priority is set.
    if (use(0x10)) gfx_draw_sprites(0, 0);
    if (mode <= 1) {
        if (use(1)) gfx_draw_bg(mode, 0, 10, 14);
        if (use(2)) gfx_draw_bg(mode, 1, 9, 13);
        if (use(4)) gfx_draw_bg(mode, 2, 3, g_ppu.bg3_priority ? 17 : 6);
        if (mode == 0 && use(8)) gfx_draw_bg(mode, 3, 2, 5);
    } else {
        if (use(1)) gfx_draw_bg(mode, 0, 5, 13);
        // Mode 6 has a single background; the second one is skipped there.
        if (mode != 6 && use(2)) gfx_draw_bg(mode, 1, 2, 9);
    }
}

// Path 3: no colour maths at all; sub-screen layers join the main screen.
void draw_segment_plain() {
    u8 cgadsub = g_render.colour_math_select;
    u32 backdrop = g_frame.palette[0] & 0xFFFF;
    u32 r = g_ppu.fixed_colour[0], g = g_ppu.fixed_colour[1], b = g_ppu.fixed_colour[2];
    // With no blending on this path, a fixed colour that would be added to the backdrop replaces
    // it instead, if it is not black.
    if (!(cgadsub & 0x80) && (cgadsub & 0x20) && (r | g | b))
        backdrop = b | r << 11 | g << 6 | 0x20;
    if (g_ppu.forced_blank) {
        for (u32 line = g_render.first_line; line <= g_render.last_line; line++)
            fill_whole_line(g_render.main_screen, line, 0);
        return;
    }
    gfx_select_drawer_set(1);
    for (u32 line = g_render.first_line; line <= g_render.last_line; line++)
        fill_whole_line(g_render.main_screen, line, static_cast<u16>(backdrop));
    clear_depth(g_render.main_screen_depth, 0);
    g_render.target_depth = g_render.main_screen_depth;
    g_render.target_screen = g_render.main_screen;
    // Comes after the depths are cleared and before the first layer, because it declares them
    // untouched.
    gfx_mark_fresh_depth(g_ppu.bg_mode & 7, plain_path_bgs());
    draw_layers_plain_path();
    // The promise ends with the segment, so that a later draw does not take used depths for
    // cleared ones.
    g_render.depth_fresh = 0;
}

// Path 2: the main screen alone, no maths.
void draw_segment_main_only() {
    u32 backdrop = g_ppu.forced_blank ? 0 : g_frame.palette[0] & 0xFFFF;
    const WindowSpans& mw = g_frame.main_windows;
    for (u32 line = g_render.first_line; line <= g_render.last_line; line++) {
        // Entry 5 of the windows is the colour window. Where it restricts the main screen the line
        // is made black first and the backdrop painted inside the spans only.
        if (mw.count[5] == 0) {
            fill_whole_line(g_render.main_screen, line, static_cast<u16>(backdrop));
        } else {
            fill_whole_line(g_render.main_screen, line, 0);
            if (backdrop)
                for_each_span(mw, 5, [&](u32 l, u32 r) {
                    fill_line(g_render.main_screen, line, l, r, static_cast<u16>(backdrop));
                });
        }
    }
    // Under forced blank the fill above was already black, and no layer may cover it.
    if (g_ppu.forced_blank) return;
    clear_depth(g_render.main_screen_depth, 0);
    g_render.target_depth = g_render.main_screen_depth;
    gfx_draw_screen_layers(g_render.main_screen, 0, 1, 0);
}

// What the backdrop pass of a colour-maths segment reads, in one record so
// that its scan of the depths keeps the registers to itself.
struct Backdrop {
    u16* main;
    const u16* sub;
    const u8* main_depth;
    const u8* sub_depth;
    u32 bd, fixed, d_colour, form;
    bool maths, windowed;
};

// The colour of backdrop pixel i (main depth 0); false leaves it as it is.
inline bool backdrop_colour(const Backdrop& b, u32 i, u32* colour) {
    *colour = b.bd;
    // Without maths on the backdrop the plain colour stands, whatever the sub screen holds.
    if (!b.maths) return true;
    // The sub depth tells what lies behind: 0 is outside the sub screen's colour window, 1 the
    // fixed colour, 2 and above a drawn layer.
    u8 h = b.sub_depth[i];
    // Adding to a black backdrop gives the second colour itself, so no sum is needed. With a
    // windowed main screen the pixel was set beforehand by the copy in draw_segment_maths and is
    // left alone.
    if (b.form == 0 && b.bd == 0) {
        if (b.windowed) return false;
        *colour = h == 0 ? 0 : h == 1 ? b.fixed : b.sub[i];
    } else if (h == 1) {
        *colour = b.d_colour;
    } else if (h >= 2) {
        u32 s = b.sub[i];
        switch (b.form) {
            case 0xC0: *colour = gfx_sub_half(b.bd, s); break;
            case 0x80: *colour = gfx_sub_clamp(b.bd, s); break;
            case 0x40: *colour = gfx_add_average(b.bd, s); break;
            default: *colour = gfx_add_saturate(s, b.bd); break;
        }
    }
    return true;
}

inline void backdrop_pixel(const Backdrop& b, u32 i) {
    u32 colour;
    // Depth 0 means no layer drew here; drawn pixels were blended by their own drawers and must
    // not be touched again.
    if (!b.main_depth[i] && backdrop_colour(b, i, &colour)) b.main[i] = static_cast<u16>(colour);
}

__attribute__((noinline)) void backdrop_word(const Backdrop& b, u32 i) {
    backdrop_pixel(b, i);
    backdrop_pixel(b, i + 1);
    backdrop_pixel(b, i + 2);
    backdrop_pixel(b, i + 3);
}

// Path 1: sub screen first, then the main screen blended over it, then the
// backdrop.
void draw_segment_maths() {
    // The row maps 5-bit components to the current brightness, so the fixed colour dims along with
    // the palette. Green goes to bit 6, leaving the guard bit 5 clear for the colour maths.
    const u8* row = brightness_row();
    g_render.fixed_colour = row[g_ppu.fixed_colour[2] & 31] | row[g_ppu.fixed_colour[0] & 31] << 11 |
                            row[g_ppu.fixed_colour[1] & 31] << 6;
    const WindowSpans& mw = g_frame.main_windows;
    const WindowSpans& sw = g_frame.sub_windows;
    u8 cgwsel = g_render.colour_window_select, cgadsub = g_render.colour_math_select;
    u16* main = g_render.main_screen;
    u16* sub = g_render.sub_screen;
    u8* main_depth = g_render.main_screen_depth;
    u8* sub_depth = g_render.sub_screen_depth;

    clear_depth(main_depth, 0);
    // The full add and subtract plotters take the second colour of every
    // pixel from the sub screen, so its undrawn pixels get theirs here. Not
    // in mode 7, whose flat form draws sub-screen pixels without depth.
    bool fill_sub = !(cgadsub & 0x40) && (g_ppu.bg_mode & 7) != 7;
    gfx_use_filled_sub_screen(fill_sub);
    u16 fixed_pixel = static_cast<u16>(g_render.fixed_colour);
    for (u32 line = g_render.first_line; line <= g_render.last_line; line++) {
        u8* d = sub_depth + line * kPitch;
        // Prepares the sub depths that backdrop_colour reads later: 1 where the fixed colour
        // applies, 0 outside the colour window. Layers drawn afterwards overwrite them.
        if (sw.count[5] == 0) {
            fill_depth_line(d, 1);
            if (fill_sub) fill_whole_line(sub, line, fixed_pixel);
        } else {
            fill_depth_line(d, 0);
            if (fill_sub) fill_whole_line(sub, line, 0);
            for_each_span(sw, 5, [&](u32 l, u32 r) {
                memset(d + l, 1, r - l);
                if (fill_sub) fill_line(sub, line, l, r, fixed_pixel);
            });
        }
    }
    // The sub screen is drawn only when bit 1 names it as second colour and a layer is on it.
    // Otherwise its depths stay at 0 and 1, and the fixed colour serves.
    if ((cgwsel & 0x30) != 0x30 && (cgwsel & 2) && (g_render.sub_layers & 0x1F)) {
        g_render.target_depth = sub_depth;
        gfx_draw_screen_layers(sub, 1, 1, 0);
    }
    // With a windowed main screen, pixels outside the window count as black, so a drawn sub-screen
    // pixel shows through as it is. This needs the finished sub screen and must precede the main
    // layers.
    if (mw.count[5] != 0)
        for (u32 line = g_render.first_line; line <= g_render.last_line; line++)
            for (u32 x = 0; x < 256; x++) {
                u32 i = line * kPitch + x;
                main[i] = sub_depth[i] >= 2 ? sub[i] : 0;
            }
    g_render.target_depth = main_depth;
    // The main layers blend with the sub screen while being drawn, so it has to be complete by
    // now.
    gfx_draw_screen_layers(main, 0, 0, 32);

    u32 bd = g_frame.palette[0] & 0xFFFF;
    u32 fixed = g_render.fixed_colour & 0xFFFF;
    // With the fixed colour as second colour the backdrop halves as the
    // tiles of that drawer set do; the fixed colour standing in for an empty
    // sub screen is never halved.
    u32 d_colour;
    if (!(cgwsel & 2) && (cgadsub & 0x40))
        d_colour = (cgadsub & 0x80) ? gfx_sub_half_fixed(bd, fixed) : gfx_add_average(bd, fixed);
    else
        d_colour = (cgadsub & 0x80) ? gfx_table_sub(bd, fixed) : gfx_table_add(bd, fixed);
    Backdrop pass = {main, sub, main_depth, sub_depth, bd, fixed, d_colour,
                     cgadsub & 0xC0u, (cgadsub & 0x20) != 0, mw.count[5] != 0};
    for (u32 line = g_render.first_line; line <= g_render.last_line; line++) {
        for_each_span(mw, 5, [&](u32 l, u32 r) {
            u32 i = line * kPitch + l, end = line * kPitch + r;
            // Single pixels up to the first word-aligned depth, because the scan below reads whole
            // words.
            for (; i < end && (reinterpret_cast<uintptr_t>(main_depth + i) & 3); i++) backdrop_pixel(pass, i);
            // Then four pixels a step: a word without a 0 byte is all drawn.
            // The constants are pinned in registers, which the compiler would
            // otherwise reload on every word.
            u32 ones = 0x01010101u, highs = 0x80808080u;
            asm("" : "+r"(ones), "+r"(highs));
            // Not 0 exactly when one of the four bytes is 0. For 0x05000A01 the difference is
            // 0x03FF0900, and the masks leave 0x00800000. The result says that there is a gap;
            // backdrop_word looks at each pixel again to find it.
            auto zeros = [&](const u8* at) {
                u32 w;
                memcpy(&w, static_cast<const u8*>(__builtin_assume_aligned(at, 4)), 4);
                return (w - ones) & ~w & highs;
            };
            const u8* p = main_depth + i;
            // Rounds down to steps of 8. Of 23 pixels left, 16 go through this loop, 4 through the
            // single word after it and 3 through the last loop.
            const u8* stop = p + ((end - i) & ~7u);
            // Two words a step; most steps find both drawn.
            for (; p != stop; p += 8) {
                u32 a = zeros(p), b = zeros(p + 4);
                if (!(a | b)) continue;
                if (a) backdrop_word(pass, static_cast<u32>(p - main_depth));
                if (b) backdrop_word(pass, static_cast<u32>(p + 4 - main_depth));
            }
            if (((end - i) & 4) && zeros(p)) backdrop_word(pass, static_cast<u32>(p - main_depth));
            // Moves i past both word steps, which advanced p and not i.
            i += (end - i) & ~3u;
            for (; i < end; i++) backdrop_pixel(pass, i);
        });
    }
}

}  // namespace

void gfx_mark_fresh_depth(u32 mode, u32 bgs) {
    g_render.depth_fresh = 1;
    g_render.columns_marked = 0;
    // Only plain tiled backgrounds look at the drawn columns.
    static const u8 kTiled[8] = {0xF, 7, 0, 3, 0, 0, 0, 0};
    // Mode 1 with three backgrounds gives readers 7; if BG 1 has mosaic, bit 1 is removed and 5
    // remains, since mosaic drawing neither reads nor leaves marks.
    u32 readers = bgs & kTiled[mode & 7];
    if (g_ppu.mosaic_size > 1)
        for (u32 n = 0; n < 4; n++)
            if (g_ppu.mosaic_bg[n]) readers &= ~(1u << n);
    g_render.column_readers = static_cast<u8>(readers);
}

void gfx_begin_column_marks() {
    // Clears the marks once after each gfx_mark_fresh_depth; further calls keep what earlier
    // layers recorded.
    if (g_render.columns_marked) return;
    g_render.columns_marked = 1;
    for (u32 line = g_render.first_line; line <= g_render.last_line && line < kPageLines; line++)
        g_render.drawn_columns[line] = 0;
}

// Both line numbers are inclusive. gfx_begin_column_marks must have run before, or its first call
// would wipe these marks.
void gfx_mark_drawn(u32 first, u32 last, u32 left, u32 right) {
    u32 bits = gfx_column_bits(left, right);
    for (u32 line = first; line <= last && line < kPageLines; line++) g_render.drawn_columns[line] |= bits;
}

namespace {

void apply_entry(DeferredWrite* e);

void draw_segment() {
    if (g_settings.transparencies) {
        if (g_render.hires_blend) {
            // Shows the two screens as an average: 0x5F is a halved addition for all layers, but
            // not for the backdrop.
            g_render.colour_math_select = 0x5F;
            // Backgrounds stay on the main screen only if the sub screen has them too, and the sub
            // screen gains those of the main one. Main 0x13 and sub 0x02 become 0x12 and 0x03.
            // Only the working copies change; the next segment reloads them from the written
            // values.
            g_render.main_layers = static_cast<u8>((g_render.main_layers & 0x10) |
                                                   (g_render.main_layers & g_render.sub_layers_written & 0xF));
            g_render.sub_layers = static_cast<u8>(g_render.sub_layers | (g_render.main_layers_written & 0xF));
            g_render.colour_window_select |= 2;
        }
        u8 cgwsel = g_render.colour_window_select;
        // The costly path is taken only if some layer takes part in maths and the window setting
        // leaves room for it: 0x30 rules it out, and 0x10 needs at least one colour-window span in
        // the sub windows.
        bool maths = !g_ppu.forced_blank && (g_render.colour_math_select & 0x3F) &&
                     (cgwsel & 0x30) != 0x30 &&
                     ((cgwsel & 0x30) != 0x10 || g_frame.sub_windows.count[5] != 0);
        if (maths) draw_segment_maths();
        else draw_segment_main_only();
    } else {
        draw_segment_plain();
    }
}

// A brightness change inside a run of queued writes only marks the colour
// table: it is rebuilt once, before anything is drawn from it and before the
// run ends, however many changes the run holds.
void refresh_palette() {
    if (g_frame.palette_stale) ppu_apply_brightness();
}

// Brings the registers up to date without drawing; entries are applied in the order they were
// queued, so the last change to a register wins.
void apply_all_and_empty() {
    u32 n = g_deferred.count < kDeferredQueueSize ? g_deferred.count : kDeferredQueueSize;
    for (u32 j = 0; j < n; j++) apply_entry(&g_deferred.entries[j]);
    g_deferred.count = 0;
    refresh_palette();
}

void fill_colour_tables(u16* dbl, u16* sub, u16* half) {
    for (u32 i = 0; i < kTableEntries; i++) {
        u32 u = i & 0x1F, m = (i >> 5) & 0x3F, l = i >> 11;
        // Doubling saturates in each component by itself: blue 10 becomes 20, blue 20 becomes 31.
        u32 du = 2 * u > 31 ? 31 : 2 * u, dm = 2 * m > 63 ? 63 : 2 * m, dl = 2 * l > 31 ? 31 : 2 * l;
        dbl[i] = static_cast<u16>(du | dm << 5 | dl << 11);
        // The index is a halved difference whose top bit says that nothing was borrowed. In
        // gfx_table_sub blue 20 - 6 gives index 23, and doubling its low bits returns 14. The
        // floor is 1 and not 0, because gfx_table_sub afterwards takes off the low bit of s, which
        // must not borrow from the next component.
        u32 b = ((u & 0x10) && (u & 0xF)) ? (u << 1) & 0x1F : 1;
        u32 g = ((m & 0x20) && (m & 0x1F)) ? (m << 1) & 0x3F : 1;
        u32 r = ((l & 0x10) && (l & 0xF)) ? (l << 1) & 0x1F : 1;
        sub[i] = static_cast<u16>(b | g << 5 | r << 11);
        // The same difference left halved, 7 for 20 - 6. Nothing is subtracted afterwards, so a
        // borrow can give 0.
        b = (u & 0x10) ? u & 0xF : 0;
        g = (m & 0x20) ? m & 0x1F : 0;
        r = (l & 0x10) ? l & 0xF : 0;
        half[i] = static_cast<u16>(b | g << 5 | r << 11);
    }
}

}  // namespace

// Does nothing until all three tables exist.
void gfx_fill_colour_tables() {
    if (g_render.double_table && g_render.subtract_table && g_render.half_subtract_table)
        fill_colour_tables(g_render.double_table, g_render.subtract_table,
                           g_render.half_subtract_table);
}

int gfx_init() {
    gfx_install_drawer_set(8);
    g_plot_hires = gfx_plot_tile_hires;
    g_plot_span_hires = gfx_plot_tile_span_hires;
    g_frame.direct_colour_dirty = 1;
    update_offsets();
    g_frame.sprites_dirty = 1;
    ppu_apply_brightness();

    u16** tables[3] = {&g_render.double_table, &g_render.subtract_table,
                       &g_render.half_subtract_table};
    bool allocated[3] = {false, false, false};
    for (int t = 0; t < 3; t++) {
        // A table left from an earlier call is kept, so calling again neither leaks nor moves it.
        if (*tables[t]) continue;
        *tables[t] = static_cast<u16*>(malloc(kTableEntries * sizeof(u16)));
        if (!*tables[t]) {
            // On failure only the tables allocated by this call are freed; those that existed
            // before stay valid.
            for (int k = 0; k < 3; k++)
                if (allocated[k]) {
                    free(*tables[k]);
                    *tables[k] = nullptr;
                }
            return 0;
        }
        allocated[t] = true;
    }
    gfx_fill_colour_tables();
    return 1;
}

void gfx_release_tables() {
    free(g_render.double_table);
    free(g_render.subtract_table);
    free(g_render.half_subtract_table);
    // Cleared pointers make a second release harmless and let gfx_init allocate again.
    g_render.double_table = g_render.subtract_table = g_render.half_subtract_table = nullptr;
}

void gfx_reset_registers() {
    // Written values and working copies are cleared together, so neither carries layers over a
    // reset.
    g_render.main_layers = g_render.main_layers_written = 0;
    g_render.sub_layers = g_render.sub_layers_written = 0;
    g_render.main_window_layers_written = g_render.sub_window_layers_written = 0;
    g_render.colour_window_select = g_render.colour_window_select_written = 0;
    g_render.colour_math_select = g_render.colour_math_select_written = 0;
    g_render.hires_blend = 0;
}

void gfx_begin_frame() {
    // Comes before the render_frame test: a frame that is not drawn must still take over its
    // register changes.
    apply_all_and_empty();
    if (!g_frame.render_frame) return;
    // The buffers are checked after port_begin_frame. If it fails or one is missing, render_frame
    // goes to 0, which also turns off capture, drawing and port_end_frame for this frame.
    if (!port_begin_frame() || !g_render.main_screen || !g_render.sub_screen ||
        !g_render.main_screen_depth || !g_render.sub_screen_depth) {
        g_frame.render_frame = 0;
        return;
    }
    g_frame.first_undrawn_line = g_frame.capture_end = 0;
    // At most kPageLines - 1 lines, so drawing stays inside the per-line arrays.
    g_frame.output_height = g_ppu.screen_height > kPageLines - 1 ? kPageLines - 1 : g_ppu.screen_height;
    g_frame.output_width = 256;
    update_offsets();
    // Forces the spans to be built before the first segment, even if no window register changes in
    // this frame.
    g_ppu.windows_changed = 1;
    for (BgRegs& bg : g_ppu.bg) bg.scroll_changed = 0;
}

void gfx_capture_line_state(u32 line) {
    if (!g_frame.render_frame || line >= kPageLines) return;
    LineState& s = g_line_state[line];
    for (u32 n = 0; n < 2; n++) {
        // The picture starts one background line below the scroll value; adding the 1 here lets
        // the renderers use line + v_offset1 directly.
        s.bg[n].v_offset1 = static_cast<s16>(g_ppu.bg[n].v_offset + 1);
        s.bg[n].h_offset = g_ppu.bg[n].h_offset;
    }
    // Asks the register image, not g_ppu.bg_mode, which lags behind while a mode change waits in
    // the queue. In mode 7 the six matrix values are kept, and BG 2 and 3 are not captured.
    if ((reg(0x2105) & 7) == 7) {
        for (u32 k = 0; k < 6; k++) g_mode7_line_state[line].m7[k] = g_ppu.m7[k];
    } else {
        for (u32 n = 2; n < 4; n++) {
            s.bg[n].v_offset1 = static_cast<s16>(g_ppu.bg[n].v_offset + 1);
            s.bg[n].h_offset = g_ppu.bg[n].h_offset;
        }
        if (g_settings.fx_slice_exempt && g_ppu.bg[2].v_offset == 0 &&
            static_cast<u16>(g_ppu.bg[2].h_offset) == 0xE000) {
            s.bg[2].v_offset1 = 225;
            s.bg[2].h_offset = 0;
        }
    }
    g_frame.capture_end = line + 1;
}

// Lets the renderer avoid cutting a segment for a fixed-colour write that repeats the present
// values. The answer depends on the current registers, so earlier entries have to be applied
// before asking.
int gfx_deferred_write_is_effective(const DeferredWrite* e) {
    if (!e || e->kind == DwNone) return 0;
    if (e->kind != DwFixedColour) return 1;
    u32 v = e->value & 0x1F;
    // Bits 7, 6 and 5 each select a component, blue, green and red, and one write may set several
    // to the same 5-bit value.
    if ((e->value & 0x80) && g_ppu.fixed_colour[2] != v) return 1;
    if ((e->value & 0x40) && g_ppu.fixed_colour[1] != v) return 1;
    if ((e->value & 0x20) && g_ppu.fixed_colour[0] != v) return 1;
    return 0;
}

namespace {

void apply_entry(DeferredWrite* e) {
    u32 v = e->value;
    u8 b = static_cast<u8>(v);
    switch (e->kind) {
        case DwFixedColour:
            if (b & 0x80) g_ppu.fixed_colour[2] = b & 0x1F;
            if (b & 0x40) g_ppu.fixed_colour[1] = b & 0x1F;
            if (b & 0x20) g_ppu.fixed_colour[0] = b & 0x1F;
            break;
        case DwPaletteEntry: {
            // The value carries the index in its low byte and the three components from bits 16,
            // 21 and 26. The unscaled components are kept beside the packed colour.
            u32 i = v & 0xFF;
            g_frame.colour_red[i] = (v >> 16) & 0x1F;
            g_frame.colour_green[i] = (v >> 21) & 0x1F;
            g_frame.colour_blue[i] = (v >> 26) & 0x1F;
            const u8* row = brightness_row();
            g_frame.palette[i] = static_cast<u32>(row[g_frame.colour_red[i]]) << 11 |
                                 static_cast<u32>(row[g_frame.colour_green[i]]) << 6 |
                                 row[g_frame.colour_blue[i]];
            break;
        }
        case DwBgMode:
            g_ppu.bg_mode = b & 7;
            // Bits 4 to 7 give the tile size of each background. The byte 0x19 means mode 1, 16x16
            // tiles on BG 0 and a raised BG 2, as its low four bits are 9.
            for (u32 n = 0; n < 4; n++) g_ppu.bg[n].big_tiles = (b >> (4 + n)) & 1;
            g_ppu.bg3_priority = (b & 0xF) == 9;
            break;
        case DwBrightness:
            g_ppu.brightness = b & 0xF;
            // The row changes at once, because palette entries later in the same run are already
            // scaled by it; only the rebuild of the whole palette waits for refresh_palette.
            g_frame.brightness_row = ppu_brightness_row(g_ppu.brightness);
            g_frame.palette_stale = g_settings.palette_recompute;
            g_frame.direct_colour_dirty = 1;
            break;
        case DwForcedBlank:
            g_ppu.forced_blank = b ? 1 : 0;
            break;
        case DwObjSelect:
            g_ppu.obj_name_base = static_cast<u16>((b & 3) << 14);
            g_ppu.obj_name_select = static_cast<u16>((b << 10) & 0x6000);
            g_ppu.obj_size = (b >> 5) & 7;
            g_frame.sprites_dirty = 1;
            break;
        case DwMosaic:
            // The upper four bits hold the size less one: 0x31 means blocks of 4 on BG 0. Size 1
            // turns mosaic off for all backgrounds.
            g_ppu.mosaic_size = static_cast<u8>((b >> 4) + 1);
            for (u32 n = 0; n < 4; n++)
                g_ppu.mosaic_bg[n] = ((b >> n) & 1) && g_ppu.mosaic_size > 1;
            break;
        case DwBgMapBase: {
            // Bits 16 and 17 of the value name the background. The byte 0x53 gives word base
            // 0x5000 and size 3, four separate screens.
            BgRegs& bg = g_ppu.bg[(v >> 16) & 3];
            bg.map_base = static_cast<u16>((b & 0x7C) << 8);
            bg.map_size = b & 3;
            break;
        }
        case DwBgTileBase: {
            // One byte serves a pair of backgrounds, BG 0 and 1 or BG 2 and 3: 0x52 sets the first
            // to 0x2000 and the second to 0x5000.
            u32 first = (v >> 16) & 2;
            g_ppu.bg[first].tile_base = static_cast<u16>((b & 7) << 12);
            g_ppu.bg[first + 1].tile_base = static_cast<u16>((b << 8) & 0x7000);
            break;
        }
        case DwMode7Select: {
            u8 over = b >> 6;
            g_ppu.m7_screen_over = over == 1 ? 0 : over;
            g_ppu.m7_vflip = (b >> 1) & 1;
            g_ppu.m7_hflip = b & 1;
            break;
        }
        case DwWindowEnable: {
            u32 g = (v >> 16) & 7;
            // The byte fills two neighbouring layers, so the first may be at most 4 to stay within
            // the six entries.
            if (g > 4) g = 4;
            for (u32 k = 0; k < 2; k++) {
                u8 bits = static_cast<u8>(b >> (4 * k));
                g_ppu.w1_enable[g + k] = (bits >> 1) & 1;
                g_ppu.w2_enable[g + k] = (bits >> 3) & 1;
                g_ppu.w1_outside[g + k] = !(bits & 1);
                g_ppu.w2_outside[g + k] = !(bits & 4);
            }
            g_ppu.windows_changed = 1;
            break;
        }
        case DwWindow1Left:
        case DwWindow1Right:
        case DwWindow2Left:
        case DwWindow2Right:
            // Relies on the four window kinds being consecutive in the enum and in the order of
            // window_pos.
            g_ppu.window_pos[e->kind - DwWindow1Left] = b;
            g_ppu.windows_changed = 1;
            break;
        case DwWindowLogicBg:
            for (u32 n = 0; n < 4; n++) g_ppu.window_logic[n] = (b >> (2 * n)) & 3;
            g_ppu.windows_changed = 1;
            break;
        case DwWindowLogicObj:
            g_ppu.window_logic[4] = b & 3;
            g_ppu.window_logic[5] = (b >> 2) & 3;
            g_ppu.windows_changed = 1;
            break;
        case DwMainLayers:
            // Spans matter only for layers that are both shown and masked, so they are rebuilt
            // only if that overlap changes: with mask 0x01, going from 0x13 to 0x11 costs nothing.
            // The three cases after this one follow the same rule.
            if ((g_render.main_layers_written & g_render.main_window_layers_written & 0x1F) !=
                (b & g_render.main_window_layers_written & 0x1F))
                g_ppu.windows_changed = 1;
            g_render.main_layers_written = b;
            break;
        case DwSubLayers:
            if ((g_render.sub_layers_written & g_render.sub_window_layers_written & 0x1F) !=
                (b & g_render.sub_window_layers_written & 0x1F))
                g_ppu.windows_changed = 1;
            g_render.sub_layers_written = b;
            break;
        case DwMainWindowMask:
            if ((g_render.main_layers_written & g_render.main_window_layers_written & 0x1F) !=
                (g_render.main_layers_written & b & 0x1F))
                g_ppu.windows_changed = 1;
            g_render.main_window_layers_written = b;
            break;
        case DwSubWindowMask:
            if ((g_render.sub_layers_written & g_render.sub_window_layers_written & 0x1F) !=
                (g_render.sub_layers_written & b & 0x1F))
                g_ppu.windows_changed = 1;
            g_render.sub_window_layers_written = b;
            break;
        case DwColourWindowSelect:
            // Only the upper four bits choose window regions; a change in the lower ones leaves
            // the spans valid.
            if ((g_render.colour_window_select_written ^ b) & 0xF0) g_ppu.windows_changed = 1;
            g_render.colour_window_select_written = b;
            break;
        case DwColourMathSelect:
            g_render.colour_math_select_written = b;
            break;
        default:
            break;
    }
    // A used entry becomes a no-op, so applying it twice has no effect.
    e->kind = DwNone;
}

}  // namespace

// For a change outside the queue; the palette is rebuilt right away, as no run follows that would
// do it.
void gfx_apply_deferred_write(DeferredWrite* e) {
    if (!e) return;
    apply_entry(e);
    refresh_palette();
}

void gfx_render_pending_lines() {
    // Without buffers nothing can be drawn, but the changes must still reach the registers and the
    // queue must be emptied.
    if (!g_frame.render_frame || !g_render.main_screen || !g_render.sub_screen ||
        !g_render.main_screen_depth || !g_render.sub_screen_depth) {
        apply_all_and_empty();
        return;
    }
    s32 last = last_drawable_line();
    s32 start = static_cast<s32>(g_frame.first_undrawn_line);
    u32 count = g_deferred.count < kDeferredQueueSize ? g_deferred.count : kDeferredQueueSize;
    u32 j = 0;
    g_render.target_screen = g_render.main_screen;
    while (start <= last) {
        while (j < count && (g_deferred.entries[j].line == start ||
                             !gfx_deferred_write_is_effective(&g_deferred.entries[j]))) {
            apply_entry(&g_deferred.entries[j]);
            j++;
        }
        s32 end = last;
        if (j < count) {
            s32 cut = static_cast<s32>(g_deferred.entries[j].line) - 1;
            if (cut < end) end = cut;
        }
        if (end < start) {
            // An entry stamped before the segment start (its line wrapped or
            // the picture shrank): apply it without drawing anything.
            apply_entry(&g_deferred.entries[j]);
            j++;
            continue;
        }
        g_render.first_line = static_cast<u32>(start);
        g_render.last_line = static_cast<u32>(end);
        // Reloaded for each segment, since draw_segment may have altered the copies for the blend
        // of the previous one.
        g_render.main_layers = g_render.main_layers_written;
        g_render.sub_layers = g_render.sub_layers_written;
        g_render.colour_window_select = g_render.colour_window_select_written;
        g_render.colour_math_select = g_render.colour_math_select_written;
        // Set if bit 3 of register 0x2133 is on, the two screens show different backgrounds and no
        // other colour maths is in use.
        g_render.hires_blend = (reg(0x2133) & 8) &&
                               (g_render.main_layers & 0xF) != (g_render.sub_layers & 0xF) &&
                               (g_render.colour_math_select & 0x3F) == 0;
        // Palette, sprites and window spans are brought up to date here, once for the segment and
        // after its register changes, because the drawing below reads all three.
        refresh_palette();
        if (g_frame.sprites_dirty) gfx_collect_sprites();
        if (g_ppu.windows_changed) gfx_build_window_spans();
        draw_segment();
        start = end + 1;
    }
    // Goes to the end of the captured lines even if the screen height cut the drawing short;
    // otherwise those lines would count as pending again.
    g_frame.first_undrawn_line = g_frame.capture_end;
    // What remains is stamped past the last drawn line, typically with the next line to be
    // captured, so it is applied only after the drawing.
    for (; j < count; j++) apply_entry(&g_deferred.entries[j]);
    g_deferred.count = 0;
    refresh_palette();
    // The lines captured under the old scroll are drawn, so the note starts afresh for the lines
    // to come.
    for (BgRegs& bg : g_ppu.bg) bg.scroll_changed = 0;
}

void gfx_finish_frame() {
    if (g_frame.render_frame) {
        // Skipped if a full queue or another caller already drew up to the last captured line.
        if (g_frame.first_undrawn_line != g_frame.capture_end) gfx_render_pending_lines();
        port_end_frame(static_cast<int>(g_frame.output_width), static_cast<int>(g_frame.output_height));
    }
    // Runs for frames that are not drawn as well.
    cheat_apply_all();
}
