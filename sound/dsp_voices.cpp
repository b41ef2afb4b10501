/*
 * Supplies sdsp_reset_voices with an empty body that ignores its argument.
 */
#include "sound/dsp_voices.h"

void sdsp_reset_voices(int) {}
