; Benchmark: 128 large (32x32) sprites moving over the three mode 1
; backgrounds; window 1 (moving) masks BG1, window 2 masks BG2 and is the
; colour window; BG1 and the sprites are added half to BG3 on the sub screen.
; The main loop moves the sprites in a WRAM copy of OAM, the NMI copies it.
.p816
.smart
.define TITLE "BENCH SPRITES        "
.include "bench.inc"

.segment "CODE"
reset:
    bench_start
    vram_load $0000, spr_tiles, 2048    ; sprite tiles at word 0
    vram_load $2000, bg4, 512           ; BG1/BG2 tiles
    vram_load $3000, bg2, 128           ; BG3 tiles
    vram_load $7000, map1, 2048
    vram_load $7400, map2, 2048
    vram_load $7800, map3, 2048
    cgram_load 0, palette, 512
    rep #$20
    ldx #$0000                          ; OAM image into WRAM $0200
:   lda f:oam_image,x
    sta $0200,x
    inx
    inx
    cpx #544
    bne :-
    stz frames
    sep #$20
    lda #$60
    sta $2101               ; 16x16 and 32x32 sprites, tiles at word 0
    lda #$01
    sta $2105
    lda #$70
    sta $2107
    lda #$74
    sta $2108
    lda #$78
    sta $2109
    lda #$22
    sta $210B               ; BG1 and BG2 tiles at $2000
    lda #$03
    sta $210C               ; BG3 tiles at $3000
    lda #$82
    sta $2123               ; BG1: window 1; BG2: window 2
    lda #$28
    sta $2125               ; OBJ: window 2; colour window: window 2
    lda #160
    sta $2128
    lda #220
    sta $2129
    lda #$13
    sta $212C               ; main: BG1, BG2, OBJ
    lda #$04
    sta $212D               ; sub: BG3
    lda #$13
    sta $212E               ; masks on the main screen
    lda #$12
    sta $2130               ; maths outside the colour window, with the sub screen
    lda #$51
    sta $2131               ; half add on BG1 and OBJ
    display_on
main:
    wai
    ldx #$0000              ; X: OAM byte, Y: sprite
    ldy #$0000
:   lda $0200,x
    clc
    adc speed,y
    sta $0200,x
    lda $0201,x
    inc a
    cmp #224
    bne @keep
    lda #$00
@keep:
    sta $0201,x
    inx
    inx
    inx
    inx
    iny
    cpy #128
    bne :-
    bra main

nmi:
    nmi_enter
    sep #$20
    ldx #$0000
    stx $2102
    dma0 $00, $2104, $7E0200, 544
    lda frames
    and #$7F
    sta $2126
    clc
    adc #100
    sta $2127
    lda frames
    sta $210F
    stz $210F
    nmi_leave

irq:
    rti

bench_zero: .byte 0
spr_tiles:  .incbin "bench_spr_tiles.bin"
bg4:        .incbin "bench_spr_bg4.bin"
bg2:        .incbin "bench_spr_bg2.bin"
map1:       .incbin "bench_spr_map1.bin"
map2:       .incbin "bench_spr_map2.bin"
map3:       .incbin "bench_spr_map3.bin"
palette:    .incbin "bench_spr_pal.bin"
oam_image:  .incbin "bench_spr_oam.bin"
speed:      .incbin "bench_spr_speed.bin"

.include "header.inc"
