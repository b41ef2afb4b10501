; Synchronises on the field bit (bit 7 of $213F): waits for it to be set,
; counts, waits for it to be clear, counts, for ever. The V-blank NMI
; counts frames beside it.
;   WRAM $00 NMIs taken   $02 rises of the field bit   $04 falls
.p816
.smart
.define TITLE "FIELD BIT            "
.include "common.inc"

.segment "ZEROPAGE"
frames: .res 2
rises:  .res 2
falls:  .res 2

.segment "CODE"
reset:
    program_start
    stz frames
    stz rises
    stz falls
    forced_blank
    lda #$80
    sta $4200               ; V-blank NMI on
wait_set:
    lda $213F
    bpl wait_set
    rep #$20
    inc rises
    sep #$20
wait_clear:
    lda $213F
    bmi wait_clear
    rep #$20
    inc falls
    sep #$20
    bra wait_set

nmi:
    save_a
    inc frames
    nmi_return_a

irq:
    rti

.include "header.inc"
