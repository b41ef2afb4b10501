// The core's callbacks on the handheld: messages, the controller, framing
// a drawn picture, path helpers, the loading page and battery save RAM.
#include "core/port.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cart_load.h"
#include "core/memory.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "frontend/image.h"
#include "frontend/loading.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "frontend/pacing.h"
#include "frontend/port_layer.h"
#include "frontend/sdd1pack.h"
#include "frontend/menu.h"
#include "frontend/theme.h"
#include "platform/audio.h"
#include "platform/pollux.h"
#include "render/frame_state.h"

u16* scale_buffer;
u16* loading_page;
int loading_line_y;

namespace {

// A small save icon on a blue ground.
const u16 B = 0x001F, W = 0xFFFF, K = 0x0000, G = 0x8410;
const u16 kSaveIcon[16 * 16] = {
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
    B, K, K, K, K, K, K, K, K, K, K, K, K, K, B, B,
    B, K, G, W, W, W, W, W, W, W, W, G, K, K, K, B,
    B, K, G, W, W, W, W, W, W, W, W, G, K, G, K, B,
    B, K, G, W, W, W, W, W, W, W, W, G, K, G, K, B,
    B, K, G, W, W, W, W, W, W, W, W, G, G, G, K, B,
    B, K, G, G, G, G, G, G, G, G, G, G, G, G, K, B,
    B, K, G, G, G, G, G, G, G, G, G, G, G, G, K, B,
    B, K, G, G, K, K, K, K, K, K, K, K, G, G, K, B,
    B, K, G, G, K, W, W, W, W, W, W, K, G, G, K, B,
    B, K, G, G, K, W, K, K, K, K, W, K, G, G, K, B,
    B, K, G, G, K, W, W, W, W, W, W, K, G, G, K, B,
    B, K, G, G, K, W, K, K, K, K, W, K, G, G, K, B,
    B, K, G, G, K, W, W, W, W, W, W, K, G, G, K, B,
    B, B, K, K, K, K, K, K, K, K, K, K, K, K, K, B,
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,
};

}  // namespace

const u16* port_sram_indicator() { return kSaveIcon; }

// The swapped column turns the four face buttons round: with swap set, A gives PadY, B gives PadA,
// X gives PadB and Y gives PadX, while the other buttons map the same either way. Held buttons are
// OR-ed together, so combinations pass through.
u32 port_pad_from_buttons(u32 buttons, int swap) {
    static const struct { u32 button; u32 normal, swapped; } kMap[] = {
        {ButtonUp, PadUp, PadUp},           {ButtonDown, PadDown, PadDown},
        {ButtonLeft, PadLeft, PadLeft},     {ButtonRight, PadRight, PadRight},
        {ButtonStart, PadStart, PadStart},  {ButtonSelect, PadSelect, PadSelect},
        {ButtonL, PadL, PadL},              {ButtonR, PadR, PadR},
        {ButtonA, PadA, PadY},              {ButtonB, PadB, PadA},
        {ButtonX, PadX, PadB},              {ButtonY, PadY, PadX},
    };
    // Set even when nothing is held; port_read_pad returns this same bare value for every index
    // but 0.
    u32 pad = PadPresent;
    for (const auto& m : kMap)
        if (buttons & m.button) pad |= swap ? m.swapped : m.normal;
    return pad;
}

void port_message(int kind, int code, const char* text) {
    printf("%s\n", text ? text : "");
    // A patch that was cut goes on the loading page too, which then waits
    // for a button; a refused image's reason is shown by the failure page.
    if (kind == 3 && text && loading_page && code == kCartPatchCut) loading_warn(text);
}

// Each cleared field switches something off: without save_ram_written port_save_sram returns
// before writing, without rom_file_name image_save_screenshot returns -1, and with loaded_size 0
// the speed hack patches find no byte they may write.
void port_forget_game() {
    rom_file_name[0] = 0;
    g_mem.rom_path[0] = 0;
    g_mem.loaded_size = 0;
    g_cpu.save_ram_written = 0;
}

u32 port_read_pad(int index) {
    if (index != 0) return PadPresent;
    u32 buttons = input_read_buttons();
    u32 pad = port_pad_from_buttons(buttons, menu_options.swap_buttons);
    bool up = buttons & ButtonVolumeUp, down = buttons & ButtonVolumeDown;
    // Both volume keys together ask to leave the game. The early return keeps that press from
    // changing the volume as well.
    if (up && down) {
        leave_game_flag = 1;
        return pad;
    }
    if (up || down) {
        // Held buttons repeat once per frame: the core reads the pad once per frame.
        int volume = menu_options.volume;
        if (up && volume < 100) volume++;
        if (down && volume > 0) volume--;
        // Pulls in a stored volume that was already above 100: 120 with the up key held is not
        // raised and becomes 100 here.
        if (volume > 100) volume = 100;
        menu_options.volume = (u8)volume;
        audio_set_pcm_volume(volume, volume);
    }
    return pad;
}

// Steps to the next of four pages (3 + 1 wraps to 0) and points the renderer at it, or at
// scale_buffer when port_end_frame is to widen the picture. port_end_frame uses the same
// draw_page_index, so the two must run as a pair.
int port_begin_frame() {
    draw_page_index = (draw_page_index + 1) & 3;
    u16* base = menu_options.render_mode == RenderUnscaled
                    ? frame_buffer_pages.page_pointers[draw_page_index]
                    : scale_buffer;
    // The offset counts pixels, not bytes. Column 32 centres 256 pixels on a 320-pixel row, and
    // any height but 239 also starts 8 rows down, which centres 224 lines in 240. The test keeps a
    // missing buffer null rather than turning it into a small invalid address.
    if (base) base += g_ppu.screen_height == 239 ? 32 : 8 * kScreenWidth + 32;
    g_render.main_screen = base;
    return 1;
}

void port_end_frame(int, int height) {
    u16* page = frame_buffer_pages.page_pointers[draw_page_index & 3];
    if (!page) return;
    // The widening fills the page from scale_buffer, so it must come before the icon and the frame
    // rate or it would cover them. An unscaled picture was drawn straight onto the page and needs
    // no copy.
    if (menu_options.render_mode == RenderScaled)
        hw_blit_widen_repeat(scale_buffer, page, 256, height);
    else if (menu_options.render_mode == RenderHorizontalScaled)
        hw_blit_widen_blend(scale_buffer, page, 256, height);
    if (g_cpu.save_ram_written && menu_options.sram_mode == SramManualIndicator)
        port_draw_icon16(page, 304, 224, kSaveIcon);
    if (menu_options.show_fps) {
        // Blacks out a 64 by 8 pixel box so that the frame rate stands on a plain ground instead
        // of on the picture.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 64; x++) page[y * kScreenWidth + x] = 0;
        hw_set_text_clip(0, 0, 319, 239);
        hw_draw_text(0, 0, (int)strlen(fps_text), fps_text, 0xFFFF, page);
    }
    hw_show_page(draw_page_index & 3, 0);
}

// "games/v1.2/rom.smc" gives dir "games/v1.2", base "rom" and ext "smc"; the separator and the dot
// are dropped and drive is left empty. No sizes are passed, so the caller's buffers must hold the
// longest part the path can give.
void port_split_path(const char* path, char* drive, char* dir, char* base, char* ext) {
    drive[0] = dir[0] = base[0] = ext[0] = 0;
    const char* sep = strrchr(path, '/');
    // A backslash counts as the separator only in a path that has no slash at all.
    if (!sep) sep = strrchr(path, '\\');
    const char* dot = strrchr(path, '.');
    // A dot before the last separator belongs to a folder: "v1.2/rom" has no extension.
    if (dot && sep && dot < sep) dot = nullptr;
    const char* name = sep ? sep + 1 : path;
    if (sep) {
        memcpy(dir, path, (size_t)(sep - path));
        dir[sep - path] = 0;
    }
    size_t n = dot ? (size_t)(dot - name) : strlen(name);
    memcpy(base, name, n);
    base[n] = 0;
    if (dot) strcpy(ext, dot + 1);
}

// Puts back the separators that port_split_path drops, so ext comes without its dot: "saves",
// "rom" and "srm" give "saves/rom.srm". The drive is ignored, and null or empty parts are skipped.
// The caller's buffer must have room for the whole result.
char* port_make_path(char* out, const char*, const char* dir, const char* base, const char* ext) {
    out[0] = 0;
    if (dir && *dir) {
        strcat(out, dir);
        strcat(out, "/");
    }
    if (base) strcat(out, base);
    if (ext && *ext) {
        strcat(out, ".");
        strcat(out, ext);
    }
    return out;
}

const char* port_base_name(const char* path) {
    port_message(0, 0, "zvx base name");
    const char* sep = strrchr(path, '/');
    if (!sep) sep = strrchr(path, '\\');
    return sep ? sep + 1 : path;
}

const char* port_snapshot_dir() {
    port_message(0, 0, "get snapshot dir");
    return ".";
}

// Here ext carries its own dot, unlike in port_make_path: for "games/rom.smc", ".srm" gives
// "./rom.srm". The result lives in a static buffer that the next call overwrites, so callers copy
// it at once.
const char* port_rom_file_name(const char* ext) {
    static char out[sizeof g_mem.rom_path + 32];
    static char drive[2], dir[sizeof g_mem.rom_path], base[sizeof g_mem.rom_path],
        e[sizeof g_mem.rom_path];
    port_split_path(g_mem.rom_path, drive, dir, base, e);
    snprintf(out, sizeof out, "%s/%s%s", port_snapshot_dir(), base, ext);
    return out;
}

// Does nothing and reports success while save_ram_written is clear. The path must be built just as
// in port_load_sram, or a saved file would not be found again.
int port_save_sram() {
    if (!g_cpu.save_ram_written) return 1;
    char path[kWideDirLength + sizeof g_mem.rom_path + 64];
    snprintf(path, sizeof path, "%s%s%s", sram_dir, "/", port_rom_file_name(".srm"));
    // The flag stays set when the write fails, so the next save tries again.
    if (cart_sram_length() + (g_settings.has_rtc ? kClockBlockSize : 0) != 0 && !cart_save_sram(&g_mem, path)) {
        sram_failure_unshown = 1;
        return 0;
    }
    // Reached after a good write, and also when the game has neither save RAM nor a clock block,
    // where there is nothing to write.
    g_cpu.save_ram_written = 0;
    // Any of the four pages may still carry the icon from an earlier port_end_frame, so its square
    // is blacked out on each of them.
    if (menu_options.sram_mode == SramManualIndicator)
        for (int i = 0; i < 4; i++)
            if (frame_buffer_pages.page_pointers[i])
                port_fill_square16(frame_buffer_pages.page_pointers[i], 304, 224, 0, 0, 0);
    sync();
    return 1;
}

void port_load_sram() {
    char path[kWideDirLength + sizeof g_mem.rom_path + 64];
    snprintf(path, sizeof path, "%s%s%s", sram_dir, "/", port_rom_file_name(".srm"));
    cart_load_sram(&g_mem, path);
}

// Moves loading_line_y down 8 pixels after drawing, so successive calls stack their lines.
void port_loading_line(const char* text) {
    hw_draw_text(20, loading_line_y, (int)strlen(text), text, g_theme.text_loading, loading_page);
    loading_line_y += 8;
}

// Returns 0 without touching the output arguments, so a caller must not read them afterwards.
int port_read_scope(int*, int*, u32*) {
    port_message(0, 0, "read scope");
    return 0;
}

int port_read_mouse(int, int*, int*, u32*) {
    port_message(0, 0, "read mouse");
    return 0;
}

void port_init_failed() { port_message(0, 0, "Erk!"); }

// The graphics pack lies beside the games.
int port_load_sdd1_pack() { return sdd1_pack_load(browser_dir); }

int port_get_filename_inc(int value) {
    port_message(0, 0, "get filename inc");
    return value;
}

const char* port_pack_dir() {
    port_message(0, 0, "get pack dir");
    return ".";
}

void port_generate_sound() { port_message(0, 0, "generate sound"); }

void port_sound_cpu_fault_hook(int) {}
