; A cartridge with 2 KB of battery save RAM that writes it once: the words
; 0, 1, 2, ... into its first 256 bytes, then waits for ever. The battery
; save that follows must hold them.
.p816
.smart
.define TITLE "SRAM WRITE           "
CART_TYPE = $02
SRAM_SIZE = $01
.include "common.inc"

.segment "CODE"
reset:
    native_mode $1FFF
    ldx #$0000
fill:
    txa
    lsr a
    sta $700000,x
    inx
    inx
    cpx #$0100
    bne fill
    sep #$20
    lda #$81
    sta $4200
idle:
    wai
    bra idle

nmi:
    rti
irq:
    rti

.include "header.inc"
