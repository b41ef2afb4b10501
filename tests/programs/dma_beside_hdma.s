; HDMA channel 1 (mode 0) drives the brightness ($2100) down the screen
; over a white backdrop; on one frame's V-blank NMI a $420B write starts
; general DMA on the channels asked for, channel 0 uploading from $01:8000
; to VRAM word $4000. The bytes at $8000, patched by the tests after
; loading, say what is done; the HDMA table at $8010 (up to 48 bytes) may be
; patched too.
;   +0 $420C (HDMA channels)       +1 $420B (0: no general DMA)
;   +2 channel 0 byte count (word) +4 channel 1 byte count (word, 0: left
;                                     as it is)
;   +6 the frame (NMI count) of the $420B write
; Around the write the NMI keeps channel 1's registers: WRAM $10/$12 hold
; $4312/3 and $4315/6 before it, $14/$16 after it, $18 the V counter after
; it. WRAM $00 counts NMIs.
.p816
.smart
.include "common.inc"

.segment "ZEROPAGE"
frames:       .res 2
spare:        .res 14
addr_before:  .res 2
count_before: .res 2
addr_after:   .res 2
count_after:  .res 2
line_after:   .res 2

.segment "CODE"
config:
    .byte $02, $00
    .word $2000, $0000
    .byte 3
    .res 9
table:                      ; $8010: bands of 32 lines, bright and dim
    .repeat 3
    .byte 32, $0F, 32, $03
    .endrepeat
    .byte 32, $0F, 0
    .res 48 - 15

reset:
    program_start
    stz frames
    forced_blank
    stz $2121
    lda #$FF
    sta $2122
    lda #$7F
    sta $2122               ; backdrop white
    stz $212C               ; no layers
    stz $4310               ; channel 1: mode 0, direct
    stz $4311               ; into $2100
    stz $4314
    rep #$20
    lda #table
    sta $4312
    sep #$20
    lda config
    sta $420C
    lda #$0F
    sta $2100
    lda #$80
    sta $4200               ; V-blank NMI on
forever:
    bra forever

nmi:
    rep #$30
    pha
    phx
    sep #$20
    lda $4210
    rep #$20
    inc frames
    sep #$20
    lda frames
    cmp config + 6
    bne done
    lda config + 1
    beq done
    ; channel 0: mode 1 into $2118/$2119 from $01:8000
    lda #$01
    sta $4300
    lda #$18
    sta $4301
    lda #$01
    sta $4304
    lda #$80
    sta $2115               ; VRAM steps after the high byte
    rep #$20
    lda #$4000
    sta $2116
    lda #$8000
    sta $4302
    lda config + 2
    sta $4305
    lda config + 4
    beq keep_count
    sta $4315
keep_count:
    ldx $4312
    stx addr_before
    ldx $4315
    stx count_before
    sep #$20
    lda config + 1
    sta $420B
    rep #$20
    ldx $4312
    stx addr_after
    ldx $4315
    stx count_after
    sep #$20
    lda $2137               ; latch the counters
    lda $213D
    sta line_after
    lda $213D
    and #$01
    sta line_after + 1
done:
    rep #$30
    plx
    pla
    rti

irq:
    rti

.segment "BANK1"
upload:                     ; $01:8000, 8 KB
    .repeat 8192, i
    .byte (i * 7 + (i >> 8)) & $FF
    .endrepeat

.define TITLE "DMA BESIDE HDMA      "
.include "header.inc"
