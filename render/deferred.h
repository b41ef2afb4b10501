// Queue of picture-register changes, applied by the renderer at their line.
#pragma once
#include "core/types.h"

enum DeferredWriteKind : u8 {
    DwNone = 0,
    DwFixedColour = 1,
    DwPaletteEntry = 2,
    DwBgMode = 3,
    DwBrightness = 4,
    DwForcedBlank = 5,
    DwObjSelect = 6,
    DwMosaic = 7,
    DwBgMapBase = 8,
    DwBgTileBase = 9,
    DwMode7Select = 10,
    DwWindowEnable = 11,
    DwWindow1Left = 12,
    DwWindow1Right = 13,
    DwWindow2Left = 14,
    DwWindow2Right = 15,
    DwWindowLogicBg = 16,
    DwWindowLogicObj = 17,
    DwMainLayers = 18,
    DwSubLayers = 19,
    DwMainWindowMask = 20,
    DwSubWindowMask = 21,
    DwColourWindowSelect = 22,
    DwColourMathSelect = 23,
};

struct DeferredWrite {
    u8 line;
    u8 kind;
    u32 value;
};

constexpr u32 kDeferredQueueSize = 65536;

struct DeferredWriteQueue {
    DeferredWrite entries[kDeferredQueueSize];
    u32 count;
};

extern DeferredWriteQueue g_deferred;

// Appends one change stamped with the first line not yet captured. A full
// queue is drained by drawing the pending lines first (which applies and
// empties it); if it is still full the change is dropped rather than written
// past the end.
#include "render/frame_state.h"
#include "render/gfx.h"

inline void ppu_deferred_write(u8 kind, u32 value) {
    if (g_deferred.count >= kDeferredQueueSize) {
        gfx_render_pending_lines();
        if (g_deferred.count >= kDeferredQueueSize) return;
    }
    DeferredWrite& e = g_deferred.entries[g_deferred.count++];
    e.line = static_cast<u8>(g_frame.capture_end);
    e.kind = kind;
    e.value = value;
}

// A colour change (index in the low byte) for the colour the last queued
// change set at the same line takes that entry's place: applied in turn,
// the two leave what the second alone does. A colour's two bytes arrive so.
inline void ppu_deferred_palette_write(u32 value) {
    u32 n = g_deferred.count;
    if (n && n <= kDeferredQueueSize) {
        DeferredWrite& last = g_deferred.entries[n - 1];
        if (last.kind == DwPaletteEntry && last.line == static_cast<u8>(g_frame.capture_end) &&
            ((last.value ^ value) & 0xFF) == 0) {
            last.value = value;
            return;
        }
    }
    ppu_deferred_write(DwPaletteEntry, value);
}
