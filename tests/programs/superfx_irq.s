; A Super FX cartridge: the main CPU starts a GSU program by writing R15,
; the GSU sums 100..1 with LOOP, stores the sum with SM and plots one pixel,
; its STOP interrupts the main CPU, whose handler acknowledges through $3031.
; VRAM words: 0 the sum from GSU RAM, 1 the IRQs taken, 2 $3031 as the
; handler read it (bit 7), 3 SFR's IRQ and GO afterwards, 4 the plotted pixel's plane bytes.
.p816
.smart
.define TITLE "SUPER FX IRQ TEST    "
.define GAME_CODE "SGSU"
CART_TYPE = $13             ; ROM, Super FX, RAM
SPARE_VECTOR = nmi
.include "common.inc"

.segment "ZEROPAGE"
irqs:   .res 2
status: .res 2

.segment "CODE"
reset:
    program_start
    stz irqs
    stz status
    forced_blank
    sta $2115               ; VRAM address steps after the high byte
    gsu_setup $00, $18      ; STOP interrupts; RAN, RON, 2 bpp, 128 lines
    gsu_go gsu_program
    cli
    nop
    nop
    sei
    rep #$20
    show_words f:$700000, irqs, status
    lda $3030
    and #$8020              ; IRQ and GO
    sta $2118
    lda f:$700114
    sta $2118
    sep #$20
forever:
    bra forever

irq:
    save_a
    sep #$20
    lda $3031
    and #$80
    sta status
    rep #$20
    inc irqs
    pla
    rti

nmi:
    rti

; GSU code, run from ROM bank 0 at the same addresses as the main CPU's.
gsu_program:
    .byte $FC, 100, 0       ; IWT R12,#100
    .byte $FD, <gsu_loop, >gsu_loop
    .byte $A0, 0            ; IBT R0,#0
gsu_loop:
    .byte $5C               ; ADD R12
    .byte $3C               ; LOOP
    .byte $01               ; NOP
    .byte $3E, $F0, 0, 0    ; SM (0),R0
    .byte $F1, 9, 0         ; IWT R1,#9
    .byte $F2, 10, 0        ; IWT R2,#10
    .byte $A0, 3            ; IBT R0,#3
    .byte $4E               ; COLOR
    .byte $4C               ; PLOT
    .byte $00, $01          ; STOP

.include "header.inc"
