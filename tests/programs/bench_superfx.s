; Benchmark: the Super FX fills sixteen colour bands and eight moving
; triangles into its 256x128 4 bpp screen every frame; the NMI copies the
; screen to VRAM by DMA (under forced blank) and starts the next frame's run.
.p816
.smart
.define TITLE "BENCH SUPER FX FILL  "
CART_TYPE = $13
.include "bench.inc"

; GSU instructions (the main CPU's assembler has none).
.macro gibt r, v
    .byte $A0 | r, (v) & $FF
.endmacro
.macro giwt r, v
    .byte $F0 | r, .lobyte(v), .hibyte(v)
.endmacro
.macro gbranch op, target
    .byte op, ((target) - (* + 2)) & $FF
.endmacro

; One trapezoid: left and right edges (8.8 fixed point) from line Y for N
; lines, stepping by DXL and DXR per line; MOVE +1/-1 shifts it by R4 (the
; frame number times 256) to the right or the left.
.macro fx_poly xl, xr, dxl, dxr, yy, n, colour, move
    gibt 0, colour
    .byte $4E               ; COLOR
    giwt 1, xl
    giwt 5, xr
    .if move = 1
    .byte $21, $54, $25, $54    ; WITH R1; ADD R4; WITH R5; ADD R4
    .elseif move = -1
    .byte $21, $64, $25, $64    ; WITH R1; SUB R4; WITH R5; SUB R4
    .endif
    giwt 6, dxl
    giwt 7, dxr
    giwt 2, yy
    giwt 8, n
    .byte $94               ; LINK #4
    giwt 15, fx_fill
    .byte $01               ; NOP (runs before the jump)
.endmacro

.macro fx_triangle x0, y0, dxl, dxr, n, colour, move
    fx_poly (x0) << 8, (x0) << 8, dxl, dxr, y0, n, colour, move
.endmacro

.segment "CODE"
reset:
    bench_start
    vram_load $7C00, fx_map, 2048
    cgram_load 0, fx_pal, 32
    lda #$01
    sta $2105
    lda #$7C
    sta $2107
    stz $210B
    lda #176                ; the 128 lines from screen line 80
    sta $210E
    stz $210E
    lda #$01
    sta $212C
    gsu_setup $80, $19      ; no STOP interrupt; RAN, RON, 4 bpp, 128 lines
    rep #$20
    stz frames
    sep #$20
    jsr start_gsu
    display_on
main:
    wai
    bra main

nmi:
    nmi_enter
    forced_blank
    lda $3030
    and #$20                ; still running: keep the old picture
    bne :+
    vram_load $0000, $700000, 16384
    jsr start_gsu
:   lda #$0F
    sta $2100
    nmi_leave

start_gsu:
    rep #$20
    lda frames
    and #$003F
    sta $3006               ; R3: the frame
    lda #gsu_start
    sta $301E               ; R15, high byte last: GO
    sep #$20
    rts

irq:
    rti

; GSU code, run from ROM bank 0 at the main CPU's addresses.
gsu_start:
    .byte $B3, $14, $4D     ; FROM R3; TO R4; SWAP: R4 = frame << 8
    .repeat 16, band
    fx_poly 0, $FFFF, 0, 0, band * 8, 8, band .mod 15 + 1, 0
    .endrepeat
    fx_triangle 40, 4, -128, 128, 60, 3, 1
    fx_triangle 180, 20, -256, 64, 80, 7, -1
    fx_triangle 120, 50, -200, 200, 70, 12, 1
    fx_triangle 60, 70, -64, 256, 50, 14, 1
    fx_triangle 220, 60, -200, 0, 60, 5, -1
    fx_poly 100 << 8, 160 << 8, 128, -128, 90, 36, 9, -1
    fx_triangle 30, 96, 0, 400, 30, 11, 1
    fx_triangle 200, 100, -300, 100, 27, 2, -1
    .byte $00, $01          ; STOP; NOP

; Fill lines: R1/R5 left/right edge (8.8), R6/R7 their steps, R2 first line,
; R8 line count. Returns through R11.
fx_fill:
    .byte $21, $19          ; MOVE R9,R1
    .byte $B5, $1C, $C0     ; FROM R5; TO R12; HIB
    .byte $B1, $C0          ; FROM R1; HIB: R0 = left pixel
    .byte $2C, $60          ; WITH R12; SUB R0
    gbranch $0B, fx_skip    ; BMI: right edge left of the left one
    .byte $DC               ; INC R12 (both edges drawn)
    .byte $20, $11          ; MOVE R1,R0
    giwt 13, fx_plot
fx_plot:
    .byte $4C, $3C, $01     ; PLOT; LOOP; NOP
fx_skip:
    .byte $29, $11          ; MOVE R1,R9
    .byte $21, $56          ; WITH R1; ADD R6
    .byte $25, $57          ; WITH R5; ADD R7
    .byte $D2               ; INC R2
    .byte $E8               ; DEC R8
    gbranch $08, fx_fill    ; BNE
    .byte $01
    .byte $9B, $01          ; JMP R11; NOP

bench_zero: .byte 0
fx_map: .incbin "bench_fx_map.bin"
fx_pal: .incbin "bench_fx_pal.bin"

.include "header.inc"
