// General DMA and HDMA channels.
#pragma once
#include "core/types.h"

void dma_reset();
void hdma_start();
// Runs the active channels for one line; returns the channels still active.
u8 hdma_line(u8 mask);
