// The handheld's display controller, frame-buffer pages, text font, CPU
// clock, buttons and the hand-back to the launcher.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/types.h"

const int kScreenWidth = 320;
const int kScreenHeight = 240;
const u32 kPageBytes = 0x25800;
const u32 kRegisterWindowBytes = 0x20000;
const uintptr_t kRegisterPhysical = 0xC0000000;

struct FrameBufferPages {
    u16* page_pointers[4];    // null until the first hw_init maps them
    uintptr_t page_physical[4];
};
extern FrameBufferPages frame_buffer_pages;
extern int draw_page_index;
extern int menu_shown_page;

// HandheldButton bits of input_read_buttons (set = pressed).
enum HandheldButton : u32 {
    ButtonR = 1u << 6, ButtonL = 1u << 7, ButtonSelect = 1u << 8, ButtonStart = 1u << 9,
    ButtonVolumeUp = 1u << 10, ButtonVolumeDown = 1u << 11,
    ButtonLeft = 1u << 16, ButtonRight = 1u << 17, ButtonUp = 1u << 18, ButtonDown = 1u << 19,
    ButtonA = 1u << 20, ButtonB = 1u << 21, ButtonX = 1u << 22, ButtonY = 1u << 23,
};

// Register window offsets used from outside this layer.
enum PolluxRegister : u32 {
    RegTopControl = 0x4000, RegScreenSize = 0x4004, RegBackground = 0x4008,
    RegLayer0LeftRight = 0x400C, RegLayer0TopBottom = 0x4010, RegLayer0Control = 0x4024,
    RegLayer0HStride = 0x4028, RegLayer0VStride = 0x402C, RegLayer0Address = 0x4038,
    RegLayer1LeftRight = 0x4040, RegLayer1TopBottom = 0x4044, RegLayer1Control = 0x4058,
    RegLayer1HStride = 0x405C, RegLayer1VStride = 0x4060, RegLayer1Address = 0x406C,
    RegDisplayStatus = 0x308C, RegDisplaySetting = 0x308E,
    RegButtonsLow = 0xA058, RegButtonsHigh = 0xA098,
    RegCpuPll = 0xF004, RegPowerMode = 0xF07C,
};

// The mapped register window (null when /dev/mem could not be mapped).
volatile u8* hw_registers();
u32 hw_read32(u32 offset);
void hw_write32(u32 offset, u32 value);
u16 hw_read16(u32 offset);
void hw_write16(u32 offset, u16 value);

// 1 when the registers and the four pages are mapped; 0 with a message.
int hw_init(int unused, int page, int use_warm);
void hw_set_display_size(int width, int height);
void hw_set_layer_position(int layer, int left, int top, int right, int bottom);
void hw_set_layer_format(int layer, int enable, int blend, int invert, int transparency,
                         u32 format);
void hw_mark_layer_dirty(int layer);
// Bytes per pixel of a layer format; 0 for an unknown one.
int hw_format_bytes_per_pixel(u32 format);
void hw_show_page(int page, int wait);
int hw_shown_page();
void hw_fill_page(u16* page, u16 value);
void hw_set_text_clip(int x0, int y0, int x1, int y1);
void hw_get_text_clip(int* x0, int* y0, int* x1, int* y1);
void hw_put_text_pixel(int x, int y, u16 colour, u16* page);
void hw_draw_text(int x, int y, int length, const char* text, u16 colour, u16* page);
void hw_show_message(const char* text, int wait);
// Stretch the 256 columns that start at column 32 of src (320 per row) to
// the 320 columns of dst.
void hw_blit_widen_repeat(const u16* src, u16* dst, int width, int height);
void hw_blit_widen_blend(const u16* src, u16* dst, int width, int height);
void hw_set_cpu_clock(u32 mhz);
u32 hw_pll_word(u32 mhz);
u32 input_read_buttons();
int hw_exit_stub(int value);
// Returns only when the launcher could not be run (-1), or when there is
// none to hand back to (0).
int hw_return_to_launcher();
// Leaving the program from outside (the desktop window closed): the handler
// saves what the menu's exit saves and ends the process; without one the
// process ends at once.
extern void (*hw_quit_handler)();
[[noreturn]] void hw_request_quit();
void hw_evict_dcache(const u32* buffer);
void hw_icache_sled_end();

extern const u8 hw_font[256 * 8];

// From the menu layer.
void menu_present_page();
void input_wait_button();

// Kernel-module loaders and the joystick reader.
int hw_warm_open();
int hw_warm_change_cb(u32 a, u32 b, u32 c, u32 d);
int hw_warm_cache_upper(u32 pattern, u32 set);
s32 hw_warm_virt_to_phys(u32 address);
void hw_warm_close();
void hw_warm_forget();  // drops the control file without closing it twice (tests)

// The MMU-hack module (loaded from beside the program) and a Linux joystick.
void hw_set_program_path(const char* path);
// prefix, name and suffix in the program's own directory; false when it
// does not fit.
bool hw_module_path(char* out, size_t size, const char* prefix, const char* name,
                    const char* suffix);
int hw_mmuhack_install();
int hw_mmuhack_remove();
int input_js_open(int index);
int input_js_adopt(int fd, const char* path);  // a device already open
int input_js_poll();
int input_js_close();
const char* input_js_name();
const char* input_js_path();
int input_js_button_count();
int input_js_axis_count();
int input_js_button(int i);
int input_js_direction(int i);
