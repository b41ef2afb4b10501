#!/usr/bin/env python3
"""Writes the header checksum and complement of a LoROM image in place."""
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
base = 0x7FB0
data[base + 0x2C:base + 0x30] = b"\xff\xff\x00\x00"
total = sum(data) & 0xFFFF  # power-of-two sizes only
data[base + 0x2C] = (total ^ 0xFFFF) & 0xFF
data[base + 0x2D] = (total ^ 0xFFFF) >> 8
data[base + 0x2E] = total & 0xFF
data[base + 0x2F] = total >> 8
open(path, "wb").write(data)
