; Waits in WAI for the V-blank NMI every frame. The NMI handler counts
; frames; the main loop counts its wake-ups and shows both counters and the
; controller-1 word at VRAM words 0-2:
;   word 0  NMIs taken        word 1  WAI wake-ups     word 2  pad ($4218)
; WRAM $0000 and $0002 hold the same counters.
.p816
.smart
.define TITLE "NMI AND WAI          "
.include "common.inc"

.segment "ZEROPAGE"
frames: .res 2
wakes:  .res 2

.segment "CODE"
reset:
    program_start
    stz frames
    stz wakes
    forced_blank
    sta $2115               ; VRAM address steps after the high byte
    lda #$81
    sta $4200               ; V-blank NMI and controller auto-read on
main:
    wai
    rep #$20
    inc wakes
    show_words frames, wakes, $4218
    sep #$20
    bra main

nmi:
    save_a
    inc frames
    nmi_return_a

irq:
    rti

.include "header.inc"
