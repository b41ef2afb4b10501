; A busy main loop that the idle-loop skip never shortcuts (it stores on
; every pass), for measuring the interpreter and scheduler: four instructions
; per pass. The NMI handler copies the 32-bit pass count to VRAM words 0-1
; (low word first) and counts frames in word 2.
.p816
.smart
.define TITLE "BUSY LOOP            "

.segment "ZEROPAGE"
passes: .res 4
frames: .res 2

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$38
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    stz passes
    stz passes+2
    stz frames
    sep #$20
    lda #$80
    sta $2100
    sta $2115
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
    rep #$20
    pha
    inc frames
    stz $2116
    lda passes
    sta $2118
    lda passes+2
    sta $2118
    lda frames
    sta $2118
    sep #$20
    lda $4210
    rep #$20
    pla
    rti

irq:
    rti

.include "header.inc"
