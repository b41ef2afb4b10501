// RGBA images, PNG files and themes.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <lodepng.h>

#include "frontend/browser.h"
#include "frontend/image.h"
#include "frontend/options.h"
#include "frontend/theme.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

// Checks pictures from creation through PNG files, resizing and drawing onto a 16-bit page, then
// the themes that load such pictures. Most tests build a one-colour picture with solid, which
// hands ownership to the caller, so each result ends in image_free. Drawing tests fill a page with
// a known value first, so that both the drawn pixels and the untouched ones beside them can be
// checked. Theme tests run inside a scratch folder made the current directory, because themes are
// found by relative path, and they reset the global g_theme before and after each test.
RgbaImage* solid(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a) {
    RgbaImage* im = image_create(w, h, 32);
    for (u32 i = 0; i < w * h; i++) {
        u8* p = im->pixels + i * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    return im;
}

TEST(Image, CreateRefusesBadShapes) {
    EXPECT_EQ(image_create(0, 4, 32), nullptr);
    EXPECT_EQ(image_create(4, 0, 32), nullptr);
    EXPECT_EQ(image_create(4, 4, 24), nullptr);
    // 0x120 is 288, but its low byte 0x20 is 32, so the shape is accepted and the reduced value is
    // what the image stores.
    RgbaImage* im = image_create(4, 4, 0x120);  // only the low byte counts
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->bits, 32u);
    image_free(im);
    image_free(nullptr);
}

TEST(Image, PngRoundTripAndFailures) {
    std::string dir = make_scratch_dir("frontend_image_png");
    RgbaImage* im = image_create(3, 2, 32);
    // 3 x 2 pixels of 4 bytes make 24. The largest value is 23 * 11 = 253, so no byte wraps and
    // all differ: a swapped channel, pixel or row would fail the memcmp below.
    for (int i = 0; i < 24; i++) im->pixels[i] = static_cast<u8>(i * 11);
    std::string path = dir + "/a.png";
    ASSERT_EQ(image_save_png(im, path.c_str()), 0u);
    // Starts at neither 0 nor 1, so the check below proves that a successful load writes the flag.
    int failed = -1;
    RgbaImage* back = image_load_png(path.c_str(), &failed);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(back->width, 3u);
    EXPECT_EQ(back->height, 2u);
    EXPECT_EQ(memcmp(back->pixels, im->pixels, 24), 0);
    image_free(back);

    // Not 32-bit: 7 and no file.
    std::string bad = dir + "/bad.png";
    // Changes the stated depth alone; the pixel buffer stays as it was allocated.
    im->bits = 24;
    EXPECT_EQ(image_save_png(im, bad.c_str()), 7u);
    EXPECT_EQ(image_save_png(nullptr, bad.c_str()), 7u);
    EXPECT_FALSE(file_exists(bad));
    // Put back so that the next save gets past the depth check and fails on the missing folder
    // instead.
    im->bits = 32;

    // A failed save leaves the old picture.
    EXPECT_NE(image_save_png(im, (dir + "/no/such/dir.png").c_str()), 0u);

    ASSERT_TRUE(write_text(dir + "/junk.png", "not a png at all"));
    EXPECT_EQ(image_load_png((dir + "/junk.png").c_str(), &failed), nullptr);
    EXPECT_EQ(failed, 1);
    // The failure flag is optional: a caller that passes null learns of the failure from the null
    // image.
    EXPECT_EQ(image_load_png((dir + "/absent.png").c_str(), nullptr), nullptr);
    image_free(im);
}

// A PNG whose header claims more than the screen is refused before it is
// decoded; a 370-byte file claiming 8000x8000 took seconds and a gigabyte.
TEST(Image, PicturesLargerThanTheScreenAreRefusedFromTheHeader) {
    std::string dir = make_scratch_dir("frontend_image_big");
    RgbaImage* one = solid(1, 1, 9, 8, 7, 255);
    const std::string small = dir + "/one.png";
    ASSERT_EQ(image_save_png(one, small.c_str()), 0u);
    image_free(one);
    const Bytes png = read_file(small);
    struct Case {
        u32 w, h;
        bool loads;  // false: refused from the header (the data is for 1x1)
    };
    // 321x1 and 1x241 each pass one limit by a single pixel, so width and height must be checked
    // separately. With the all-ones size, a width times height computed in 32 bits would wrap.
    const Case cases[] = {{8000, 8000, false}, {321, 1, false}, {1, 241, false}, {100000, 1, false},
                          {0xFFFFFFFFu, 0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Bytes b = png;
        // IHDR: its data starts at 16; width and height big-endian, then
        // the chunk's CRC over type and data.
        for (int i = 0; i < 4; i++) {
            // The most significant byte goes first: 8000 is 0x1F40, written as 00 00 1F 40.
            b[16 + i] = static_cast<u8>(c.w >> (24 - 8 * i));
            b[20 + i] = static_cast<u8>(c.h >> (24 - 8 * i));
        }
        // The 17 bytes are the 4 of the chunk type at 12 and the 13 of data at 16 to 28, which
        // puts the CRC at 29. With a stale CRC the file could be refused as damaged, and the size
        // check would go untested.
        const unsigned crc = lodepng_crc32(b.data() + 12, 17);
        for (int i = 0; i < 4; i++) b[29 + i] = static_cast<u8>(crc >> (24 - 8 * i));
        const std::string path = dir + "/big.png";
        write_file(path, b);
        int failed = -1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(image_load_png(path.c_str(), &failed), nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failed, 1);
        // For the all-ones size the null result and the flag are enough; the wording of the
        // message is not compared.
        if (c.w != 0xFFFFFFFFu) {
            EXPECT_EQ(out, path + ": " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                               " is larger than the 320x240 screen: not loaded\n");
        }
    }
    // The screen's own size loads.
    RgbaImage* screen = solid(320, 240, 1, 2, 3, 255);
    // The limit is inclusive: 320x240 loads, while one pixel more on either side was refused
    // above.
    ASSERT_EQ(image_save_png(screen, (dir + "/screen.png").c_str()), 0u);
    image_free(screen);
    RgbaImage* back = image_load_png((dir + "/screen.png").c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 320u);
    image_free(back);
}

// The browser's preview: 176 lines high and never wider than the screen (an
// 8000x1 picture made a preview of a gigabyte).
TEST(Image, PreviewSizeIsBoundedByTheScreen) {
    struct Case {
        u32 width, height, w, h;
    };
    // The width is scaled by 176 / height and rounded down: 256 * 176 / 224 = 201.1 gives 201. For
    // 320x1 the result 56320 is cut to 320. For 1x240 it is 0.7, so a preview can be 0 wide, a
    // size image_resize answers with null.
    const Case cases[] = {{256, 224, 201, 176}, {320, 240, 234, 176}, {320, 1, 320, 176}, {8000, 1, 320, 176},
                          {1, 240, 0, 176},     {0, 10, 0, 0},        {10, 0, 0, 0}};
    for (const Case& c : cases) {
        // 99 is not an expected result, so the rows that want 0 fail if the function returns
        // without writing its outputs.
        u32 w = 99, h = 99;
        menu_preview_size(c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.w) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height;
    }
}

TEST(Image, ResizeWeightsNeighbours) {
    RgbaImage* one = solid(1, 1, 10, 20, 30, 40);
    // All neighbours of the single pixel have its colour, so any weighting must give that colour
    // back if the sum is divided by the total weight.
    RgbaImage* big = image_resize(one, 4, 4);
    ASSERT_NE(big, nullptr);
    for (int i = 0; i < 16; i++) {
        const u8* p = big->pixels + i * 4;
        EXPECT_TRUE(p[0] == 10 && p[1] == 20 && p[2] == 30 && p[3] == 40) << i;
    }
    image_free(big);
    EXPECT_EQ(image_resize(one, 0, 4), nullptr);
    EXPECT_EQ(image_resize(nullptr, 4, 4), nullptr);
    image_free(one);

    // 2x1 to 1x1: the centre pixel weighs 4 plus once from the row below
    // (the same row), its right neighbour once for each: (0*5 + 70*2) / 7.
    RgbaImage* two = solid(2, 1, 0, 0, 0, 0);
    // Byte 4 is the red of the second pixel; everything else is 0.
    two->pixels[4] = 70;
    RgbaImage* small = image_resize(two, 1, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->pixels[0], 20);
    image_free(small);
    image_free(two);
}

TEST(Image, BlitsConvertBlendAndClip) {
    std::vector<u16> page(kPageWidth * kPageHeight, 0x1234);
    // The alpha of 128 must have no effect here: image_blit copies the colour as it is, and the
    // page is expected to hold the full c.
    RgbaImage* im = solid(20, 20, 255, 128, 8, 128);
    // Half off the right and bottom edges and off the top-left corner.
    image_blit(page.data(), 310, 230, im, 0, 0, 20, 20);
    // Starting at -5 skips the first 5 columns and rows of the picture. Its pixels 5 to 19 land on
    // 0 to 14, so 14 is the last one drawn and 15 keeps the old value.
    image_blit(page.data(), -5, -5, im, 0, 0, 20, 20);
    u16 c = image_rgb565(255, 128, 8);
    EXPECT_EQ(page[239 * kPageWidth + 319], c);
    EXPECT_EQ(page[230 * kPageWidth + 309], 0x1234);
    EXPECT_EQ(page[0], c);
    EXPECT_EQ(page[14 * kPageWidth + 14], c);
    EXPECT_EQ(page[15 * kPageWidth + 15], 0x1234);
    // A source rectangle past the image is cut to it.
    image_blit(page.data(), 100, 100, im, 15, 15, 50, 50);
    EXPECT_EQ(page[104 * kPageWidth + 104], c);
    EXPECT_EQ(page[105 * kPageWidth + 105], 0x1234);
    // Extreme arguments draw nothing rather than overflow.
    std::vector<u16> before = page;
    image_blit(page.data(), INT_MAX, INT_MAX, im, 0, 0, INT_MAX, INT_MAX);
    image_blit(page.data(), INT_MIN, 0, im, INT_MIN, 0, INT_MAX, 5);
    // Source column 25 lies past the 20-pixel width, so nothing remains to be copied.
    image_blit(page.data(), 0, 0, im, 25, 0, 5, 5);
    EXPECT_EQ(page, before);

    // Alpha 128 of red 0 over red 31: (31*2048 + 128*(0 - 248)) >> 11 = 15.
    image_fill_screen(page.data(), 0xF800);
    RgbaImage* black = solid(2, 2, 0, 0, 0, 128);
    image_blit_alpha(page.data(), 0, 0, black, 0, 0, 2, 2);
    // 63488 - 31744 = 31744, and 31744 / 2048 = 15.5 is rounded down to 15. Green and blue are 0
    // on both sides and stay 0.
    EXPECT_EQ(page[0], 15 << 11);
    EXPECT_EQ(page[2], 0xF800);
    // Opaque and transparent pixels keep the source and the page.
    EXPECT_EQ(image_blend_pixel(0x1234, 255, 255, 255, 255), 0xFFFF);
    EXPECT_EQ(image_blend_pixel(0x1234, 255, 255, 255, 0), 0x1234);
    image_free(black);
    image_free(im);
}

TEST(Image, IndicatorSquares) {
    std::vector<u16> page(kPageWidth * kPageHeight, 0);
    port_fill_square16(page.data(), 304, 224, 255, 0, 128);
    // Red is 255 * 31 >> 8 = 30 and blue is 128 * 31 >> 8 = 15. Full red gives 30 here, not the 31
    // of image_rgb565, so the two conversions are not interchangeable.
    u16 expect = static_cast<u16>(((255 * 31) >> 8) << 11 | ((128 * 31) >> 8));
    EXPECT_EQ(page[239 * kPageWidth + 319], expect);
    EXPECT_EQ(page[223 * kPageWidth + 319], 0);
    u16 icon[256];
    // Each icon pixel holds its own index, so finding 255 at column 15 of row 15 shows that the
    // rows were copied in order, 16 pixels apart.
    for (int i = 0; i < 256; i++) icon[i] = static_cast<u16>(i);
    port_draw_icon16(page.data(), 0, 0, icon);
    EXPECT_EQ(page[15 * kPageWidth + 15], 255);
    EXPECT_EQ(page[16], 0);
}

// Gives each test a folder themes/t with a background and a bar picture. The tests write
// themes/t.ini themselves, since its contents are what they vary.
class ThemeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_scratch_dir("frontend_theme");
        ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
        // Must come before the mkdir and save calls, whose paths are relative to the scratch
        // folder.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("themes", 0777);
        mkdir("themes/t", 0777);
        // A background must have exactly the page's size; the 2x2 bar below shows that the bar
        // need not.
        RgbaImage* page = solid(320, 240, 1, 2, 3, 255);
        image_save_png(page, "themes/t/bg.png");
        image_free(page);
        RgbaImage* im = solid(2, 2, 1, 2, 3, 255);
        image_save_png(im, "themes/t/bar.png");
        image_free(im);
        theme_reset();
    }
    void TearDown() override {
        theme_reset();
        // The current directory belongs to the whole process, so later tests would otherwise run
        // in this scratch folder.
        ASSERT_EQ(chdir(old_cwd), 0);
    }
    std::string dir;
    char old_cwd[4096];
};

// Names from config.ini and theme.ini stay inside the themes folder.
TEST_F(ThemeFiles, OnlyPlainNamesAreUsed) {
    mkdir("outside", 0777);
    RgbaImage* im = solid(320, 240, 1, 2, 3, 255);
    image_save_png(im, "outside/bg.png");
    image_save_png(im, "themes/t/ok.png");
    image_free(im);
    // The files a followed name would reach really exist: "../outside" leads to outside.ini and
    // outside/bg.png. The refusal therefore cannot come from a missing file.
    ASSERT_TRUE(write_text("outside.ini", "[bitmaps]\nbackground=bg.png\nbar=bg.png\n"));
    ASSERT_TRUE(write_text("themes/outside.ini", "[bitmaps]\nbackground=bg.png\nbar=bg.png\n"));
    const char* names[] = {"../outside", "/tmp/x", "t/..", "..", "", "a\\b", "t\x01"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        testing::internal::CaptureStdout();
        EXPECT_EQ(theme_load(n), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Theme name \"") + n + "\" is not a plain name: not loaded\n");
        EXPECT_FALSE(theme_has_background());
    }
    const char* values[] = {"../../outside/bg.png", "/etc/passwd", "..", "sub/ok.png"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        // The bar is valid, so the background name is the one reason for the load to fail.
        ASSERT_TRUE(write_text("themes/t.ini", std::string("[bitmaps]\nbackground=") + v + "\nbar=ok.png\n"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(theme_load("t"), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("- \"background\" image \"") + v + "\" is not a plain file name: not loaded\n"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(theme_has_background());
    }
    // The counterpart to the refusals: the same folder loads once both names are plain.
    ASSERT_TRUE(write_text("themes/t.ini", "[bitmaps]\nbackground=ok.png\nbar=ok.png\n"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(theme_load("t"), 0);
    testing::internal::GetCapturedStdout();
}

// The background is drawn over the whole page without clearing it: one of
// another size would leave the previous page smeared around it. It is
// refused as a damaged bitmap is: the theme is not applied.
TEST_F(ThemeFiles, BackgroundOfAnotherSizeThanThePageIsRefused) {
    ASSERT_TRUE(write_text("themes/t.ini",
                           "[colors]\ntext_title=RGB(255, 128, 0)\n[bitmaps]\nbackground=small.png\nbar=bar.png\n"));
    const struct { u32 w, h; } sizes[] = {{10, 10}, {320, 239}, {319, 240}, {2, 240}};
    for (const auto& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        RgbaImage* im = solid(z.w, z.h, 9, 9, 9, 255);
        ASSERT_EQ(image_save_png(im, "themes/t/small.png"), 0u);
        image_free(im);
        testing::internal::CaptureStdout();
        EXPECT_EQ(theme_load("t"), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("- Loading bitmap: themes/t/small.png - ERROR: " + std::to_string(z.w) + "x" +
                           std::to_string(z.h) + ", not the page's 320x240 !!\n"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(theme_has_background());
        // The title colour in the file is valid and would give 0xFC00. Finding the default 0xF800
        // shows that a refused theme leaves no part of itself behind.
        EXPECT_EQ(g_theme.text_title, 0xF800);
    }
}

TEST_F(ThemeFiles, ColoursParseOrFail) {
    ASSERT_TRUE(write_text("c.ini",
                           "[colors]\ntext_title=RGB(255, 128, 0)\ntext_item=RGB(256, 0, 0)\n"
                           "text_info=RGB(1, 2)\ntext_focus=RGB(0, 0, 0)\n"));
    // 255 becomes red 31 and 128 becomes green 32: 0xF800 + 0x0400 = 0xFC00.
    EXPECT_EQ(theme_read_colour("c.ini", "text_title"), 0xFC00);
    EXPECT_EQ(theme_read_colour("c.ini", "text_item"), -1);
    EXPECT_EQ(theme_read_colour("c.ini", "text_info"), -1);
    // Black is a valid 0, so callers must compare with -1 to detect a missing or malformed colour.
    EXPECT_EQ(theme_read_colour("c.ini", "text_focus"), 0);
    EXPECT_EQ(theme_read_colour("c.ini", "background"), -1);
}

// Background and bar are both required, and without either the colours are not applied. The
// loading picture is optional: when its file is missing the pointer stays null and the load still
// succeeds.
TEST_F(ThemeFiles, ThemeAppliesOnlyWithBackgroundAndBar) {
    ASSERT_TRUE(write_text("themes/t.ini",
                           "[colors]\ntext_title=RGB(255, 128, 0)\ntext_item=RGB(256, 0, 0)\n"
                           "[bitmaps]\nbackground=bg.png\nbar=missing.png\n"));
    EXPECT_EQ(theme_load("t"), -1);
    EXPECT_EQ(g_theme.text_title, 0xF800);
    EXPECT_FALSE(theme_has_background());

    ASSERT_TRUE(write_text("themes/t.ini",
                           "[colors]\ntext_title=RGB(255, 128, 0)\ntext_item=RGB(256, 0, 0)\n"
                           "[bitmaps]\nbackground=bg.png\nbar=bar.png\nloading=nope.png\n"));
    EXPECT_EQ(theme_load("t"), 0);
    EXPECT_EQ(g_theme.text_title, 0xFC00);
    EXPECT_EQ(g_theme.text_item, 0xFFFF);  // malformed: default kept
    EXPECT_TRUE(theme_has_background());
    ASSERT_NE(g_theme.bar_bitmap, nullptr);
    EXPECT_EQ(g_theme.bar_bitmap->width, 2u);
    EXPECT_EQ(g_theme.loading_bitmap, nullptr);
    // Loading again replaces (and frees) the bitmaps.
    EXPECT_EQ(theme_load("t"), 0);
    theme_reset();
    EXPECT_EQ(g_theme.text_title, 0xF800);
    EXPECT_FALSE(theme_has_background());

    // The configured name comes from config.ini (default "default").
    snprintf(options_dir, 512, "%s", dir.c_str());
    // The scratch folder has no theme called "default", so this fails until the next line stores
    // the name "t".
    EXPECT_EQ(theme_load_configured(), -1);
    opt_config_put(ConfigTheme, "t");
    EXPECT_EQ(theme_load_configured(), 0);
    EXPECT_TRUE(theme_has_background());
}

}  // namespace
