; A mode 7 scene whose matrix and centre change down the screen by HDMA:
; three channels in mode 2 (two bytes to one register) write M7A, M7D and
; M7Y in bands of 32, 32, 32, 24 and 24 lines and then one line at a time.
; The bytes at $8000, patched by the tests after loading, are M7SEL,
; CGADSUB (with fixed colour 6, 6, 6), TM, SETINI (EXTBG), M7X (word) and
; BG0's horizontal scroll (word). The plane: map entry (r, c) = (129 r + c) & $FF, pixel k of
; the tile area (word k of VRAM) = (7 k + (k >> 6)) & $FF.
; VRAM word $7FF0: $600D once the scene is set up.
.p816
.smart
.include "common.inc"

.segment "CODE"
config:
    .byte $00, $00, $01, $00
    .word $0100, $0040

reset:
    program_start
    forced_blank

    ; map bytes (low bytes of words 0-16383)
    stz $2115               ; step 1 after the low byte
    rep #$30
    stz $2116
    ldx #$0000
map_loop:
    txa
    asl a
    xba
    and #$00FF              ; row = k >> 7
    sta $00
    txa
    clc
    adc $00                 ; 128 r + c + r
    sep #$20
    sta $2118
    rep #$20
    inx
    cpx #$4000
    bne map_loop

    ; tile bytes (high bytes of words 0-16383)
    sep #$20
    lda #$80
    sta $2115               ; step 1 after the high byte
    rep #$20
    stz $2116
    ldx #$0000
tile_loop:
    txa
    asl a
    asl a
    xba
    and #$00FF              ; k >> 6
    sta $00
    txa
    asl a
    asl a
    asl a
    sta $02
    txa
    eor #$FFFF
    sec
    adc $02                 ; 8k - k = 7k
    clc
    adc $00
    sep #$20
    sta $2119
    rep #$20
    inx
    cpx #$4000
    bne tile_loop

    ramp_palette            ; entry i = $1234 + $0421 i

    sep #$20
    lda #$07
    sta $2105
    lda config
    sta $211A
    ; M7B = $0020, M7C = $FFF0, M7X from the configuration (each low
    ; byte, then high)
    lda #$20
    sta $211C
    stz $211C
    lda #$F0
    sta $211D
    lda #$FF
    sta $211D
    lda config + 4
    sta $211F
    lda config + 5
    sta $211F
    ; BG0 scroll: H from the configuration, V = $0010
    lda config + 6
    sta $210D
    lda config + 7
    sta $210D
    lda #$10
    sta $210E
    stz $210E
    lda config + 2
    sta $212C
    lda config + 3
    sta $2133
    lda config + 1
    sta $2131
    lda #$E6
    sta $2132               ; fixed colour 6, 6, 6

    ; HDMA channels 0-2: mode 2, to $211B, $211E, $2120, tables in bank 0
    lda #$02
    sta $4300
    sta $4310
    sta $4320
    lda #$1B
    sta $4301
    lda #$1E
    sta $4311
    lda #$20
    sta $4321
    stz $4304
    stz $4314
    stz $4324
    rep #$20
    lda #table_a
    sta $4302
    lda #table_d
    sta $4312
    lda #table_y
    sta $4322
    mark_ready
    sep #$20
    lda #$07
    sta $420C               ; HDMA on channels 0-2
    lda #$0F
    sta $2100
forever:
    bra forever

nmi:
irq:
    rti

; Bands of 32, 32, 32, 24 and 24 lines, then 80 lines of one entry each.
.macro bands v0, v1, v2, v3, v4, tail_start, tail_step
    .byte 32
    .word v0
    .byte 32
    .word v1
    .byte 32
    .word v2
    .byte 24
    .word v3
    .byte 24
    .word v4
    .byte $80 | 80
    .repeat 80, i
    .word tail_start + i * tail_step
    .endrepeat
    .byte 0
.endmacro

table_a:
    bands $0100, $0180, $0200, $0280, $0300, $0100, 8
table_d:
    bands $0100, $00C0, $0140, $0090, $0200, $0200, -2
table_y:
    bands $0080, $0100, $0180, $0200, $0280, $0200, 1

.define TITLE "MODE 7 HDMA TEST     "
.include "header.inc"
