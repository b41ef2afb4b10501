; Benchmark: mode 7 with the matrix (M7A-M7D) and the centre (M7X, M7Y)
; rewritten by six HDMA channels on every line; the NMI scrolls the plane.
; The main loop waits in WAI, or with POLL_WAIT defined polls the NMI flag
; ($4210) as many games do.
.p816
.smart
.ifdef POLL_WAIT
.define TITLE "BENCH MODE 7 POLL    "
.else
.define TITLE "BENCH MODE 7 HDMA    "
.endif
.include "bench.inc"

.segment "CODE"
reset:
    bench_start
    stz $2115               ; map bytes: step after the low byte
    ldx #$0000
    stx $2116
    dma0 $00, $2118, m7_map, 16384
    lda #$80                ; tile pixels: step after the high byte
    sta $2115
    ldx #$0000
    stx $2116
    dma0 $00, $2119, m7_tiles, 1024
    cgram_load 0, m7_pal, 512
    lda #$07
    sta $2105
    stz $211A               ; repeat, no flips
    lda #$01
    sta $212C
    hdma_channel 1, $02, $211B, hdma_a
    hdma_channel 2, $02, $211C, hdma_b
    hdma_channel 3, $02, $211D, hdma_c
    hdma_channel 4, $02, $211E, hdma_d
    hdma_channel 5, $02, $211F, hdma_x
    hdma_channel 6, $02, $2120, hdma_y
    rep #$20
    stz frames
    sep #$20
    lda #$7E
    sta $420C
    display_on
main:
.ifdef POLL_WAIT
    bit $4210               ; bit 7: V-blank began since the last read
    bpl main
.else
    wai
.endif
    bra main

nmi:
    nmi_enter
    lda frames
    asl a
    clc
    adc #384
    sep #$20
    sta $210D
    xba
    sta $210D
    rep #$20
    lda frames
    clc
    adc #300
    sep #$20
    sta $210E
    xba
    sta $210E
    nmi_leave

irq:
    rti

bench_zero: .byte 0
m7_tiles: .incbin "bench_m7_tiles.bin"
m7_pal:   .incbin "bench_m7_pal.bin"
hdma_a:   .incbin "bench_m7_hdma_a.bin"
hdma_b:   .incbin "bench_m7_hdma_b.bin"
hdma_c:   .incbin "bench_m7_hdma_c.bin"
hdma_d:   .incbin "bench_m7_hdma_d.bin"
hdma_x:   .incbin "bench_m7_hdma_x.bin"
hdma_y:   .incbin "bench_m7_hdma_y.bin"

.segment "BANK1"
m7_map:   .incbin "bench_m7_map.bin"

.include "header.inc"
