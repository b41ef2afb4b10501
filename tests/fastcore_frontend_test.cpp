// The fast build's front end: the menu header names the build.
#include <gtest/gtest.h>

#if !defined(__arm__)

TEST(FastFrontend, NeedsTheArmBuild) { GTEST_SKIP() << "the fast build exists only in the ARM build"; }

#else

#include <cstring>

#include "frontend/menu.h"
#include "frontend/theme.h"
#include "platform/pollux.h"

namespace {

// The header as drawn with the given version text.
void draw_expected(const char* text, u16* page) {
    // The text goes over the image, so the copy has to come first.
    memcpy(page, menu_builtin_header, sizeof menu_builtin_header);
    hw_draw_text(175, 15, static_cast<int>(strlen(text)), text, g_theme.text_version, page);
}

TEST(FastFrontend, HeaderShowsTheVersionAndFast) {
    hw_init(16, 0, 0);
    // Stops the test here if there is no frame memory, since the pages below are written through
    // directly.
    ASSERT_NE(frame_buffer_pages.page_pointers[0], nullptr);
    theme_reset();
    menu_prepare_builtin_images();
    menu_clear_header_flags();
    u16* drawn = frame_buffer_pages.page_pointers[1];
    u16* fast = frame_buffer_pages.page_pointers[2];
    u16* compatible = frame_buffer_pages.page_pointers[3];
    // The argument picks page 1, the one `drawn` points to.
    menu_draw_header(1);
    draw_expected(EMU_VERSION_TEXT " fast", fast);
    draw_expected(EMU_VERSION_TEXT " compatible", compatible);
    // 48 * 320 pixels of two bytes make 30720 bytes; anything past them in the pages is not
    // compared.
    const size_t header = 48 * 320 * sizeof(u16);
    EXPECT_EQ(memcmp(drawn, fast, header), 0);
    // Proves the comparison can tell the two build names apart.
    EXPECT_NE(memcmp(drawn, compatible, header), 0);
    // Pins the literal version, so this line must change whenever EMU_VERSION_TEXT does.
    EXPECT_STREQ(EMU_VERSION_TEXT " fast", "v 7.2.0 fast");
}

}  // namespace

#endif
