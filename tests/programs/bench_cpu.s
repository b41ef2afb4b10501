; Benchmark: a frame of main-CPU work with little drawing. The main loop
; never waits: each pass steps a 16-bit xorshift generator, keeps its values
; in a ring table, sums the table with indexed loads and branches, multiplies
; by shifts and adds in a subroutine, counts bits, takes a jump table, adds
; in decimal mode and copies the table with a block move. The picture is the
; backdrop alone, its colour from the checksum; the NMI shows the pass count,
; the checksum and the frame count in VRAM words 0-2.
.p816
.smart
.define TITLE "BENCH CPU WORK       "
.include "bench.inc"

RING = $0200                ; 128 words of the generator's values
COPY = $0400                ; the block move's copy of the ring
RING_WORDS = 128

.segment "ZEROPAGE"
passes:   .res 2
seed:     .res 2
ring_at:  .res 2
sum:      .res 2
carries:  .res 2
product:  .res 2
bits:     .res 2
score:    .res 2            ; decimal
check:    .res 2

.segment "CODE"
reset:
    bench_start
    rep #$20
    stz frames
    stz passes
    stz ring_at
    stz score
    stz check
    lda #$ACE1
    sta seed
    sep #$20
    display_on

main:
    rep #$30
    ; xorshift: seed ^= seed << 7; seed ^= seed >> 9; seed ^= seed << 8
    lda seed
    asl a
    asl a
    asl a
    asl a
    asl a
    asl a
    asl a
    eor seed
    sta seed
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    lsr a
    eor seed
    sta seed
    xba
    and #$FF00
    eor seed
    sta seed
    ; into the ring
    ldx ring_at
    sta RING,x
    inx
    inx
    txa
    and #(RING_WORDS * 2 - 2)
    sta ring_at
    ; sum of the ring, counting the carries
    stz carries
    lda #$0000
    ldx #(RING_WORDS * 2 - 2)
    clc
@sum:
    adc RING,x
    bcc @no_carry
    inc carries
    clc
@no_carry:
    dex
    dex
    bpl @sum
    sta sum
    ; product of the two bytes of the sum
    jsr multiply
    ; bits set in the product
    jsr count_bits
    ; one of four routines by the low bits of the seed
    lda seed
    and #$0003
    asl a
    tax
    jsr (kinds,x)
    ; decimal score += the bit count
    sed
    lda score
    clc
    adc bits
    sta score
    cld
    ; the ring copied with a block move
    lda #(RING_WORDS * 2 - 1)
    ldx #RING
    ldy #COPY
    mvn $00, $00
    lda check
    eor COPY + 6
    adc product
    sta check
    inc passes
    jmp main

; product = low byte x high byte of sum (8-bit operands, 16-bit result).
multiply:
    php
    sep #$20
    lda sum + 1
    sta $00F0               ; multiplicand, widened below
    stz $00F1
    lda sum
    rep #$20
    and #$00FF
    tay
    stz product
@bit:
    tya
    beq @done
    lsr a
    tay
    bcc @skip
    lda product
    clc
    adc $00F0
    sta product
@skip:
    asl $00F0
    bra @bit
@done:
    plp
    rts

; bits = number of bits set in product.
count_bits:
    ldx #$0000
    lda product
@next:
    beq @done
    lsr a
    bcc @next
    inx
    bra @next
@done:
    stx bits
    rts

kinds:
    .word kind_add, kind_sub, kind_swap, kind_push

kind_add:
    lda check
    clc
    adc #$1357
    sta check
    rts

kind_sub:
    lda check
    sec
    sbc sum
    sta check
    rts

kind_swap:
    lda check
    xba
    sta check
    rts

kind_push:
    pha
    phx
    phy
    ply
    plx
    pla
    lda check
    eor seed
    sta check
    rts

nmi:
    nmi_enter
    lda check
    and #$7FFF
    sep #$20
    stz $2121
    sta $2122
    xba
    sta $2122
    lda #$80
    sta $2115
    rep #$20
    show_words passes, check, frames
    nmi_leave

irq:
    rti

bench_zero: .byte 0

.include "header.inc"
