// Sound DSP voice control.
#pragma once

void sdsp_reset_voices(int full);
