// Renderer entry points called by the core's line events and the front end.
#pragma once
#include "core/types.h"

void gfx_init();
void gfx_begin_frame();
void gfx_finish_frame();
void gfx_capture_line_state(u32 line);
void gfx_render_pending_lines();
