// 32-bit RGBA pictures: PNG load and save, resize, and blits onto the
// 320x240 RGB565 pages.
#pragma once
#include "core/types.h"

constexpr int kPageWidth = 320;
constexpr int kPageHeight = 240;

struct RgbaImage {
    u32 width;
    u32 height;
    u32 bits;    // always 32
    u8* pixels;  // rows top to bottom, bytes R, G, B, A
};

inline u16 image_rgb565(u8 r, u8 g, u8 b) {
    return static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

RgbaImage* image_create(u32 width, u32 height, u32 bits);
void image_free(RgbaImage* image);
// The largest picture anything here shows is the screen; larger files are
// refused from their header, before decoding.
constexpr u32 kPngMaxWidth = kPageWidth;
constexpr u32 kPngMaxHeight = kPageHeight;
constexpr u32 kPngMaxFileBytes = 4u << 20;
// None on failure (also for a picture larger than the screen, which is
// printed); the flag (when given) is 0 on success, 1 on failure.
RgbaImage* image_load_png(const char* path, int* failed);
// LodePNG's code, 0 on success; 7 for a missing or non-32-bit image. The
// old file survives a failed write.
unsigned image_save_png(const RgbaImage* image, const char* path);
void image_blit(u16* page, int x, int y, const RgbaImage* image, int sx, int sy, int width, int height);
void image_blit_alpha(u16* page, int x, int y, const RgbaImage* image, int sx, int sy, int width,
                      int height);
RgbaImage* image_resize(const RgbaImage* image, u32 width, u32 height);
void image_fill_screen(u16* page, u16 colour);

void image_set_clip(int x0, int y0, int x1, int y1);
void image_reset_clip();
u16 image_blend_pixel(u16 dest, u8 r, u8 g, u8 b, u8 a);
void image_put_pixel(u16* page, int x, int y, const u8* rgba);
void image_blit_scaled(u16* page, int x, int y, int width, int height, const RgbaImage* image);

// The save-RAM indicator.
void port_draw_icon16(u16* page, int x, int y, const u16* picture);
void port_fill_square16(u16* page, int x, int y, int red, int green, int blue);
