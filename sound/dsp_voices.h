// Sound DSP voice control (the full interface is in sound/dsp.h).
#pragma once
#include "sound/dsp.h"
