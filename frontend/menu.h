// The menu shown between games: key poll with auto-repeat, page furniture,
// list pages, a yes/no dialog, the page flip, and the pages built on them.
#pragma once
#include "core/types.h"

// This project's version, as the menu header shows it (followed by the
// build: " compatible" or " fast").
#define EMU_VERSION_TEXT "v 7.2.0"

// Held counters and fired flags per HandheldButton bit; one repeat counter
// shared by every held button.
struct MenuKeyState {
    u32 held[32];
    u8 fired[32];
    u32 repeat;
};
extern MenuKeyState menu_keys;

// Only these buttons are counted: 6-11 and 16-23.
constexpr u32 kMenuKeyMask = 0xFF0FC0;

enum MenuResult : int { MenuStay = 0, MenuExit = 1, MenuLoadRom = 2, MenuResume = 3, MenuReset = 4 };

constexpr int kMenuLabelCount = 23;
constexpr int kMenuLabelLength = 50;
extern char menu_labels[kMenuLabelCount][kMenuLabelLength];

// Globals shared by start-up, the pages and the browser.
extern char start_dir[];
extern char options_dir[];
extern char sram_dir[];
extern char savestate_dir[];
extern char default_rom_dir[];
extern char browser_dir[];
extern char rom_file_name[];
constexpr int kDirLength = 256;
constexpr int kWideDirLength = 512;

extern const u16 cpu_clock_table[46];
extern const int sound_rate_table[3];

// Called before every button read of the menu; null on the handheld. Lets a
// test play a script of button words, one per poll.
extern void (*menu_button_hook)();
// The HandheldButton word, through the hook.
u32 menu_read_buttons();

// Bit index of a HandheldButton value.
int input_button_bit(u32 button);
void input_poll_menu_keys();
void input_clear_menu_keys();
void input_wait_button();
// Fired this poll (first poll or a repeat).
int input_fired(u32 button);
// Held for exactly one poll: a fresh press.
int input_pressed(u32 button);

// A list item's label is drawn whole or not at all, between the header
// and the page's end: at y from kListTop to kListBottom - 7.
constexpr int kListTop = 50;
constexpr int kListBottom = 239;
bool menu_list_label_fits(int label_y);

void menu_clear_header_flags();
void menu_draw_header(int page);
void menu_draw_background(int page);
void menu_draw_focus_bar(int page, int y);
void menu_draw_list_page(const char* title, int count, int scroll, int focus);
void menu_draw_status(const char* text, int show);
void menu_present_page();
int menu_confirm(const char* line1, const char* line2, const char* line3, int no_buttons);
// Tells the player that something did not happen: the dialog without
// buttons, until B or X. The two lines are kept in menu_last_failure.
void menu_show_failure(const char* line1, const char* line2);
extern char menu_last_failure[2 * kMenuLabelLength];
void menu_prepare_builtin_images();
void menu_fix_slashes(char* path);

// Drawing helpers over the display layer.
u16* menu_page(int page);
void menu_draw_text(int x, int y, const char* text, u16 colour, int page);

// One list-page step: moves the focus by the fired Up/Down keys with
// wrapping, then glides the scroll (256ths of a row) towards it.
void menu_list_step(int count, int* focus, int* scroll);
u16 menu_builtin_to_rgb565(u16 stored);

// The built-in pictures after menu_prepare_builtin_images.
extern u16 menu_builtin_header[320 * 48];
extern u16 menu_builtin_bar[320 * 16];
extern u16 menu_builtin_tile[64 * 64];

// Pages.
int menu_run(int code);
int menu_save_states(int action);
void menu_options_page();
void menu_advanced_page();
// Label texts and value changes of the option pages (dir: -1 left, +1 right).
void menu_fill_option_labels();
void menu_change_option(int item, int dir);
void menu_fill_advanced_labels();
void menu_change_advanced(int item);
