@ Native 65c816 core: the five memory routines shared by both variants and
@ every handler, and (test build) a C-callable trampoline into them.
@ Data routines are entered through mcall with one return word on the
@ stack, so inside them sp is 4 mod 8; their calls into C park three words
@ and their nested calls one, which keeps every call-out aligned.
#include "fastcore/native_core.inc"

@ rd = block index (address bits 12-23; a carry past bank $FF wraps).
        .macro  block_of rd, ra
        mov     \rd, \ra, lsl #8
        mov     \rd, \rd, lsr #20
        .endm

@ rd = address & 0xFFFF.
        .macro  a16_of rd, ra
        mov     \rd, \ra, lsl #16
        mov     \rd, \rd, lsr #16
        .endm

@ rd = HiROM save-RAM index of ra (masked). Uses rt.
        .macro  hirom_index rd, ra, rt
        mov     \rd, \ra, lsl #17
        mov     \rd, \rd, lsr #17
        and     \rt, \ra, #0xF0000
        add     \rd, \rd, \rt, lsr #3
        sub     \rd, \rd, #0x6000
        ldr     \rt, [r14, #CPU_SRAM_MASK]
        and     \rd, \rd, \rt
        .endm

@ rd = BW-RAM offset of ra, (address & 0x7FFF) - 0x6000 (may be negative:
@ the buffer's front padding covers it).
        .macro  bwram_index rd, ra
        mov     \rd, \ra, lsl #17
        mov     \rd, \rd, lsr #17
        sub     \rd, \rd, #0x6000
        .endm

        .macro  ppu_cost n
        ldrb    r3, [r14, #CPU_IN_DMA]
        cmp     r3, #0
        addeq   r11, r11, #(\n)
        .endm

@ Call fn (a symbol, or dsp_read / dsp_write through MainCpuState) with lr
@ and r12 already parked; r14 is not the state here.
        .macro  call_fn fn
        .ifc    \fn, dsp_read
        ldr     r2, =g_cpu
        ldr     r2, [r2, #CPU_DSP_READ]
        blx     r2
        .else
        .ifc    \fn, dsp_write
        ldr     r2, =g_cpu
        ldr     r2, [r2, #CPU_DSP_WRITE]
        blx     r2
        .else
        bl      \fn
        .endif
        .endif
        .endm

@ One register read: r0 = address -> r0 = byte. checks=0 for a handler
@ that never raises an interrupt, moves the next event or runs the sound
@ CPU (the CPU I/O registers' reads at most lower an IRQ), so the end of
@ the instruction need not go through the dispatch's checks.
        .macro  reg_read_byte fn, checks=1
        push    {r3, r12, lr}
        check_call_out
        a16_of  r0, r0
        call_fn \fn
        pop     {r3, r12, lr}
        .if     \checks
        force_checks r2
        .endif
        and     r0, r0, #0xFF
        .endm

@ Two register reads, low byte at address, high at (address + 1) & 0xFFFF.
        .macro  reg_read_word fn, checks=1
        push    {r0, r12, lr}
        check_call_out
        a16_of  r0, r0
        call_fn \fn
        ldr     r1, [sp]
        str     r0, [sp]
        add     r0, r1, #1
        a16_of  r0, r0
        check_call_out
        call_fn \fn
        pop     {r1, r12, lr}
        .if     \checks
        force_checks r2
        .endif
        and     r0, r0, #0xFF
        and     r1, r1, #0xFF
        orr     r0, r1, r0, lsl #8
        .endm

@ One register write: r0 = address, r1 = byte.
        .macro  reg_write_byte fn
        push    {r3, r12, lr}
        check_call_out
        mov     r2, r0
        and     r0, r1, #0xFF
        a16_of  r1, r2
        call_fn \fn
        pop     {r3, r12, lr}
        force_checks r2
        .endm

@ Two register writes: low byte at address, high at (address + 1) & 0xFFFF.
        .macro  reg_write_word fn
        push    {r0, r1, r2, r12, lr}
        check_call_out
        mov     r2, r0
        and     r0, r1, #0xFF
        a16_of  r1, r2
        call_fn \fn
        ldr     r2, [sp]
        ldr     r1, [sp, #4]
        mov     r0, r1, lsr #8
        and     r0, r0, #0xFF
        add     r1, r2, #1
        a16_of  r1, r1
        check_call_out
        call_fn \fn
        pop     {r0, r1, r2, r12, lr}
        force_checks r2
        .endm

        .set    RegionPpuIo, 0
        .set    RegionCpuIo, 1
        .set    RegionDsp, 2
        .set    RegionHiRomSram, 4
        .set    RegionC4, 7
        .set    RegionBwram, 8

        .text
        .align  2

@ ---- native_locate_pc: r0 = address; returns through r3 -----------------------
        .global native_locate_pc
        .type   native_locate_pc, %function
native_locate_pc:
        block_of r1, r0
        ldr     r2, [r14, #CPU_READ_TABLE]
        ldr     r2, [r2, r1, lsl #2]
        cmp     r2, #12
        blo     1f
        ldr     r12, [r14, #CPU_COST_TABLE]
        ldr     r1, [r12, r1, lsl #2]
        mov     r12, r2
0:
        a16_of  r0, r0
        add     r10, r12, r0
        str     r1, [r14, #CPU_PC_COST]
        bic     r4, r4, #NF_COST
        and     r1, r1, #0xF
        orr     r4, r4, r1, lsl #16
        mov     pc, r3
1:
        ldr     r12, =g_mem
        mov     r1, #8
        cmp     r2, #RegionPpuIo
        ldreq   r12, [r12, #MEM_REGISTER_IMAGE]
        subeq   r12, r12, #0x2000
        moveq   r1, #6
        beq     0b
        cmp     r2, #RegionCpuIo
        ldreq   r12, [r12, #MEM_REGISTER_IMAGE]
        subeq   r12, r12, #0x4000
        moveq   r1, #6
        beq     0b
        cmp     r2, #RegionDsp
        ldreq   r12, [r12, #MEM_REGISTER_IMAGE]
        subeq   r12, r12, #0x6000
        beq     0b
        cmp     r2, #RegionHiRomSram
        ldreq   r12, [r12, #MEM_SRAM]
        subeq   r12, r12, #0x6000
        beq     0b
        cmp     r2, #RegionC4
        ldreq   r12, [r12, #MEM_C4_RAM]
        subeq   r12, r12, #0x6000
        beq     0b
        cmp     r2, #RegionBwram
        ldreq   r12, [r12, #MEM_BWRAM]
        subeq   r12, r12, #0x6000
        ldrne   r12, [r12, #MEM_SRAM]
        b       0b
        .ltorg
        .size   native_locate_pc, . - native_locate_pc


@ ---- native_read_byte: r0 = address -> r0 = byte --------------------------------
        .global native_read_byte
        .type   native_read_byte, %function
native_read_byte:
        block_of r1, r0
        ldr     r2, [r14, #CPU_READ_TABLE]
        ldr     r2, [r2, r1, lsl #2]
        cmp     r2, #12
        blo     1f
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r1, lsl #2]
        add     r11, r11, r3
        ldr     r3, [r14, #CPU_RAM_FLAGS]
        ldrb    r3, [r3, r1]
        mov     r0, r0, lsl #16
        ldrb    r0, [r2, r0, lsr #16]
        cmp     r3, #0
        ldrne   r3, [r14, #CPU_OPCODE_START]
        strne   r3, [r14, #CPU_IDLE_ADDR]
        orrne   r4, r4, #NF_IDLE
        mreturn
1:
        ldr     pc, [pc, r2, lsl #2]
        mov     r0, r0
        .word   rb_ppu, rb_cpu, rb_dsp, rb_lorom, rb_hirom, rb_open
        .word   rb_bwram, rb_c4, rb_bwram, rb_open, rb_open, rb_open
rb_ppu:
        ppu_cost 6
        str     r11, [r14, #CPU_CYCLES]
        str     r4, [r14, #CPU_FLAGS_SHADOW]
        reg_read_byte c_ppu_read
        ldr     r4, [r14, #CPU_FLAGS_SHADOW]
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rb_cpu:
        add     r11, r11, #6
        str     r11, [r14, #CPU_CYCLES]
        str     r4, [r14, #CPU_FLAGS_SHADOW]
        reg_read_byte c_io_read, 0
        ldr     r4, [r14, #CPU_FLAGS_SHADOW]
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rb_dsp:
        add     r11, r11, #8
        str     r11, [r14, #CPU_CYCLES]
        reg_read_byte dsp_read
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rb_c4:
        add     r11, r11, #8
        str     r11, [r14, #CPU_CYCLES]
        reg_read_byte c_c4_read
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rb_lorom:
        add     r11, r11, #8
        ldr     r1, [r14, #CPU_SRAM_MASK]
        and     r1, r0, r1
        ldr     r2, [r14, #CPU_SAVE_RAM]
        ldrb    r0, [r2, r1]
        mreturn
rb_hirom:
        add     r11, r11, #8
        hirom_index r1, r0, r2
        ldr     r2, [r14, #CPU_SAVE_RAM]
        ldrb    r0, [r2, r1]
        mreturn
rb_bwram:
        add     r11, r11, #8
        bwram_index r1, r0
        ldr     r2, [r14, #CPU_BW_RAM]
        ldrb    r0, [r2, r1]
        mreturn
rb_open:
        add     r11, r11, #8
        mov     r0, r0, lsr #8
        and     r0, r0, #0xFF
        mreturn
        .ltorg
        .size   native_read_byte, . - native_read_byte

@ ---- native_read_word: r0 = address -> r0 = word --------------------------------
        .global native_read_word
        .type   native_read_word, %function
native_read_word:
        mov     r1, r0, lsl #19
        cmn     r1, #0x80000                    @ (address & 0x1FFF) == 0x1FFF
        beq     rw_split
        block_of r1, r0
        ldr     r2, [r14, #CPU_READ_TABLE]
        ldr     r2, [r2, r1, lsl #2]
        cmp     r2, #12
        blo     1f
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r1, lsl #2]
        add     r11, r11, r3, lsl #1
        ldr     r3, [r14, #CPU_RAM_FLAGS]
        ldrb    r3, [r3, r1]
        cmp     r3, #0
        ldrne   r3, [r14, #CPU_OPCODE_START]
        strne   r3, [r14, #CPU_IDLE_ADDR]
        orrne   r4, r4, #NF_IDLE
        a16_of  r1, r0
        tst     r0, #1
        ldrheq  r0, [r2, r1]                    @ host bases are even
        bne     2f
        mreturn
2:
        ldrb    r0, [r2, r1]
        add     r1, r1, #1
        bic     r1, r1, #0x10000
        ldrb    r1, [r2, r1]
        orr     r0, r0, r1, lsl #8
        mreturn
1:
        ldr     pc, [pc, r2, lsl #2]
        mov     r0, r0
        .word   rw_ppu, rw_cpu, rw_dsp, rw_lorom, rw_hirom, rw_open
        .word   rw_shared, rw_c4, rw_bwram, rw_open, rw_open, rw_open
rw_split:
        str     r0, [sp, #-4]!                  @ address; keeps the nested sp at 4 mod 8
        mcall   native_read_byte
        ldr     r1, [sp]
        str     r0, [sp]
        add     r0, r1, #1
        mcall   native_read_byte
        ldr     r1, [sp], #4
        orr     r0, r1, r0, lsl #8
        mreturn
rw_ppu:
        ppu_cost 12
        str     r11, [r14, #CPU_CYCLES]
        str     r4, [r14, #CPU_FLAGS_SHADOW]
        reg_read_word c_ppu_read
        ldr     r4, [r14, #CPU_FLAGS_SHADOW]
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rw_cpu:
        add     r11, r11, #12
        str     r11, [r14, #CPU_CYCLES]
        str     r4, [r14, #CPU_FLAGS_SHADOW]
        reg_read_word c_io_read, 0
        ldr     r4, [r14, #CPU_FLAGS_SHADOW]
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rw_dsp:
        add     r11, r11, #16
        str     r11, [r14, #CPU_CYCLES]
        reg_read_word dsp_read
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rw_c4:
        add     r11, r11, #16
        str     r11, [r14, #CPU_CYCLES]
        reg_read_word c_c4_read
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
rw_lorom:
        add     r11, r11, #16
        ldr     r3, [r14, #CPU_SRAM_MASK]
        ldr     r2, [r14, #CPU_SAVE_RAM]
        and     r1, r0, r3
        add     r0, r0, #1
        and     r0, r0, r3
        ldrb    r1, [r2, r1]
        ldrb    r0, [r2, r0]
        orr     r0, r1, r0, lsl #8
        mreturn
rw_hirom:
        add     r11, r11, #16
        add     r3, r0, #1
        hirom_index r1, r0, r2
        hirom_index r0, r3, r2
        ldr     r2, [r14, #CPU_SAVE_RAM]
        ldrb    r1, [r2, r1]
        ldrb    r0, [r2, r0]
        orr     r0, r1, r0, lsl #8
        mreturn
rw_bwram:
        add     r11, r11, #16
        add     r3, r0, #1
        bwram_index r1, r0
        bwram_index r0, r3
        ldr     r2, [r14, #CPU_BW_RAM]
        ldrb    r1, [r2, r1]
        ldrb    r0, [r2, r0]
        orr     r0, r1, r0, lsl #8
        mreturn
rw_shared:
        add     r11, r11, #16
        mov     r0, #0
        mreturn
rw_open:
        add     r11, r11, #16
        mov     r0, r0, lsr #8
        and     r0, r0, #0xFF
        orr     r0, r0, r0, lsl #8
        mreturn
        .ltorg
        .size   native_read_word, . - native_read_word

@ ---- native_write_byte: r0 = address, r1 = byte --------------------------------
        .global native_write_byte
        .type   native_write_byte, %function
native_write_byte:
        bic     r4, r4, #NF_IDLE
        block_of r2, r0
        ldr     r3, [r14, #CPU_WRITE_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        cmp     r3, #12
        blo     1f
        mov     r0, r0, lsl #16
        strb    r1, [r3, r0, lsr #16]
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        add     r11, r11, r3
        mreturn
1:
        ldr     pc, [pc, r3, lsl #2]
        mov     r0, r0
        .word   wb_ppu, wb_cpu, wb_dsp, wb_lorom, wb_hirom, wb_ignore
        .word   wb_ignore, wb_c4, wb_bwram, wb_ignore, wb_ignore, wb_ignore
wb_ppu:
        ppu_cost 6
        str     r11, [r14, #CPU_CYCLES]
        reg_write_byte c_ppu_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
wb_cpu:
        add     r11, r11, #6
        str     r11, [r14, #CPU_CYCLES]
        reg_write_byte c_io_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
wb_dsp:
        add     r11, r11, #8
        str     r11, [r14, #CPU_CYCLES]
        reg_write_byte dsp_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
wb_c4:
        add     r11, r11, #8
        str     r11, [r14, #CPU_CYCLES]
        reg_write_byte c_c4_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
wb_lorom:
        add     r11, r11, #8
        ldr     r3, [r14, #CPU_SRAM_MASK]
        cmp     r3, #0
        beq     9f
        and     r0, r0, r3
        ldr     r2, [r14, #CPU_SAVE_RAM]
        strb    r1, [r2, r0]
        mov     r0, #1
        strb    r0, [r14, #CPU_SRAM_WRITTEN]
9:
        mreturn
wb_hirom:
        add     r11, r11, #8
        ldr     r3, [r14, #CPU_SRAM_MASK]
        cmp     r3, #0
        beq     9f
        hirom_index r3, r0, r2
        ldr     r2, [r14, #CPU_SAVE_RAM]
        strb    r1, [r2, r3]
        mov     r0, #1
        strb    r0, [r14, #CPU_SRAM_WRITTEN]
9:
        mreturn
wb_bwram:
        add     r11, r11, #8
        bwram_index r3, r0
        ldr     r2, [r14, #CPU_BW_RAM]
        strb    r1, [r2, r3]
        mov     r0, #1
        strb    r0, [r14, #CPU_SRAM_WRITTEN]
        mreturn
wb_ignore:
        add     r11, r11, #8
        mreturn
        .ltorg
        .size   native_write_byte, . - native_write_byte

@ ---- native_write_word: r0 = address, r1 = word --------------------------------
        .global native_write_word
        .type   native_write_word, %function
native_write_word:
        mov     r2, r0, lsl #19
        cmn     r2, #0x80000                    @ (address & 0x1FFF) == 0x1FFF
        beq     ww_split
        bic     r4, r4, #NF_IDLE
        block_of r2, r0
        ldr     r3, [r14, #CPU_WRITE_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        cmp     r3, #12
        blo     1f
        a16_of  r0, r0
        tst     r0, #1
        strheq  r1, [r3, r0]                    @ host bases are even
        strbne  r1, [r3, r0]
        addne   r0, r0, #1
        bicne   r0, r0, #0x10000
        movne   r1, r1, lsr #8
        strbne  r1, [r3, r0]
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        add     r11, r11, r3, lsl #1
        mreturn
1:
        ldr     pc, [pc, r3, lsl #2]
        mov     r0, r0
        .word   ww_ppu, ww_cpu, ww_dsp, ww_lorom, ww_hirom, ww_ignore
        .word   ww_ignore, ww_c4, ww_bwram, ww_ignore, ww_ignore, ww_ignore
ww_split:
        push    {r0, r1, r2}                    @ keeps the nested sp at 4 mod 8
        and     r1, r1, #0xFF
        mcall   native_write_byte
        ldr     r0, [sp]
        add     r0, r0, #1
        ldr     r1, [sp, #4]
        mov     r1, r1, lsr #8
        and     r1, r1, #0xFF
        mcall   native_write_byte
        add     sp, sp, #12
        mreturn
ww_ppu:
        ppu_cost 12
        str     r11, [r14, #CPU_CYCLES]
        reg_write_word c_ppu_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
ww_cpu:
        add     r11, r11, #12
        str     r11, [r14, #CPU_CYCLES]
        reg_write_word c_io_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
ww_dsp:
        add     r11, r11, #16
        str     r11, [r14, #CPU_CYCLES]
        reg_write_word dsp_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
ww_c4:
        add     r11, r11, #16
        str     r11, [r14, #CPU_CYCLES]
        reg_write_word c_c4_write
        ldr     r11, [r14, #CPU_CYCLES]
        mreturn
ww_lorom:
        add     r11, r11, #16
        ldr     r3, [r14, #CPU_SRAM_MASK]
        cmp     r3, #0
        beq     9f
        ldr     r2, [r14, #CPU_SAVE_RAM]
        str     r0, [sp, #-4]!
        and     r0, r0, r3
        strb    r1, [r2, r0]
        ldr     r0, [sp], #4
        add     r0, r0, #1
        and     r0, r0, r3
        mov     r1, r1, lsr #8
        strb    r1, [r2, r0]
        b       7f
ww_hirom:
        add     r11, r11, #16
        ldr     r3, [r14, #CPU_SRAM_MASK]
        cmp     r3, #0
        beq     9f
        str     r0, [sp, #-4]!
        hirom_index r3, r0, r2
        ldr     r2, [r14, #CPU_SAVE_RAM]
        strb    r1, [r2, r3]
        ldr     r0, [sp], #4
        add     r0, r0, #1
        hirom_index r3, r0, r2
        ldr     r2, [r14, #CPU_SAVE_RAM]
        mov     r1, r1, lsr #8
        strb    r1, [r2, r3]
        b       7f
ww_bwram:
        add     r11, r11, #16
        add     r3, r0, #1
        bwram_index r0, r0
        bwram_index r3, r3
        ldr     r2, [r14, #CPU_BW_RAM]
        strb    r1, [r2, r0]
        mov     r1, r1, lsr #8
        strb    r1, [r2, r3]
        b       7f
7:
        mov     r0, #1
        strb    r0, [r14, #CPU_SRAM_WRITTEN]
9:
        mreturn
ww_ignore:
        add     r11, r11, #16
        mreturn
        .ltorg
        .size   native_write_word, . - native_write_word

        .section .note.GNU-stack, "", %progbits
