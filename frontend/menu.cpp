// Menu framework: key poll with held counters and auto-repeat, header,
// background, focus bar, list page, status line, yes/no dialog, page flip.
#include "frontend/menu.h"

#include <cstdio>
#include <cstring>

#include "core/flavour.h"
#include "frontend/image.h"
#include "frontend/theme.h"
#include "platform/pollux.h"

// Draws the menu's shared furniture into four rotating frame pages and turns raw button words into
// presses and repeats. A page loop polls once per pass, acts on the fired and pressed answers,
// draws into the page at draw_page_index and flips with menu_present_page. Header, focus bar and
// background come from g_theme bitmaps when set, otherwise from the built-in pictures that
// menu_prepare_builtin_images must have filled. Key counters, labels and header flags are shared,
// so a page taking over clears the flags and refills the labels it lists.
MenuKeyState menu_keys;
void (*menu_button_hook)();
char menu_labels[kMenuLabelCount][kMenuLabelLength];

u16 menu_builtin_header[320 * 48];
u16 menu_builtin_bar[320 * 16];
u16 menu_builtin_tile[64 * 64];

namespace {

// One flag per frame page. The background painters start below the header, so once drawn it
// survives later passes on that page.
u8 g_header_drawn[4];
int g_bg_x, g_bg_y, g_bg_calls;

// Stored form of the built-in pictures: red 15-11, green 10-6, blue 5-1.
u16 stored_pixel(int r, int g, int b) {
    return static_cast<u16>((r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1);
}

}  // namespace

u32 menu_read_buttons() {
    if (menu_button_hook) menu_button_hook();
    return input_read_buttons();
}

// Zero or a word with several bits gives 0. The key mask leaves bit 0 out, so asking about such a
// word reports no press.
int input_button_bit(u32 button) {
    for (int i = 0; i < 32; i++)
        if (button == (1u << i)) return i;
    return 0;
}

// A button still down after this counts from 1 again, so the next poll reports it as a fresh
// press.
void input_clear_menu_keys() { memset(&menu_keys, 0, sizeof menu_keys); }

void input_poll_menu_keys() {
    u32 buttons = menu_read_buttons();
    for (int i = 0; i < 32; i++) {
        if (!(kMenuKeyMask >> i & 1)) continue;
        if (buttons >> i & 1) {
            // Stops short of wrapping: a counter that rolled over to 1 would look like a new
            // press.
            if (menu_keys.held[i] < 0xFFFFFFF0u) menu_keys.held[i]++;
        } else {
            menu_keys.held[i] = 0;
        }
    }
    for (int i = 0; i < 32; i++) {
        // Fires on poll 1; from poll 32 on, the button feeds the shared repeat counter, which
        // fires at 16 and restarts. If that counter starts at 0, one held button fires again at
        // poll 47 and then every 16 polls. Two held buttons advance it twice a poll.
        u32 h = menu_keys.held[i];
        menu_keys.fired[i] = 0;
        if (h == 1) {
            menu_keys.fired[i] = 1;
        } else if (h >= 32) {
            if (++menu_keys.repeat > 15) {
                menu_keys.repeat = 0;
                menu_keys.fired[i] = 1;
            }
        }
    }
}

int input_fired(u32 button) { return menu_keys.fired[input_button_bit(button)]; }
int input_pressed(u32 button) { return menu_keys.held[input_button_bit(button)] == 1; }

// Waits for release first, so the press that led here cannot pass for the one awaited. menu_keys
// is left untouched.
void input_wait_button() {
    // Cumulative counts, so a bouncing button cannot hold the wait forever.
    int idle = 0;
    while (idle < 100)
        if ((menu_read_buttons() & kMenuKeyMask) == 0) idle++;
    int held = 0;
    while (held < 100)
        if (menu_read_buttons() & kMenuKeyMask) held++;
}

u16* menu_page(int page) { return frame_buffer_pages.page_pointers[page & 3]; }

void menu_draw_text(int x, int y, const char* text, u16 colour, int page) {
    u16* p = menu_page(page);
    if (!p) return;
    hw_draw_text(x, y, static_cast<int>(strlen(text)), text, colour, p);
}

void menu_clear_header_flags() { memset(g_header_drawn, 0, sizeof g_header_drawn); }

// List titles are drawn over the header at row 35 and stay as long as the flag does. Switching
// pages without menu_clear_header_flags would print the new title on top of the old one.
void menu_draw_header(int page) {
    page &= 3;
    if (g_header_drawn[page]) return;
    u16* p = menu_page(page);
    if (!p) return;
    if (g_theme.background_bitmap) {
        const RgbaImage* bg = g_theme.background_bitmap;
        image_blit(p, 0, 0, bg, 0, 0, static_cast<int>(bg->width), 50);
    } else {
        memcpy(p, menu_builtin_header, sizeof menu_builtin_header);
    }
    menu_draw_text(175, 15, kFastBuild ? EMU_VERSION_TEXT " fast" : EMU_VERSION_TEXT " compatible",
                   g_theme.text_version, page);
    g_header_drawn[page] = 1;
}

void menu_draw_background(int page) {
    u16* p = menu_page(page);
    if (!p) return;
    if (g_theme.background_bitmap) {
        const RgbaImage* bg = g_theme.background_bitmap;
        image_blit(p, 0, 50, bg, 0, 50, static_cast<int>(bg->width), static_cast<int>(bg->height) - 49);
        return;
    }
    for (int y = 48; y < kPageHeight; y++) {
        const u16* row = &menu_builtin_tile[((y + g_bg_y) & 63) * 64];
        for (int x = 0; x < kPageWidth; x++) p[y * kPageWidth + x] = row[(x + g_bg_x) & 63];
    }
    // The tile drifts one pixel diagonally every sixth call; the mask keeps both offsets inside
    // its 64 pixels.
    if (++g_bg_calls >= 6) {
        g_bg_calls = 0;
        g_bg_x = (g_bg_x + 1) & 63;
        g_bg_y = (g_bg_y + 1) & 63;
    }
}

void menu_draw_focus_bar(int page, int y) {
    u16* p = menu_page(page);
    if (!p) return;
    if (g_theme.bar_bitmap) {
        const RgbaImage* bar = g_theme.bar_bitmap;
        image_blit_alpha(p, 0, y, bar, 0, 0, static_cast<int>(bar->width), static_cast<int>(bar->height));
        return;
    }
    // Rows past the page edge are dropped (a bar low in a list reaches row 243).
    for (int r = 0; r < 16; r++) {
        int dy = y + r;
        if (dy < 0 || dy >= kPageHeight) continue;
        memcpy(p + dy * kPageWidth, menu_builtin_bar + r * 320, 320 * sizeof(u16));
    }
}

bool menu_list_label_fits(int label_y) { return label_y >= kListTop && label_y + 7 <= kListBottom; }

void menu_draw_list_page(const char* title, int count, int scroll, int focus) {
    int page = draw_page_index;
    menu_draw_background(page);
    menu_draw_header(page);
    hw_set_text_clip(0, 0, 319, 239);
    menu_draw_text(6, 35, title, g_theme.text_title, page);
    hw_set_text_clip(8, kListTop, 312, kListBottom);
    for (int i = 0; i < count && i < kMenuLabelCount; i++) {
        // A row is 256 scroll units and 16 pixels, hence the shift by 4. Focus 3 with scroll 768
        // gives 48 - 48 = 0, so the focused label rests at y 112.
        int y = 16 * i - (scroll >> 4);
        if (!menu_list_label_fits(y + 112)) continue;
        if (i == focus) {
            menu_draw_focus_bar(page, y + 108);
            menu_draw_text(8, y + 112, menu_labels[i], g_theme.text_focus, page);
        } else {
            menu_draw_text(8, y + 112, menu_labels[i], g_theme.text_item, page);
        }
    }
    hw_set_text_clip(0, 0, 319, 239);
}

// Each call covers an eighth of the remaining way: moving from row 0 to row 1, scroll goes 0, 32,
// 60 and on towards 256. Wrapping first puts scroll next to the new row, so the list does not run
// through its whole length.
void menu_list_step(int count, int* focus, int* scroll) {
    if (input_fired(ButtonUp)) {
        if (--*focus < 0) {
            *focus = count - 1;
            *scroll = count * 256 - 1;
        }
    }
    if (input_fired(ButtonDown)) {
        if (++*focus >= count) {
            *focus = 0;
            *scroll = -1;
        }
    }
    *scroll = (*scroll * 7 + *focus * 256) >> 3;
}

// Paints on the page being shown, not the one being drawn, so the text appears without a flip.
void menu_draw_status(const char* text, int show) {
    if (!show) return;
    hw_set_text_clip(0, 0, 310, 239);
    menu_draw_focus_bar(menu_shown_page, 224);
    menu_draw_text(40, 228, text, g_theme.text_focus, menu_shown_page);
}

void menu_present_page() {
    menu_shown_page = draw_page_index;
    hw_show_page(draw_page_index, 1);
    draw_page_index = (draw_page_index + 1) & 3;
}

// Starts on YES and returns the highlighted choice, 0 for YES and 1 for NO, on B or X alike.
// Polling comes first, so a B press that opened the dialog and is still down counts 2 and does not
// close it. Its flips move draw_page_index, which callers must read again.
int menu_confirm(const char* line1, const char* line2, const char* line3, int no_buttons) {
    int choice = 0;
    for (;;) {
        input_poll_menu_keys();
        if (input_fired(ButtonUp) || input_fired(ButtonDown)) choice ^= 1;
        if (input_pressed(ButtonB) || input_pressed(ButtonX)) return choice;
        int page = draw_page_index;
        menu_draw_background(page);
        menu_draw_header(page);
        const char* lines[3] = {line1, line2, line3};
        for (int i = 0; i < 3; i++) {
            char cut[40];
            snprintf(cut, sizeof cut, "%.39s", lines[i] ? lines[i] : "");
            menu_draw_text(8, 50 + 10 * i, cut, g_theme.text_item, page);
        }
        if (!no_buttons) {
            if (choice == 0) menu_draw_focus_bar(page, 116);
            else menu_draw_focus_bar(page, 136);
            menu_draw_text(8, 120, "YES", choice == 0 ? g_theme.text_focus : g_theme.text_item, page);
            menu_draw_text(8, 140, "NO", choice == 1 ? g_theme.text_focus : g_theme.text_item, page);
        }
        menu_present_page();
    }
}

char menu_last_failure[2 * kMenuLabelLength];

void menu_show_failure(const char* line1, const char* line2) {
    snprintf(menu_last_failure, sizeof menu_last_failure, "%s %s", line1, line2);
    printf("%s\r\n", menu_last_failure);
    menu_confirm(line1, line2, "Press B to continue", 1);
}

u16 menu_builtin_to_rgb565(u16 stored) {
    // Red and five green bits are already in place; blue moves down one and the lowest green bit
    // stays 0. Stored 0x088C becomes 0x0886.
    return static_cast<u16>((stored & 0xF800) | (stored & 0x07C0) | ((stored >> 1) & 0x1F));
}

void menu_prepare_builtin_images() {
    // A blue header fading down, a light bar and a checked tile.
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 320; x++)
            menu_builtin_header[y * 320 + x] = stored_pixel(2, 4 + y / 4, 12 + y / 3 + (x >> 6));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 320; x++)
            menu_builtin_bar[y * 320 + x] = stored_pixel(20 + (y < 8 ? y : 15 - y), 24, 31);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int check = ((x >> 4) ^ (y >> 4)) & 1;
            menu_builtin_tile[y * 64 + x] = stored_pixel(1, 2 + check * 2, 6 + check * 3);
        }
    // Converts in place. A second conversion would shift blue again, so repeated calls work only
    // because the loops above rewrite every pixel first.
    for (u16& p : menu_builtin_header) p = menu_builtin_to_rgb565(p);
    for (u16& p : menu_builtin_bar) p = menu_builtin_to_rgb565(p);
    for (u16& p : menu_builtin_tile) p = menu_builtin_to_rgb565(p);
}

void menu_fix_slashes(char* path) {
    for (; *path; path++)
        if (*path == '\\') *path = '/';
}
