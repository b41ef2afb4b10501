#include "chips/sdd1.h"

// The S-DD1 comes with the coprocessor work.
void sdd1_reset() {}
