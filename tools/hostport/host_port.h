// Host side of the core's callbacks for the headless driver and the tests:
// messages go to stdout (and are kept), controller 1 comes from a settable
// word, frames land in an in-memory page.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"

struct HostPort {
    u32 pad;                            // SnesPadWord bits of controller 1
    std::vector<std::string> messages;  // every port_message text, in order
    bool quiet;                         // keep messages without printing them
    int frames_presented;
    int last_width, last_height;
    bool refuse_pages;  // port_begin_frame reports no page available
    // The last finished picture (last_width x last_height, row-major) and a
    // hook called after each one is stored.
    std::vector<u16> frame;
    void (*frame_hook)();
    // The 320x240 RGB565 page the main screen lands in (column 32, 8 lines
    // down for a 224-line picture), and the renderer's sub screen and depths.
    u16 page[320 * 240];
    u16 sub_page[320 * 240];
    u8 main_depth[320 * 240];
    u8 sub_depth[320 * 240];
};

extern HostPort g_host;
void host_port_reset();
// Points the renderer at the host buffers (done by host_port_reset too).
void host_port_attach_render();
// First pixel of the picture inside the page for a picture height.
u16* host_picture(u32 height);
// FNV-1a (64-bit) over the last finished picture, pixels little-endian.
u64 host_frame_hash();
// Writes the last finished picture as an RGB PNG; false on failure.
bool host_write_png(const char* path);

// Plain-file freeze stream (installed by host_port_reset); one file at a
// time, as on the handheld.
void host_freeze_install();
