/*
 * Drives the handheld's display controller, buttons and CPU clock through registers mapped from
 * /dev/mem, and draws into four frame-buffer pages. hw_init maps both and sets up the layers;
 * drawing functions then write through a page pointer, and hw_show_page gives the controller that
 * page's physical address. The mappings, layer widths and text clip live in g_hw. Without mapped
 * registers, reads give 0 and writes are dropped. hw_return_to_launcher restores the saved
 * registers, unmaps and starts the launcher.
 */
#include "platform/pollux.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/pollux_set.h"
#include "platform/sys.h"

FrameBufferPages frame_buffer_pages;
int draw_page_index;
int menu_shown_page;

namespace {

const u32 kPagesBytes = kPageBytes * 4;
// The kernel maps /dev/mem in whole pages of the handheld's 4 KB.
const uintptr_t kMmuPageBytes = 4096;
const unsigned long kFbSetDisplayMode = 0x4008445A;
// A display controller that gives no vertical sync within this time is
// taken as having none: pages are then shown a frame's time apart.
const u64 kVsyncTimeoutUs = 100000;
const u32 kFrameUs = 16667;
// Saved by hw_init before it changes the display, and written back in this order by
// hw_return_to_launcher.
const u32 kSavedRegisters[15] = {0x4038, 0x406C, 0x4024, 0x4058, 0x400C, 0x4010, 0x4040, 0x4044,
                                 0x4008, 0x4028, 0x402C, 0x405C, 0x4060, 0x308E, 0x4004};

struct PolluxHardware {
    volatile u8* registers;
    int memory_device;
    u8* pages_base;
    u8* pages_mapping;  // where the mapping starts: the page that holds the frame buffer's start
    u32 pages_mapping_bytes;
    int shown_page;
    int layer_width[2];
    int clip_x0, clip_y0, clip_x1, clip_y1;
    u32 saved[15];
    bool initialised;
    bool vsync_missing;
};
PolluxHardware g_hw = {nullptr, -1, nullptr, nullptr, 0, 0, {320, 320}, 0, 0, 319, 239, {}, false, false};

// Waits for bit 0x400 of the display status. After 100 ms without it vsync_missing is set and
// later waits just sleep 16667 us, so the long delay is paid once.
void wait_vsync() {
    if (g_hw.vsync_missing) {
        g_sys->sleep_us(kFrameUs);
        return;
    }
    // A sync seen before this wait is an old one. (A pause, not a look at
    // the inputs: the buttons are not read here.)
    g_sys->poll(1);
    u64 deadline = g_sys->clock_us() + kVsyncTimeoutUs;
    u16 status;
    while (!((status = hw_read16(RegDisplayStatus)) & 0x400)) {
        if (g_sys->clock_us() > deadline) {
            fprintf(stderr, "No vertical sync from the display controller: pages are shown "
                            "without it\n");
            g_hw.vsync_missing = true;
            return;
        }
        g_sys->poll(1000);
    }
    hw_write16(RegDisplayStatus, status);
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

u32 control_offset(int layer) { return layer ? RegLayer1Control : RegLayer0Control; }

// Averages two RGB565 colours without unpacking them: the shared bits plus half of the differing
// ones. 0xF7DE drops the lowest bit of each channel, so the shift cannot push it into the channel
// below. 0xFFFF and 0 give 0xF7DE >> 1 = 0x7BEF.
u16 average565(u16 a, u16 b) { return (u16)((a & b) + (((a ^ b) & 0xF7DE) >> 1)); }

}  // namespace

volatile u8* hw_registers() { return g_hw.registers; }

u32 hw_read32(u32 offset) {
    return g_hw.registers ? *reinterpret_cast<volatile u32*>(g_hw.registers + offset) : 0;
}
void hw_write32(u32 offset, u32 value) {
    if (g_hw.registers) *reinterpret_cast<volatile u32*>(g_hw.registers + offset) = value;
}
u16 hw_read16(u32 offset) {
    return g_hw.registers ? *reinterpret_cast<volatile u16*>(g_hw.registers + offset) : 0;
}
void hw_write16(u32 offset, u16 value) {
    if (g_hw.registers) *reinterpret_cast<volatile u16*>(g_hw.registers + offset) = value;
}

int hw_format_bytes_per_pixel(u32 format) {
    switch (format) {
    case 0x443A: return 1;
    case 0x1120: case 0x2211: case 0x3342: case 0x4120: case 0x4211: case 0x4342: case 0x4432:
    case 0x9120: case 0xA211: case 0xB342: case 0xC120: case 0xC211: case 0xC342: case 0xC432:
        return 2;
    case 0x4653: case 0xC653: return 3;
    case 0x0653: case 0x8653: return 4;
    default: return 0;
    }
}

// The size register takes the last column and row: 320 by 240 writes 319 | 239 << 16 = 0x00EF013F.
// It is written even when /dev/fb0 does not open.
void hw_set_display_size(int width, int height) {
    int fb = g_sys->open("/dev/fb0", O_RDWR);
    if (fb >= 0) {
        u32 arg[2] = {0, 0};
        if (width == 320 && height == 240) arg[0] = 5;
        else if (width == 240 && height == 320) arg[0] = 6;
        g_sys->ioctl(fb, kFbSetDisplayMode, arg);
        g_sys->close(fb);
    }
    hw_write32(RegScreenSize, (u32)(width - 1) | (u32)(height - 1) << 16);
    hw_write32(RegTopControl, hw_read32(RegTopControl) | 0x8);
}

// The edges are inclusive, so 0 to 319 is a width of 320. Call this before hw_set_layer_format,
// which works the row stride out from the width kept here.
void hw_set_layer_position(int layer, int left, int top, int right, int bottom) {
    layer &= 1;
    u32 base = layer ? RegLayer1LeftRight : RegLayer0LeftRight;
    hw_write32(base, (u32)right | (u32)left << 16);
    hw_write32(base + 4, (u32)bottom | (u32)top << 16);
    hw_mark_layer_dirty(layer);
    g_hw.layer_width[layer] = right - left + 1;
}

void hw_set_layer_format(int layer, int enable, int blend, int invert, int transparency,
                         u32 format) {
    layer &= 1;
    u32 control = 0xD000 | format << 16 | 0x10;
    if (enable) control |= 0x20;
    if (blend) control |= 0x4;
    if (invert) control |= 0x2;
    if (transparency) control |= 0x1;
    hw_write32(control_offset(layer), control);
    u32 bpp = (u32)hw_format_bytes_per_pixel(format);
    u32 hstride = layer ? RegLayer1HStride : RegLayer0HStride;
    hw_write32(hstride, bpp);
    // The row stride in bytes: 2 * 320 = 640 for a 16-bit layer of full width.
    hw_write32(hstride + 4, bpp * (u32)g_hw.layer_width[layer]);
    hw_mark_layer_dirty(layer);
}

void hw_mark_layer_dirty(int layer) {
    u32 off = control_offset(layer & 1);
    hw_write32(off, hw_read32(off) | 0x10);
}

// The page number wraps to 0 to 3 and is remembered even without registers. The wait comes before
// the address write, so that the switch falls just after a vertical sync and not in mid-picture.
void hw_show_page(int page, int wait) {
    page &= 3;
    g_hw.shown_page = page;
    if (!g_hw.registers) return;
    if (wait) wait_vsync();
    hw_write32(RegLayer1Address, (u32)frame_buffer_pages.page_physical[page]);
    hw_mark_layer_dirty(1);
}

int hw_shown_page() { return g_hw.shown_page; }

void hw_fill_page(u16* page, u16 value) {
    if (!page) return;
    for (int i = 0; i < kScreenWidth * kScreenHeight; i++) page[i] = value;
}

// Clamps the corners to the screen, then sorts them, so they may come in either order: (400, 10,
// 20, 5) becomes columns 20 to 319 and rows 5 to 10, both ends included.
void hw_set_text_clip(int x0, int y0, int x1, int y1) {
    x0 = clamp(x0, 0, 319), x1 = clamp(x1, 0, 319);
    y0 = clamp(y0, 0, 239), y1 = clamp(y1, 0, 239);
    g_hw.clip_x0 = x0 < x1 ? x0 : x1, g_hw.clip_x1 = x0 < x1 ? x1 : x0;
    g_hw.clip_y0 = y0 < y1 ? y0 : y1, g_hw.clip_y1 = y0 < y1 ? y1 : y0;
}

void hw_get_text_clip(int* x0, int* y0, int* x1, int* y1) {
    *x0 = g_hw.clip_x0, *y0 = g_hw.clip_y0, *x1 = g_hw.clip_x1, *y1 = g_hw.clip_y1;
}

// The clip never leaves the screen, so passing this test also keeps the write inside the page.
void hw_put_text_pixel(int x, int y, u16 colour, u16* page) {
    if (!page || x < g_hw.clip_x0 || x > g_hw.clip_x1 || y < g_hw.clip_y0 || y > g_hw.clip_y1)
        return;
    page[y * kScreenWidth + x] = colour;
}

void hw_draw_text(int x, int y, int length, const char* text, u16 colour, u16* page) {
    for (int i = 0; i < length && text[i]; i++, x += 8) {
        // Eight bytes per character, one per row, with bit 0 as the leftmost pixel. The cast to u8
        // keeps characters above 127 from giving a negative index.
        const u8* glyph = &hw_font[(u8)text[i] * 8];
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (glyph[r] >> c & 1) hw_put_text_pixel(x + c, y + r, colour, page);
    }
}

void hw_show_message(const char* text, int wait) {
    u16* page = frame_buffer_pages.page_pointers[draw_page_index & 3];
    hw_fill_page(page, 0);
    hw_draw_text(0, 0, (int)strlen(text), text, 0xFFDF, page);
    menu_present_page();
    if (wait) input_wait_button();
}

// Writes the last of each four source pixels twice, so 64 groups turn 256 columns into 320. Height
// 239 copies rows one to one from row 0; any other height starts at row 8 and stretches vertically
// too.
void hw_blit_widen_repeat(const u16* src, u16* dst, int, int height) {
    if (!src || !dst) return;
    int src_row = height == 239 ? 0 : 8;
    int countdown = 2;
    for (int row = 0; row < kScreenHeight; row++) {
        const u16* s = src + src_row * kScreenWidth + 32;
        u16* d = dst + row * kScreenWidth;
        for (int g = 0; g < 64; g++, s += 4, d += 5) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3], d[4] = s[3];
        }
        if (height == 239) {
            src_row++;
        } else if (--countdown == 0) {
            // The source row stays put after output row 1 and then after each 14th row (15, 29,
            // ...). That makes 17 repeats before the last row, so output row 239 shows source row
            // 8 + 239 - 17 = 230.
            countdown = 14;
        } else {
            src_row++;
        }
        if (src_row >= kScreenHeight) src_row = kScreenHeight - 1;
    }
}

// Widens in the same groups, but the fourth output pixel is the mean of its neighbours. Rows are
// not stretched: height 224 fills rows 8 to 231 and leaves those above and below as they were.
void hw_blit_widen_blend(const u16* src, u16* dst, int, int height) {
    if (!src || !dst) return;
    int first = 0, rows = height;
    if (height == 224) first = 8;
    if (rows < 0) rows = 0;
    if (first + rows > kScreenHeight) rows = kScreenHeight - first;
    for (int row = first; row < first + rows; row++) {
        const u16* s = src + row * kScreenWidth + 32;
        u16* d = dst + row * kScreenWidth;
        for (int g = 0; g < 64; g++, s += 4, d += 5) {
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = average565(s[2], s[3]), d[4] = s[3];
        }
    }
}

// mhz * 9 / 27 is a third of the clock, rounded down, in ten bits from bit 8: 533 gives 177 (0xB1)
// and the word 0x24B100.
u32 hw_pll_word(u32 mhz) { return ((mhz * 9 / 27) & 0x3FF) << 8 | 0x240000; }

void hw_set_cpu_clock(u32 mhz) {
    hw_write32(RegCpuPll, hw_pll_word(mhz));
    hw_write32(RegPowerMode, hw_read32(RegPowerMode) | 0x8000);
}

// A pressed button reads as 0, hence the inversion: 0xFFEF in the high register becomes bit 20,
// ButtonA. Unmapped registers would read as 0 and look like held buttons, so that case returns
// early.
u32 input_read_buttons() {
    if (!g_hw.registers) return 0;
    g_sys->poll(0);
    return (u32)(u16)~hw_read16(RegButtonsHigh) << 16 | (u16)~hw_read16(RegButtonsLow);
}

int hw_exit_stub(int value) { return value; }

// Reads 8192 words, 32 KB, so buffer must be at least that long. The volatile sum keeps the
// compiler from dropping the loop.
void hw_evict_dcache(const u32* buffer) {
    volatile u32 sink = 0;
    for (int i = 0; i < 8192; i++) sink = sink + buffer[i];
    (void)sink;
}

void hw_icache_sled_end() {}

// Maps once, but sets the display up again on each successful call. When a frame-buffer step
// fails, the register mapping and saved values stay, so the next attempt does not save registers a
// second time.
int hw_init(int, int page, int use_warm) {
    hw_set_text_clip(0, 0, 319, 239);
    if (!g_hw.initialised) {
        if (!g_hw.registers) {
            g_hw.memory_device = g_sys->open("/dev/mem", O_RDWR);
            void* regs = g_hw.memory_device >= 0
                             ? g_sys->map(g_hw.memory_device, kRegisterWindowBytes, kRegisterPhysical)
                             : nullptr;
            if (!regs) {
                // Closed again, so that every later attempt starts afresh.
                if (g_hw.memory_device >= 0) g_sys->close(g_hw.memory_device);
                g_hw.memory_device = -1;
                printf("Could not mmap hardware registers\n");
                return 0;
            }
            g_hw.registers = static_cast<volatile u8*>(regs);
            for (int i = 0; i < 15; i++)
                g_hw.saved[i] = kSavedRegisters[i] == RegDisplaySetting
                                    ? hw_read16(kSavedRegisters[i])
                                    : hw_read32(kSavedRegisters[i]);
        }
        int fb = g_sys->open("/dev/fb0", O_RDWR);
        if (fb < 0) {
            printf("Could not open /dev/fb0\n");
            return 0;
        }
        fb_fix_screeninfo info;
        memset(&info, 0, sizeof info);
        if (g_sys->ioctl(fb, FBIOGET_FSCREENINFO, &info) != 0) {
            g_sys->close(fb);
            printf("Could not read the frame buffer information of /dev/fb0\n");
            return 0;
        }
        g_sys->close(fb);
        if (info.smem_len < kPagesBytes) {
            printf("Frame buffer too small: %u bytes, the four pages need %u\n",
                   (unsigned)info.smem_len, (unsigned)kPagesBytes);
            return 0;
        }
        // The driver may report a start inside a page.
        uintptr_t into_page = info.smem_start & (kMmuPageBytes - 1);
        // mmap needs an offset on a page boundary. A start of 0x03101200 gives into_page 0x200:
        // 0x96200 bytes are mapped from 0x03101000, and pages_base lies 0x200 into them.
        u32 mapping_bytes = kPagesBytes + (u32)into_page;
        void* pages = g_sys->map(g_hw.memory_device, mapping_bytes, info.smem_start - into_page);
        if (!pages) {
            printf("Could not mmap the frame buffer pages\n");
            return 0;
        }
        g_hw.pages_mapping = static_cast<u8*>(pages);
        g_hw.pages_mapping_bytes = mapping_bytes;
        g_hw.pages_base = g_hw.pages_mapping + into_page;
        if (use_warm) {
            hw_warm_open();
            hw_warm_cache_upper(3, 1);
        }
        memset(g_hw.pages_base, 0, kPagesBytes);
        for (int i = 0; i < 4; i++) {
            frame_buffer_pages.page_pointers[i] = reinterpret_cast<u16*>(g_hw.pages_base + kPageBytes * i);
            frame_buffer_pages.page_physical[i] = info.smem_start + kPageBytes * i;
        }
        g_hw.initialised = true;
    }
    hw_set_display_size(320, 240);
    hw_write32(RegBackground, 0);
    hw_write32(RegTopControl, hw_read32(RegTopControl) | 0x8);
    hw_set_layer_position(0, 0, 0, 319, 239);
    hw_set_layer_position(1, 0, 0, 319, 239);
    hw_set_layer_format(0, 0, 0, 0, 0, 0x4432);
    hw_set_layer_format(1, 1, 0, 0, 0, 0x4432);
    hw_show_page(page, 1);
    g_sys->sleep_us(100000);
    pollux_set(g_hw.registers, "lcd_timings=397,1,37,277,341,0,17,337;dpc_clkdiv0=9");
    pollux_set(g_hw.registers, "ram_timings=2,9,4,1,1,1,1");
    return 1;
}

// The order matters: the clock and the saved registers can only be written while the mapping
// exists, and audio_close_devices joins the sound thread before the remaining files are closed.
int hw_return_to_launcher() {
    hw_set_cpu_clock(533);
    if (g_audio.thread_started) {
        g_audio.audio_stop_flag.store(1);
        g_sys->sleep_us(500);
    }
    for (int i = 0; i < 15; i++) {
        if (kSavedRegisters[i] == RegDisplaySetting) hw_write16(kSavedRegisters[i], (u16)g_hw.saved[i]);
        else hw_write32(kSavedRegisters[i], g_hw.saved[i]);
    }
    hw_mark_layer_dirty(0);
    hw_mark_layer_dirty(1);
    hw_write32(RegTopControl, hw_read32(RegTopControl) | 0x8);
    if (g_hw.registers) g_sys->unmap(const_cast<u8*>(g_hw.registers), kRegisterWindowBytes);
    if (g_hw.pages_mapping) g_sys->unmap(g_hw.pages_mapping, g_hw.pages_mapping_bytes);
    // The null pointers turn register and pixel writes into no-ops if exec fails, and let a later
    // hw_init map afresh.
    g_hw.registers = nullptr;
    g_hw.pages_base = nullptr;
    g_hw.pages_mapping = nullptr;
    for (int i = 0; i < 4; i++) frame_buffer_pages.page_pointers[i] = nullptr;
    g_hw.initialised = false;
    g_hw.vsync_missing = false;
    if (g_hw.memory_device >= 0) g_sys->close(g_hw.memory_device);
    g_hw.memory_device = -1;
    audio_close_devices();
    g_sys->close_all_files();
    const char* const argv[] = {"gp2xmenu", nullptr};
    int result = g_sys->exec("/usr/gp2x", argv);
    if (result != 0) fprintf(stderr, "Could not start the launcher /usr/gp2x/gp2xmenu\n");
    return result;
}

void (*hw_quit_handler)();

// exit(0) is reached when no handler is set or when the handler returns.
void hw_request_quit() {
    if (hw_quit_handler) hw_quit_handler();
    exit(0);
}
