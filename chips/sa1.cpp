#include "chips/sa1.h"

Sa1State g_sa1;
Sa1RegisterBank g_sa1_regs;
