#!/usr/bin/env python3
"""Writes the native 65c816 core's handler blocks (ARM assembly).

One description per opcode (OPCODES below: mnemonic, addressing mode) and
one table of internal cycles are expanded into the four E/M/X blocks of each
of the two variants. A block is its NativeOpcodeTable (256 words) followed by
its 256 handlers in opcode order. Handlers reach memory, the PC locator, the
sound catch-up and the event exit only through the macros of
fastcore/native_core.inc.

usage: gen_handlers.py OUTPUT.S
"""
import sys

# Internal master cycles per opcode (row = high nibble). BRK/COP charge by
# mode, branches only when taken, WAI only when it does not wait.
CYCLES = """
20 6 20 6 6 0 6 0 6 0 6 6 6 0 6 0
7 0 0 12 6 6 12 0 6 0 6 6 6 0 6 0
6 6 0 6 0 0 6 0 12 0 6 12 0 0 6 0
7 0 0 12 6 6 12 0 6 0 6 6 0 0 6 0
12 6 0 6 12 0 6 0 6 0 6 6 0 0 6 0
7 0 0 12 12 6 12 0 6 0 6 6 0 0 6 0
18 6 6 6 0 0 6 0 12 0 6 12 0 0 6 0
7 0 0 12 6 6 12 0 6 0 12 6 6 0 6 0
7 6 6 6 0 0 0 0 6 0 6 6 0 0 0 0
7 0 0 12 6 6 6 0 6 0 6 6 0 0 0 0
0 6 0 6 0 0 0 0 6 0 6 12 0 0 0 0
7 0 0 12 6 6 6 0 6 0 6 6 0 0 0 0
0 6 6 6 0 0 6 0 6 0 6 14 0 0 6 0
7 0 0 12 0 6 12 0 6 0 6 0 12 0 6 0
0 6 6 6 0 0 6 0 6 0 6 12 0 0 6 0
7 0 0 12 0 6 12 0 6 0 12 6 6 0 6 0
"""
CYC = [int(v) for v in CYCLES.split()]
assert len(CYC) == 256

# ---- One description per opcode ----------------------------------------------
ACC_MODES = {0x01: 'dpx_ind', 0x03: 'sr', 0x05: 'dp', 0x07: 'dp_indl', 0x09: 'imm',
             0x0D: 'abs', 0x0F: 'long', 0x11: 'dp_ind_y', 0x12: 'dp_ind',
             0x13: 'sr_ind_y', 0x15: 'dpx', 0x17: 'dp_indl_y', 0x19: 'absy',
             0x1D: 'absx', 0x1F: 'longx'}
OPCODES = {}
for base, name in [(0x00, 'ORA'), (0x20, 'AND'), (0x40, 'EOR'), (0x60, 'ADC'),
                   (0x80, 'STA'), (0xA0, 'LDA'), (0xC0, 'CMP'), (0xE0, 'SBC')]:
    for low, mode in ACC_MODES.items():
        if name == 'STA' and mode == 'imm':
            continue
        OPCODES[base + low] = (name, mode)
OPCODES.update({
    0xA2: ('LDX', 'immx'), 0xA6: ('LDX', 'dp'), 0xAE: ('LDX', 'abs'), 0xB6: ('LDX', 'dpy'),
    0xBE: ('LDX', 'absy'),
    0xA0: ('LDY', 'immx'), 0xA4: ('LDY', 'dp'), 0xAC: ('LDY', 'abs'), 0xB4: ('LDY', 'dpx'),
    0xBC: ('LDY', 'absx'),
    0x86: ('STX', 'dp'), 0x8E: ('STX', 'abs'), 0x96: ('STX', 'dpy'),
    0x84: ('STY', 'dp'), 0x8C: ('STY', 'abs'), 0x94: ('STY', 'dpx'),
    0xE0: ('CPX', 'immx'), 0xE4: ('CPX', 'dp'), 0xEC: ('CPX', 'abs'),
    0xC0: ('CPY', 'immx'), 0xC4: ('CPY', 'dp'), 0xCC: ('CPY', 'abs'),
    0x64: ('STZ', 'dp'), 0x74: ('STZ', 'dpx'), 0x9C: ('STZ', 'abs'), 0x9E: ('STZ', 'absx'),
    0x89: ('BITI', 'imm'), 0x24: ('BIT', 'dp'), 0x2C: ('BIT', 'abs'), 0x34: ('BIT', 'dpx'),
    0x3C: ('BIT', 'absx'),
    0x04: ('TSB', 'dp'), 0x0C: ('TSB', 'abs'), 0x14: ('TRB', 'dp'), 0x1C: ('TRB', 'abs'),
    0x0A: ('ASL', 'acc'), 0x2A: ('ROL', 'acc'), 0x4A: ('LSR', 'acc'), 0x6A: ('ROR', 'acc'),
    0x1A: ('INC', 'acc'), 0x3A: ('DEC', 'acc'),
    0xAA: ('TAX', ''), 0xA8: ('TAY', ''), 0x8A: ('TXA', ''), 0x98: ('TYA', ''),
    0x9B: ('TXY', ''), 0xBB: ('TYX', ''), 0xBA: ('TSX', ''), 0x5B: ('TCD', ''),
    0x7B: ('TDC', ''), 0x3B: ('TSC', ''), 0x1B: ('TCS', ''), 0x9A: ('TXS', ''),
    0xEB: ('XBA', ''),
    0xE8: ('INX', ''), 0xC8: ('INY', ''), 0xCA: ('DEX', ''), 0x88: ('DEY', ''),
    0x48: ('PHA', ''), 0xDA: ('PHX', ''), 0x5A: ('PHY', ''), 0x0B: ('PHD', ''),
    0x8B: ('PHB', ''), 0x4B: ('PHK', ''), 0x08: ('PHP', ''), 0xF4: ('PEA', ''),
    0xD4: ('PEI', ''), 0x62: ('PER', ''),
    0x68: ('PLA', ''), 0xFA: ('PLX', ''), 0x7A: ('PLY', ''), 0x2B: ('PLD', ''),
    0xAB: ('PLB', ''), 0x28: ('PLP', ''),
    0x18: ('CLC', ''), 0x38: ('SEC', ''), 0xB8: ('CLV', ''), 0xD8: ('CLD', ''),
    0xF8: ('SED', ''), 0x58: ('CLI', ''), 0x78: ('SEI', ''), 0xEA: ('NOP', ''),
    0xC2: ('REP', ''), 0xE2: ('SEP', ''), 0xFB: ('XCE', ''),
    0x4C: ('JMP', 'abs'), 0x5C: ('JML', 'long'), 0x6C: ('JMP', 'ind'), 0xDC: ('JML', 'indl'),
    0x7C: ('JMP', 'indx'), 0x82: ('BRL', ''), 0x20: ('JSR', 'abs'), 0xFC: ('JSR', 'indx'),
    0x22: ('JSL', ''), 0x60: ('RTS', ''), 0x6B: ('RTL', ''), 0x40: ('RTI', ''),
    0x10: ('BPL', ''), 0x30: ('BMI', ''), 0x50: ('BVC', ''), 0x70: ('BVS', ''),
    0x90: ('BCC', ''), 0xB0: ('BCS', ''), 0xD0: ('BNE', ''), 0xF0: ('BEQ', ''),
    0x80: ('BRA', ''),
    0x54: ('MVN', ''), 0x44: ('MVP', ''),
    0x00: ('BRK', ''), 0x02: ('COP', ''), 0xCB: ('WAI', ''), 0xDB: ('STP', ''),
    0x42: ('WDM', ''),
})
for base, name in [(0x00, 'ASL'), (0x20, 'ROL'), (0x40, 'LSR'), (0x60, 'ROR'),
                   (0xC0, 'DEC'), (0xE0, 'INC')]:
    for low, mode in [(0x06, 'dp'), (0x0E, 'abs'), (0x16, 'dpx'), (0x1E, 'absx')]:
        OPCODES[base + low] = (name, mode)
assert len(OPCODES) == 256, len(OPCODES)

# P bits in the flag word (r4).
C_, Z_, I_, D_, X_, M_, V_, N_ = (1 << (24 + i) for i in range(8))
E_ = 1 << 23
SKIP = 1 << 22
IDLE = 1 << 21
BLOCKS = [('m1x1', False, False), ('m1x0', False, True), ('m0x0', True, True), ('m0x1', True, False)]
# Branch kinds: flag bit, taken when set.
BRANCH = {'BPL': (N_, False), 'BMI': (N_, True), 'BVC': (V_, False), 'BVS': (V_, True),
          'BCC': (C_, False), 'BCS': (C_, True), 'BNE': (Z_, False), 'BEQ': (Z_, True)}
WDM_KIND = {0x1: 'BPL', 0x3: 'BMI', 0x5: 'BVC', 0x7: 'BVS', 0x9: 'BCC', 0xB: 'BCS',
            0xD: 'BNE', 0xF: 'BEQ'}


class Block:
    """Emits one handler: width-specialised lines for the block's M and X."""

    def __init__(self, variant, name, m16, x16):
        self.v, self.name, self.m16, self.x16 = variant, name, m16, x16
        self.sa = 16 if m16 else 24   # shift of A in r5
        self.sx = 16 if x16 else 24   # shift of X, Y in r7, r9
        self.mw = 16 if m16 else 8
        self.xw = 16 if x16 else 8
        self.out = []
        self.label_n = 0

    def e(self, *lines):
        for ln in lines:
            self.out.append('        ' + ln if not ln.endswith(':') else ln)

    def lab(self):
        self.label_n += 1
        return '.L%s_%s_%d' % (self.v, self.name, self.label_n)

    # -- small pieces ----------------------------------------------------------
    def fetch8(self, rd='r0'):
        self.e('ldrb %s, [r10], #1' % rd, 'fetch_cost 1')

    def fetch16(self, rd='r0'):
        self.e('ldrb %s, [r10], #1' % rd, 'ldrb r2, [r10], #1', 'orr %s, %s, r2, lsl #8' % (rd, rd),
               'fetch_cost 2')

    def fetch24(self, rd='r0'):
        self.e('ldrb %s, [r10], #1' % rd, 'ldrb r2, [r10], #1', 'orr %s, %s, r2, lsl #8' % (rd, rd),
               'ldrb r2, [r10], #1', 'orr %s, %s, r2, lsl #16' % (rd, rd), 'fetch_cost 3')

    def mask16(self, r):
        self.e('mov %s, %s, lsl #16' % (r, r), 'mov %s, %s, lsr #16' % (r, r))

    def with_db(self, r='r0', tmp='r1'):
        self.e('and %s, r4, #0xFF' % tmp, 'orr %s, %s, %s, lsl #16' % (r, r, tmp))
        self.a0 = False

    def nz(self):
        self.e('bic r4, r4, #0x82000000', 'orrmi r4, r4, #0x80000000', 'orreq r4, r4, #0x02000000')

    def nzc(self):
        self.e('bic r4, r4, #0x83000000', 'orrmi r4, r4, #0x80000000', 'orreq r4, r4, #0x02000000',
               'orrcs r4, r4, #0x01000000')

    def taken(self):
        """Bytes of this instruction taken at the PC so far, opcode included:
        r10 minus this is the instruction's start."""
        n = 1
        for ln in self.out[self.hstart:]:
            ln = ln.strip()
            if '[r10], #1' in ln:
                n += 1
            elif ln.startswith('add r10, r10, #'):
                n += int(ln.split('#')[1])
            elif 'r10' in ln.split(',')[0] or ln.startswith('locate_pc'):
                raise ValueError('%s: a read after the PC moved' % self.name)
        return n

    # A read records the start of its instruction when it arms the idle
    # detector: r10 less the bytes taken.
    def read(self, wide):
        self.e('%s %d, %d' % ('mem_read16' if wide else 'mem_read8', self.taken(), self.a0))

    def write(self, wide):
        self.e('%s %d' % ('mem_write16' if wide else 'mem_write8', self.a0))

    def xval(self, rd, reg='r7'):
        self.e('mov %s, %s, lsr #%d' % (rd, reg, self.sx))

    # -- effective addresses (r0 = 24-bit address) -----------------------------
    # self.a0: r0 is known to be a bank-0 address below $10000, so the memory
    # access takes it as its offset in the block's bank as it is.
    def address(self, mode):
        self.a0 = mode in ('dp', 'dpx', 'dpy', 'sr')
        if mode == 'dp':
            self.fetch8()
            self.e('add r0, r0, r6, lsr #16', 'bic r0, r0, #0x10000')
        elif mode in ('dpx', 'dpy'):
            self.fetch8()
            self.e('add r0, r0, r6, lsr #16',
                   'add r0, r0, %s, lsr #%d' % ('r7' if mode == 'dpx' else 'r9', self.sx))
            self.mask16('r0')
        elif mode == 'sr':
            self.fetch8()
            self.e('add r0, r0, r8', 'bic r0, r0, #0x10000')
        elif mode == 'abs':
            self.fetch16()
            self.with_db()
        elif mode in ('absx', 'absy'):
            self.fetch16()
            self.with_db()
            self.e('add r0, r0, %s, lsr #%d' % ('r7' if mode == 'absx' else 'r9', self.sx))
        elif mode == 'long':
            self.fetch24()
        elif mode == 'longx':
            self.fetch24()
            self.e('add r0, r0, r7, lsr #%d' % self.sx, 'bic r0, r0, #0xFF000000')
        elif mode == 'dp_ind':
            self.address('dp')
            self.read(True)
            self.with_db()
        elif mode == 'dpx_ind':
            self.address('dpx')
            self.read(True)
            self.with_db()
        elif mode == 'dp_ind_y':
            self.address('dp_ind')
            self.e('add r0, r0, r9, lsr #%d' % self.sx)
        elif mode in ('dp_indl', 'dp_indl_y'):
            self.address('dp')
            self.e('str r0, [sp, #-8]!')
            self.read(True)
            self.e('ldr r1, [sp]', 'str r0, [sp]', 'add r0, r1, #2')
            self.a0 = False
            self.read(False)
            self.e('ldr r1, [sp], #8', 'orr r0, r1, r0, lsl #16')
            if mode == 'dp_indl_y':
                self.e('add r0, r0, r9, lsr #%d' % self.sx)
        elif mode == 'sr_ind_y':
            self.address('sr')
            self.read(True)
            self.with_db()
            self.e('add r0, r0, r9, lsr #%d' % self.sx, 'bic r0, r0, #0xFF000000')
        else:
            raise ValueError(mode)

    # ADC/SBC immediate read their operand through the bus at PB:PC.
    def imm_bus_address(self, wide):
        self.e('sub r0, r10, r12', 'and r1, r6, #0xFF', 'orr r0, r0, r1, lsl #16',
               'add r10, r10, #%d' % (2 if wide else 1))

    # r0 = operand value (right-justified) for the read-type instructions.
    def operand(self, mode, wide):
        if mode == 'imm' or mode == 'immx':
            if wide:
                self.fetch16()
            else:
                self.fetch8()
        else:
            self.address(mode)
            self.read(wide)

    # -- data operations ---------------------------------------------------------
    def op_data(self, name, mode, cyc):
        sa, sx = self.sa, self.sx
        if cyc:
            self.e('add r11, r11, #%d' % cyc)
        if name in ('ADC', 'SBC'):
            if mode == 'imm':
                self.imm_bus_address(self.m16)
                self.read(self.m16)
            else:
                self.operand(mode, self.m16)
            self.e('tst r4, #0x%X' % D_)
            self.e('bne %s_%s' % ('nc_adc_decimal' if name == 'ADC' else 'nc_sbc_decimal',
                                  '16' if self.m16 else '8') + '_' + self.v)
            # Binary: the carry goes in below the operand, so the ARM's C and V
            # are the 65c816's.
            self.e('and r1, r4, #0x%X' % C_)
            if name == 'SBC':
                self.e('eor r1, r1, #0x%X' % C_)
            if sa == 16:
                self.e('mov r1, r1, lsr #8')
            self.e('sub r1, r1, r1, lsr #%d' % sa, 'orr r0, r1, r0, lsl #%d' % sa)
            self.e('movs r2, r4, lsr #25', 'adcs r5, r5, r0' if name == 'ADC' else 'sbcs r5, r5, r0')
            self.e('bic r4, r4, #0xC3000000', 'orrmi r4, r4, #0x80000000',
                   'orreq r4, r4, #0x02000000', 'orrcs r4, r4, #0x01000000',
                   'orrvs r4, r4, #0x40000000')
            return
        if name in ('LDA', 'ORA', 'AND', 'EOR', 'CMP', 'BIT', 'BITI'):
            self.operand(mode, self.m16)
            logic = {'LDA': 'movs r5, r0', 'ORA': 'orrs r5, r5, r0', 'AND': 'ands r5, r5, r0',
                     'EOR': 'eors r5, r5, r0'}
            if name in logic:
                self.e('%s, lsl #%d' % (logic[name], sa))
                self.nz()
            elif name == 'CMP':
                self.e('cmp r5, r0, lsl #%d' % sa)
                self.nzc()
            elif name == 'BITI':
                self.e('tst r5, r0, lsl #%d' % sa, 'bic r4, r4, #0x%X' % Z_, 'orreq r4, r4, #0x%X' % Z_)
            else:
                self.e('mov r0, r0, lsl #%d' % sa, 'bic r4, r4, #0xC2000000', 'tst r5, r0',
                       'orreq r4, r4, #0x%X' % Z_, 'and r1, r0, #0xC0000000', 'orr r4, r4, r1')
            return
        if name in ('LDX', 'LDY', 'CPX', 'CPY'):
            self.operand(mode, self.x16)
            reg = 'r7' if name in ('LDX', 'CPX') else 'r9'
            if name.startswith('LD'):
                self.e('movs %s, r0, lsl #%d' % (reg, sx))
                self.nz()
            else:
                self.e('cmp %s, r0, lsl #%d' % (reg, sx))
                self.nzc()
            return
        if name in ('STA', 'STX', 'STY', 'STZ'):
            self.address(mode)
            if name == 'STA':
                self.e('mov r1, r5, lsr #%d' % sa)
            elif name == 'STZ':
                self.e('mov r1, #0')
            else:
                self.xval('r1', 'r7' if name == 'STX' else 'r9')
            self.write(self.m16 if name in ('STA', 'STZ') else self.x16)
            return
        if name in ('TSB', 'TRB'):
            self.address(mode)
            self.e('str r0, [sp, #-8]!')
            self.read(self.m16)
            self.e('tst r5, r0, lsl #%d' % sa, 'bic r4, r4, #0x%X' % Z_, 'orreq r4, r4, #0x%X' % Z_)
            self.e(('orr' if name == 'TSB' else 'bic') + ' r1, r0, r5, lsr #%d' % sa)
            self.e('ldr r0, [sp], #8')
            self.write(self.m16)
            return
        if name in ('ASL', 'LSR', 'ROL', 'ROR', 'INC', 'DEC'):
            if mode == 'acc':
                self.op_acc(name)
                return
            self.address(mode)
            self.e('str r0, [sp, #-8]!')
            self.read(self.m16)
            w = self.mw
            if name == 'ASL':
                self.e('movs r1, r0, lsl #%d' % (sa + 1))
                self.nzc()
                self.e('mov r1, r1, lsr #%d' % sa)
            elif name == 'LSR':
                self.e('movs r1, r0, lsr #1')
                self.nzc()
            elif name == 'ROL':
                self.e('movs r2, r4, lsr #25', 'adc r1, r0, r0', 'movs r1, r1, lsl #%d' % sa)
                self.nzc()
                self.e('mov r1, r1, lsr #%d' % sa)
            elif name == 'ROR':
                self.e('and r2, r4, #0x%X' % C_, 'orr r1, r0, r2, lsr #%d' % (24 - w),
                       'movs r1, r1, lsr #1', 'bic r4, r4, #0x83000000', 'orrcs r4, r4, #0x%X' % C_,
                       'movs r2, r1, lsl #%d' % sa, 'orrmi r4, r4, #0x80000000',
                       'orreq r4, r4, #0x02000000')
            else:
                self.e(('add' if name == 'INC' else 'sub') + ' r1, r0, #1', 'movs r1, r1, lsl #%d' % sa)
                self.nz()
                self.e('mov r1, r1, lsr #%d' % sa)
            self.e('ldr r0, [sp], #8')
            self.write(self.m16)
            return
        raise ValueError(name)

    def op_acc(self, name):
        sa = self.sa
        if name == 'ASL':
            self.e('movs r5, r5, lsl #1')
            self.nzc()
        elif name == 'LSR':
            self.e('movs r5, r5, lsr #%d' % (sa + 1))
            self.nzc()
            self.e('mov r5, r5, lsl #%d' % sa)
        elif name == 'ROL':
            self.e('and r2, r4, #0x%X' % C_)
            if sa == 16:
                self.e('mov r2, r2, lsr #8')
            self.e('movs r5, r5, lsl #1', 'bic r4, r4, #0x83000000', 'orrcs r4, r4, #0x%X' % C_,
                   'orrs r5, r5, r2', 'orrmi r4, r4, #0x80000000', 'orreq r4, r4, #0x02000000')
        elif name == 'ROR':
            self.e('and r2, r4, #0x%X' % C_, 'movs r5, r5, lsr #%d' % (sa + 1),
                   'bic r4, r4, #0x83000000', 'orrcs r4, r4, #0x%X' % C_,
                   'orr r5, r5, r2, lsr #%d' % (24 - self.mw + 1), 'movs r5, r5, lsl #%d' % sa,
                   'orrmi r4, r4, #0x80000000', 'orreq r4, r4, #0x02000000')
        else:
            self.e('bic r4, r4, #0x%X' % IDLE,
                   ('adds' if name == 'INC' else 'subs') + ' r5, r5, #0x%X' % (1 << sa))
            self.nz()

    # -- registers -----------------------------------------------------------------
    def load_b(self, rd):
        self.e('ldrb %s, [r14, #CPU_A + 1]' % rd)

    # r1 = the 16-bit accumulator C (B:A when M is set).
    def c16(self):
        if self.m16:
            self.e('mov r1, r5, lsr #16')
        else:
            self.load_b('r0')
            self.e('mov r1, r5, lsr #24', 'orr r1, r1, r0, lsl #8')

    # The 16-bit C = r1 (0-$FFFF): into A (and B when M is set).
    def set_c16(self):
        if self.m16:
            self.e('mov r5, r1, lsl #16')
        else:
            self.e('mov r2, r1, lsr #8', 'strb r2, [r14, #CPU_A + 1]', 'mov r5, r1, lsl #24')

    def op_reg(self, name):
        sa, sx = self.sa, self.sx
        m16, x16 = self.m16, self.x16
        if name in ('TAX', 'TAY'):
            dst = 'r7' if name == 'TAX' else 'r9'
            if x16 and not m16:
                self.c16()
                self.e('movs %s, r1, lsl #16' % dst)
            elif m16 and not x16:
                self.e('movs %s, r5, lsl #8' % dst)
            else:
                self.e('movs %s, r5' % dst)
            self.nz()
        elif name in ('TXA', 'TYA'):
            src = 'r7' if name == 'TXA' else 'r9'
            if x16 and not m16:
                self.e('movs r5, %s, lsl #8' % src)
            elif m16 and not x16:
                self.e('movs r5, %s, lsr #8' % src)
            else:
                self.e('movs r5, %s' % src)
            self.nz()
        elif name == 'TXY':
            self.e('movs r9, r7')
            self.nz()
        elif name == 'TYX':
            self.e('movs r7, r9')
            self.nz()
        elif name == 'TSX':
            self.e('movs r7, r8, lsl #%d' % sx)
            self.nz()
        elif name == 'TCD':
            self.c16()
            self.e('and r6, r6, #0xFF', 'orr r6, r6, r1, lsl #16', 'movs r1, r1, lsl #16')
            self.nz()
        elif name == 'TDC':
            self.e('mov r1, r6, lsr #16')
            self.set_c16()
            self.e('movs r1, r1, lsl #16')
            self.nz()
        elif name == 'TSC':
            self.e('mov r1, r8')
            self.set_c16()
            self.e('movs r1, r1, lsl #16')
            self.nz()
        elif name in ('TCS', 'TXS'):
            if name == 'TCS':
                self.c16()
                self.e('mov r8, r1')
            else:
                self.e('mov r8, r7, lsr #%d' % sx)
            if self.name == 'm1x1':
                self.e('tst r4, #0x%X' % E_, 'andne r8, r8, #0xFF', 'orrne r8, r8, #0x100')
        elif name == 'XBA':
            if m16:
                self.e('mov r1, r5, lsr #24', 'mov r5, r5, lsl #8', 'orr r5, r5, r1, lsl #16',
                       'movs r1, r1, lsl #24')
            else:
                self.load_b('r0')
                self.e('mov r1, r5, lsr #24', 'strb r1, [r14, #CPU_A + 1]', 'movs r5, r0, lsl #24')
            self.nz()
        elif name in ('INX', 'INY', 'DEX', 'DEY'):
            reg = 'r7' if name[2] == 'X' else 'r9'
            self.e('bic r4, r4, #0x%X' % IDLE,
                   ('adds' if name[0] == 'I' else 'subs') + ' %s, %s, #0x%X' % (reg, reg, 1 << sx))
            self.nz()
        elif name in ('CLC', 'SEC', 'CLV', 'CLD', 'SED', 'CLI', 'SEI', 'NOP'):
            bit = {'CLC': C_, 'SEC': C_, 'CLV': V_, 'CLD': D_, 'SED': D_, 'CLI': I_, 'SEI': I_}.get(name)
            if bit:
                self.e(('bic' if name.startswith('CL') else 'orr') + ' r4, r4, #0x%X' % bit)
        else:
            raise ValueError(name)

    # -- stack -------------------------------------------------------------------------
    def push8(self, val_expr):
        """val_expr: instruction(s) that put the byte in r1."""
        for ln in val_expr:
            self.e(ln)
        self.e('mov r0, r8', 'sub r8, r8, #1')
        self.mask16('r8')
        self.a0 = True
        self.write(False)

    def push16(self, val_expr):
        for ln in val_expr:
            self.e(ln)
        self.mask16('r1')
        self.e('sub r0, r8, #1', 'sub r8, r8, #2')
        self.mask16('r0')
        self.mask16('r8')
        # A word at S - 1 = $FFFF stays in bank 0: its high byte goes to $0000.
        self.e('add r2, r0, #1', 'cmp r2, #0x10000', 'adreq r3, 1f', 'beq nc_push16_wrap_%s' % self.v)
        self.a0 = True
        self.write(True)
        self.e('1:')

    def pull8(self):
        self.e('add r8, r8, #1')
        self.mask16('r8')
        self.e('mov r0, r8')
        self.a0 = True
        self.read(False)

    def pull16(self):
        self.e('add r0, r8, #1', 'add r8, r8, #2')
        self.mask16('r0')
        self.mask16('r8')
        # A word at S + 1 = $FFFF stays in bank 0: its high byte from $0000.
        k = self.taken()
        self.e('add r2, r0, #1', 'cmp r2, #0x10000', 'adreq r3, 1f', 'subeq r2, r10, #%d' % k,
               'beq nc_pull16_wrap_%s' % self.v)
        self.a0 = True
        self.read(True)
        self.e('1:')

    def op_stack(self, name, cyc):
        sa, sx = self.sa, self.sx
        if cyc:
            self.e('add r11, r11, #%d' % cyc)
        if name == 'PHA':
            (self.push16 if self.m16 else self.push8)(['mov r1, r5, lsr #%d' % sa])
        elif name in ('PHX', 'PHY'):
            (self.push16 if self.x16 else self.push8)(
                ['mov r1, %s, lsr #%d' % ('r7' if name == 'PHX' else 'r9', sx)])
        elif name == 'PHD':
            self.push16(['mov r1, r6, lsr #16'])
        elif name == 'PHB':
            self.push8(['and r1, r4, #0xFF'])
        elif name == 'PHK':
            self.push8(['and r1, r6, #0xFF'])
        elif name == 'PHP':
            self.push8(['mov r1, r4, lsr #24'])
        elif name == 'PEA':
            self.fetch16('r1')
            self.push16([])
        elif name == 'PEI':
            self.address('dp')
            self.read(True)
            self.push16(['mov r1, r0'])
        elif name == 'PER':
            self.fetch16('r1')
            self.e('sub r0, r10, r12', 'add r1, r1, r0')
            self.mask16('r1')
            self.push16([])
        elif name == 'PLA':
            (self.pull16 if self.m16 else self.pull8)()
            self.e('movs r5, r0, lsl #%d' % sa)
            self.nz()
        elif name in ('PLX', 'PLY'):
            (self.pull16 if self.x16 else self.pull8)()
            self.e('movs %s, r0, lsl #%d' % ('r7' if name == 'PLX' else 'r9', sx))
            self.nz()
        elif name == 'PLD':
            self.pull16()
            self.e('and r6, r6, #0xFF', 'orr r6, r6, r0, lsl #16', 'movs r0, r0, lsl #16')
            self.nz()
        elif name == 'PLB':
            self.pull8()
            self.e('bic r4, r4, #0xFF', 'orr r4, r4, r0', 'movs r0, r0, lsl #24')
            self.nz()
        elif name == 'PLP':
            self.pull8()
            self.e('b nc_set_p_%s' % self.v)
            return True
        else:
            raise ValueError(name)

    # -- control flow ------------------------------------------------------------------
    def pb_addr(self, r='r0'):
        self.e('and r1, r6, #0xFF', 'orr %s, %s, r1, lsl #16' % (r, r))

    def branch_tail(self, kind, target_reg, skip=True):
        """Target (16 bits) in target_reg, next PC in r1. Ends the handler."""
        done = self.lab()
        if skip:
            go = self.lab()
            self.e('tst r4, #0x%X' % SKIP, 'beq %s' % go, 'bic r4, r4, #0x%X' % SKIP,
                   'cmp r1, %s' % target_reg, 'bhi %s' % done)
            self.e(go + ':')
        if kind != 'BRA':
            bit, when_set = BRANCH[kind]
            self.e('tst r4, #0x%X' % bit, ('beq' if when_set else 'bne') + ' %s' % done)
        self.e('add r10, r12, %s' % target_reg, 'add r11, r11, #7', 'b nc_idle_check_%s' % self.v)
        self.e(done + ':')
        self.e('event_exit %s' % self.v)

    def op_flow(self, op, name, mode, cyc):
        v = self.v
        if name in BRANCH or name == 'BRA':
            self.e('ldrsb r0, [r10], #1', 'fetch_cost 1', 'sub r1, r10, r12', 'add r0, r0, r1')
            self.mask16('r0')
            self.branch_tail(name, 'r0', skip=name != 'BRA')
            return True
        if cyc:
            self.e('add r11, r11, #%d' % cyc)
        if name == 'JMP' and mode == 'abs':
            self.fetch16()
            self.pb_addr()
            self.e('locate_pc', 'b nc_idle_check_%s' % v)
            return True
        if name == 'JML' and mode == 'long':
            self.fetch24()
            self.e('bic r6, r6, #0xFF', 'orr r6, r6, r0, lsr #16', 'locate_pc')
        elif name == 'JMP' and mode == 'ind':
            self.fetch16()
            self.a0 = True
            self.read(True)
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'JMP' and mode == 'indx':
            self.fetch16()
            self.e('add r0, r0, r7, lsr #%d' % self.sx)
            self.mask16('r0')
            self.pb_addr()
            self.read(True)
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'JML' and mode == 'indl':
            self.fetch16()
            self.e('str r0, [sp, #-8]!')
            self.a0 = True
            self.read(True)
            self.e('ldr r1, [sp]', 'str r0, [sp]', 'add r0, r1, #2')
            self.a0 = False
            self.read(False)
            self.e('bic r6, r6, #0xFF', 'orr r6, r6, r0', 'ldr r0, [sp], #8')
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'BRL':
            self.fetch16()
            self.e('sub r1, r10, r12', 'add r0, r0, r1')
            self.mask16('r0')
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'JSR':
            if mode == 'abs':
                self.fetch16()
            else:
                self.fetch16()
                self.e('add r0, r0, r7, lsr #%d' % self.sx)
                self.mask16('r0')
                self.pb_addr()
                self.read(True)
            self.e('str r0, [sp, #-8]!')
            self.push16(['sub r1, r10, r12', 'sub r1, r1, #1'])
            self.e('ldr r0, [sp], #8')
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'JSL':
            self.fetch24()
            self.e('str r0, [sp, #-8]!')
            self.push8(['and r1, r6, #0xFF'])
            self.push16(['sub r1, r10, r12', 'sub r1, r1, #1'])
            self.e('ldr r0, [sp], #8', 'bic r6, r6, #0xFF', 'orr r6, r6, r0, lsr #16', 'locate_pc')
        elif name == 'RTS':
            self.pull16()
            self.e('add r0, r0, #1')
            self.mask16('r0')
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'RTL':
            self.pull16()
            self.e('str r0, [sp, #-8]!')
            self.pull8()
            self.e('bic r6, r6, #0xFF', 'orr r6, r6, r0', 'ldr r0, [sp], #8', 'add r0, r0, #1')
            self.mask16('r0')
            self.pb_addr()
            self.e('locate_pc')
        elif name == 'RTI':
            self.pull8()
            self.e('str r0, [sp, #-8]!')
            self.pull16()
            notemu = self.lab()
            go = self.lab()
            self.e('tst r4, #0x%X' % E_, 'beq %s' % notemu)
            self.e('b %s' % go)
            self.e(notemu + ':')
            self.e('str r0, [sp, #-8]!')
            self.pull8()
            self.e('bic r6, r6, #0xFF', 'orr r6, r6, r0', 'ldr r0, [sp], #8')
            self.e(go + ':')
            self.pb_addr()
            self.e('locate_pc', 'ldr r0, [sp], #8', 'b nc_set_p_%s' % v)
        elif name in ('BRK', 'COP'):
            if name == 'BRK':
                self.e('mov r0, #1', 'strb r0, [r14, #CPU_BRK_SEEN]')
            emu = self.lab()
            vec = self.lab()
            self.e('tst r4, #0x%X' % E_, 'bne %s' % emu, 'add r11, r11, #20')
            self.push8(['and r1, r6, #0xFF'])
            self.push16(['sub r1, r10, r12', 'add r1, r1, #1'])
            self.push8(['mov r1, r4, lsr #24'])
            self.e('ldr r0, =0x%X' % (0xFFE6 if name == 'BRK' else 0xFFE4), 'b %s' % vec)
            self.e(emu + ':')
            self.e('add r11, r11, #12')
            self.push16(['sub r1, r10, r12', 'add r1, r1, #1'])
            self.push8(['mov r1, r4, lsr #24'])
            self.e('ldr r0, =0x%X' % (0xFFFE if name == 'BRK' else 0xFFF4))
            self.e(vec + ':')
            self.e('bic r4, r4, #0x%X' % D_, 'orr r4, r4, #0x%X' % I_, 'bic r6, r6, #0xFF')
            self.read(True)
            self.e('locate_pc')
        elif name == 'REP' or name == 'SEP':
            self.fetch8()
            self.e('mov r1, r4, lsr #24')
            self.e(('bic' if name == 'REP' else 'orr') + ' r0, r1, r0')
            self.e('b nc_set_p_%s' % v)
            return True
        elif name == 'XCE':
            # New C = old E, new E = old C.
            self.e('mov r0, r4, lsr #24', 'bic r0, r0, #1', 'tst r4, #0x%X' % E_, 'orrne r0, r0, #1',
                   'tst r4, #0x%X' % C_, 'biceq r4, r4, #0x%X' % E_, 'orrne r4, r4, #0x%X' % E_,
                   'andne r8, r8, #0xFF', 'orrne r8, r8, #0x100', 'b nc_set_p_%s' % v)
            return True
        elif name in ('MVN', 'MVP'):
            step = 1 if name == 'MVN' else -1
            self.e('ldrb r1, [r10], #1', 'ldrb r0, [r10], #1', 'fetch_cost 2',
                   'bic r4, r4, #0xFF', 'orr r4, r4, r1')
            self.e('mov r1, r7, lsr #%d' % self.sx)
            self.e('orr r0, r1, r0, lsl #16')
            self.read(False)
            self.e('mov r1, r0', 'mov r0, r9, lsr #%d' % self.sx)
            self.with_db('r0', 'r2')
            self.write(False)
            inc = 1 << self.sx
            op = 'add' if step > 0 else 'sub'
            self.e('%s r7, r7, #0x%X' % (op, inc), '%s r9, r9, #0x%X' % (op, inc))
            self.c16()
            self.e('subs r1, r1, #1', 'addcc r1, r1, #0x10000', 'subcs r10, r10, #3')
            self.set_c16()
        elif name == 'WAI':
            # Waiting: the counter is at the next event, so the event exit
            # would always process it; the frame's wait loop does that.
            go = self.lab()
            self.e('ldrb r0, [r14, #CPU_IRQ_SOURCES]', 'cmp r0, #0', 'addne r11, r11, #14', 'bne %s' % go,
                   'mov r0, #1', 'strb r0, [r14, #CPU_WAI_FLAG]', 'sub r10, r10, #1',
                   'ldr r11, [r14, #CPU_NEXT_EVENT]', 'skip_catch_up %s' % v, 'b native_wai_%s' % v)
            self.e(go + ':')
        elif name == 'STP':
            self.e('sub r10, r10, #1')
        elif name == 'WDM':
            self.e('bic r4, r4, #0x%X' % IDLE, 'ldr r11, [r14, #CPU_NEXT_EVENT]', 'skip_catch_up %s' % v)
            self.e('ldrb r0, [r10], #1', 'fetch_cost 1', 'sub r1, r10, r12', 'and r2, r0, #0xF',
                   'add r2, r2, r1', 'sub r2, r2, #16')
            self.mask16('r2')
            self.e('mov r0, r0, lsr #4', 'add pc, pc, r0, lsl #2', 'nop')
            labels = [self.lab() for _ in range(16)]
            for k in range(16):
                self.e('b %s' % labels[k])
            done = self.lab()
            for k in range(16):
                self.e(labels[k] + ':')
                if k == 0x8:
                    self.branch_tail('BRA', 'r2', skip=False)
                elif k in WDM_KIND:
                    self.branch_tail(WDM_KIND[k], 'r2')
                else:
                    self.e('b %s' % done)
            self.e(done + ':')
        else:
            raise ValueError(name)
        self.e('event_exit %s' % v)
        return True

    # Lines that may come before the opcode byte's charge joins the first
    # operand charge: they neither read the cycle counter nor reach memory.
    SAFE_BEFORE_FETCH = ('ldrb r0, [r10], #1', 'ldrb r1, [r10], #1', 'ldrb r2, [r10], #1',
                         'ldrsb r0, [r10], #1', 'orr r0, r0, r2, lsl #8', 'orr r1, r1, r2, lsl #8',
                         'orr r0, r0, r2, lsl #16')

    def charge_opcode(self, start):
        """The dispatch leaves the opcode byte uncharged: charge it with the
        handler's first operand bytes when nothing comes between, else first."""
        for i in range(start, len(self.out)):
            ln = self.out[i].strip()
            if ln.startswith('fetch_cost '):
                self.out[i] = '        fetch_cost %d' % (int(ln.split()[1]) + 1)
                return
            if not (ln.startswith('@') or ln.startswith('add r11, r11, #') or ln in self.SAFE_BEFORE_FETCH):
                break
        self.out.insert(start, '        fetch_cost 1')

    def handler(self, op):
        self.hstart = len(self.out)
        self.a0 = False
        start = len(self.out) + 2
        self.handler_body(op)
        self.charge_opcode(start)

    def handler_body(self, op):
        name, mode = OPCODES[op]
        cyc = CYC[op]
        self.e('.L%s_%s_op%02X:' % (self.v, self.name, op))
        self.e('@ %02X %s %s' % (op, name, mode))
        flow = ('BPL BMI BVC BVS BCC BCS BNE BEQ BRA JMP JML BRL JSR JSL RTS RTL RTI BRK COP '
                'REP SEP XCE MVN MVP WAI STP WDM').split()
        stack = 'PHA PHX PHY PHD PHB PHK PHP PEA PEI PER PLA PLX PLY PLD PLB PLP'.split()
        if name in ('BRK', 'COP', 'WAI'):
            cyc = 0  # charged by mode or only when it does not wait
        if name in flow:
            if name in ('REP', 'SEP', 'XCE') and cyc:
                self.e('add r11, r11, #%d' % cyc)
                cyc = 0
            self.op_flow(op, name, mode, cyc)
            return
        if name in stack:
            if self.op_stack(name, cyc):
                return
        elif mode == '' :
            if cyc:
                self.e('add r11, r11, #%d' % cyc)
            self.op_reg(name)
        else:
            self.op_data(name, mode, cyc)
        self.e('event_exit %s' % self.v)

    def emit(self):
        tname = 'native_table_%s_%s' % (self.v, self.name)
        self.e('.balign 4', '.global %s' % tname, '.type %s, %%object' % tname)
        self.e(tname + ':')
        for op in range(256):
            self.e('.word .L%s_%s_op%02X' % (self.v, self.name, op))
        self.e('.size %s, 1024' % tname)
        for op in range(256):
            self.handler(op)
            if op % 16 == 15:
                self.e('.ltorg')
        return self.out


def shared(v):
    """Routines each variant has once: decimal ADC/SBC, P change, idle check."""
    out = []

    def e(*lines):
        for ln in lines:
            out.append('        ' + ln if not ln.endswith(':') else ln)

    # Decimal ADC/SBC, digit by digit: r0 = operand. r1 = A, r2 = result,
    # r3 = carry (ADC) or borrow (SBC), r5 = digit.
    for op in ('adc', 'sbc'):
        for w in (8, 16):
            sa = 24 if w == 8 else 16
            e('nc_%s_decimal_%d_%s:' % (op, w, v))
            e('mov r1, r5, lsr #%d' % sa, 'and r3, r4, #0x%X' % C_, 'mov r3, r3, lsr #24')
            if op == 'sbc':
                e('eor r3, r3, #1')
            e('mov r2, #0')
            for i in range(w // 4):
                s = 4 * i
                e('mov r5, r1, lsr #%d' % s, 'and r5, r5, #0xF')
                if op == 'adc':
                    e('add r5, r5, r3', 'mov r3, r0, lsr #%d' % s, 'and r3, r3, #0xF', 'add r5, r5, r3',
                      'cmp r5, #9', 'subhi r5, r5, #10', 'movhi r3, #1', 'movls r3, #0')
                else:
                    e('sub r5, r5, r3', 'mov r3, r0, lsr #%d' % s, 'and r3, r3, #0xF', 'sub r5, r5, r3',
                      'and r5, r5, #0xFF', 'cmp r5, #9', 'addhi r5, r5, #10', 'andhi r5, r5, #0xFF',
                      'movhi r3, #1', 'movls r3, #0')
                e('orr r2, r2, r5, lsl #%d' % s)
            if op == 'sbc':
                e('eor r3, r3, #1')
            e('bic r4, r4, #0xC3000000', 'orr r4, r4, r3, lsl #24')
            sign = 1 << (w - 1)
            if op == 'adc':
                # V: operands of one sign, result of the other (on the
                # corrected result, as the portable interpreter).
                e('eor r5, r1, r0', 'eor r3, r0, r2', 'bic r3, r3, r5')
            else:
                e('eor r5, r1, r2', 'eor r3, r1, r0', 'and r3, r3, r5')
            e('tst r3, #0x%X' % sign, 'orrne r4, r4, #0x%X' % V_)
            e('movs r5, r2, lsl #%d' % sa, 'orrmi r4, r4, #0x80000000', 'orreq r4, r4, #0x02000000')
            e('event_exit %s' % v)

    # The stack word that straddles the bank-0 wrap, as two byte accesses at
    # $00:FFFF and $00:0000; entered with the continuation in r3 (and for the
    # pull the instruction's start in r2).
    e('nc_push16_wrap_%s:' % v, 'str r3, [sp, #-8]!', 'str r1, [sp, #4]', 'and r1, r1, #0xFF')
    e('mem_write8', 'ldr r1, [sp, #4]', 'mov r1, r1, lsr #8', 'mov r0, #0', 'mem_write8',
      'ldr pc, [sp], #8')
    e('nc_pull16_wrap_%s:' % v, 'str r2, [r14, #CPU_OPCODE_START]', 'str r3, [sp, #-8]!')
    e('mem_read8 0', 'str r0, [sp, #4]', 'mov r0, #0', 'mem_read8 0', 'ldr r1, [sp, #4]',
      'orr r0, r1, r0, lsl #8', 'ldr pc, [sp], #8')

    # New P in r0 (PLP, RTI, REP, SEP, XCE with E already in r4): emulation
    # forces M and X; re-justify X, Y and A; pick the table.
    e('nc_set_p_%s:' % v)
    e('and r0, r0, #0xFF', 'tst r4, #0x%X' % E_, 'orrne r0, r0, #0x30', 'mov r1, r4, lsr #24',
      'eor r2, r1, r0')
    # X changes: 1 -> 0 widens, 0 -> 1 keeps the low byte.
    e('tst r2, #0x10', 'beq 1f', 'tst r0, #0x10', 'movne r7, r7, lsl #8', 'movne r9, r9, lsl #8',
      'moveq r7, r7, lsr #8', 'moveq r9, r9, lsr #8', 'biceq r7, r7, #0xFF00', 'biceq r9, r9, #0xFF00')
    e('1:', 'tst r2, #0x20', 'beq 2f', 'tst r0, #0x20', 'bne 3f',
      'ldrb r3, [r14, #CPU_A + 1]', 'mov r5, r5, lsr #8', 'orr r5, r5, r3, lsl #24', 'b 2f',
      '3:', 'mov r3, r5, lsr #24', 'strb r3, [r14, #CPU_A + 1]', 'mov r5, r5, lsl #8')
    e('2:', 'bic r4, r4, #0xFF000000', 'orr r4, r4, r0, lsl #24')
    e('select_table %s' % v)
    e('event_exit %s' % v)

    # After a taken branch, BRA and JMP abs: a branch back onto the
    # instruction whose RAM read armed the detector skips to the next event.
    e('nc_idle_check_%s:' % v)
    e('tst r4, #0x%X' % IDLE, 'beq 9f', 'ldr r0, [r14, #CPU_IDLE_ADDR]', 'cmp r0, r10', 'bne 9f',
      'ldr r0, [r14, #CPU_PENDING]', 'ldr r1, [r14, #CPU_IDLE_COUNTER]', 'tst r0, #0x880',
      'cmpeq r1, #0', 'beq 8f',
      'cmp r1, #1', 'movhi r1, #1', 'movls r1, #0', 'str r1, [r14, #CPU_IDLE_COUNTER]', 'b 9f',
      '8:', 'bic r4, r4, #0x%X' % IDLE, 'ldr r11, [r14, #CPU_NEXT_EVENT]', 'skip_catch_up %s' % v,
      '9:', 'event_exit %s' % v)
    e('.ltorg')
    return out


# The generator's names for the frame's macros.
# The memory accesses take a host block in line, with the routine's cycle
# charge, idle-detector arming and (writes) disarming; region codes and
# words that end an 8 KB area go to the routine, out of line.
PRELUDE = '''
        .macro  mem_cold routine, cold, warm, start=0
        .pushsection .text.native_cold, "ax", %progbits
\\cold:
        .if     \\start
        sub     r3, r10, #\\start
        str     r3, [r14, #CPU_OPCODE_START]
        .endif
        mcall   \\routine
        b       \\warm
        .popsection
        .endm
@ The reads take the bytes of the instruction taken so far (0: its start
@ is already in MainCpuState.opcode_start), for the idle detector; an
@ out-of-line read first stores the start for the routine and the
@ register handlers.
        .macro  idle_arm start
        .if     \\start
        subne   r3, r10, #\\start
        .else
        ldrne   r3, [r14, #CPU_OPCODE_START]
        .endif
        strne   r3, [r14, #CPU_IDLE_ADDR]
        orrne   r4, r4, #NF_IDLE
        .endm
@ bank0 = 1: the address is below $10000, its own offset in the bank.
        .macro  block_index rd, ra, bank0
        .if     \\bank0
        mov     \\rd, \\ra, lsr #12
        .else
        mov     \\rd, \\ra, lsl #8
        mov     \\rd, \\rd, lsr #20
        .endif
        .endm
        .macro  mem_read8 start, bank0=0
        block_index r1, r0, \\bank0
        ldr     r2, [r14, #CPU_READ_TABLE]
        ldr     r2, [r2, r1, lsl #2]
        cmp     r2, #12
        blo     .Lcold\\@
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r1, lsl #2]
        add     r11, r11, r3
        ldr     r3, [r14, #CPU_RAM_FLAGS]
        ldrb    r3, [r3, r1]
        .if     \\bank0
        ldrb    r0, [r2, r0]
        .else
        mov     r0, r0, lsl #16
        ldrb    r0, [r2, r0, lsr #16]
        .endif
        cmp     r3, #0
        idle_arm \\start
.Lwarm\\@:
        mem_cold native_read_byte, .Lcold\\@, .Lwarm\\@, \\start
        .endm
        .macro  mem_read16 start, bank0=0
        mov     r1, r0, lsl #19
        cmn     r1, #0x80000
        beq     .Lcold\\@
        block_index r1, r0, \\bank0
        ldr     r2, [r14, #CPU_READ_TABLE]
        ldr     r2, [r2, r1, lsl #2]
        cmp     r2, #12
        blo     .Lcold\\@
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r1, lsl #2]
        add     r11, r11, r3, lsl #1
        ldr     r3, [r14, #CPU_RAM_FLAGS]
        ldrb    r3, [r3, r1]
        cmp     r3, #0
        idle_arm \\start
        .if     \\bank0
        mov     r1, r0
        .else
        mov     r1, r0, lsl #16
        mov     r1, r1, lsr #16
        .endif
        tst     r0, #1
        ldrheq  r0, [r2, r1]
        ldrbne  r0, [r2, r1]
        addne   r1, r1, #1
        ldrbne  r1, [r2, r1]
        orrne   r0, r0, r1, lsl #8
.Lwarm\\@:
        mem_cold native_read_word, .Lcold\\@, .Lwarm\\@, \\start
        .endm
        .macro  mem_write8 bank0=0
        bic     r4, r4, #NF_IDLE
        block_index r2, r0, \\bank0
        ldr     r3, [r14, #CPU_WRITE_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        cmp     r3, #12
        blo     .Lcold\\@
        .if     \\bank0
        strb    r1, [r3, r0]
        .else
        mov     r0, r0, lsl #16
        strb    r1, [r3, r0, lsr #16]
        .endif
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        add     r11, r11, r3
.Lwarm\\@:
        mem_cold native_write_byte, .Lcold\\@, .Lwarm\\@
        .endm
        .macro  mem_write16 bank0=0
        mov     r2, r0, lsl #19
        cmn     r2, #0x80000
        beq     .Lcold\\@
        bic     r4, r4, #NF_IDLE
        block_index r2, r0, \\bank0
        ldr     r3, [r14, #CPU_WRITE_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        cmp     r3, #12
        blo     .Lcold\\@
        .if     \\bank0 == 0
        mov     r0, r0, lsl #16
        mov     r0, r0, lsr #16
        .endif
        tst     r0, #1
        strheq  r1, [r3, r0]
        strbne  r1, [r3, r0]
        addne   r0, r0, #1
        movne   r1, r1, lsr #8
        strbne  r1, [r3, r0]
        ldr     r3, [r14, #CPU_COST_TABLE]
        ldr     r3, [r3, r2, lsl #2]
        add     r11, r11, r3, lsl #1
.Lwarm\\@:
        mem_cold native_write_word, .Lcold\\@, .Lwarm\\@
        .endm
        .macro  fetch_cost n
        charge_pc \\n, r3
        .endm
        .macro  event_exit v
        handler_end \\v
        .endm
        .macro  skip_catch_up v
        skip_sound_catch_up \\v
        .endm
'''


def main():
    lines = ['@ Generated by fastcore/gen_handlers.py; edit the generator, not this file.',
             '#include "fastcore/native_core.inc"', PRELUDE, '        .text', '        .align 2']
    for v in ('a', 'b'):
        for name, m16, x16 in BLOCKS:
            lines += Block(v, name, m16, x16).emit()
        lines += shared(v)
    lines.append('        .section .note.GNU-stack,"",%progbits')
    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
