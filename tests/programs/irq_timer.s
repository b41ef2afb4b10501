; Counts timer IRQs per frame. IRQ_MODE selects $4200: $A1 V timer at line
; 100, $91 H timer at dot 128 (every line), $B1 both (line 100, dot 128).
; WRAM: $0000 frames (NMIs), $0002 IRQs in the frame being counted, $0004
; IRQs of the last complete frame, $0006 the V counter latched in the last
; IRQ. VRAM words 0-3 show $0000-$0006.
.p816
.smart
.ifndef IRQ_MODE
IRQ_MODE = $A1
.endif
.define TITLE "TIMER IRQ COUNT      "
.include "common.inc"

.segment "ZEROPAGE"
frames:    .res 2
count:     .res 2
per_frame: .res 2
vline:     .res 2

.segment "CODE"
reset:
    program_start
    stz frames
    stz count
    stz per_frame
    stz vline
    forced_blank
    sta $2115               ; VRAM address steps after the high byte
    rep #$20
    lda #128
    sta $4207               ; H position (dots)
    lda #100
    sta $4209               ; V position (line)
    sep #$20
    lda #IRQ_MODE
    sta $4200
    cli
main:
    wai
    rep #$20
    show_words frames, count, per_frame, vline
    sep #$20
    bra main

nmi:
    save_a
    inc frames
    lda count
    sta per_frame
    stz count
    nmi_return_a

irq:
    save_a
    sep #$20
    lda $4211               ; acknowledge the timer
    lda $2137               ; latch the counters
    lda $213D               ; V counter, low byte then high bit
    sta vline
    lda $213D
    and #$01
    sta vline+1
    rep #$20
    inc count
    pla
    rti

.include "header.inc"
