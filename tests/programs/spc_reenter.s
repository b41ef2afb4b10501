; Hands the sound CPU back to its boot program and uploads again, as programs
; that load their sound code in stages do. The first upload is a routine that
; checks $FFC0 for the boot program's first opcode (MOV X,#imm, $CD), stops
; on a branch to itself when it finds anything else, and jumps to $FFC0; a
; second block fills $0020-$002F, which the boot program clears again. The
; second upload reports A, X and Y on ports 1-3 and $77 on port 0.
; WRAM $0000 counts the stages reached: 1 first program started, 2 boot
; program back ($AA/$BB), 3 second program running; $0002-$0004 hold what
; it reported. VRAM words 0-2 show the same.
.p816
.smart
.define TITLE "SOUND BOOT RE-ENTRY  "
.include "common.inc"

.segment "ZEROPAGE"
stage:    .res 2
reported: .res 3
kick:     .res 1
length:   .res 2

.segment "CODE"
reset:
    program_start
    stz stage
    stz reported
    stz reported + 1
    forced_blank
    sta $2115               ; VRAM address steps after the high byte
    jsr wait_ready
    lda #$CC
    sta kick
    ldx #back
    ldy #$0300
    lda #back_end - back
    jsr send_block
    ldx #marks
    ldy #$0020
    lda #marks_end - marks
    jsr send_block
    ldy #$0300
    jsr start_at
    inc stage
    jsr wait_ready
    inc stage
    lda #$CC
    sta kick
    ldx #report
    ldy #$0400
    lda #report_end - report
    jsr send_block
    ldy #$0400
    jsr start_at
:   lda $2140
    cmp #$77
    bne :-
    lda $2141
    sta reported
    lda $2142
    sta reported + 1
    lda $2143
    sta reported + 2
    inc stage
    rep #$20
    show_words stage, reported, reported + 2
    sep #$20
idle:
    bra idle

; Waits for $AA/$BB on ports 0 and 1. A 8 bits.
wait_ready:
:   lda $2140
    cmp #$AA
    bne :-
:   lda $2141
    cmp #$BB
    bne :-
    rts

; Sends A (8 bits, 1-255) bytes from X to sound RAM at Y: the command with
; the current kick, then each byte with its index. X and Y 16 bits. The next
; kick is the last index plus two.
send_block:
    sta length
    stz length + 1
    sty $2142
    lda #1
    sta $2141
    lda kick
    sta $2140
:   cmp $2140
    bne :-
    ldy #0
@next:
    lda a:0, x
    sta $2141
    tya
    sta $2140
:   cmp $2140
    bne :-
    inx
    iny
    cpy length
    bne @next
    tya
    inc a
    sta kick
    rts

; Starts the uploaded program at Y: the jump command with the current kick.
start_at:
    sty $2142
    stz $2141
    lda kick
    sta $2140
:   cmp $2140
    bne :-
    rts

nmi:
    rti
irq:
    rti

; Sound-CPU code.
back:
    .byte $E5, $C0, $FF     ; mov a,!$FFC0
    .byte $68, $CD          ; cmp a,#$CD
    .byte $D0, $FE          ; bne $ (not the boot program: stop here)
    .byte $5F, $C0, $FF     ; jmp !$FFC0
back_end:
marks:
    .res 16, $5A
marks_end:
report:
    .byte $C4, $F5          ; mov $F5,a
    .byte $D8, $F6          ; mov $F6,x
    .byte $CB, $F7          ; mov $F7,y
    .byte $8D, $00          ; mov y,#0
    .byte $FE, $FE          ; dbnz y,$ (the main CPU sees the start echo meanwhile)
    .byte $8F, $77, $F4     ; mov $F4,#$77
    .byte $2F, $FE          ; bra $
report_end:

.include "header.inc"
