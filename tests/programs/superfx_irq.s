; A Super FX cartridge: the main CPU starts a GSU program by writing R15,
; the GSU sums 100..1 with LOOP, stores the sum with SM and plots one pixel,
; its STOP interrupts the main CPU, whose handler acknowledges through $3031.
; VRAM words: 0 the sum from GSU RAM, 1 the IRQs taken, 2 $3031 as the
; handler read it (bit 7), 3 SFR's IRQ and GO afterwards, 4 the plotted pixel's plane bytes.
.p816
.smart

.segment "ZEROPAGE"
irqs:   .res 2
status: .res 2

.segment "CODE"
reset:
    sei
    clc
    xce
    rep #$38
    ldx #$1FFF
    txs
    lda #$0000
    tcd
    stz irqs
    stz status
    sep #$20
    lda #$80
    sta $2100
    sta $2115
    stz $3034               ; PBR: bank 0, the ROM's first 32 KB
    stz $3037               ; CFGR: STOP interrupts
    stz $3038               ; SCBR: screen at GSU RAM 0
    lda #$18
    sta $303A               ; SCMR: RAN, RON, 2 bpp, 128 lines
    rep #$20
    lda #gsu_program
    sta $301E               ; R15, high byte last: GO
    sep #$20
    cli
    nop
    nop
    sei
    rep #$20
    stz $2116
    lda f:$700000
    sta $2118
    lda irqs
    sta $2118
    lda status
    sta $2118
    lda $3030
    and #$8020              ; IRQ and GO
    sta $2118
    lda f:$700114
    sta $2118
    sep #$20
forever:
    bra forever

irq:
    rep #$20
    pha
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

.segment "HEADER"
    .byte "01"              ; maker
    .byte "SGSU"            ; game code
    .res 10, 0
    .byte "SUPER FX IRQ TEST    "
    .byte $20               ; LoROM, slow ROM
    .byte $13               ; ROM, Super FX, RAM
    .byte $07               ; 1 Mbit
    .byte $00
    .byte $01               ; North America: NTSC
    .byte $33
    .byte $00               ; version
    .word $FFFF, $0000      ; complement, checksum (fixed after linking)

.segment "VECTORS"
    .word nmi, nmi, nmi     ; $FFE4 COP, BRK, ABORT
    .word nmi               ; $FFEA NMI
    .word nmi               ; $FFEC
    .word irq               ; $FFEE IRQ
    .word 0, 0              ; $FFF0
    .word nmi               ; $FFF4 COP
    .word 0                 ; $FFF6
    .word nmi, nmi          ; $FFF8 ABORT, $FFFA NMI
    .word reset             ; $FFFC RESET
    .word nmi               ; $FFFE IRQ/BRK
