; Benchmark: mode 3, an 8 bpp BG1 on the main screen added to a 4 bpp BG2 on
; the sub screen. On every line six HDMA channels rewrite one CGRAM colour
; each, one the fixed colour and one BG2's horizontal scroll; the NMI scrolls
; BG1.
.p816
.smart
.define TITLE "BENCH PALETTE HDMA   "
.include "bench.inc"

.segment "CODE"
reset:
    bench_start
    vram_load $0000, tiles8, 2048       ; BG1 tiles at word 0
    vram_load $4000, tiles4, 256        ; BG2 tiles at word $4000
    vram_load $7C00, map1, 2048
    vram_load $7800, map2, 2048
    cgram_load 0, palette, 512
    lda #$03
    sta $2105
    lda #$7C
    sta $2107               ; BG1 map at $7C00
    lda #$78
    sta $2108               ; BG2 map at $7800
    lda #$40
    sta $210B               ; BG1 tiles 0, BG2 tiles $4000
    lda #$01
    sta $212C               ; main: BG1
    lda #$02
    sta $212D               ; sub: BG2
    lda #$02
    sta $2130               ; add the sub screen
    lda #$21
    sta $2131               ; add on BG1 and the backdrop
    hdma_channel 0, $03, $2121, hdma0
    hdma_channel 1, $03, $2121, hdma1
    hdma_channel 2, $03, $2121, hdma2
    hdma_channel 3, $03, $2121, hdma3
    hdma_channel 4, $03, $2121, hdma4
    hdma_channel 5, $03, $2121, hdma5
    hdma_channel 6, $00, $2132, hdma_fixed
    hdma_channel 7, $02, $210F, hdma_scroll
    rep #$20
    stz frames
    sep #$20
    lda #$FF
    sta $420C
    display_on
main:
    wai
    bra main

nmi:
    nmi_enter
    lda frames
    sep #$20
    sta $210D
    xba
    sta $210D
    lda frames
    lsr a
    sta $210E
    stz $210E
    nmi_leave

irq:
    rti

bench_zero: .byte 0
tiles8:  .incbin "bench_pal_tiles8.bin"
tiles4:  .incbin "bench_pal_tiles4.bin"
map1:    .incbin "bench_pal_map1.bin"
map2:    .incbin "bench_pal_map2.bin"
palette: .incbin "bench_pal_pal.bin"
hdma0:   .incbin "bench_pal_hdma0.bin"
hdma1:   .incbin "bench_pal_hdma1.bin"
hdma2:   .incbin "bench_pal_hdma2.bin"
hdma3:   .incbin "bench_pal_hdma3.bin"
hdma4:   .incbin "bench_pal_hdma4.bin"
hdma5:   .incbin "bench_pal_hdma5.bin"
hdma_fixed:  .incbin "bench_pal_hdma_fixed.bin"
hdma_scroll: .incbin "bench_pal_hdma_scroll.bin"

.include "header.inc"
