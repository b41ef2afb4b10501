@ Native 65c816 core: entry and exit of both variants, register load and
@ store, the dispatch loops with sound catch-up and interrupt service, the
@ event exit, and the start-up probe of the stored pc offset.
#include "fastcore/native_core.inc"

@ r4-r12 from the seven-word register block and the fields beside it.
        .macro  load_registers
        add     r0, r14, #CPU_PB
        ldmia   r0, {r1, r5, r7, r9, r10, r11, r12}
        mov     r4, r1, lsr #8
        and     r4, r4, #0xFF                   @ DB
        mov     r2, r1, lsr #16                 @ P, E in bit 8
        orr     r4, r4, r2, lsl #24
        tst     r2, #0x100
        orrne   r4, r4, #NF_E
        and     r6, r1, #0xFF                   @ PB
        mov     r2, r5, lsr #16
        orr     r6, r6, r2, lsl #16             @ D
        mov     r8, r7, lsr #16                 @ S
        tst     r4, #NF_X
        movne   r7, r7, lsl #24
        moveq   r7, r7, lsl #16
        movne   r9, r9, lsl #24
        moveq   r9, r9, lsl #16
        tst     r4, #NF_M
        movne   r5, r5, lsl #24
        moveq   r5, r5, lsl #16
        ldr     r0, [r14, #CPU_PC_COST]
        and     r0, r0, #0xF
        orr     r4, r4, r0, lsl #16
        ldrb    r0, [r14, #CPU_SKIP_BRANCH]
        cmp     r0, #0
        orrne   r4, r4, #NF_SKIP
        ldr     r0, [r14, #CPU_IDLE_ADDR]
        cmp     r0, #0
        orrne   r4, r4, #NF_IDLE
        .endm

@ The idle detector's word: whether it is armed (its recorded address is
@ dropped). The test build keeps the address before it is dropped.
        .macro  store_idle
        .if     CORE_CHECKS
        ldr     r0, [r14, #CPU_IDLE_ADDR]
        cmp     r0, #1
        ldrhi   r1, =native_core_checks
        strhi   r0, [r1, #8]
        .endif
        mov     r0, r4, lsr #21
        and     r0, r0, #1
        str     r0, [r14, #CPU_IDLE_ADDR]
        .endm

@ The registers back into MainCpuState (pc is written as 0).
        .macro  store_registers
        mov     r0, r4, lsr #22
        and     r0, r0, #1
        strb    r0, [r14, #CPU_SKIP_BRANCH]
        store_idle
        ldr     r0, [r14, #CPU_PC_COST]
        mov     r0, r0, lsl #1
        str     r0, [r14, #CPU_PC_COST2]
        and     r1, r6, #0xFF                   @ PB
        and     r0, r4, #0xFF
        orr     r1, r1, r0, lsl #8              @ DB
        mov     r0, r4, lsr #24
        orr     r1, r1, r0, lsl #16             @ P
        tst     r4, #NF_E
        orrne   r1, r1, #0x1000000              @ E
        tst     r4, #NF_M
        ldrbne  r2, [r14, #CPU_A + 1]           @ B as stored
        movne   r2, r2, lsl #8
        orrne   r2, r2, r5, lsr #24
        moveq   r2, r5, lsr #16
        mov     r0, r6, lsr #16
        orr     r2, r2, r0, lsl #16             @ D
        tst     r4, #NF_X
        movne   r3, r7, lsr #24
        moveq   r3, r7, lsr #16
        orr     r3, r3, r8, lsl #16             @ S
        add     r0, r14, #CPU_PB
        stmia   r0!, {r1, r2, r3}
        movne   r1, r9, lsr #24
        moveq   r1, r9, lsr #16
        stmia   r0, {r1, r10, r11, r12}
        .endm

@ Interrupt entry: push PB (native mode), the PC word and P through the
@ write routines at bank-0 S; clear D, set I, PB = 0; the vector through
@ the word read, then locate the new PC.
        .macro  take_interrupt native_vector, emulation_vector
        tst     r4, #NF_E
        bne     .Lemulation\@
        and     r1, r6, #0xFF                   @ PB
        mcall   native_write_byte, mov r0, r8
        sub     r8, r8, #1
        mov     r8, r8, lsl #16
        mov     r8, r8, lsr #16
        charge  8
.Lemulation\@:
        charge  12
        sub     r1, r10, r12
        mov     r1, r1, lsl #16
        mov     r1, r1, lsr #16                 @ PC word
        sub     r0, r8, #1
        mov     r0, r0, lsl #16
        mov     r0, r0, lsr #16
        add     r2, r0, #1
        cmp     r2, #0x10000
        beq     .Lwrap\@
        mcall   native_write_word
        b       .Lpushed\@
.Lwrap\@:                                      @ S = $0000: the word stays in bank 0,
        str     r1, [sp, #-8]!                  @ its high byte goes to $00:0000
        mcall   native_write_byte
        ldr     r1, [sp], #8
        mov     r1, r1, lsr #8
        mcall   native_write_byte, mov r0, #0
.Lpushed\@:
        sub     r8, r8, #2
        mov     r8, r8, lsl #16
        mov     r8, r8, lsr #16
        mov     r1, r4, lsr #24                 @ P
        mcall   native_write_byte, mov r0, r8
        sub     r8, r8, #1
        mov     r8, r8, lsl #16
        mov     r8, r8, lsr #16
        bic     r4, r4, #NF_D
        orr     r4, r4, #NF_I
        bic     r6, r6, #0xFF                   @ PB = 0
        str     r10, [r14, #CPU_OPCODE_START] @ for a vector read that arms the detector
        tst     r4, #NF_E
        ldreq   r0, =\native_vector
        ldrne   r0, =\emulation_vector
        mcall   native_read_word
        locate_pc
        .endm

@ After cpu_process_line_event. Of the register block the line event moves
@ only the cycle counter (a line ends) and the program counter (an IRQ steps
@ it past WAI, into the next block when WAI ended one, which may cost
@ otherwise); the other registers are still in place, their bits of r4 with
@ them (the store kept whether the idle detector is armed and dropped only
@ its address).
        .macro  reload_after_event
        add     r0, r14, #CPU_PC_PTR
        ldmia   r0, {r10, r11, r12}
        ldr     r1, [r14, #CPU_PC_COST]
        and     r0, r4, #NF_COST
        cmp     r0, r1, lsl #16
        bicne   r4, r4, #NF_COST
        orrne   r4, r4, r1, lsl #16
        .endm

@ One variant: its entry, dispatch, pending service and event exit.
        .macro  core_variant v, entry
        .global \entry
        .type   \entry, %function
\entry:
        push    {r3-r11, lr}                    @ ten words: sp stays 8-byte aligned
        mov     r14, r0
        load_registers
        select_table \v
        b       native_dispatch_\v

@ The end of an instruction at or past the limit: the event exit, then the
@ dispatch's sound catch-up and pending service.
        .global native_check_\v
native_check_\v:
        ldr     r0, [r14, #CPU_NEXT_EVENT]
        cmp     r11, r0
        bge     native_event_\v
        .global native_dispatch_\v
native_dispatch_\v:
        sound_catch_up \v
        ldr     r0, [r14, #CPU_PENDING]
        cmp     r0, #0
        bne     native_pending_\v
@ r0 = the pending word. The limit for the instructions that follow: the
@ next event, or the cycle count at which the sound CPU falls behind when
@ it is caught up per instruction; with anything pending, every instruction.
native_fetch_\v:
        cmp     r0, #0
        movne   r1, #0x80000000
        bne     1f
        ldr     r1, [r14, #CPU_NEXT_EVENT]
        ldr     r0, [r14, #CPU_APU_MODE]
        cmp     r0, #SOUND_PER_INSTRUCTION
        bne     1f
        ldr     r0, [r14, #CPU_SOUND_CYCLES]
        .ifc    \v, b
        add     r0, r0, #1                      @ it runs while behind, not level
        .endif
        cmp     r0, r1
        movlt   r1, r0
1:
        str     r1, [r14, #CPU_LIMIT]
        fetch_next

native_pending_\v:
        tst     r0, #NMI_PENDING
        beq     .Lirq\@
        ldr     r1, [r14, #CPU_NMI_COUNTDOWN]
        subs    r1, r1, #1
        str     r1, [r14, #CPU_NMI_COUNTDOWN]
        bgt     .Lirq\@                         @ a count of 0 or less fires too
        bic     r0, r0, #NMI_PENDING
        str     r0, [r14, #CPU_PENDING]
        ldrb    r1, [r14, #CPU_WAI_FLAG]
        cmp     r1, #0
        movne   r1, #0
        strbne  r1, [r14, #CPU_WAI_FLAG]
        addne   r10, r10, #1                    @ past WAI
        take_interrupt 0xFFEA, 0xFFFA
        ldr     r0, [r14, #CPU_PENDING]
.Lirq\@:
        tst     r0, #IRQ_PENDING
        beq     .Lframe\@
        ldr     r1, [r14, #CPU_IRQ_COUNTDOWN]
        cmp     r1, #0
        subne   r1, r1, #1
        strne   r1, [r14, #CPU_IRQ_COUNTDOWN]
        bne     .Lframe\@
        ldrb    r1, [r14, #CPU_WAI_FLAG]
        cmp     r1, #0
        movne   r1, #0
        strbne  r1, [r14, #CPU_WAI_FLAG]
        addne   r10, r10, #1
        ldrb    r1, [r14, #CPU_IRQ_SOURCES]
        cmp     r1, #0
        biceq   r0, r0, #IRQ_PENDING
        streq   r0, [r14, #CPU_PENDING]
        beq     .Lframe\@
        tst     r4, #NF_I
        bne     .Lframe\@
        take_interrupt 0xFFEE, 0xFFFE
        ldr     r0, [r14, #CPU_PENDING]
.Lframe\@:
        tst     r0, #END_OF_FRAME
        beq     native_fetch_\v
        store_registers
        pop     {r3-r11, pc}

        .global native_event_\v
native_event_\v:
        store_registers
        call_c  c_line_event
        reload_after_event
        b       native_dispatch_\v

@ WAI with no IRQ source: entered with the PC back on WAI, wai_flag set and
@ the cycle counter at the next event, the sound CPU caught up to it. The
@ WAI would run again at every dispatch until an event releases it (or
@ raises a source, or leaves anything pending): the same events, sound
@ catch-ups and dispatch checks, without fetching and running it each time.
@ Nothing but the cycle counter moves between the events of the wait, so
@ the registers are stored once; the idle word is stored again at each, as
@ the event exit would.
        .global native_wai_\v
native_wai_\v:
        store_registers
.Lwai_event_\v:
        call_c  c_line_event
        ldr     r11, [r14, #CPU_CYCLES]         @ the PC moves only when the wait ends
        sound_catch_up \v
        ldr     r0, [r14, #CPU_PENDING]
        ldrb    r1, [r14, #CPU_WAI_FLAG]
        ldrb    r2, [r14, #CPU_IRQ_SOURCES]
        cmp     r0, #0
        cmpeq   r1, #1                          @ pending, or released
        bne     .Lwai_end_\v
        cmp     r2, #0
        bne     .Lwai_end_\v                   @ WAI does not wait now
        ldr     r11, [r14, #CPU_NEXT_EVENT]     @ the WAI again
        skip_sound_catch_up \v
        str     r11, [r14, #CPU_CYCLES]
        store_idle
        b       .Lwai_event_\v
.Lwai_end_\v:
        reload_after_event
        ldr     r0, [r14, #CPU_PENDING]
        cmp     r0, #0
        bne     native_pending_\v
        b       native_fetch_\v                @ r0 = the pending word
        .ltorg
        .size   \entry, . - \entry
        .endm

        .text
        .align  2
        core_variant a, native_run_frame_batched_apu
        core_variant b, native_run_frame_stepped_apu

@ int native_pc_store_offset(): what a store of pc adds to the store's address.
        .global native_pc_store_offset
        .type   native_pc_store_offset, %function
native_pc_store_offset:
        stmfd   sp!, {pc}
        ldr     r0, [sp], #4
        adr     r1, native_pc_store_offset
        sub     r0, r0, r1
        bx      lr
        .size   native_pc_store_offset, . - native_pc_store_offset

@ The tables of each variant by index (M << 1 | X). Writable in the test
@ build, where tests put tables of their own in.
        .if     CORE_CHECKS
        .data
        .else
        .section .rodata
        .endif
        .align  2
        .global native_tables_a
        .type   native_tables_a, %object
native_tables_a:
        .word   native_table_a_m0x0, native_table_a_m0x1, native_table_a_m1x0, native_table_a_m1x1
        .size   native_tables_a, 16
        .global native_tables_b
        .type   native_tables_b, %object
native_tables_b:
        .word   native_table_b_m0x0, native_table_b_m0x1, native_table_b_m1x0, native_table_b_m1x1
        .size   native_tables_b, 16

        .if     CORE_CHECKS
        .align  2
        .global native_core_checks
        .type   native_core_checks, %object
native_core_checks:
        .word   0, 0, 0                         @ call-outs, misaligned call-outs, idle address
        .size   native_core_checks, 12
        .endif

        .section .note.GNU-stack, "", %progbits
