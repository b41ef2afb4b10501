// Window spans: per layer, the pixel ranges of a line a layer may draw in,
// rebuilt only when a window register, a layer enable or CGWSEL changes.
#include <cstdlib>
#include <cstring>

#include "core/ppu_state.h"
#include "render/gfx.h"

namespace {

// Turns the window registers into per-layer span lists, one record for the main screen and one for
// the sub screen. gfx_build_window_spans clears both records, merges the colour window (index 5)
// first, then layers 4 to 0, which are cut by the colour spans already in the record. The merging
// is done on 256-byte masks of 0 and 1, which store_mask packs into spans. A span runs from left
// up to but not including right; a count of 0 leaves the layer unrestricted, while one empty span
// hides it.
typedef u8 LineMask[256];

// Pixels of window n's region for layer k (inverted when the layer says so).
void window_region(u32 n, u32 k, LineMask out) {
    // Both edges are inclusive, so 10 and 20 cover 11 pixels. With left greater than right nothing
    // is in, and a layer whose flag is clear then gets the whole line.
    u32 left = g_ppu.window_pos[2 * n], right = g_ppu.window_pos[2 * n + 1];
    bool outside = n == 0 ? g_ppu.w1_outside[k] : g_ppu.w2_outside[k];
    for (u32 x = 0; x < 256; x++) {
        bool in = left <= right && x >= left && x <= right;
        out[x] = outside ? in : !in;
    }
}

void spans_to_mask(const WindowSpans* record, u32 k, LineMask out) {
    memset(out, 0, sizeof(LineMask));
    u32 n = record->count[k] < kMaxSpans ? record->count[k] : kMaxSpans;
    for (u32 i = 0; i < n; i++)
        for (u32 x = record->left[i][k]; x < record->right[i][k] && x < 256; x++) out[x] = 1;
}

// Stores a pixel set as non-overlapping spans; an empty set becomes one
// empty span so that it still restricts the layer.
void store_mask(const LineMask mask, u32 k, WindowSpans* record) {
    u32 count = 0;
    for (u32 x = 0; x < 256;) {
        if (!mask[x]) {
            x++;
            continue;
        }
        u32 start = x;
        while (x < 256 && mask[x]) x++;
        if (count == kMaxSpans) {
            // Cannot happen with two windows; widen the last span rather
            // than write past the record.
            record->right[kMaxSpans - 1][k] = x;
            continue;
        }
        record->left[count][k] = start;
        record->right[count][k] = x;
        count++;
    }
    if (count == 0) {
        record->left[0][k] = 1;
        record->right[0][k] = 0;
        count = 1;
    }
    record->count[k] = count;
}

void copy_layer(WindowSpans* record, u32 from, u32 to) {
    record->count[to] = record->count[from];
    for (u32 i = 0; i < kMaxSpans; i++) {
        record->left[i][to] = record->left[i][from];
        record->right[i][to] = record->right[i][from];
    }
}

void block_all(WindowSpans* record) {
    for (u32 k = 0; k < 6; k++) {
        record->count[k] = 1;
        record->left[0][k] = 1;
        record->right[0][k] = 0;
    }
}

}  // namespace

// The window region is hidden when invert is 0 and is the only part shown when it is 1. Entry 5
// must be final before layers 0 to 4 are merged.
void gfx_merge_layer_windows(u8 invert, u32 k, u8 masking, WindowSpans* record) {
    if (k > 5) return;
    record->count[k] = 0;
    bool w1 = g_ppu.w1_enable[k], w2 = g_ppu.w2_enable[k];
    // With no window acting on it, a layer takes over the colour window's spans if there are any;
    // otherwise its count stays 0.
    if (!masking || (!w1 && !w2)) {
        if (k < 5 && record->count[5] != 0) copy_layer(record, 5, k);
        return;
    }
    LineMask mask, a, b;
    if (w1 && w2) {
        window_region(0, k, a);
        window_region(1, k, b);
        u32 logic = g_ppu.window_logic[k] & 3;
        for (u32 x = 0; x < 256; x++) {
            // Both masks hold only 0 and 1, so the logical not in the last case marks the pixels
            // where they agree.
            switch (logic) {
                case 0: mask[x] = a[x] | b[x]; break;
                case 1: mask[x] = a[x] & b[x]; break;
                case 2: mask[x] = a[x] ^ b[x]; break;
                default: mask[x] = !(a[x] ^ b[x]); break;
            }
        }
    } else {
        window_region(w1 ? 0 : 1, k, mask);
    }
    LineMask visible;
    for (u32 x = 0; x < 256; x++) visible[x] = invert ? mask[x] : !mask[x];
    if (k < 5 && record->count[5] != 0) {
        LineMask colour;
        spans_to_mask(record, 5, colour);
        for (u32 x = 0; x < 256; x++) visible[x] &= colour[x];
    }
    store_mask(visible, k, record);
}

void gfx_build_window_spans() {
    WindowSpans* main = &g_frame.main_windows;
    WindowSpans* sub = &g_frame.sub_windows;
    // Entry 5 has to start with a count of 0: when the selecting bits are 0 no colour window is
    // merged, yet the layers still test that count.
    memset(main, 0, sizeof *main);
    memset(sub, 0, sizeof *sub);

    u8 cgwsel = g_render.colour_window_select_written;
    u8 tm = g_render.main_layers_written & g_render.main_window_layers_written;
    u8 ts = g_render.sub_layers_written & g_render.sub_window_layers_written;

    bool main_blocked = false;
    // 0x40 shows only the colour window's region, 0x80 hides that region, and 0xC0 gives all six
    // entries an empty span, so merging is skipped.
    switch (cgwsel & 0xC0) {
        case 0xC0: block_all(main); main_blocked = true; break;
        case 0x40: gfx_merge_layer_windows(1, 5, 1, main); break;
        case 0x80: gfx_merge_layer_windows(0, 5, 1, main); break;
        default: break;
    }
    if (!main_blocked)
        for (int k = 4; k >= 0; k--) gfx_merge_layer_windows(0, k, tm & (1 << k), main);

    bool sub_blocked = false;
    switch (cgwsel & 0x30) {
        case 0x30: block_all(sub); sub_blocked = true; break;
        case 0x10: gfx_merge_layer_windows(1, 5, 1, sub); break;
        case 0x20: gfx_merge_layer_windows(0, 5, 1, sub); break;
        default: break;
    }
    if (!sub_blocked)
        for (int k = 4; k >= 0; k--) gfx_merge_layer_windows(0, k, ts & (1 << k), sub);
    g_ppu.windows_changed = 0;
}

int gfx_compare_edges(const void* a, const void* b) {
    return *static_cast<const s32*>(a) - *static_cast<const s32*>(b);
}
// Only the first value of each pair is compared, so pairs that share it count as equal.
int gfx_compare_edge_pairs(const void* a, const void* b) {
    return *static_cast<const s32*>(a) - *static_cast<const s32*>(b);
}
