/*
 * Gives the shared frame record its single definition.
 */
#include "render/frame_state.h"

// Static storage zeroes it, so its pointers start null.
PpuFrameState g_frame;
