; A busy main loop that the idle-loop skip never shortcuts (it stores on
; every pass), for measuring the interpreter and scheduler: four instructions
; per pass. The NMI handler copies the 32-bit pass count to VRAM words 0-1
; (low word first) and counts frames in word 2.
.p816
.smart
.define TITLE "BUSY LOOP            "
.include "common.inc"

.segment "ZEROPAGE"
passes: .res 4
frames: .res 2

.segment "CODE"
reset:
    program_start
    stz passes
    stz passes+2
    stz frames
    forced_blank
    sta $2115               ; VRAM address steps after the high byte
    lda #$81
    sta $4200
    rep #$20
loop:
    lda passes
    inc a
    sta passes
    bne loop
    inc passes+2
    bra loop

nmi:
    save_a
    inc frames
    show_words passes, passes+2, frames
    nmi_return_a

irq:
    rti

.include "header.inc"
