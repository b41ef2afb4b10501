/*
 * Loads, saves, scales and draws 32-bit RGBA pictures onto 16-bit RGB565 pages. A picture is a
 * header and a separate pixel block, made by image_create and released by image_free; loading and
 * resizing both return new ones that the caller owns. The rectangle blits are cut once by
 * clip_blit, while the scaled blit tests each pixel in image_put_pixel; both use the shared
 * rectangle g_clip. Filling the screen and the two 16 x 16 helpers ignore that clip and write
 * straight to the page.
 */
#include "frontend/image.h"
#include "core/file_read.h"

#include <lodepng.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/file_write.h"

namespace {

struct ClipRect {
    int x0, y0, x1, y1;  // inclusive
};
// Stays within the page, since image_set_clip clamps what it stores; the blits rely on this and
// make no page test of their own.
ClipRect g_clip = {0, 0, kPageWidth - 1, kPageHeight - 1};

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool usable(const RgbaImage* image) {
    return image && image->pixels && (image->bits & 0xFF) == 32 && image->width && image->height;
}

// Cuts the rectangle to the image and the clip; false when nothing is left.
bool clip_blit(int& x, int& y, const RgbaImage* image, int& sx, int& sy, int& w, int& h) {
    // On false the caller's values are untouched. On true the rectangle lies inside both the
    // picture and the clip, with at least one pixel.
    if (!usable(image)) return false;
    // 64-bit throughout: no argument, however wild, can overflow the sums.
    long long X = x, Y = y, SX = sx, SY = sy, W = w, H = h;
    const long long iw = image->width, ih = image->height;
    // A start left of the picture skips the missing columns on the page too: x 0, sx -5, w 20
    // becomes x 5, sx 0, w 15.
    if (SX < 0) { W += SX; X -= SX; SX = 0; }
    if (SY < 0) { H += SY; Y -= SY; SY = 0; }
    if (SX + W > iw) W = iw - SX;
    if (SY + H > ih) H = ih - SY;
    // Cutting on the left must advance the source by the same amount, or the picture would shift:
    // x -10, w 50 becomes x 0, sx 10, w 40.
    if (X < g_clip.x0) { long long d = g_clip.x0 - X; W -= d; SX += d; X = g_clip.x0; }
    if (Y < g_clip.y0) { long long d = g_clip.y0 - Y; H -= d; SY += d; Y = g_clip.y0; }
    // The clip's edge is inclusive, hence the ones: x 300, w 50 against edge 319 leaves 20.
    if (X + W - 1 > g_clip.x1) W = g_clip.x1 - X + 1;
    if (Y + H - 1 > g_clip.y1) H = g_clip.y1 - Y + 1;
    if (W <= 0 || H <= 0) return false;
    x = static_cast<int>(X), y = static_cast<int>(Y), sx = static_cast<int>(SX), sy = static_cast<int>(SY);
    w = static_cast<int>(W), h = static_cast<int>(H);
    return true;
}

// One field of width n bits at `shift`, blended with the 8-bit source s.
inline u32 blend_field(u32 dest, int shift, int n, int k, u32 s, u32 a) {
    int f = static_cast<int>((dest >> shift) & ((1u << n) - 1));
    // k is 16 - n, which scales the 8-bit source to the field and divides alpha by 256 in one
    // shift. For a 5-bit field of 10, s 200 and a 128: (20480 + 128 * (200 - 80)) >> 11 = 17.
    // Alpha 0 returns the field unchanged, and the result cannot spill into the next field.
    int v = (f * (1 << k) + static_cast<int>(a) * (static_cast<int>(s) - f * (1 << (8 - n)))) >> k;
    return static_cast<u32>(v) << shift;
}

}  // namespace

RgbaImage* image_create(u32 width, u32 height, u32 bits) {
    if ((bits & 0xFF) != 32 || width == 0 || height == 0) return nullptr;
    if (static_cast<unsigned long long>(width) * height * 4 > 0x7FFFFFFFull) return nullptr;
    RgbaImage* image = static_cast<RgbaImage*>(malloc(sizeof(RgbaImage)));
    if (!image) return nullptr;
    // The pixels are left unset; callers here fill every one.
    image->pixels = static_cast<u8*>(malloc(static_cast<size_t>(width) * height * 4));
    if (!image->pixels) {
        free(image);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->bits = 32;
    return image;
}

void image_free(RgbaImage* image) {
    if (!image) return;
    free(image->pixels);
    free(image);
}

namespace {

// The file's bytes when it is a regular file of at most kPngMaxFileBytes.
bool read_png_file(const char* path, std::vector<unsigned char>* out) {
    FILE* f = file_open_regular(path);
    if (!f) return false;
    struct stat st;
    // The size is checked before the buffer grows to it, and an empty file is refused.
    bool ok = fstat(fileno(f), &st) == 0 && st.st_size > 0 &&
              static_cast<unsigned long long>(st.st_size) <= kPngMaxFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        ok = fread(out->data(), 1, out->size(), f) == out->size();
    }
    fclose(f);
    return ok;
}

}  // namespace

RgbaImage* image_load_png(const char* path, int* failed) {
    // Stays null through every failing step, so the result and the flag are both settled at the
    // end.
    RgbaImage* image = nullptr;
    std::vector<unsigned char> file;
    if (read_png_file(path, &file)) {
        // The size comes from the header, before anything is decoded: a
        // small file can claim a picture of gigabytes.
        unsigned w = 0, h = 0;
        LodePNGState state;
        lodepng_state_init(&state);
        const unsigned code = lodepng_inspect(&w, &h, &state, file.data(), file.size());
        lodepng_state_cleanup(&state);
        if (code == 0 && (w > kPngMaxWidth || h > kPngMaxHeight)) {
            printf("%s: %ux%u is larger than the %ux%u screen: not loaded\n", path, w, h, kPngMaxWidth,
                   kPngMaxHeight);
        } else if (code == 0) {
            unsigned char* data = nullptr;
            // Yields R, G, B, A bytes whatever colour type the file uses, which matches the layout
            // of pixels.
            if (lodepng_decode32(&data, &w, &h, file.data(), file.size()) == 0 && data) {
                image = image_create(w, h, 32);
                if (image) memcpy(image->pixels, data, static_cast<size_t>(w) * h * 4);
            }
            // Reached after a failed decode too; free accepts null.
            free(data);
        }
    }
    if (failed) *failed = image ? 0 : 1;
    return image;
}

unsigned image_save_png(const RgbaImage* image, const char* path) {
    if (!usable(image)) return 7;
    unsigned char* png = nullptr;
    size_t size = 0;
    unsigned code = lodepng_encode32(&png, &size, image->pixels, image->width, image->height);
    // Encoded in memory first, so a failure leaves the old file in place.
    if (code == 0 && !file_write_replace(path, png, size)) code = 79;  // LodePNG's "failed to open file for writing"
    free(png);
    return code;
}

// Copies colour and ignores alpha; image_blit_alpha is the one that blends.
void image_blit(u16* page, int x, int y, const RgbaImage* image, int sx, int sy, int w, int h) {
    if (!page || !clip_blit(x, y, image, sx, sy, w, h)) return;
    for (int row = 0; row < h; row++) {
        const u8* src = image->pixels + (static_cast<size_t>(sy + row) * image->width + sx) * 4;
        u16* dst = page + (y + row) * kPageWidth + x;
        for (int col = 0; col < w; col++, src += 4) dst[col] = image_rgb565(src[0], src[1], src[2]);
    }
}

u16 image_blend_pixel(u16 dest, u8 r, u8 g, u8 b, u8 a) {
    return static_cast<u16>(blend_field(dest, 11, 5, 11, r, a) | blend_field(dest, 5, 6, 10, g, a) |
                            blend_field(dest, 0, 5, 11, b, a));
}

void image_blit_alpha(u16* page, int x, int y, const RgbaImage* image, int sx, int sy, int w, int h) {
    if (!page || !clip_blit(x, y, image, sx, sy, w, h)) return;
    for (int row = 0; row < h; row++) {
        const u8* src = image->pixels + (static_cast<size_t>(sy + row) * image->width + sx) * 4;
        u16* dst = page + (y + row) * kPageWidth + x;
        for (int col = 0; col < w; col++, src += 4)
            dst[col] = image_blend_pixel(dst[col], src[0], src[1], src[2], src[3]);
    }
}

RgbaImage* image_resize(const RgbaImage* src, u32 width, u32 height) {
    if (!usable(src)) return nullptr;
    RgbaImage* out = image_create(width, height, 32);
    if (!out) return nullptr;
    // Source steps in 1/1024 pixel, rounded down, so the last position stays inside the source:
    // 256 to 201 columns steps 1304, and column 200 reads 260800 >> 10 = 254.
    const u64 fx = static_cast<u64>(src->width) * 1024 / width;
    const u64 fy = static_cast<u64>(src->height) * 1024 / height;
    const u64 sw = src->width, sh = src->height;
    for (u32 i = 0; i < height; i++) {
        u64 sy = i * fy;
        u64 r = sy >> 10;
        for (u32 j = 0; j < width; j++) {
            u64 sx = j * fx;
            u64 col = sx >> 10;
            u32 sum[4] = {0, 0, 0, 0};
            u32 weight = 0;
            auto add = [&](u64 c, u64 row, u32 wgt) {
                const u8* p = src->pixels + (row * sw + c) * 4;
                for (int k = 0; k < 4; k++) sum[k] += p[k] * wgt;
                weight += wgt;
            };
            auto add_row = [&](u64 row, u32 centre) {
                add(col, row, centre);
                // The position is unsigned, so column 0 must not ask for the column before it.
                if (sx >= 1024) add(col - 1, row, 1);
                if (col + 1 < sw) add(col + 1, row, 1);
            };
            add_row(r, 4);
            if (i > 0) add_row((sy - 1) >> 10, 1);
            if (((sy + 1) >> 10) < sh) add_row((sy + 1) >> 10, 1);
            u8* d = out->pixels + (static_cast<size_t>(i) * width + j) * 4;
            // Divides by the weight really added, so pixels at the borders, with fewer neighbours,
            // do not turn darker.
            for (int k = 0; k < 4; k++) d[k] = static_cast<u8>(sum[k] / weight);
        }
    }
    return out;
}

void image_fill_screen(u16* page, u16 colour) {
    for (int i = 0; i < kPageWidth * kPageHeight; i++) page[i] = colour;
}

void image_set_clip(int x0, int y0, int x1, int y1) {
    x0 = clamp_int(x0, 0, kPageWidth - 1);
    x1 = clamp_int(x1, 0, kPageWidth - 1);
    y0 = clamp_int(y0, 0, kPageHeight - 1);
    y1 = clamp_int(y1, 0, kPageHeight - 1);
    // Corners may come in either order; after the swap the clip holds at least one pixel.
    if (x0 > x1) { int t = x0; x0 = x1; x1 = t; }
    if (y0 > y1) { int t = y0; y0 = y1; y1 = t; }
    g_clip = {x0, y0, x1, y1};
}

void image_reset_clip() { g_clip = {0, 0, kPageWidth - 1, kPageHeight - 1}; }

void image_put_pixel(u16* page, int x, int y, const u8* rgba) {
    if (x < g_clip.x0 || x > g_clip.x1 || y < g_clip.y0 || y > g_clip.y1) return;
    u16* p = page + y * kPageWidth + x;
    *p = image_blend_pixel(*p, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void image_blit_scaled(u16* page, int x, int y, int width, int height, const RgbaImage* image) {
    if (!page || !usable(image) || width <= 0 || height <= 0) return;
    for (int row = 0; row < height; row++) {
        // Nearest source row, rounded down: going from 16 to 32 rows, row 5 reads row 2.
        u64 sy = static_cast<u64>(row) * image->height / height;
        for (int col = 0; col < width; col++) {
            u64 sx = static_cast<u64>(col) * image->width / width;
            image_put_pixel(page, x + col, y + row, image->pixels + (sy * image->width + sx) * 4);
        }
    }
}

// Both are drawn at fixed positions inside the page by their caller.
void port_draw_icon16(u16* page, int x, int y, const u16* picture) {
    for (int row = 0; row < 16; row++)
        memcpy(page + (y + row) * kPageWidth + x, picture + row * 16, 16 * sizeof(u16));
}

void port_fill_square16(u16* page, int x, int y, int red, int green, int blue) {
    // Components must be 0 to 255, or they run into the neighbouring field. 255 gives 255 * 31 >>
    // 8 = 30, and 62 for green.
    u16 c = static_cast<u16>(((red * 31) >> 8) << 11 | ((green * 63) >> 8) << 5 | ((blue * 31) >> 8));
    for (int row = 0; row < 16; row++)
        for (int col = 0; col < 16; col++) page[(y + row) * kPageWidth + x + col] = c;
}
