// Program entry: start-up, then the loop between the menu and the game, and
// the hand-back to the launcher.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cart_load.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "core/memory.h"
#include "core/state.h"
#include "frontend/image.h"
#include "frontend/loading.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/pacing.h"
#include "frontend/port_layer.h"
#include "frontend/savestate.h"
#include "frontend/screenshot.h"
#include "frontend/sdd1pack.h"
#include "frontend/speedhack.h"
#include "frontend/startup.h"
#include "frontend/theme.h"
#include "platform/audio.h"
#include "platform/pollux.h"
#include "render/frame_state.h"
#include "render/gfx.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"
#include "sound/spc.h"
#if defined(EMU_FAST_PROGRAM) && defined(EMU_NATIVE_CPU)
#include "fastcore/native_core.h"
#endif

namespace {

char autoload_path[2048];
// Makes main skip the menu for one pass and load_game take autoload_path; load_game clears it on
// both outcomes.
u8 autoload_flag;
u16* g_sub_screen;
// One allocation holding the main and the sub screen's depth buffers, 77824 bytes each.
u8* g_depth_block;
char** g_argv;

void say(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

void make_dir(const char* path) {
    // An existing directory is fine; mkdir reports EEXIST and nothing changes.
    mkdir(path, 0777);
}

// Paints all the pages, because the game may show any of them and the menu's picture would remain
// around a smaller game image.
void fill_all_pages_for_game() {
    for (int i = 0; i < 4; i++) {
        u16* p = frame_buffer_pages.page_pointers[i];
        if (!p) continue;
        hw_fill_page(p, g_theme.background);
        if (g_theme.ingame_bitmap)
            image_blit(p, 0, 0, g_theme.ingame_bitmap, 0, 0, static_cast<int>(g_theme.ingame_bitmap->width),
                       static_cast<int>(g_theme.ingame_bitmap->height));
    }
    // Must follow the loop, which still reads g_theme; main loads the theme again before the next
    // menu.
    theme_reset();
}

void set_region() {
    switch (menu_options.region) {
    case RegionAuto: {
        g_settings.force_pal = g_settings.force_ntsc = 0;
        // The country code in the cartridge header, whose place depends on the memory map. Codes 0
        // and 1 (Japan and North America) run at 60 Hz, and higher ones are taken as PAL.
        u32 at = g_mem.hirom ? 0xFFD9 : 0x7FD9;
        g_settings.pal = g_mem.rom && g_mem.rom[at] > 1;
        break;
    }
    case RegionNtsc: g_settings.pal = 0; g_settings.force_ntsc = 1; g_settings.force_pal = 0; break;
    case RegionPal: g_settings.pal = 1; g_settings.force_ntsc = 0; g_settings.force_pal = 1; break;
    default: break;
    }
    // Derived after the switch, so a forced region and a detected one give matching frame time and
    // rate.
    g_settings.frame_time = g_settings.pal ? g_settings.frame_time_pal : g_settings.frame_time_ntsc;
    g_mem.frame_rate = g_settings.pal ? 50 : 60;
}

// Returns with the code for the next pass.
int load_game() {
    g_settings.speed_hacks = menu_options.speed_hacks;
    // The higher clock is for loading; both ways out set 120 again.
    hw_set_cpu_clock(300);
    char path[4096];
    const char* shown;
    // An autoload path is already complete, and its last part becomes rom_file_name, from which
    // the options' name is made below. Otherwise the browser's directory and file are joined.
    if (autoload_flag) {
        snprintf(path, sizeof path, "%s", autoload_path);
        const char* slash = strrchr(autoload_path, '/');
        const char* name = slash && slash != autoload_path ? slash + 1 : autoload_path;
        // No file has a name of more than 255 bytes.
        snprintf(rom_file_name, kDirLength, "%.255s", name);
        shown = name;
    } else {
        snprintf(path, sizeof path, "%s%s%s", browser_dir, "/", rom_file_name);
        shown = rom_file_name;
    }
    loading_page = frame_buffer_pages.page_pointers[draw_page_index & 3];
    loading_line_y = 45;
    hw_set_text_clip(0, 0, 319, 239);
    if (loading_page) {
        hw_fill_page(loading_page, g_theme.background);
        if (g_theme.loading_bitmap)
            image_blit(loading_page, 0, 0, g_theme.loading_bitmap, 0, 0,
                       static_cast<int>(g_theme.loading_bitmap->width),
                       static_cast<int>(g_theme.loading_bitmap->height));
    }
    hw_set_text_clip(20, 40, 300, 200);
    menu_present_page();
    port_loading_line("Loading Rom...");
    port_loading_line(shown);
    cpu_reset_machine();
    loading_begin();
    if (!cart_load(&g_mem, path)) {
        port_forget_game();
        loading_report_failure(cart_load_failure());
        hw_set_cpu_clock(120);
        // Without this the next pass would skip the menu and try the same file again.
        autoload_flag = 0;
        hw_set_text_clip(0, 0, 319, 239);
        return MenuStay;
    }
    // A game started through autoload is not recorded; one chosen in the browser is.
    if (autoload_flag) autoload_flag = 0;
    else if (!opt_config_put(ConfigLastLoaded, path))
        loading_warn("options/config.ini could not be written: the game is not kept as the last one played.");
    port_loading_line("Loading ROM...OK!");
    port_loading_line("Loading SRAM...");
    port_load_sram();
    port_loading_line("Loading ROM options...");
    char base[kDirLength], ext[kDirLength];
    menu_split_extension(rom_file_name, base, ext);
    // The game's own options come first, then the global ones, then the built-in defaults.
    if (opt_read_options(options_dir, base, 0) != 0) {
        port_loading_line("Not found. Loading global options...");
        if (opt_read_options(options_dir, "menu", 0) != 0) opt_set_defaults();
    }
    if (opt_fixed_fields[0]) {
        char text[320];
        snprintf(text, sizeof text, "Out of range, so the default: %s", opt_fixed_fields);
        // Emptied once copied, so the next load does not report the same fields again.
        opt_fixed_fields[0] = 0;
        loading_warn(text);
    }
    // Needs the checksum of the loaded image, so it follows cart_load.
    if (g_settings.speed_hacks) port_load_speed_hacks(g_mem.rom_crc32);
    // Comes before the clip is widened and the game paints over the page, so the warnings can be
    // read.
    loading_wait_if_warned();
    hw_set_text_clip(0, 0, 319, 239);
    hw_set_cpu_clock(120);
    return MenuResume;
}

#if defined(EMU_FAST_PROGRAM) && defined(EMU_NATIVE_CPU)
// The fast program's frame: the native 65c816 core in place of the frame
// loops, and the same mixing.
void fast_run_frame(s16* slot, int draw) {
    g_frame.render_frame = static_cast<u8>(draw);
    native_run_frame();
    // A null slot asks for a frame without sound, and nothing is mixed.
    if (slot) sdsp_mix_frame(slot, frame_sample_count);
}
#endif

// The hooks the game loop runs frames through.
PacingHooks frame_hooks() {
    PacingHooks h = pacing_default_hooks;
#if defined(EMU_FAST_PROGRAM) && defined(EMU_NATIVE_CPU)
    h.run_frame = fast_run_frame;
    // Repeated on each resume, since another cartridge may have been loaded with other DSP
    // routines.
    native_use_cartridge_dsp();
#endif
    return h;
}

void resume_game(PacingState* pacing) {
    // Passed by address below, so it has to live until pacing_play_game returns.
    const PacingHooks hooks = frame_hooks();
    if (menu_options.render_mode == RenderUnscaled) {
        free(scale_buffer);
        scale_buffer = nullptr;
    } else if (!scale_buffer) {
        // 320 * 240 pixels of 2 bytes. The buffer is kept between resumes and given up only in the
        // unscaled mode.
        scale_buffer = static_cast<u16*>(calloc(1, 153600));
    }
    // An out-of-range setting falls back to entry 8 instead of reading past the table.
    hw_set_cpu_clock(cpu_clock_table[menu_options.cpu_speed < 46 ? menu_options.cpu_speed : 8]);
    fill_all_pages_for_game();
    native_spc_select_table();
    g_settings.ignore_flags = menu_options.ignore_flags;
    g_settings.palette_recompute = 1;
    g_settings.transparencies = menu_options.transparencies ? 1 : 0;
    // Must run before fps is taken from the pal setting below.
    set_region();
    if (!gfx_init()) port_init_failed();
    leave_game_flag = 0;
    int fps = g_settings.pal ? 50 : 60;
    if (menu_options.sound) {
        g_cpu.apu_mode = g_settings.sound_mode = menu_options.audio_hack ? 3 : 1;
        g_settings.core_select = menu_options.emulation;
        int rate = sound_rate_table[menu_options.sound_rate < 3 ? menu_options.sound_rate : 0];
        g_settings.output_rate = static_cast<u32>(rate);
        g_settings.stereo = menu_options.stereo;
        // Samples for one frame, counting both channels in stereo: a rate of 44100 at 60 frames
        // would give 735, or 1470 in stereo.
        frame_sample_count = rate / fps;
        if (g_settings.stereo) frame_sample_count *= 2;
        audio_open(rate, 16, g_settings.stereo, fps);
        g_sound_mixer.output_rate = rate;
        g_sound_mixer.stereo = g_settings.stereo;
        sdsp_set_output_rate(rate);
        g_sound_mixer.mute = 0;
        audio_set_pcm_volume(menu_options.volume, menu_options.volume);
        pacing_play_game(pacing, 1, menu_options.frameskip, static_cast<u32>(fps), &hooks);
    } else {
        // Both mode fields are cleared, or a value from an earlier resume with sound would remain.
        g_settings.sound_mode = 0;
        g_cpu.apu_mode = 0;
        pacing_play_game(pacing, 0, menu_options.frameskip, static_cast<u32>(fps), &hooks);
    }
    // Reached when the player leaves the game; in manual mode saving is left to the menu.
    if (menu_options.sram_mode != SramManual) port_save_sram();
}

// After the menu's exit, or when the program is left from outside.
int finish() {
    hw_exit_stub(100);
    theme_reset();
    free(g_sub_screen);
    free(g_depth_block);
    free(scale_buffer);
    // The pointer is shared with other code, so it must not keep the freed address.
    scale_buffer = nullptr;
    return hw_return_to_launcher() == 0 ? 0 : 1;
}

// The desktop window was closed: the battery save the game wrote (in every
// save mode: there is no later chance to choose "Save SRAM") and the options
// are written, then the program ends.
void leave_from_outside() {
    port_save_sram();
    opt_write_file(options_dir, "menu", "opt", &menu_options, sizeof menu_options, 1);
    fflush(stdout);
    // Ends the process here, so control does not go back into the loop that called the handler.
    exit(finish());
}

}  // namespace

int main(int argc, char** argv) {
    g_argv = argv;
#if defined(EMU_FAST_PROGRAM)
#if defined(EMU_NATIVE_CPU)
    // The core's memory calls are built for one way of storing pc.
    if (!native_core_probe()) return 1;
#else
    fprintf(stderr, "emulator-fast: this build has no native 65c816 core (it runs on the handheld's ARM only)\n");
    return 1;
#endif
#endif
    // The kernel modules lie beside the program.
    char self[1011];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        // readlink writes no terminator; the size passed above leaves room for it.
        self[n] = 0;
        hw_set_program_path(self);
    } else {
        hw_set_program_path(argv[0]);
    }
    g_freeze_stream = {port_freeze_open, port_freeze_read, port_freeze_write, port_freeze_close};

    // The three data directories are built from this path, so it has to be settled first.
    if (!getcwd(start_dir, 255)) snprintf(start_dir, kDirLength, "%s", ".");
    menu_fix_slashes(start_dir);
    snprintf(options_dir, kWideDirLength, "%s%s%s", start_dir, "/", "options");
    snprintf(sram_dir, kWideDirLength, "%s%s%s", start_dir, "/", "sram");
    snprintf(savestate_dir, kWideDirLength, "%s%s%s", start_dir, "/", "savestate");

    // Needs privileges; without them the call fails and the program runs at normal priority.
    setpriority(PRIO_PROCESS, 0, -20);
    input_clear_menu_keys();
    make_dir(options_dir);
    make_dir(sram_dir);
    make_dir(savestate_dir);

    say("Loading global menu options\r\n");
    if (opt_read_options(options_dir, "menu", 0) != 0) {
        say("Failed to load global options, so using defaults\r\n");
        opt_set_defaults();
    }
    say("Loading default rom directory\r\n");
    // The browser writes romdir.opt without a terminator. Clearing the buffer and reading one byte
    // less than its size keeps the string ended.
    memset(default_rom_dir, 0, kDirLength);
    if (opt_read_file(options_dir, "romdir", "opt", default_rom_dir, kDirLength - 1, 0) != 0) {
        say("Failed to default rom dir, so using current dir\r\n");
        snprintf(default_rom_dir, kDirLength, "%s", start_dir);
    }
    // A saved directory that can no longer be opened gives way to the start directory.
    if (DIR* d = opendir(default_rom_dir)) closedir(d);
    else snprintf(default_rom_dir, kDirLength, "%s", start_dir);
    snprintf(browser_dir, kWideDirLength, "%s", default_rom_dir);

    if (!hw_init(16, 0, 1)) {
        // The launcher gets the device back all the same.
        fprintf(stderr, "The display could not be set up: leaving\n");
        fflush(stdout);
        hw_return_to_launcher();
        return 1;
    }
    menu_prepare_builtin_images();

    g_settings = CoreSettings{};
    core_settings_defaults(&g_settings);
    // Uses cycles_per_line, so it must follow the defaults. It is 256/342 of a line: 1364 cycles
    // would give 349184 / 342 = 1021.
    g_settings.hblank_start = (g_settings.cycles_per_line << 8) / 342;

    g_render.main_screen = frame_buffer_pages.page_pointers[draw_page_index & 3];
    g_sub_screen = static_cast<u16*>(calloc(1, 307200));
    g_depth_block = static_cast<u8*>(calloc(1, 155648));
    g_render.sub_screen = g_sub_screen;
    g_render.main_screen_depth = reinterpret_cast<DepthBuffer>(g_depth_block);
    // The second half of the block; a failed allocation stays null here instead of becoming a
    // small false address.
    g_render.sub_screen_depth = reinterpret_cast<DepthBuffer>(g_depth_block ? g_depth_block + 77824 : nullptr);
    // Distance in 16-bit pixels, not bytes, from the main screen to the sub screen. The two are
    // separate allocations, so it is computed on integers.
    g_render.sub_screen_offset = static_cast<s32>(
        (reinterpret_cast<intptr_t>(g_sub_screen) - reinterpret_cast<intptr_t>(g_render.main_screen)) / 2);
    scale_buffer = static_cast<u16*>(calloc(1, 153600));

    // startup_allocate runs only when the three buffers exist, and port_init_failed is called only
    // when one of them is missing.
    if (!g_sub_screen || !g_depth_block || !scale_buffer || !startup_allocate(&startup_alloc_steps)) {
        if (!g_sub_screen || !g_depth_block || !scale_buffer) port_init_failed();
        fflush(stdout);
        hw_return_to_launcher();
        return 1;
    }

    int code = MenuStay;
    // The command line wins over the autoload option.
    if (argc > 1) {
        // One image named on the command line starts at once.
        snprintf(autoload_path, sizeof autoload_path, "%s", argv[1]);
        autoload_flag = 1;
        code = MenuLoadRom;
    } else if (menu_options.autoload == 1) {
        opt_config_get(ConfigLastLoaded, autoload_path, sizeof autoload_path);
        autoload_flag = 1;
        code = MenuLoadRom;
    }
    // Set this late because the handler writes menu_options and frees the buffers, which must both
    // be ready.
    hw_quit_handler = leave_from_outside;

    // Lives outside the loop, so pacing carries over from one resume to the next.
    PacingState pacing{};
    for (;;) {
        // Silent during the menu and loading; resume_game lifts it when sound is on.
        g_sound_mixer.mute = 1;
        if (!autoload_flag) {
            // Taken before the menu draws, while the page last shown is still intact.
            image_capture_page(frame_buffer_pages.page_pointers[hw_shown_page() & 3]);
            theme_load_configured();
            code = menu_run(code);
            image_release_capture();
        }
        if (code == MenuExit) break;
        if (code == MenuLoadRom) {
            code = load_game();
            // After a failed load the code is MenuStay and the flag is clear, so the next pass
            // opens the menu.
            if (code != MenuResume) continue;
        } else if (code == MenuReset) {
            g_settings.speed_hacks = menu_options.speed_hacks;
            g_settings.core_select = menu_options.emulation;
            // A reset restarts the game already in memory, without reading the file again.
            cpu_reset_machine();
        } else if (code != MenuResume) {
            continue;
        }
        resume_game(&pacing);
        // The menu opened after leaving a game receives this code.
        code = MenuResume;
    }

    return finish();
}
