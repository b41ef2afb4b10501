#include "core/dma.h"

// The transfers come with the DMA work.
void dma_reset() {}
void hdma_start() {}
u8 hdma_line(u8 mask) { return mask; }
