; Drives the DSP-1 at $6000 (data) / $7000 (status) the way games do: an
; 8-bit command write, 16-bit parameter writes and 16-bit result reads. The
; results land in work RAM from $0100, word by word, in the order sent; $01FE
; holds $600D once the list is done.
.p816
.smart
.define TITLE "DSP1 CALLS           "
.include "common.inc"

.segment "ZEROPAGE"
out: .res 2

.segment "CODE"
.macro command c
    sep #$20
    lda #c
    sta $6000
    rep #$20
.endmacro
.macro param v
    lda #v
    sta $6000
.endmacro
.macro results n
    .repeat n
    lda $6000
    sta a:$0000,x
    inx
    inx
    .endrepeat
.endmacro

reset:
    program_start $1FFF, $30    ; the widths only: reset clears decimal mode
    ldx #$0100
    sep #$20
    lda $7000                ; status port
    rep #$20
    and #$00FF
    sta a:$0000,x
    inx
    inx

    command $00              ; multiply
    param $4000
    param $4000
    results 1
    command $10              ; inverse
    param $3000
    param $0000
    results 2
    command $04              ; polar to x, y
    param $2000
    param 10000
    results 2
    command $28              ; vector length
    param 300
    param 400
    param 1200
    results 1
    command $01              ; matrix A
    param $7FFF
    param $1000
    param $0800
    param $0400
    command $09              ; apply matrix A
    param 1000
    param $F830              ; -2000
    param 3000
    results 3
    command $1C              ; rotate about three axes
    param $1000
    param $0800
    param $F000
    param 3000
    param $F060              ; -4000
    param 5000
    results 3
    command $02              ; projection parameters
    param 1000
    param 2000
    param 100
    param 0
    param 256
    param $1000
    param $3000
    results 4
    command $06              ; project a ground point
    param 1040
    param 1900
    param 0
    results 3
    command $0A              ; two raster lines from line 60
    param 60
    results 8
    .repeat 4                ; end the stream
    lda #$0000
    sta $6000
    .endrepeat
    command $27              ; memory size
    param 0
    results 1
    lda #$600D
    sta $01FE
forever:
    bra forever

nmi:
    rti
irq:
    rti

.include "header.inc"
