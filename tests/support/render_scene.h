// Fixture helpers for renderer tests: a reset machine whose picture lands in
// the host page, register writes through the real ports, whole frames.
#pragma once
#include <vector>

#include "core/types.h"

// Reset machine, renderer tables built, transparencies on, host page attached.
void scene_init();
// One picture-register write through the register ports.
void scene_reg(u16 address, u8 value);
void scene_reg16(u16 address, u16 value);  // low byte then high byte, same port
void scene_vram_word(u32 word_address, u16 value);
void scene_vram_byte(u32 byte_address, u8 value);
void scene_cgram(u32 index, u16 bgr555);
// Runs the frame hooks for a frame of `lines` visible lines; `between`
// (if given) is called before each line is captured, with that line.
void scene_frame(u32 lines = 224, void (*between)(u32 line) = nullptr);
// The drawn picture: 256 x height pixels, row-major.
std::vector<u16> scene_picture(u32 height = 224);
u16 scene_pixel(u32 x, u32 y);
// FNV-1a over the picture rows.
u32 scene_hash(u32 height = 224);
// RGB565 of a BGR555 colour at full brightness, as the palette holds it.
u16 scene_rgb565(u16 bgr555);
