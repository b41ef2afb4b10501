@ The eight NativeOpcodeTables, each followed by its handlers. Until the
@ instruction handlers exist every opcode runs as a one-byte NOP, which is
@ enough to run frames through the dispatch and the event exit.
#include "fastcore/native_core.inc"

        .macro  placeholder_block v, t
        .section .rodata
        .align  2
        .global native_table_\v\()_\t
        .type   native_table_\v\()_\t, %object
native_table_\v\()_\t:
        .rept   256
        .word   native_placeholder_\v
        .endr
        .size   native_table_\v\()_\t, 1024
        .endm

        .text
        .align  2
        .irp    v, a, b
native_placeholder_\v:
        charge  6
        handler_end \v
        .endr

        .irp    v, a, b
        .irp    t, m1x1, m1x0, m0x0, m0x1
        placeholder_block \v, \t
        .endr
        .endr

        .section .note.GNU-stack, "", %progbits
