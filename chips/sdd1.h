// S-DD1 bank mapping and decompressor.
#pragma once

void sdd1_reset();
