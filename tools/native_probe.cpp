// Runs the fast build's start-up check of the stored pc offset and exits
// with its verdict (0: the core can run on this processor).
#include "fastcore/native_core.h"

int main() { return native_core_probe() ? 0 : 1; }
