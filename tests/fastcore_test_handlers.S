@ A few hand-written handlers for the frame tests, in one table per variant:
@ NOP ($EA, and every opcode not listed), LDA #imm8 ($A9), LDA abs ($AD),
@ STA abs ($8D), BRA ($80) and $DB, which here ends the frame.
#include "fastcore/native_core.inc"

        .macro  test_handlers v
t_nop_\v:
        charge_pc 1, r1
        charge  6
        handler_end \v
t_lda_imm_\v:
        charge_pc 1, r1
        fetch8  r0, r1
        mov     r5, r0, lsl #24
        b       t_lda_flags_\v
t_lda_abs_\v:
        charge_pc 1, r1
        fetch16 r0, r1
        and     r2, r4, #0xFF
        orr     r0, r0, r2, lsl #16
        mcall   native_read_byte
        mov     r5, r0, lsl #24
t_lda_flags_\v:
        bic     r4, r4, #(NF_N | NF_Z)
        cmp     r5, #0
        orreq   r4, r4, #NF_Z
        orrmi   r4, r4, #NF_N
        handler_end \v
t_sta_abs_\v:
        charge_pc 1, r1
        fetch16 r0, r1
        and     r2, r4, #0xFF
        orr     r0, r0, r2, lsl #16
        mov     r1, r5, lsr #24
        mcall   native_write_byte
        handler_end \v
t_bra_\v:
        ldrsb   r0, [r10], #1
        charge_pc 2, r1
        add     r10, r10, r0
        charge  6
        handler_end \v
t_end_\v:
        charge_pc 1, r1
        ldr     r0, [r14, #CPU_PENDING]
        orr     r0, r0, #END_OF_FRAME
        str     r0, [r14, #CPU_PENDING]
        force_checks r1
        handler_end \v
        .ltorg
        .endm

        .macro  test_table v
        .align  2
        .global fastcore_test_table_\v
fastcore_test_table_\v:
        .set    op, 0
        .rept   256
        .if     op == 0xA9
        .word   t_lda_imm_\v
        .elseif op == 0xAD
        .word   t_lda_abs_\v
        .elseif op == 0x8D
        .word   t_sta_abs_\v
        .elseif op == 0x80
        .word   t_bra_\v
        .elseif op == 0xDB
        .word   t_end_\v
        .else
        .word   t_nop_\v
        .endif
        .set    op, op + 1
        .endr
        .endm

        .text
        .align  2
        test_handlers a
        test_handlers b

        .section .rodata
        test_table a
        test_table b

        .section .note.GNU-stack, "", %progbits
