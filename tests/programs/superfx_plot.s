; A Super FX cartridge that plots a whole screen: the main CPU waits for GO
; clear (as it must before its first start), starts the GSU, which plots
; every pixel of a DEPTH (0 2 bpp, 1 4 bpp, 3 8 bpp) x HEIGHT (128, 160,
; 192 lines) screen with colour (x >> 3) + x + 6y + (y >> 3); the main CPU
; then copies the screen by DMA to VRAM, maps its column-major tiles onto
; BG0 (mode 0, 1 or 3) and turns the display on.
; VRAM word $7FF0: $600D once the picture is set up.
.p816
.smart
.define TITLE "SUPER FX PLOT TEST   "
.define GAME_CODE "SGSU"
CART_TYPE = $13             ; ROM, Super FX, RAM
SPARE_VECTOR = nmi
.include "common.inc"

.if HEIGHT = 128
    HEIGHT_BITS = $00
.elseif HEIGHT = 160
    HEIGHT_BITS = $04
.else
    HEIGHT_BITS = $20
.endif
.if DEPTH = 0
    TILE_BYTES = 16
    BG_MODE = 0
.elseif DEPTH = 1
    TILE_BYTES = 32
    BG_MODE = 1
.else
    TILE_BYTES = 64
    BG_MODE = 3
.endif
ROWS = HEIGHT / 8
SCREEN_BYTES = TILE_BYTES * ROWS * 32
MAP_WORD = $7C00

.segment "CODE"
reset:
    program_start
    forced_blank
    gsu_wait                ; the chip is idle after reset
    gsu_setup $80, ($18 | HEIGHT_BITS | DEPTH) ; no STOP interrupt
    gsu_go gsu_program
    gsu_wait
    stz $303A               ; the main CPU takes the RAM back

    ; the screen to VRAM word 0
    lda #$80
    sta $2115
    rep #$20
    stz $2116
    lda #$1801              ; two registers, to $2118
    sta $4300
    lda #$0000
    sta $4302
    lda #SCREEN_BYTES
    sta $4305
    sep #$20
    lda #$70
    sta $4304
    lda #$01
    sta $420B

    ; the map: column c, row r shows tile c * ROWS + r
    lda #$81                ; step 32 words, after the high byte
    sta $2115
    rep #$30
    ldy #$0000              ; tile number
    ldx #$0000              ; column
map_column:
    txa
    clc
    adc #MAP_WORD
    sta $2116
    lda #ROWS
    sta $00
map_row:
    tya
    sta $2118
    iny
    dec $00
    bne map_row
    inx
    cpx #32
    bne map_column

    ramp_palette            ; entry i = $1234 + $0421 i
    mark_ready
    sep #$20
    lda #$80
    sta $2115
    lda #BG_MODE
    sta $2105
    lda #>MAP_WORD
    sta $2107
    stz $210B
    stz $210D
    stz $210D
    lda #$FF                ; vertical offset -1: screen line 0 shows line 0
    sta $210E
    sta $210E
    lda #$01
    sta $212C
    lda #$0F
    sta $2100
forever:
    bra forever

nmi:
irq:
    rti

; GSU code, run from ROM bank 0 at the same addresses as the main CPU's.
; R1 x, R2 y, R3 6y + (y >> 3), R5 lines left - 1 (a DEC/BGE loop, which
; reads OV), R12/R13 the pixel loop.
gsu_program:
    .byte $A0, $01          ; IBT R0,#1
    .byte $3D, $4E          ; CMODE: opaque, colour 0 is plotted too
    .byte $A2, $00          ; IBT R2,#0
    .byte $F5, <(HEIGHT - 1), >(HEIGHT - 1) ; IWT R5,#HEIGHT-1
gsu_line:
    .byte $B2, $03, $03, $03 ; FROM R2; LSR x3: R0 = y >> 3
    .byte $52, $52, $52, $52, $52 ; ADD R2 x5
    .byte $13, $52          ; TO R3; ADD R2: R3 = (y >> 3) + 6y
    .byte $A1, $00          ; IBT R1,#0
    .byte $FC, $00, $01     ; IWT R12,#256
    .byte $FD, <gsu_pixel, >gsu_pixel ; IWT R13,#gsu_pixel
gsu_pixel:
    .byte $B1, $03, $03, $03 ; FROM R1; LSR x3: R0 = x >> 3
    .byte $51, $53          ; ADD R1; ADD R3
    .byte $4E               ; COLOR
    .byte $3C               ; LOOP
    .byte $4C               ; PLOT (in the delay slot)
    .byte $D2               ; INC R2
    .byte $E5               ; DEC R5 (OV stays as it was)
    .byte $06, <(gsu_line - * - 1) ; BGE gsu_line: S = OV (* is the offset byte)
    .byte $01               ; NOP
    .byte $00, $01          ; STOP

.include "header.inc"
