#include "chips/dsp1.h"

// The DSP-1 comes with the coprocessor work.
void dsp1_reset() {}
