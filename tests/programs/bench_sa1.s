; Benchmark: the SA-1 never rests. It fills 8 KB of BW-RAM with the low
; bytes of index times pass through its multiplier, pass after pass; the
; main CPU sums the buffer's first bytes over and over, and its NMI copies
; the buffer to VRAM as 2 bpp tiles (under forced blank) every frame.
.p816
.smart
.define TITLE "BENCH SA-1 BUSY      "
MAP_MODE = $23
CART_TYPE = $34
SRAM_SIZE = $05
.include "bench.inc"

.segment "CODE"
reset:
    bench_start
    vram_load $7C00, sa1_map, 2048
    cgram_load 0, sa1_pal, 64
    stz $2105               ; mode 0
    lda #$7C
    sta $2107
    stz $210B
    lda #$01
    sta $212C
    lda #$80
    sta $2226               ; main CPU may write BW-RAM
    stz $2224               ; BW-RAM block 0 at $6000
    lda #$FF
    sta $2229               ; I-RAM writable
    rep #$20                ; the buffer starts clear, whatever RAM held
    ldx #$0000
:   lda #$0000
    sta f:$400000,x
    inx
    inx
    cpx #$2000
    bne :-
    sep #$20
    rep #$20
    stz frames
    lda #sa1_reset
    sta $2203               ; SA-1 reset vector
    sep #$20
    lda #$20
    sta $2200               ; hold the SA-1 in reset, then let it go
    stz $2200
    display_on
main:                       ; the main CPU works too, so the SA-1 runs beside it
    rep #$20
    lda #$0000
    ldx #$0000
:   clc
    adc f:$400000,x
    inx
    inx
    cpx #$0100
    bne :-
    sta $0010
    sep #$20
    bra main

nmi:
    nmi_enter
    forced_blank
    vram_load $0000, $400000, 8192
    lda #$0F
    sta $2100
    nmi_leave

irq:
    rti

; SA-1 side: I-RAM at $0000-$07FF holds its stack and pass counter.
sa1_reset:
    program_start $07FF
    sep #$20
    lda #$80
    sta $2227               ; SA-1 may write BW-RAM
    lda #$FF
    sta $222A               ; and I-RAM
    stz $2250               ; multiply
    rep #$20
    stz $0100
@pass:
    ldx #$0000
@byte:
    txa
    sta $2251               ; multiplicand
    lda $0100
    sta $2253               ; multiplier, high byte last: starts
    lda $2306
    sep #$20
    sta f:$400000,x
    rep #$20
    inx
    cpx #$2000
    bne @byte
    inc $0100
    bra @pass

bench_zero: .byte 0
sa1_map: .incbin "bench_sa1_map.bin"
sa1_pal: .incbin "bench_sa1_pal.bin"

.include "header.inc"
