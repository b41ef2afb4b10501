#include "render/deferred.h"
#include "render/gfx.h"

DeferredWriteQueue g_deferred;

// The frame pipeline comes with the renderer; until then frames draw nothing
// and the queue is simply dropped at each frame.
void gfx_init() {}
void gfx_begin_frame() { g_deferred.count = 0; }
void gfx_finish_frame() { g_deferred.count = 0; }
void gfx_capture_line_state(u32) {}
void gfx_render_pending_lines() { g_deferred.count = 0; }
