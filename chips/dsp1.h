// DSP-1 command processor.
#pragma once
#include "core/types.h"

void dsp1_reset();
