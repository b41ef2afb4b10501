// The handheld's devices: the plain system calls.
#include "platform/sys.h"

const SysCalls* g_sys = &sys_linux;
