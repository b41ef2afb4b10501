@ Test build: native_memory_trampoline(NativeMemoryCall*) runs one memory
@ routine with the core's registers set up from g_cpu and the record.
#include "fastcore/native_core.inc"

        .if     CORE_CHECKS
@ NativeMemoryCall offsets (checked in fastcore/native_core.cpp).
        .set    CALL_ROUTINE, 0
        .set    CALL_R0, 4
        .set    CALL_R1, 8
        .set    CALL_FLAGS, 12
        .set    CALL_KEPT, 16                   @ r5-r9 in, r5-r9 out
        .set    CALL_STATE, 36                  @ r14 after the call
        .set    CALL_SP_DELTA, 40

        .text
        .align  2
        .global native_memory_trampoline
        .type   native_memory_trampoline, %function
native_memory_trampoline:
        push    {r3-r11, lr}
        push    {r0, r1}                        @ the record, and sp to compare
        str     sp, [sp, #4]
        mov     r3, r0
        ldr     r14, =g_cpu
        ldr     r4, [r3, #CALL_FLAGS]
        add     r0, r3, #CALL_KEPT
        ldmia   r0, {r5-r9}
        ldr     r10, [r14, #CPU_PC_PTR]
        ldr     r11, [r14, #CPU_CYCLES]
        ldr     r12, [r14, #CPU_PC_BASE]
        ldr     r2, [r3, #CALL_ROUTINE]
        ldr     r0, [r3, #CALL_R0]
        ldr     r1, [r3, #CALL_R1]
        cmp     r2, #1
        beq     1f
        cmp     r2, #2
        beq     2f
        cmp     r2, #3
        beq     3f
        cmp     r2, #4
        beq     4f
        locate_pc
        b       9f
1:
        mcall   native_read_byte
        b       9f
2:
        mcall   native_read_word
        b       9f
3:
        mcall   native_write_byte
        b       9f
4:
        mcall   native_write_word
9:
        ldr     r3, [sp]
        str     r0, [r3, #CALL_R0]
        str     r4, [r3, #CALL_FLAGS]
        add     r0, r3, #CALL_KEPT
        stmia   r0, {r5-r9}
        str     r14, [r3, #CALL_STATE]
        ldr     r0, [sp, #4]
        sub     r0, sp, r0
        str     r0, [r3, #CALL_SP_DELTA]
        ldr     r14, =g_cpu
        str     r10, [r14, #CPU_PC_PTR]
        str     r11, [r14, #CPU_CYCLES]
        str     r12, [r14, #CPU_PC_BASE]
        pop     {r0, r1}
        pop     {r3-r11, pc}
        .ltorg
        .size   native_memory_trampoline, . - native_memory_trampoline
        .endif

        .section .note.GNU-stack, "", %progbits
