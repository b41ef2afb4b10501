@ Native ARM SPC700 core: one handler set per master-cycle multiplier
@ (13, 14, 15, 21), each a copy of the same handlers with the cycle cost
@ folded into the immediates. Registers while the core runs:
@   r4 budget (master cycles left, signed)   r5 &g_spc
@   r6 opcode table in use                   r7 PC host pointer (past the opcode)
@   r8 YA (A bits 0-7, Y bits 8-15)          r9 psw bits 0-7, N/Z byte bits 24-31
@   r10 X                                    r11 SP
@   r12 sound RAM base (reloaded after every call into C)
@   r0-r3, lr scratch
@ Calls into C are made with sp 8-byte aligned: the entry pushes ten
@ words and nothing below it pushes an odd number. Return points are set
@ with bl/blx only; the value of pc stored by stm/str is never used.

        .arch   armv5te
        .syntax unified
        .arm

@ SoundCpuRegisters offsets (checked by static_asserts in sound/spc.cpp).
        .set    SPC_DIRECT_PAGE, 0
        .set    SPC_CARRY, 8
        .set    SPC_OVERFLOW, 9
        .set    SPC_NZ_BOTH, 11
        .set    SPC_MULTIPLIER, 12
        .set    SPC_TABLE, 20
        .set    SPC_PC, 24
        .set    SPC_YA, 28
        .set    SPC_PSW, 32
        .set    SPC_XSP, 36
        .set    SPC_RAM, 40
        .set    SPC_HIGH_PAGE, 44
@ MainCpuState offsets (checked in sound/native_spc.cpp).
        .set    CPU_APU_MODE, 120
        .set    CPU_SOUND_CYCLES, 124
@ Words after each table's 256 handlers: its multiplier.
        .set    TABLE_MULTIPLIER, 1024

@ C++ entry points the core calls.
        .set    c_write_control, _Z17spc_write_controlh
        .set    c_write_io, _Z21spc_write_io_registerhj
        .set    c_write_high_page, _Z19spc_write_high_pagehj
        .set    c_dsp_write, _Z19sdsp_write_registerh
        .set    c_dsp_read, _Z18sdsp_read_registerv

@ ---- Base cycle counts -------------------------------------------------------

        .macro  cycrow row, c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, cA, cB, cC, cD, cE, cF
        .set    cyc_\row\()0, \c0
        .set    cyc_\row\()1, \c1
        .set    cyc_\row\()2, \c2
        .set    cyc_\row\()3, \c3
        .set    cyc_\row\()4, \c4
        .set    cyc_\row\()5, \c5
        .set    cyc_\row\()6, \c6
        .set    cyc_\row\()7, \c7
        .set    cyc_\row\()8, \c8
        .set    cyc_\row\()9, \c9
        .set    cyc_\row\()A, \cA
        .set    cyc_\row\()B, \cB
        .set    cyc_\row\()C, \cC
        .set    cyc_\row\()D, \cD
        .set    cyc_\row\()E, \cE
        .set    cyc_\row\()F, \cF
        .endm

        cycrow  0, 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8
        cycrow  1, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6
        cycrow  2, 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4
        cycrow  3, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8
        cycrow  4, 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6
        cycrow  5, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3
        cycrow  6, 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5
        cycrow  7, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6
        cycrow  8, 2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5
        cycrow  9, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5
        cycrow  A, 3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4
        cycrow  B, 2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4
        cycrow  C, 3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9
        cycrow  D, 2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 4, 5, 2, 2, 6, 3
        cycrow  E, 2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3
        cycrow  F, 2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3

@ ---- Building blocks ---------------------------------------------------------

@ Handler tail: charge the cost, run the next opcode while budget is left
@ (a budget used up exactly ends the run, as the portable catch-up does).
        .macro  next C
        subs    r4, r4, #(\C)
        ldrbgt  r0, [r7], #1
        ldrgt   pc, [r6, r0, lsl #2]
        b       nspc_exit
        .endm

@ An instruction of L bytes whose end would pass $FFFF runs through the
@ wrap path; the quick test only catches PCs in the last page.
        .macro  guard L
        sub     r3, r7, r12
        cmp     r3, #0xFF00
        .if     (\L) == 1
        blhs    nspc_edge_1
        .elseif (\L) == 2
        blhs    nspc_edge_2
        .else
        blhs    nspc_edge_3
        .endif
        .endm

        .macro  fetch rd
        ldrb    \rd, [r7], #1
        .endm

        .macro  fetch_s rd
        ldrsb   \rd, [r7], #1
        .endm

@ r0 = little-endian operand word.
        .macro  fetch16
        ldrb    r0, [r7], #1
        ldrb    r1, [r7], #1
        orr     r0, r0, r1, lsl #8
        .endm

@ In r9 the psw bits 1 and 7 are not Z and N: bit 7 set with an N/Z byte of
@ 0 marks a status word that had N and Z both set (a popped one). Every
@ result clears it with the byte.
        .macro  setnz rx
        and     r9, r9, #0x7D
        orr     r9, r9, \rx, lsl #24
        .endm

@ N/Z from a 16-bit value: its high byte, bit 0 set when the value is not 0.
        .macro  setnz16 rx
        mov     lr, \rx, lsr #8
        cmp     \rx, #0
        orrne   lr, lr, #1
        setnz   lr
        .endm

        .macro  get_a rd
        and     \rd, r8, #0xFF
        .endm

        .macro  set_a rs
        bic     r8, r8, #0xFF
        orr     r8, r8, \rs
        .endm

        .macro  get_y rd
        mov     \rd, r8, lsr #8
        .endm

        .macro  set_y rs
        and     r8, r8, #0xFF
        orr     r8, r8, \rs, lsl #8
        .endm

@ Direct-page read: r0 = offset 0-255 -> r0 = byte. Uses r1; keeps r2, r3.
        .macro  dp_read
        ldr     r1, [r5, #SPC_DIRECT_PAGE]
        cmp     r0, #0xF0
        cmphs   r1, r12
        ldrbne  r0, [r1, r0]
        bleq    nspc_io_read
        .endm

@ Direct-page write: r0 = value, r1 = offset 0-255. Uses r2; keeps r0, r1, r3.
        .macro  dp_write
        ldr     r2, [r5, #SPC_DIRECT_PAGE]
        cmp     r1, #0xF0
        cmphs   r2, r12
        strbne  r0, [r2, r1]
        bleq    nspc_io_write
        .endm

@ Absolute read: r0 = address 0-$FFFF -> r0 = byte. Uses r1; keeps r2, r3.
        .macro  abs_read
        sub     r1, r0, #0xF0
        cmp     r1, #0x10
        ldrbhs  r0, [r12, r0]
        bllo    nspc_io_read
        .endm

@ Absolute write: r0 = value, r1 = address 0-$FFFF. Uses r2; keeps r0, r1, r3.
        .macro  abs_write
        sub     r2, r1, #0x100
        cmp     r2, #0xFE00
        strblo  r0, [r12, r1]
        blhs    nspc_write_edge
        .endm

@ 16-bit pointer from the direct page (no I/O decoding): r0 = offset
@ (any value, wrapped here) -> r0. Uses r1, r2.
        .macro  dp_pointer
        ldr     r2, [r5, #SPC_DIRECT_PAGE]
        and     r0, r0, #0xFF
        add     r1, r0, #1
        and     r1, r1, #0xFF
        ldrb    r0, [r2, r0]
        ldrb    r1, [r2, r1]
        orr     r0, r0, r1, lsl #8
        .endm

        .macro  push8           @ r0 = byte; uses r1
        add     r1, r12, #0x100
        strb    r0, [r1, r11]
        sub     r11, r11, #1
        and     r11, r11, #0xFF
        .endm

        .macro  pop8            @ -> r0; uses r1
        add     r11, r11, #1
        and     r11, r11, #0xFF
        add     r1, r12, #0x100
        ldrb    r0, [r1, r11]
        .endm

        .macro  push16          @ r0 = word; uses r1, r2
        add     r1, r12, #0x100
        mov     r2, r0, lsr #8
        strb    r2, [r1, r11]
        sub     r11, r11, #1
        and     r11, r11, #0xFF
        strb    r0, [r1, r11]
        sub     r11, r11, #1
        and     r11, r11, #0xFF
        .endm

        .macro  pop16           @ -> r0; uses r1, r2
        add     r1, r12, #0x100
        add     r11, r11, #1
        and     r11, r11, #0xFF
        ldrb    r0, [r1, r11]
        add     r11, r11, #1
        and     r11, r11, #0xFF
        ldrb    r2, [r1, r11]
        orr     r0, r0, r2, lsl #8
        .endm

        .macro  pc16 rd         @ sound PC of r7
        sub     \rd, r7, r12
        .endm

        .macro  set_pc rs       @ rs = 16-bit address
        add     r7, r12, \rs
        .endm

@ r7 += r0 (signed), wrapped to 16 bits.
        .macro  jump_rel
        add     r7, r7, r0
        sub     r0, r7, r12
        mov     r0, r0, lsl #16
        add     r7, r12, r0, lsr #16
        .endm

        .macro  taken M
        jump_rel
        sub     r4, r4, #(2 * \M)
        .endm

@ Native status word: N (0x80) and Z (0x02) of psw from the N/Z byte and
@ the both-set mark (bit 7 stays a valid mark: it is set only with N).
        .macro  pack_psw
        tst     r9, #0x80000000
        orrne   r9, r9, #0x80
        bic     r9, r9, #0x02
        tst     r9, #0xFF000000
        orreq   r9, r9, #0x02
        .endm

@ psw = r0 and the N/Z byte from it (N as bit 7, else 1 when Z is clear;
@ N and Z both set: byte 0 and the mark); the direct page follows P. Uses r1.
        .macro  unpack_psw
        and     r1, r0, #0x82
        and     r9, r0, #0x7D
        cmp     r1, #0x82
        orreq   r9, r9, #0x80
        beq     1f
        and     r1, r0, #0x80
        tst     r0, #0x02
        orreq   r1, r1, #1
        orr     r9, r9, r1, lsl #24
1:
        update_dp
        .endm

@ Registers to SoundCpuRegisters (pc, YA, psw, X/SP); the both-set mark
@ becomes nz 0x80 with nz_both, as the portable layout keeps it.
        .macro  save_state
        mov     r1, #0
        tst     r9, #0x80
        beq     1f
        tst     r9, #0xFF000000
        orreq   r9, r9, #0x80000000
        moveq   r1, #1
1:
        strb    r1, [r5, #SPC_NZ_BOTH]
        orr     r0, r10, r11, lsl #8
        add     r1, r5, #SPC_PC
        stm     r1, {r7, r8, r9}
        str     r0, [r5, #SPC_XSP]
        .endm

@ The reverse, with ram into r12.
        .macro  load_state
        add     r0, r5, #SPC_PC
        ldm     r0, {r7, r8, r9, r10, r12}
        mov     r11, r10, lsr #8
        and     r11, r11, #0xFF
        and     r10, r10, #0xFF
        mov     r8, r8, lsl #16
        mov     r8, r8, lsr #16
        bic     r9, r9, #0x00FF0000
        bic     r9, r9, #0x0000FF00
        bic     r9, r9, #0x82
        ldrb    r1, [r5, #SPC_NZ_BOTH]
        cmp     r1, #0
        bicne   r9, r9, #0xFF000000
        orrne   r9, r9, #0x80
        .endm

        .macro  update_dp       @ uses r1
        tst     r9, #0x20
        addne   r1, r12, #0x100
        moveq   r1, r12
        str     r1, [r5, #SPC_DIRECT_PAGE]
        .endm

@ ---- ALU: r1 = left operand, r0 = right; result in r1. Uses r0, lr. --------

        .macro  alu_or
        orr     r1, r1, r0
        setnz   r1
        .endm

        .macro  alu_and
        and     r1, r1, r0
        setnz   r1
        .endm

        .macro  alu_eor
        eor     r1, r1, r0
        setnz   r1
        .endm

        .macro  alu_cmp
        subs    lr, r1, r0
        bic     r9, r9, #0x01
        orrhs   r9, r9, #0x01
        and     lr, lr, #0xFF
        setnz   lr
        .endm

        .macro  alu_adc
        and     lr, r9, #1
        add     lr, lr, r1
        add     lr, lr, r0              @ r = a + m + C
        eor     r1, r1, r0              @ a ^ m
        eor     r0, r0, lr              @ m ^ r
        bic     r0, r0, r1              @ V in bit 7
        eor     r1, r1, lr              @ H in bit 4
        bic     r9, r9, #0x49
        tst     r0, #0x80
        orrne   r9, r9, #0x40
        tst     r1, #0x10
        orrne   r9, r9, #0x08
        cmp     lr, #0x100
        orrhs   r9, r9, #0x01
        and     r1, lr, #0xFF
        setnz   r1
        .endm

@ a - m - !C is a + ~m + C, with the same C, V and H rules.
        .macro  alu_sbc
        eor     r0, r0, #0xFF
        alu_adc
        .endm

@ ---- Shifts and steps: r1 = value -> r1. Uses lr. ---------------------------

        .macro  rmw_asl
        bic     r9, r9, #0x01
        orr     r9, r9, r1, lsr #7
        mov     r1, r1, lsl #1
        and     r1, r1, #0xFF
        setnz   r1
        .endm

        .macro  rmw_rol
        and     lr, r9, #1
        bic     r9, r9, #0x01
        orr     r9, r9, r1, lsr #7
        orr     r1, lr, r1, lsl #1
        and     r1, r1, #0xFF
        setnz   r1
        .endm

        .macro  rmw_lsr
        bic     r9, r9, #0x01
        and     lr, r1, #1
        orr     r9, r9, lr
        mov     r1, r1, lsr #1
        setnz   r1
        .endm

        .macro  rmw_ror
        and     lr, r9, #1
        bic     r9, r9, #0x01
        and     r0, r1, #1
        orr     r9, r9, r0
        mov     r1, r1, lsr #1
        orr     r1, r1, lr, lsl #7
        setnz   r1
        .endm

        .macro  rmw_inc
        add     r1, r1, #1
        and     r1, r1, #0xFF
        setnz   r1
        .endm

        .macro  rmw_dec
        sub     r1, r1, #1
        and     r1, r1, #0xFF
        setnz   r1
        .endm

@ ---- Instruction families ------------------------------------------------------

@ Operand sources for the A forms: r0 = operand value.
        .macro  src_dp
        fetch   r0
        dp_read
        .endm
        .macro  src_abs
        fetch16
        abs_read
        .endm
        .macro  src_ix
        mov     r0, r10
        dp_read
        .endm
        .macro  src_dpxind
        fetch   r0
        add     r0, r0, r10
        dp_pointer
        abs_read
        .endm
        .macro  src_imm
        fetch   r0
        .endm
        .macro  src_dpx
        fetch   r0
        add     r0, r0, r10
        and     r0, r0, #0xFF
        dp_read
        .endm
        .macro  src_dpy
        fetch   r0
        add     r0, r0, r8, lsr #8
        and     r0, r0, #0xFF
        dp_read
        .endm
        .macro  src_absx
        fetch16
        add     r0, r0, r10
        bic     r0, r0, #0x10000
        abs_read
        .endm
        .macro  src_absy
        fetch16
        add     r0, r0, r8, lsr #8
        bic     r0, r0, #0x10000
        abs_read
        .endm
        .macro  src_dpindy
        fetch   r0
        dp_pointer
        add     r0, r0, r8, lsr #8
        bic     r0, r0, #0x10000
        abs_read
        .endm

@ Effective addresses for stores: r1 = address. Use r0, r2.
        .macro  ea_dp
        fetch   r1
        .endm
        .macro  ea_dpx
        fetch   r1
        add     r1, r1, r10
        and     r1, r1, #0xFF
        .endm
        .macro  ea_dpy
        fetch   r1
        add     r1, r1, r8, lsr #8
        and     r1, r1, #0xFF
        .endm
        .macro  ea_abs
        fetch16
        mov     r1, r0
        .endm
        .macro  ea_absx
        fetch16
        add     r1, r0, r10
        bic     r1, r1, #0x10000
        .endm
        .macro  ea_absy
        fetch16
        add     r1, r0, r8, lsr #8
        bic     r1, r1, #0x10000
        .endm
        .macro  ea_dpxind
        fetch   r0
        add     r0, r0, r10
        dp_pointer
        mov     r1, r0
        .endm
        .macro  ea_dpindy
        fetch   r0
        dp_pointer
        add     r1, r0, r8, lsr #8
        bic     r1, r1, #0x10000
        .endm

        .macro  len_of mode, out
        .ifc    \mode, dp
        .set    \out, 2
        .endif
        .ifc    \mode, abs
        .set    \out, 3
        .endif
        .ifc    \mode, ix
        .set    \out, 1
        .endif
        .ifc    \mode, dpxind
        .set    \out, 2
        .endif
        .ifc    \mode, imm
        .set    \out, 2
        .endif
        .ifc    \mode, dpx
        .set    \out, 2
        .endif
        .ifc    \mode, dpy
        .set    \out, 2
        .endif
        .ifc    \mode, absx
        .set    \out, 3
        .endif
        .ifc    \mode, absy
        .set    \out, 3
        .endif
        .ifc    \mode, dpindy
        .set    \out, 2
        .endif
        .endm

@ OP A,<mode>: A = A op m (CMP keeps A).
        .macro  alu_a op, mode, M, C
        len_of  \mode, .Llen
        guard   .Llen
        src_\mode
        get_a   r1
        alu_\op
        .ifnc   \op, cmp
        set_a   r1
        .endif
        next    \C
        .endm

@ OP dd,ds: source first in the encoding; the result goes to dd.
        .macro  alu_dp_dp op, M, C
        guard   3
        fetch   r0
        dp_read
        mov     r3, r0
        fetch   r2
        mov     r0, r2
        dp_read
        mov     r1, r0
        mov     r0, r3
        alu_\op
        .ifnc   \op, cmp
        mov     r0, r1
        mov     r1, r2
        dp_write
        .endif
        next    \C
        .endm

@ OP d,#i.
        .macro  alu_dp_imm op, M, C
        guard   3
        fetch   r3
        fetch   r2
        mov     r0, r2
        dp_read
        mov     r1, r0
        mov     r0, r3
        alu_\op
        .ifnc   \op, cmp
        mov     r0, r1
        mov     r1, r2
        dp_write
        .endif
        next    \C
        .endm

@ OP (X),(Y).
        .macro  alu_ix_iy op, M, C
        guard   1
        get_y   r0
        dp_read
        mov     r3, r0
        mov     r0, r10
        dp_read
        mov     r1, r0
        mov     r0, r3
        alu_\op
        .ifnc   \op, cmp
        mov     r0, r1
        mov     r1, r10
        dp_write
        .endif
        next    \C
        .endm

@ CMP X/Y with an operand.
        .macro  cmp_reg reg, mode, M, C
        len_of  \mode, .Llen
        guard   .Llen
        src_\mode
        .ifc    \reg, x
        mov     r1, r10
        .else
        get_y   r1
        .endif
        alu_cmp
        next    \C
        .endm

@ Shift/step of a direct-page byte.
        .macro  rmw_dp op, M, C
        guard   2
        fetch   r2
        mov     r0, r2
        dp_read
        mov     r1, r0
        rmw_\op
        mov     r0, r1
        mov     r1, r2
        dp_write
        next    \C
        .endm

        .macro  rmw_dpx op, M, C
        guard   2
        fetch   r2
        add     r2, r2, r10
        and     r2, r2, #0xFF
        mov     r0, r2
        dp_read
        mov     r1, r0
        rmw_\op
        mov     r0, r1
        mov     r1, r2
        dp_write
        next    \C
        .endm

        .macro  rmw_abs op, M, C
        guard   3
        fetch16
        mov     r3, r0
        abs_read
        mov     r1, r0
        rmw_\op
        mov     r0, r1
        mov     r1, r3
        abs_write
        next    \C
        .endm

        .macro  rmw_a op, M, C
        guard   1
        get_a   r1
        rmw_\op
        set_a   r1
        next    \C
        .endm

        .macro  rmw_x op, M, C
        guard   1
        mov     r1, r10
        rmw_\op
        mov     r10, r1
        next    \C
        .endm

        .macro  rmw_y op, M, C
        guard   1
        get_y   r1
        rmw_\op
        set_y   r1
        next    \C
        .endm

@ MOV <mode>,reg (no flags). reg: a, x, y.
        .macro  load_reg_r0 reg
        .ifc    \reg, a
        get_a   r0
        .endif
        .ifc    \reg, x
        mov     r0, r10
        .endif
        .ifc    \reg, y
        get_y   r0
        .endif
        .endm

        .macro  store_dp reg, mode, M, C
        guard   2
        ea_\mode
        load_reg_r0 \reg
        dp_write
        next    \C
        .endm

        .macro  store_ix M, C
        guard   1
        mov     r1, r10
        get_a   r0
        dp_write
        next    \C
        .endm

        .macro  store_abs reg, mode, M, C
        len_of  \mode, .Llen
        guard   .Llen
        ea_\mode
        load_reg_r0 \reg
        abs_write
        next    \C
        .endm

@ MOV reg,<mode> (N, Z).
        .macro  load_reg reg, mode, M, C
        len_of  \mode, .Llen
        guard   .Llen
        src_\mode
        .ifc    \reg, a
        set_a   r0
        .endif
        .ifc    \reg, x
        mov     r10, r0
        .endif
        .ifc    \reg, y
        set_y   r0
        .endif
        setnz   r0
        next    \C
        .endm

@ MOV reg,reg (N, Z).
        .macro  transfer dst, src, M, C
        guard   1
        .ifc    \src, a
        get_a   r0
        .endif
        .ifc    \src, x
        mov     r0, r10
        .endif
        .ifc    \src, y
        get_y   r0
        .endif
        .ifc    \src, sp
        mov     r0, r11
        .endif
        .ifc    \dst, a
        set_a   r0
        .endif
        .ifc    \dst, x
        mov     r10, r0
        .endif
        .ifc    \dst, y
        set_y   r0
        .endif
        setnz   r0
        next    \C
        .endm

@ Conditional branch on a psw bit (flag = mask in r9) or on N/Z.
        .macro  branch_if cond, test, M, C
        guard   2
        fetch_s r0
        tst     r9, #(\test)
        b\cond  1f
        taken   \M
1:
        next    \C
        .endm

        .macro  tcall n, M, C
        guard   1
        pc16    r0
        push16
        ldr     r2, [r5, #SPC_HIGH_PAGE]
        add     r2, r2, #(0x1E - 2 * \n)
        ldrb    r0, [r2]
        ldrb    r1, [r2, #1]
        orr     r0, r0, r1, lsl #8
        set_pc  r0
        next    \C
        .endm

        .macro  set1 n, M, C
        guard   2
        fetch   r2
        mov     r0, r2
        dp_read
        orr     r0, r0, #(1 << \n)
        mov     r1, r2
        dp_write
        next    \C
        .endm

        .macro  clr1 n, M, C
        guard   2
        fetch   r2
        mov     r0, r2
        dp_read
        bic     r0, r0, #(1 << \n)
        mov     r1, r2
        dp_write
        next    \C
        .endm

@ BBS/BBC d.b,rel: the byte is read before the displacement is fetched.
        .macro  bbx n, set, M, C
        guard   3
        fetch   r0
        dp_read
        fetch_s r1
        tst     r0, #(1 << \n)
        .if     \set
        beq     1f
        .else
        bne     1f
        .endif
        mov     r0, r1
        taken   \M
1:
        next    \C
        .endm

@ mem.bit operand: r3 = 13-bit address, r2 = bit number.
        .macro  membit
        fetch16
        mov     r2, r0, lsr #13
        bic     r3, r0, #0xE000
        .endm

@ r0 = the operand bit (0/1) of the byte at r3. Keeps r2, r3.
        .macro  membit_read
        mov     r0, r3
        abs_read
        mov     r0, r0, lsr r2
        and     r0, r0, #1
        .endm

@ ---- The handlers ----------------------------------------------------------------
@ h_XX M, C: M = multiplier, C = cost constant of the set.

        .macro  h_00 M, C               @ NOP
        guard   1
        next    \C
        .endm
        .macro  branch_n taken_if_set, M, C
        guard   2
        fetch_s r0
        tst     r9, #0x80000000
        tsteq   r9, #0x80
        .if     \taken_if_set
        beq     1f
        .else
        bne     1f
        .endif
        taken   \M
1:
        next    \C
        .endm

        .macro  h_10 M, C               @ BPL
        branch_n 0, \M, \C
        .endm
        .macro  h_20 M, C               @ CLRP
        guard   1
        bic     r9, r9, #0x20
        update_dp
        next    \C
        .endm
        .macro  h_30 M, C               @ BMI
        branch_n 1, \M, \C
        .endm
        .macro  h_40 M, C               @ SETP
        guard   1
        orr     r9, r9, #0x20
        update_dp
        next    \C
        .endm
        .macro  h_50 M, C               @ BVC
        branch_if ne, 0x40, \M, \C
        .endm
        .macro  h_60 M, C               @ CLRC
        guard   1
        bic     r9, r9, #0x01
        next    \C
        .endm
        .macro  h_70 M, C               @ BVS
        branch_if eq, 0x40, \M, \C
        .endm
        .macro  h_80 M, C               @ SETC
        guard   1
        orr     r9, r9, #0x01
        next    \C
        .endm
        .macro  h_90 M, C               @ BCC
        branch_if ne, 0x01, \M, \C
        .endm
        .macro  h_A0 M, C               @ EI
        guard   1
        orr     r9, r9, #0x04
        next    \C
        .endm
        .macro  h_B0 M, C               @ BCS
        branch_if eq, 0x01, \M, \C
        .endm
        .macro  h_C0 M, C               @ DI
        guard   1
        bic     r9, r9, #0x04
        next    \C
        .endm
        .macro  h_D0 M, C               @ BNE (taken when the N/Z byte is not 0)
        branch_if eq, 0xFF000000, \M, \C
        .endm
        .macro  h_E0 M, C               @ CLRV
        guard   1
        bic     r9, r9, #0x48
        next    \C
        .endm
        .macro  h_F0 M, C               @ BEQ
        branch_if ne, 0xFF000000, \M, \C
        .endm

        .irp    row, 0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F
        .macro  h_\row\()1 M, C         @ TCALL
        tcall   0x\row, \M, \C
        .endm
        .endr

        .macro  h_02 M, C
        set1    0, \M, \C
        .endm
        .macro  h_12 M, C
        clr1    0, \M, \C
        .endm
        .macro  h_22 M, C
        set1    1, \M, \C
        .endm
        .macro  h_32 M, C
        clr1    1, \M, \C
        .endm
        .macro  h_42 M, C
        set1    2, \M, \C
        .endm
        .macro  h_52 M, C
        clr1    2, \M, \C
        .endm
        .macro  h_62 M, C
        set1    3, \M, \C
        .endm
        .macro  h_72 M, C
        clr1    3, \M, \C
        .endm
        .macro  h_82 M, C
        set1    4, \M, \C
        .endm
        .macro  h_92 M, C
        clr1    4, \M, \C
        .endm
        .macro  h_A2 M, C
        set1    5, \M, \C
        .endm
        .macro  h_B2 M, C
        clr1    5, \M, \C
        .endm
        .macro  h_C2 M, C
        set1    6, \M, \C
        .endm
        .macro  h_D2 M, C
        clr1    6, \M, \C
        .endm
        .macro  h_E2 M, C
        set1    7, \M, \C
        .endm
        .macro  h_F2 M, C
        clr1    7, \M, \C
        .endm

        .macro  h_03 M, C
        bbx     0, 1, \M, \C
        .endm
        .macro  h_13 M, C
        bbx     0, 0, \M, \C
        .endm
        .macro  h_23 M, C
        bbx     1, 1, \M, \C
        .endm
        .macro  h_33 M, C
        bbx     1, 0, \M, \C
        .endm
        .macro  h_43 M, C
        bbx     2, 1, \M, \C
        .endm
        .macro  h_53 M, C
        bbx     2, 0, \M, \C
        .endm
        .macro  h_63 M, C
        bbx     3, 1, \M, \C
        .endm
        .macro  h_73 M, C
        bbx     3, 0, \M, \C
        .endm
        .macro  h_83 M, C
        bbx     4, 1, \M, \C
        .endm
        .macro  h_93 M, C
        bbx     4, 0, \M, \C
        .endm
        .macro  h_A3 M, C
        bbx     5, 1, \M, \C
        .endm
        .macro  h_B3 M, C
        bbx     5, 0, \M, \C
        .endm
        .macro  h_C3 M, C
        bbx     6, 1, \M, \C
        .endm
        .macro  h_D3 M, C
        bbx     6, 0, \M, \C
        .endm
        .macro  h_E3 M, C
        bbx     7, 1, \M, \C
        .endm
        .macro  h_F3 M, C
        bbx     7, 0, \M, \C
        .endm

@ ALU rows: even row r, odd row r+1.
        .macro  alu_rows even, odd, op
        .macro  h_\even\()4 M, C
        alu_a   \op, dp, \M, \C
        .endm
        .macro  h_\even\()5 M, C
        alu_a   \op, abs, \M, \C
        .endm
        .macro  h_\even\()6 M, C
        alu_a   \op, ix, \M, \C
        .endm
        .macro  h_\even\()7 M, C
        alu_a   \op, dpxind, \M, \C
        .endm
        .macro  h_\even\()8 M, C
        alu_a   \op, imm, \M, \C
        .endm
        .macro  h_\even\()9 M, C
        alu_dp_dp \op, \M, \C
        .endm
        .macro  h_\odd\()4 M, C
        alu_a   \op, dpx, \M, \C
        .endm
        .macro  h_\odd\()5 M, C
        alu_a   \op, absx, \M, \C
        .endm
        .macro  h_\odd\()6 M, C
        alu_a   \op, absy, \M, \C
        .endm
        .macro  h_\odd\()7 M, C
        alu_a   \op, dpindy, \M, \C
        .endm
        .macro  h_\odd\()8 M, C
        alu_dp_imm \op, \M, \C
        .endm
        .macro  h_\odd\()9 M, C
        alu_ix_iy \op, \M, \C
        .endm
        .endm

        alu_rows 0, 1, or
        alu_rows 2, 3, and
        alu_rows 4, 5, eor
        alu_rows 6, 7, cmp
        alu_rows 8, 9, adc
        alu_rows A, B, sbc

@ Rows C-F, columns 4-9.
        .macro  h_C4 M, C
        store_dp a, dp, \M, \C
        .endm
        .macro  h_C5 M, C
        store_abs a, abs, \M, \C
        .endm
        .macro  h_C6 M, C
        store_ix \M, \C
        .endm
        .macro  h_C7 M, C
        store_abs a, dpxind, \M, \C
        .endm
        .macro  h_C8 M, C
        cmp_reg x, imm, \M, \C
        .endm
        .macro  h_C9 M, C
        store_abs x, abs, \M, \C
        .endm
        .macro  h_D4 M, C
        store_dp a, dpx, \M, \C
        .endm
        .macro  h_D5 M, C
        store_abs a, absx, \M, \C
        .endm
        .macro  h_D6 M, C
        store_abs a, absy, \M, \C
        .endm
        .macro  h_D7 M, C
        store_abs a, dpindy, \M, \C
        .endm
        .macro  h_D8 M, C
        store_dp x, dp, \M, \C
        .endm
        .macro  h_D9 M, C
        store_dp x, dpy, \M, \C
        .endm
        .macro  h_E4 M, C
        load_reg a, dp, \M, \C
        .endm
        .macro  h_E5 M, C
        load_reg a, abs, \M, \C
        .endm
        .macro  h_E6 M, C
        load_reg a, ix, \M, \C
        .endm
        .macro  h_E7 M, C
        load_reg a, dpxind, \M, \C
        .endm
        .macro  h_E8 M, C
        load_reg a, imm, \M, \C
        .endm
        .macro  h_E9 M, C
        load_reg x, abs, \M, \C
        .endm
        .macro  h_F4 M, C
        load_reg a, dpx, \M, \C
        .endm
        .macro  h_F5 M, C
        load_reg a, absx, \M, \C
        .endm
        .macro  h_F6 M, C
        load_reg a, absy, \M, \C
        .endm
        .macro  h_F7 M, C
        load_reg a, dpindy, \M, \C
        .endm
        .macro  h_F8 M, C
        load_reg x, dp, \M, \C
        .endm
        .macro  h_F9 M, C
        load_reg x, dpy, \M, \C
        .endm

@ mem.bit instructions. AND1 and OR1 read their operand whatever C is.
        .macro  h_0A M, C               @ OR1 C,m.b
        guard   3
        membit
        membit_read
        orr     r9, r9, r0
        next    \C
        .endm
        .macro  h_2A M, C               @ OR1 C,/m.b
        guard   3
        membit
        membit_read
        eor     r0, r0, #1
        orr     r9, r9, r0
        next    \C
        .endm
        .macro  h_4A M, C               @ AND1 C,m.b
        guard   3
        membit
        membit_read
        cmp     r0, #0
        biceq   r9, r9, #0x01
        next    \C
        .endm
        .macro  h_6A M, C               @ AND1 C,/m.b
        guard   3
        membit
        membit_read
        cmp     r0, #0
        bicne   r9, r9, #0x01
        next    \C
        .endm
        .macro  h_8A M, C               @ EOR1 C,m.b
        guard   3
        membit
        membit_read
        eor     r9, r9, r0
        next    \C
        .endm
        .macro  h_AA M, C               @ MOV1 C,m.b
        guard   3
        membit
        membit_read
        bic     r9, r9, #0x01
        orr     r9, r9, r0
        next    \C
        .endm
        .macro  h_CA M, C               @ MOV1 m.b,C
        guard   3
        membit
        mov     r0, r3
        abs_read
        mov     r1, #1
        mov     r1, r1, lsl r2
        tst     r9, #0x01
        orrne   r0, r0, r1
        biceq   r0, r0, r1
        mov     r1, r3
        abs_write
        next    \C
        .endm
        .macro  h_EA M, C               @ NOT1 m.b
        guard   3
        membit
        mov     r0, r3
        abs_read
        mov     r1, #1
        eor     r0, r0, r1, lsl r2
        mov     r1, r3
        abs_write
        next    \C
        .endm

@ Word instructions: r3 = direct-page offset.
        .macro  read_dp_word            @ r3 = offset -> r0 = word; uses r1, r2
        mov     r0, r3
        dp_read
        mov     r2, r0
        add     r0, r3, #1
        and     r0, r0, #0xFF
        dp_read
        orr     r0, r2, r0, lsl #8
        .endm

        .macro  h_1A M, C               @ DECW d
        guard   2
        fetch   r3
        read_dp_word
        sub     r0, r0, #1
        mov     r0, r0, lsl #16
        orr     r3, r3, r0, lsr #8      @ offset | result << 8
        mov     r0, r3, lsr #8
        and     r0, r0, #0xFF
        and     r1, r3, #0xFF
        dp_write
        mov     r0, r3, lsr #16
        add     r1, r3, #1
        and     r1, r1, #0xFF
        dp_write
        mov     r2, r3, lsr #8
        setnz16 r2
        next    \C
        .endm
        .macro  h_3A M, C               @ INCW d
        guard   2
        fetch   r3
        read_dp_word
        add     r0, r0, #1
        mov     r0, r0, lsl #16
        orr     r3, r3, r0, lsr #8      @ offset | result << 8
        mov     r0, r3, lsr #8
        and     r0, r0, #0xFF
        and     r1, r3, #0xFF
        dp_write
        mov     r0, r3, lsr #16
        add     r1, r3, #1
        and     r1, r1, #0xFF
        dp_write
        mov     r2, r3, lsr #8
        setnz16 r2
        next    \C
        .endm
        .macro  h_5A M, C               @ CMPW YA,d
        guard   2
        fetch   r3
        read_dp_word
        subs    r1, r8, r0
        bic     r9, r9, #0x01
        orrhs   r9, r9, #0x01
        mov     r1, r1, lsl #16
        mov     r1, r1, lsr #16
        setnz16 r1
        next    \C
        .endm
        .macro  h_7A M, C               @ ADDW YA,d
        guard   2
        fetch   r3
        read_dp_word                    @ r0 = w
        add     r1, r8, r0              @ r = YA + w
        eor     r2, r8, r0              @ YA ^ w
        eor     r3, r0, r1              @ w ^ r
        bic     r3, r3, r2              @ V in bit 15
        eor     r2, r2, r1              @ H: carry out of bit 11
        bic     r9, r9, #0x49
        tst     r3, #0x8000
        orrne   r9, r9, #0x40
        tst     r2, #0x1000
        orrne   r9, r9, #0x08
        cmp     r1, #0x10000
        orrhs   r9, r9, #0x01
        mov     r1, r1, lsl #16
        mov     r8, r1, lsr #16
        setnz16 r8
        next    \C
        .endm
        .macro  h_9A M, C               @ SUBW YA,d
        guard   2
        fetch   r3
        read_dp_word                    @ r0 = w
        subs    r1, r8, r0              @ r = YA - w, C = no borrow
        bic     r9, r9, #0x49
        orrhs   r9, r9, #0x01
        eor     r2, r8, r0              @ YA ^ w
        eor     r3, r8, r1              @ YA ^ r
        and     r3, r3, r2              @ V in bit 15
        eor     r2, r2, r1              @ H: no borrow out of bit 11
        tst     r3, #0x8000
        orrne   r9, r9, #0x40
        tst     r2, #0x1000
        orreq   r9, r9, #0x08
        mov     r1, r1, lsl #16
        mov     r8, r1, lsr #16
        setnz16 r8
        next    \C
        .endm
        .macro  h_BA M, C               @ MOVW YA,d
        guard   2
        fetch   r3
        mov     r0, r3
        dp_read
        mov     r2, r0
        add     r0, r3, #1
        and     r0, r0, #0xFF
        dp_read
        orr     r8, r2, r0, lsl #8
        setnz16 r8
        next    \C
        .endm
        .macro  h_DA M, C               @ MOVW d,YA
        guard   2
        fetch   r3
        get_a   r0
        mov     r1, r3
        dp_write
        get_y   r0
        add     r1, r3, #1
        and     r1, r1, #0xFF
        dp_write
        next    \C
        .endm
        .macro  h_FA M, C               @ MOV dd,ds
        guard   3
        fetch   r0
        dp_read
        fetch   r1
        dp_write
        next    \C
        .endm

@ Column B.
        .macro  h_0B M, C
        rmw_dp  asl, \M, \C
        .endm
        .macro  h_1B M, C
        rmw_dpx asl, \M, \C
        .endm
        .macro  h_2B M, C
        rmw_dp  rol, \M, \C
        .endm
        .macro  h_3B M, C
        rmw_dpx rol, \M, \C
        .endm
        .macro  h_4B M, C
        rmw_dp  lsr, \M, \C
        .endm
        .macro  h_5B M, C
        rmw_dpx lsr, \M, \C
        .endm
        .macro  h_6B M, C
        rmw_dp  ror, \M, \C
        .endm
        .macro  h_7B M, C
        rmw_dpx ror, \M, \C
        .endm
        .macro  h_8B M, C
        rmw_dp  dec, \M, \C
        .endm
        .macro  h_9B M, C
        rmw_dpx dec, \M, \C
        .endm
        .macro  h_AB M, C
        rmw_dp  inc, \M, \C
        .endm
        .macro  h_BB M, C
        rmw_dpx inc, \M, \C
        .endm
        .macro  h_CB M, C
        store_dp y, dp, \M, \C
        .endm
        .macro  h_DB M, C
        store_dp y, dpx, \M, \C
        .endm
        .macro  h_EB M, C
        load_reg y, dp, \M, \C
        .endm
        .macro  h_FB M, C
        load_reg y, dpx, \M, \C
        .endm

@ Column C.
        .macro  h_0C M, C
        rmw_abs asl, \M, \C
        .endm
        .macro  h_1C M, C
        rmw_a   asl, \M, \C
        .endm
        .macro  h_2C M, C
        rmw_abs rol, \M, \C
        .endm
        .macro  h_3C M, C
        rmw_a   rol, \M, \C
        .endm
        .macro  h_4C M, C
        rmw_abs lsr, \M, \C
        .endm
        .macro  h_5C M, C
        rmw_a   lsr, \M, \C
        .endm
        .macro  h_6C M, C
        rmw_abs ror, \M, \C
        .endm
        .macro  h_7C M, C
        rmw_a   ror, \M, \C
        .endm
        .macro  h_8C M, C
        rmw_abs dec, \M, \C
        .endm
        .macro  h_9C M, C
        rmw_a   dec, \M, \C
        .endm
        .macro  h_AC M, C
        rmw_abs inc, \M, \C
        .endm
        .macro  h_BC M, C
        rmw_a   inc, \M, \C
        .endm
        .macro  h_CC M, C
        store_abs y, abs, \M, \C
        .endm
        .macro  h_DC M, C
        rmw_y   dec, \M, \C
        .endm
        .macro  h_EC M, C
        load_reg y, abs, \M, \C
        .endm
        .macro  h_FC M, C
        rmw_y   inc, \M, \C
        .endm

@ Column D.
        .macro  h_0D M, C               @ PUSH PSW
        guard   1
        pack_psw
        and     r0, r9, #0xFF
        push8
        next    \C
        .endm
        .macro  h_1D M, C
        rmw_x   dec, \M, \C
        .endm
        .macro  h_2D M, C               @ PUSH A
        guard   1
        get_a   r0
        push8
        next    \C
        .endm
        .macro  h_3D M, C
        rmw_x   inc, \M, \C
        .endm
        .macro  h_4D M, C               @ PUSH X
        guard   1
        mov     r0, r10
        push8
        next    \C
        .endm
        .macro  h_5D M, C
        transfer x, a, \M, \C
        .endm
        .macro  h_6D M, C               @ PUSH Y
        guard   1
        get_y   r0
        push8
        next    \C
        .endm
        .macro  h_7D M, C
        transfer a, x, \M, \C
        .endm
        .macro  h_8D M, C
        load_reg y, imm, \M, \C
        .endm
        .macro  h_9D M, C
        transfer x, sp, \M, \C
        .endm
        .macro  h_AD M, C
        cmp_reg y, imm, \M, \C
        .endm
        .macro  h_BD M, C               @ MOV SP,X (no flags)
        guard   1
        mov     r11, r10
        next    \C
        .endm
        .macro  h_CD M, C
        load_reg x, imm, \M, \C
        .endm
        .macro  h_DD M, C
        transfer a, y, \M, \C
        .endm
        .macro  h_ED M, C               @ NOTC
        guard   1
        eor     r9, r9, #0x01
        next    \C
        .endm
        .macro  h_FD M, C
        transfer y, a, \M, \C
        .endm

@ Column E.
        .macro  h_0E M, C               @ TSET1 !a
        guard   3
        fetch16
        mov     r3, r0
        abs_read
        get_a   r1
        sub     r2, r1, r0              @ N/Z as CMP A,m
        and     r2, r2, #0xFF
        setnz   r2
        orr     r0, r0, r1
        mov     r1, r3
        abs_write
        next    \C
        .endm
        .macro  h_1E M, C
        cmp_reg x, abs, \M, \C
        .endm
        .macro  h_2E M, C               @ CBNE d,rel
        guard   3
        fetch   r0
        dp_read
        fetch_s r1
        get_a   r2
        cmp     r0, r2
        beq     1f
        mov     r0, r1
        taken   \M
1:
        next    \C
        .endm
        .macro  h_3E M, C
        cmp_reg x, dp, \M, \C
        .endm
        .macro  h_4E M, C               @ TCLR1 !a
        guard   3
        fetch16
        mov     r3, r0
        abs_read
        get_a   r1
        sub     r2, r1, r0
        and     r2, r2, #0xFF
        setnz   r2
        bic     r0, r0, r1
        mov     r1, r3
        abs_write
        next    \C
        .endm
        .macro  h_5E M, C
        cmp_reg y, abs, \M, \C
        .endm
        .macro  h_6E M, C               @ DBNZ d,rel: the displacement is fetched after the write
        guard   3
        fetch   r3
        mov     r0, r3
        dp_read
        sub     r0, r0, #1
        and     r0, r0, #0xFF
        mov     r1, r3
        dp_write
        mov     r3, r0
        fetch_s r0
        cmp     r3, #0
        beq     1f
        taken   \M
1:
        next    \C
        .endm
        .macro  h_7E M, C
        cmp_reg y, dp, \M, \C
        .endm
        .macro  h_8E M, C               @ POP PSW
        guard   1
        pop8
        unpack_psw
        next    \C
        .endm
@ r0 = n (< $10000), r1 = d (1-256) -> r2 = n / d, r0 = n % d.
        .macro  udiv16
        mov     r2, #0
        .irp    i, 15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0
        cmp     r0, r1, lsl #\i
        subhs   r0, r0, r1, lsl #\i
        orrhs   r2, r2, #(1 << \i)
        .endr
        .endm

        .macro  h_9E M, C               @ DIV YA,X: the chip's divider
        guard   1
        get_y   r3
        bic     r9, r9, #0x48
        and     r0, r3, #15
        and     r1, r10, #15
        cmp     r0, r1
        orrhs   r9, r9, #0x08           @ H from the low nibbles
        cmp     r3, r10
        orrhs   r9, r9, #0x40           @ V: the quotient does not fit
        cmp     r3, r10, lsl #1
        bhs     1f
        mov     r0, r8
        mov     r1, r10
        udiv16
        and     r2, r2, #0xFF
        orr     r8, r2, r0, lsl #8
        b       2f
1:
        sub     r0, r8, r10, lsl #9
        rsb     r1, r10, #256
        udiv16
        rsb     r2, r2, #255
        and     r2, r2, #0xFF
        add     r0, r0, r10
        and     r0, r0, #0xFF
        orr     r8, r2, r0, lsl #8
2:
        and     r0, r8, #0xFF
        setnz   r0
        next    \C
        .endm
        .macro  h_AE M, C               @ POP A
        guard   1
        pop8
        set_a   r0
        next    \C
        .endm
        .macro  h_BE M, C               @ DAS: the high digit first, from the A it was given
        guard   1
        get_a   r0
        tst     r9, #0x01
        beq     1f
        cmp     r0, #0x99
        bls     2f
1:
        sub     r0, r0, #0x60
        and     r0, r0, #0xFF
        bic     r9, r9, #0x01
2:
        tst     r9, #0x08
        beq     3f
        and     r1, r0, #0x0F
        cmp     r1, #9
        bls     4f
3:
        sub     r0, r0, #6
        and     r0, r0, #0xFF
4:
        set_a   r0
        setnz   r0
        next    \C
        .endm
        .macro  h_CE M, C               @ POP X
        guard   1
        pop8
        mov     r10, r0
        next    \C
        .endm
        .macro  h_DE M, C
        guard   3
        fetch   r0
        add     r0, r0, r10
        and     r0, r0, #0xFF
        dp_read
        fetch_s r1
        get_a   r2
        cmp     r0, r2
        beq     1f
        mov     r0, r1
        taken   \M
1:
        next    \C
        .endm
        .macro  h_EE M, C               @ POP Y
        guard   1
        pop8
        set_y   r0
        next    \C
        .endm
        .macro  h_FE M, C               @ DBNZ Y,rel
        guard   2
        get_y   r1
        sub     r1, r1, #1
        and     r1, r1, #0xFF
        set_y   r1
        fetch_s r0
        cmp     r1, #0
        beq     1f
        taken   \M
1:
        next    \C
        .endm

@ Column F.
        .macro  h_0F M, C               @ BRK
        guard   1
        pc16    r0
        push16
        pack_psw
        and     r0, r9, #0xFF
        push8
        ldr     r2, [r5, #SPC_HIGH_PAGE]
        ldrb    r0, [r2, #0x1E]
        ldrb    r1, [r2, #0x1F]
        orr     r0, r0, r1, lsl #8
        set_pc  r0
        orr     r9, r9, #0x10
        bic     r9, r9, #0x04
        next    \C
        .endm
        .macro  h_1F M, C               @ JMP [!a+X]
        guard   3
        fetch16
        add     r3, r0, r10
        bic     r0, r3, #0x10000
        abs_read
        mov     r2, r0
        add     r0, r3, #1
        mov     r0, r0, lsl #16
        mov     r0, r0, lsr #16
        abs_read
        orr     r0, r2, r0, lsl #8
        set_pc  r0
        next    \C
        .endm
        .macro  h_2F M, C               @ BRA
        guard   2
        fetch_s r0
        jump_rel
        next    \C
        .endm
        .macro  h_3F M, C               @ CALL !a
        guard   3
        fetch16
        mov     r3, r0
        pc16    r0
        push16
        set_pc  r3
        next    \C
        .endm
        .macro  h_4F M, C               @ PCALL u
        guard   2
        fetch   r3
        orr     r3, r3, #0xFF00
        pc16    r0
        push16
        set_pc  r3
        next    \C
        .endm
        .macro  h_5F M, C               @ JMP !a
        guard   3
        fetch16
        set_pc  r0
        next    \C
        .endm
        .macro  h_6F M, C               @ RET
        guard   1
        pop16
        set_pc  r0
        next    \C
        .endm
        .macro  h_7F M, C               @ RETI
        guard   1
        pop8
        unpack_psw
        pop16
        set_pc  r0
        next    \C
        .endm
        .macro  h_8F M, C               @ MOV d,#i
        guard   3
        fetch   r0
        fetch   r1
        dp_write
        next    \C
        .endm
        .macro  h_9F M, C               @ XCN A
        guard   1
        get_a   r0
        mov     r1, r0, lsr #4
        and     r0, r0, #0x0F
        orr     r0, r1, r0, lsl #4
        set_a   r0
        setnz   r0
        next    \C
        .endm
        .macro  h_AF M, C               @ MOV (X)+,A
        guard   1
        get_a   r0
        mov     r1, r10
        dp_write
        add     r10, r10, #1
        and     r10, r10, #0xFF
        next    \C
        .endm
        .macro  h_BF M, C               @ MOV A,(X)+
        guard   1
        mov     r0, r10
        dp_read
        set_a   r0
        setnz   r0
        add     r10, r10, #1
        and     r10, r10, #0xFF
        next    \C
        .endm
        .macro  h_CF M, C               @ MUL YA
        guard   1
        get_a   r0
        get_y   r1
        mul     r8, r0, r1
        mov     lr, r8, lsr #8          @ N/Z from Y
        setnz   lr
        next    \C
        .endm
        .macro  h_DF M, C               @ DAA
        guard   1
        get_a   r0
        and     r1, r0, #0x0F
        cmp     r1, #9
        bhi     1f
        tst     r9, #0x08
        beq     2f
1:
        cmp     r0, #0xF0
        orrhi   r9, r9, #0x01
        add     r0, r0, #6
        and     r0, r0, #0xFF
2:
        cmp     r0, #0x9F
        bhi     3f
        tst     r9, #0x01
        beq     4f
3:
        orr     r9, r9, #0x01
        add     r0, r0, #0x60
        and     r0, r0, #0xFF
4:
        set_a   r0
        setnz   r0
        next    \C
        .endm
        .macro  h_EF M, C               @ SLEEP
        guard   1
        ldr     r0, =g_cpu
        mov     r1, #0
        str     r1, [r0, #CPU_APU_MODE]
        next    \C
        .endm
        .macro  h_FF M, C               @ STOP
        guard   1
        ldr     r0, =g_cpu
        mov     r1, #0
        str     r1, [r0, #CPU_APU_MODE]
        next    \C
        .endm

@ ---- One handler set and its table per multiplier ---------------------------

        .macro  handler_set M
        .irp    hi, 0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F
        .irp    lo, 0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F
        .align  2
nspc_\M\()_\hi\lo:
        h_\hi\lo \M, (cyc_\hi\lo * \M)
        .ltorg
        .endr
        .endr
        .endm

        .macro  handler_table M
        .align  2
        .global native_spc_table_\M
        .type   native_spc_table_\M, %object
native_spc_table_\M:
        .irp    hi, 0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F
        .irp    lo, 0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F
        .word   nspc_\M\()_\hi\lo
        .endr
        .endr
        .word   \M
        .size   native_spc_table_\M, 1028
        .endm

        .text
        .align  2

@ s32 native_spc_run(s32 budget)
        .global native_spc_run
        .global _Z14native_spc_runi
        .type   native_spc_run, %function
        .type   _Z14native_spc_runi, %function
native_spc_run:
_Z14native_spc_runi:
        push    {r4-r12, lr}            @ ten words: sp stays 8-byte aligned
        mov     r4, r0
        ldr     r5, =g_spc
        ldr     r6, [r5, #SPC_TABLE]
        cmp     r6, #0
        bleq    nspc_pick_table
        load_state
        ldrb    r0, [r7], #1
        ldr     pc, [r6, r0, lsl #2]

nspc_exit:
        save_state
        mov     r0, r4
        pop     {r4-r12, pc}
        .size   native_spc_run, . - native_spc_run
        .size   _Z14native_spc_runi, . - _Z14native_spc_runi

@ No table chosen yet: the one for clock_multiplier (21 for other values).
nspc_pick_table:
        ldr     r0, [r5, #SPC_MULTIPLIER]
        ldr     r6, =native_spc_table_13
        cmp     r0, #13
        ldrne   r6, =native_spc_table_14
        cmpne   r0, #14
        ldrne   r6, =native_spc_table_15
        cmpne   r0, #15
        ldrne   r6, =native_spc_table_21
        str     r6, [r5, #SPC_TABLE]
        bx      lr

@ The PC lies in the last page: lr returns into the handler unless the
@ instruction (or the next opcode fetch) passes $FFFF.
        .macro  edge L
nspc_edge_\L:
        add     r3, r3, #\L
        cmp     r3, #0x10000
        bxls    lr
        b       nspc_wrap
        .endm
        edge    1
        edge    2
        edge    3

@ An instruction that wraps past $FFFF runs through the portable handler
@ (with the state in SoundCpuRegisters, C and V mirrored in carry and
@ overflow), then the core carries on with its own registers.
nspc_wrap:
        sub     r7, r7, #1
        save_state
        and     r0, r9, #1
        strb    r0, [r5, #SPC_CARRY]
        mov     r0, r9, lsr #6
        and     r0, r0, #1
        strb    r0, [r5, #SPC_OVERFLOW]
        mov     r11, r9                 @ psw before
        ldr     r0, =g_cpu
        ldr     r10, [r0, #CPU_SOUND_CYCLES]
        ldrb    r8, [r7]                @ opcode
        ldr     r1, =spc_opcode_table
        ldr     r1, [r1, r8, lsl #2]
        blx     r1
        @ cost: the set's multiple of the base count, plus any branch penalty
        ldr     r0, =spc_base_cycles
        ldr     r0, [r0, r8, lsl #2]
        ldr     r1, [r6, #TABLE_MULTIPLIER]
        mul     r2, r0, r1
        ldr     r0, =g_cpu
        ldr     r1, [r0, #CPU_SOUND_CYCLES]
        str     r10, [r0, #CPU_SOUND_CYCLES]
        sub     r1, r1, r10
        cmp     r1, #0
        ldrne   r0, [r6, #TABLE_MULTIPLIER]
        movne   r1, r0, lsl #1          @ a taken branch, in the set's units
        add     r2, r2, r1
        sub     r4, r4, r2
        @ C and V where the handler changed the portable working bytes
        @ (r2/r3 = the new value, 0xFF when unchanged)
        ldrb    r2, [r5, #SPC_CARRY]
        ldrb    r3, [r5, #SPC_OVERFLOW]
        and     r0, r11, #1
        cmp     r2, r0
        moveq   r2, #0xFF
        mov     r0, r11, lsr #6
        and     r0, r0, #1
        cmp     r3, r0
        moveq   r3, #0xFF
        load_state
        cmp     r2, #0xFF
        beq     1f
        bic     r9, r9, #0x01
        cmp     r2, #0
        orrne   r9, r9, #0x01
1:
        cmp     r3, #0xFF
        beq     2f
        bic     r9, r9, #0x40
        cmp     r3, #0
        orrne   r9, r9, #0x40
2:
        cmp     r4, #0
        ldrbgt  r0, [r7], #1
        ldrgt   pc, [r6, r0, lsl #2]
        b       nspc_exit

@ I/O page read, direct page 0 or absolute: r0 = $F0-$FF -> r0.
@ Keeps r1-r3; reloads r12.
nspc_io_read:
        push    {r1, r2, r3, lr}
        ldr     r1, =g_spc_plain_io
        ldrb    r1, [r1]
        cmp     r1, #0
        ldrbne  r0, [r12, r0]
        popne   {r1, r2, r3, pc}
        cmp     r0, #0xF3
        beq     1f
        ldrb    r1, [r12, r0]
        cmp     r0, #0xFD
        movhs   r2, #0
        strbhs  r2, [r12, r0]
        mov     r0, r1
        pop     {r1, r2, r3, pc}
1:
        pop     {r1, r2, r3, lr}
        b       native_spc_read_dsp

@ u8 native_spc_read_dsp(): the $F3 read, with the return address in lr.
        .global native_spc_read_dsp
        .type   native_spc_read_dsp, %function
native_spc_read_dsp:
        push    {r1, r2, r3, lr}
        bl      c_dsp_read
        and     r0, r0, #0xFF
        ldr     r12, =g_spc
        ldr     r12, [r12, #SPC_RAM]
        pop     {r1, r2, r3, pc}
        .size   native_spc_read_dsp, . - native_spc_read_dsp

@ I/O page write, direct page 0 or absolute: r0 = value, r1 = $F0-$FF.
@ $FE and $FF are ignored. Keeps r0-r3; reloads r12.
nspc_io_write:
        push    {r0, r1, r2, r3, r4, lr}
        ldr     r2, =g_spc_plain_io
        ldrb    r2, [r2]
        cmp     r2, #0
        strbne  r0, [r12, r1]
        bne     3f
        cmp     r1, #0xFE
        bhs     3f
        cmp     r1, #0xF1
        beq     1f
        cmp     r1, #0xF3
        beq     2f
        bl      c_write_io
        b       4f
1:
        bl      c_write_control
        b       4f
2:
        bl      c_dsp_write
4:
        ldr     r12, [r5, #SPC_RAM]
3:
        pop     {r0, r1, r2, r3, r4, pc}

@ Absolute write outside $0100-$FEFF: r0 = value, r1 = address.
@ Keeps r0, r1, r3.
nspc_write_edge:
        cmp     r1, #0x100
        bhs     1f
        cmp     r1, #0xF0
        bhs     nspc_io_write
        strb    r0, [r12, r1]
        bx      lr
1:
        add     r2, r1, #0x40
        cmp     r2, #0x10000
        strblo  r0, [r12, r1]
        bxlo    lr
        push    {r0, r1, r2, r3, r4, lr}
        bl      c_write_high_page
        ldr     r12, [r5, #SPC_RAM]
        pop     {r0, r1, r2, r3, r4, pc}
        .ltorg

        handler_set 13
        handler_set 14
        handler_set 15
        handler_set 21

        .section .rodata
        handler_table 13
        handler_table 14
        handler_table 15
        handler_table 21

        .section .note.GNU-stack, "", %progbits
