#include "sound/spc.h"

// Placeholder until the interpreter lands: every opcode steps one byte.
static void spc_op_placeholder() { spc_set_pc(spc_pc16() + 1); }

const SoundCpuOpcodeTable spc_opcode_table = {
#define P4 spc_op_placeholder, spc_op_placeholder, spc_op_placeholder, spc_op_placeholder
#define P16 P4, P4, P4, P4
    P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16, P16,
#undef P16
#undef P4
};
