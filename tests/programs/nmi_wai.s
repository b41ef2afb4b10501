; Waits in WAI for the V-blank NMI every frame. The NMI handler counts
; frames; the main loop counts its wake-ups and shows both counters and the
; controller-1 word at VRAM words 0-2:
;   word 0  NMIs taken        word 1  WAI wake-ups     word 2  pad ($4218)
; WRAM $0000 and $0002 hold the same counters.
.p816
.smart
.define TITLE "NMI AND WAI          "

.segment "ZEROPAGE"
frames: .res 2
wakes:  .res 2

.segment "CODE"
reset:
    sei
    clc
    xce                     ; native mode
    rep #$38                ; 16-bit A, X, Y; binary
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    stz frames
    stz wakes
    sep #$20
    lda #$80
    sta $2100               ; forced blank: VRAM is writable any time
    sta $2115               ; VRAM address steps after the high byte
    lda #$81
    sta $4200               ; V-blank NMI and controller auto-read on
main:
    wai
    rep #$20
    inc wakes
    stz $2116
    lda frames
    sta $2118
    lda wakes
    sta $2118
    lda $4218
    sta $2118
    sep #$20
    bra main

nmi:
    rep #$20
    pha
    inc frames
    sep #$20
    lda $4210               ; acknowledge the NMI
    rep #$20
    pla
    rti

irq:
    rti

.include "header.inc"
