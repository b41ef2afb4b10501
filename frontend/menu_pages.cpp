// Menu pages: Main Menu, save-state pages, SNES Options, Advanced Hacks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/freeze.h"
#include "frontend/browser.h"
#include "frontend/menu.h"
#include "frontend/menu_pages.h"
#include "frontend/options.h"
#include "frontend/screenshot.h"
#include "frontend/theme.h"
#include "platform/pollux.h"

// Runs the menu as nested polling loops, with menu_run at the root and the option, hack and
// save-state pages called from it. A list page polls the keys, moves the focus, acts on the
// focused row, refills the shared label table, then draws and flips. Option changes go straight
// into menu_options, and files are touched only by the rows that load, save or delete. Save states
// go through a ten-slot table built for one ROM name. A loaded state travels back as 100, then 1,
// and ends menu_run with the caller's own code.
SaveSlot save_slots[10];
// Covers the ten slots as a whole: if one name or path does not fit, none of them is used.
int save_slots_usable;
// The ROM name the slot table was built for. It starts empty while a loaded game's name never is,
// so the first visit builds the table, and a change of game rebuilds it.
char save_slot_owner[kDirLength];

namespace {

// Reset on each entry to menu_run, so one successful screenshot is allowed per visit to the menu.
int g_screenshot_saved;

bool game_loaded() { return rom_file_name[0] != 0; }

// Text beyond 49 characters is cut. The row number is not checked, so i must stay below
// kMenuLabelCount.
void label(int i, const char* text) { snprintf(menu_labels[i], kMenuLabelLength, "%s", text); }

void fill_main_labels() {
    memset(menu_labels, 0, sizeof menu_labels);
    label(0, "Return To Game");
    label(1, "Select Rom");
    label(2, "Manage Save States");
    label(3, "Save SRAM");
    label(4, g_screenshot_saved ? "[Screenshot already saved]" : "Save Screenshot");
    label(5, "SNES Options");
    label(6, "Reset Game");
    label(7, "Exit Application");
}

const char* on_off(int v) { return v ? "ON" : "OFF"; }

// Wraps v by dir within lo..hi.
int step(int v, int dir, int lo, int hi) {
    // Works in int so that one below zero can be seen before the callers narrow to u8. With
    // 0..100, 100 stepped by +1 gives 0, and 0 stepped by -1 gives 100.
    v += dir;
    if (v > hi) return lo;
    if (v < lo) return hi;
    return v;
}

// The game's option file base name: rom_file_name without its extension.
void game_base(char* base, char* ext) { menu_split_extension(rom_file_name, base, ext); }

// Waits for 100 idle reads in total, so the button that left the menu is no longer down when the
// caller goes on.
void release_keys() {
    int idle = 0;
    while (idle < 100)
        if ((menu_read_buttons() & kMenuKeyMask) == 0) idle++;
}

}  // namespace

// Row numbers here must match the cases in menu_change_option and menu_options_page. The range
// tests also guard the table lookups; a value outside its range leaves that row's text untouched.
void menu_fill_option_labels() {
    const MenuOptions& o = menu_options;
    char t[kMenuLabelLength];
    if (o.sound <= 1) label(0, o.sound ? "Sound: ON" : "Sound: OFF");
    if (o.sound_rate <= 2) {
        snprintf(t, sizeof t, o.stereo ? "Sound Rate: %d stereo" : "Sound Rate: %d mono",
                 sound_rate_table[o.sound_rate]);
        label(1, t);
    }
    snprintf(t, sizeof t, "Volume: %d", o.volume);
    label(2, t);
    // Stored 0 means automatic and any other value is one more than the number shown: 1 reads as
    // "Frameskip: 0" and 6 as "Frameskip: 5".
    if (o.frameskip == 0) label(3, "Frameskip: AUTO");
    else {
        snprintf(t, sizeof t, "Frameskip: %d", o.frameskip - 1);
        label(3, t);
    }
    static const char* const regions[3] = {"Region: AUTO", "Region: NTSC", "Region: PAL"};
    if (o.region <= 2) label(4, regions[o.region]);
    if (o.show_fps <= 1) label(5, o.show_fps ? "Show FPS: ON" : "Show FPS: OFF");
    if (o.transparencies <= 1) label(6, o.transparencies ? "Transparencies: ON" : "Transparencies: OFF");
    // The option holds an index into cpu_clock_table, not a clock: index 0 shows 200 and index 45
    // shows 900.
    if (o.cpu_speed < 46) {
        snprintf(t, sizeof t, "Cpu Speed: %d", cpu_clock_table[o.cpu_speed]);
        label(7, t);
    }
    label(8, o.render_mode == RenderScaled             ? "Render Mode: Scaled"
             : o.render_mode == RenderHorizontalScaled ? "Render Mode: Horizontal Scaled"
                                                       : "Render Mode: Unscaled");
    if (o.swap_buttons <= 1) label(9, o.swap_buttons ? "Action Buttons: Swapped" : "Action Buttons: Normal");
    if (o.emulation <= 1)
        label(10, o.emulation ? "Emulation (Reset Required): Fast" : "Emulation (Reset Required): Compatible");
    if (o.autoload <= 1)
        label(11, o.autoload ? "Load last played ROM at startup: ON" : "Load last played ROM at startup: OFF");
    label(12, "Advanced hacks");
    static const char* const sram[3] = {"Saving SRAM: Manual", "Saving SRAM: Automatic",
                                        "Saving SRAM: Manual + indicator"};
    if (o.sram_mode <= 2) label(13, sram[o.sram_mode]);
    label(14, "Load Global Settings");
    label(15, "Save Global Settings");
    label(16, "Delete Global Settings");
    label(17, "Load Settings For Current Game");
    label(18, "Save Settings For Current Game");
    label(19, "Delete Settings For Current Game");
    label(20, "Save Current Rom Directory");
    label(21, "Reset Default Rom Directory");
    label(22, "Back");
}

// Plain switches flip whichever way dir points. Row 12 and rows 14 to 22 have no value to change
// and fall to the default; they respond to B in menu_options_page.
void menu_change_option(int item, int dir) {
    MenuOptions& o = menu_options;
    switch (item) {
    case 0: o.sound ^= 1; break;
    case 1:
        // Rate and stereo form one ring of six settings. Going right, 22050 mono becomes 22050
        // stereo, then 32000 mono, and 44100 stereo returns to 22050 mono. Going left walks the
        // same ring backwards, where adding 2 modulo 3 steps the rate down by one.
        if (dir > 0) {
            if (!o.stereo) o.stereo = 1;
            else { o.stereo = 0; o.sound_rate = static_cast<u8>((o.sound_rate + 1) % 3); }
        } else {
            if (o.stereo) o.stereo = 0;
            else { o.stereo = 1; o.sound_rate = static_cast<u8>((o.sound_rate + 2) % 3); }
        }
        break;
    case 2: o.volume = static_cast<u8>(step(o.volume, dir, 0, 100)); break;
    case 3: o.frameskip = static_cast<u8>(step(o.frameskip, dir, 0, 6)); break;
    case 4: o.region = static_cast<u8>(step(o.region, dir, 0, 2)); break;
    case 5: o.show_fps ^= 1; break;
    case 6: o.transparencies ^= 1; break;
    case 7: o.cpu_speed = static_cast<u8>(step(o.cpu_speed, dir, 0, 45)); break;
    case 8: o.render_mode = static_cast<u8>(step(o.render_mode, dir, 0, 2)); break;
    case 9: o.swap_buttons ^= 1; break;
    case 10: o.emulation ^= 1; break;
    case 11: o.autoload ^= 1; break;
    // Moves forward for both directions, and a value above 2 also lands on 0.
    case 13: o.sram_mode = static_cast<u8>(o.sram_mode >= 2 ? 0 : o.sram_mode + 1); break;
    default: break;
    }
}

namespace {

// Indexed by row together with kIgnoreBits, so a new or moved row needs the same change in both
// tables.
const char* const kAdvancedNames[11] = {
    "Audio Performance hack", "Apply snesadvance.dat on ROM load", "Ignore Palette writes",
    "Ignore Fixed Colour", "Ignore Windows clipping", "Ignore Add/Sub modes", "Ignore objects layer",
    "Ignore background layer 0", "Ignore background layer 1", "Ignore background layer 2",
    "Ignore background layer 3"};
// The first two entries are 0 because those rows live in audio_hack and speed_hacks. The rest
// follow the row order, not the bit order.
const u16 kIgnoreBits[11] = {0, 0, 0x8, 0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100};

}  // namespace

void menu_fill_advanced_labels() {
    const MenuOptions& o = menu_options;
    for (int i = 0; i < 11; i++) {
        // Rows 0 and 1 look at bit 0 of their own fields, the others at their mask in
        // ignore_flags. With ignore_flags at 0x9, rows 2 and 3 read ON.
        int v = i == 0 ? o.audio_hack & 1 : i == 1 ? o.speed_hacks & 1 : (o.ignore_flags & kIgnoreBits[i]) != 0;
        char t[kMenuLabelLength];
        snprintf(t, sizeof t, "%s: %s", kAdvancedNames[i], on_off(v));
        label(i, t);
    }
    label(11, "Back");
}

// Row 11, "Back", matches no branch, so Left and Right do nothing there.
void menu_change_advanced(int item) {
    MenuOptions& o = menu_options;
    if (item == 0) o.audio_hack ^= 1;
    else if (item == 1) o.speed_hacks ^= 1;
    else if (item >= 2 && item <= 10) o.ignore_flags = static_cast<u16>(o.ignore_flags ^ kIgnoreBits[item]);
}

// Each change takes effect in menu_options at once; leaving with X keeps it just as "Back" does.
// Clearing the header flags on the way out makes the calling page repaint its header and title
// over this one's.
void menu_advanced_page() {
    int focus = 0, scroll = 0;
    menu_clear_header_flags();
    for (;;) {
        input_poll_menu_keys();
        menu_list_step(12, &focus, &scroll);
        if (input_fired(ButtonLeft) || input_fired(ButtonRight)) menu_change_advanced(focus);
        // Tested after the step, so it sees the focus as moved in this same pass. B on any other
        // row does nothing.
        if (input_pressed(ButtonX) || (input_pressed(ButtonB) && focus == 11)) break;
        menu_fill_advanced_labels();
        menu_draw_list_page("SNES Advanced Hacks", 12, scroll, focus);
        menu_present_page();
    }
    menu_clear_header_flags();
}

void menu_options_page() {
    int focus = 0, scroll = 0;
    menu_clear_header_flags();
    memset(menu_labels, 0, sizeof menu_labels);
    for (;;) {
        input_poll_menu_keys();
        menu_list_step(23, &focus, &scroll);
        // Uses the fired flags, so holding Left or Right keeps changing a value, while B and X
        // below need a fresh press and act once per press.
        if (input_fired(ButtonLeft)) menu_change_option(focus, -1);
        if (input_fired(ButtonRight)) menu_change_option(focus, 1);
        if (input_pressed(ButtonX)) break;
        if (input_pressed(ButtonB)) {
            char base[kDirLength], ext[kDirLength];
            if (focus == 22) break;
            switch (focus) {
            // The nested page returns on the poll that saw its closing press. The next poll here
            // raises that count to 2 if the button is still down, so the same press does not close
            // this page too.
            case 12: menu_advanced_page(); break;
            case 14: opt_read_options(options_dir, "menu", 1); break;
            case 15:
                // opt_write_file reports success as 0, so any other result brings up the dialog.
                if (opt_write_file(options_dir, "menu", "opt", &menu_options, sizeof menu_options, 1) != 0)
                    menu_show_failure("Save Global Settings failed:", "options/menu.opt stays as it was.");
                break;
            case 16: opt_delete_file(options_dir, "menu", "opt", 1); break;
            case 17:
            case 18:
            case 19:
                // The per-game rows need a ROM name to derive the file name from; with no game
                // loaded they do nothing.
                if (!game_loaded()) break;
                game_base(base, ext);
                if (focus == 17) opt_read_options(options_dir, base, 1);
                else if (focus == 18) {
                    if (opt_write_file(options_dir, base, "opt", &menu_options, sizeof menu_options, 1) != 0)
                        menu_show_failure("Save Settings For Current Game failed:", "its option file stays as it was.");
                }
                else opt_delete_file(options_dir, base, "opt", 1);
                break;
            case 20:
                // Writes the directory's characters without a terminating zero. default_rom_dir
                // follows only after a successful write, so the running setting and the file do
                // not drift apart on failure.
                if (opt_write_file(options_dir, "romdir", "opt", browser_dir, strlen(browser_dir), 1) == 0)
                    snprintf(default_rom_dir, kDirLength, "%s", browser_dir);
                else
                    menu_show_failure("Save Current Rom Directory failed:", "options/romdir.opt stays as it was.");
                break;
            case 21:
                opt_delete_file(options_dir, "romdir", "opt", 1);
                snprintf(default_rom_dir, kDirLength, "%s", start_dir);
                break;
            default: break;
            }
        }
        // Filled on each pass, after the actions, so a loaded file shows at once and the rows
        // overwritten by the advanced page come back.
        menu_fill_option_labels();
        menu_draw_list_page("SNES Options", 23, scroll, focus);
        menu_present_page();
    }
    menu_clear_header_flags();
}

// Derives ten names from the ROM name without its extension: base "game" gives game.sv0 to
// game.sv9 under savestate_dir. The owner is recorded even when the names do not fit, so the work
// is not repeated until the ROM name changes.
int menu_build_save_slots() {
    char base[kDirLength], ext[kDirLength];
    game_base(base, ext);
    snprintf(save_slot_owner, sizeof save_slot_owner, "%s", rom_file_name);
    save_slots_usable = 1;
    for (int i = 0; i < 10; i++) {
        SaveSlot& s = save_slots[i];
        char name[sizeof s.file_name];
        const int n = snprintf(name, sizeof name, "%s.sv%d", base, i);
        const int m = snprintf(s.path, sizeof s.path, "%s/%s", savestate_dir, name);
        memcpy(s.file_name, name, sizeof name);
        // snprintf returns the length it wanted to write, so a result equal to the buffer size
        // already means that the text was cut. A cut name could stand for a different file.
        if (n < 0 || n >= static_cast<int>(sizeof s.file_name) || m < 0 || m >= static_cast<int>(sizeof s.path))
            save_slots_usable = 0;
    }
    // Runs as a second loop because save_slots_usable is final only after all ten names are built.
    for (int i = 0; i < 10; i++) {
        SaveSlot& s = save_slots[i];
        if (!save_slots_usable) {
            memset(&s, 0, sizeof s);
            continue;
        }
        // Whatever holds the name counts as used; only a regular file is
        // ever opened (a FIFO would wait in open).
        struct stat st;
        s.exists = stat(s.path, &st) == 0;
    }
    return save_slots_usable;
}

// action is 0 to save, 1 to load and 2 to delete, and also picks the texts. Returns 100 when a
// state was loaded, otherwise 0. The exists flags are read from disk only when the table is built;
// after that, the Save and Delete steps here keep them current.
int menu_save_states(int action) {
    if (!game_loaded()) return 0;
    if (strcmp(rom_file_name, save_slot_owner) != 0) menu_build_save_slots();
    if (!save_slots_usable) {
        menu_show_failure("The game's file name is too long", "for save state files.");
        return 0;
    }
    // Check is resolved to Free or Used on each pass that shows a slot. Save, Load and Delete are
    // set by B and last for one pass.
    enum { Check, Free, Used, Save, Load, Delete } state = Check;
    static const char* const titles[3] = {"Save State", "Load State", "Delete State"};
    static const char* const press[3] = {"Press B to overwrite", "Press B to load", "Press B to delete"};
    int slot = 0;
    menu_clear_header_flags();
    for (;;) {
        input_poll_menu_keys();
        // Slot -1 is the "Return To Menu" row, so Up from slot 0 goes to -1 and from there to 9. A
        // new slot goes back to Check because the old state described another one.
        if (input_pressed(ButtonUp)) { slot = slot <= -1 ? 9 : slot - 1; state = Check; }
        if (input_pressed(ButtonDown)) { slot = slot >= 9 ? -1 : slot + 1; state = Check; }
        if (input_pressed(ButtonX) || (input_pressed(ButtonB) && slot == -1)) return 0;
        if (input_pressed(ButtonB) && slot >= 0) {
            if (action == 0) state = Save;
            else if (action == 1 && save_slots[slot].exists) state = Load;
            else if (action == 2 && save_slots[slot].exists &&
                     menu_confirm("Are you sure you want to delete", "this save?", "", 0) == 0)
                state = Delete;
        }
        // Read after the dialog, whose page flips have moved draw_page_index on.
        int page = draw_page_index;
        menu_draw_background(page);
        menu_draw_header(page);
        menu_draw_text(6, 35, titles[action % 3], g_theme.text_title, page);
        menu_draw_text(12, 230, "Press UP and DOWN to change save slot", 0xFBC5, page);
        if (slot >= 0) {
            char t[16];
            snprintf(t, sizeof t, "SLOT %d", slot);
            menu_draw_focus_bar(page, 56);
            menu_draw_text(136, 60, t, g_theme.text_item, page);
        } else {
            menu_draw_focus_bar(page, 141);
            menu_draw_text(8, 145, "Return To Menu", g_theme.text_focus, page);
            // Presents and starts the next pass here, so -1 never reaches save_slots as an index.
            menu_present_page();
            continue;
        }
        if (state == Check) state = save_slots[slot].exists ? Used : Free;
        SaveSlot& s = save_slots[slot];
        switch (state) {
        case Free:
            menu_draw_text(144, 145, "FREE", g_theme.text_item, page);
            menu_present_page();
            break;
        case Used: {
            menu_draw_text(124, 145, "Slot used", g_theme.text_item, page);
            const char* p = press[action % 3];
            // Centres the text on x 160 by taking 4 pixels off per character: the 15 characters of
            // "Press B to load" start at 100.
            menu_draw_text(160 - static_cast<int>(strlen(p)) * 4, 175, p, g_theme.text_item, page);
            menu_present_page();
            break;
        }
        case Save:
            menu_draw_text(124, 145, "Saving...", g_theme.text_item, page);
            // Flips before the work starts, so the message is on screen while the state is
            // written.
            menu_present_page();
            hw_set_cpu_clock(300);
            {
                const int saved = freeze_save(s.path);
                sync();
                // Returns to the clock that menu_run sets, on success and failure alike, before a
                // dialog can open.
                hw_set_cpu_clock(120);
                // A failed write leaves the slot's old file (or none) in place.
                if (saved) s.exists = 1;
                else menu_show_failure("Save State failed: the slot", "keeps what it held before.");
            }
            // Without the return to Check, the next pass would save again.
            state = Check;
            break;
        case Load:
            menu_draw_text(116, 145, "loading....", g_theme.text_item, page);
            menu_present_page();
            if (!freeze_load(s.path)) {
                // Nothing of the game changed: stay on the page.
                menu_show_failure("Load State failed: the game", "goes on as it was.");
                state = Check;
                menu_clear_header_flags();
                break;
            }
            menu_clear_header_flags();
            // Told apart from the plain 0 by save_state_list, which then closes the menu.
            return 100;
        case Delete:
            menu_draw_text(116, 145, "Deleting....", g_theme.text_item, page);
            menu_present_page();
            unlink(s.path);
            sync();
            s.exists = 0;
            state = Check;
            break;
        default: menu_present_page(); break;
        }
    }
}

namespace {

// The Save States list; returns 1 when a state was loaded.
int save_state_list() {
    // The rows are not in action order: Load is row 0 but action 1, Save is row 1 but action 0,
    // and Delete is 2 in both.
    int focus = 0, scroll = 0;
    menu_clear_header_flags();
    for (;;) {
        input_poll_menu_keys();
        menu_list_step(4, &focus, &scroll);
        if (input_pressed(ButtonX)) break;
        if (input_pressed(ButtonB)) {
            if (focus == 3) break;
            if (focus == 0) {
                if (menu_save_states(1) == 100) return 1;
            } else {
                menu_save_states(focus == 1 ? 0 : 2);
            }
            // menu_save_states returns 0 without clearing the flags, so its title would otherwise
            // stay under this list's.
            menu_clear_header_flags();
        }
        memset(menu_labels, 0, sizeof menu_labels);
        label(0, "Load State");
        label(1, "Save State");
        label(2, "Delete State");
        label(3, "Back");
        menu_draw_list_page("Save States", 4, scroll, focus);
        menu_present_page();
    }
    menu_clear_header_flags();
    return 0;
}

}  // namespace

// Returns code to go back to the game, or MenuLoadRom, MenuReset or MenuExit. code must not be
// negative, since the loop takes a negative result as "still open".
int menu_run(int code) {
    g_screenshot_saved = 0;
    hw_set_cpu_clock(120);
    hw_init(16, draw_page_index, 1);
    // Blanks the first page before it is shown, so old frame contents do not flash up.
    if (u16* p = menu_page(draw_page_index)) hw_fill_page(p, 0);
    menu_present_page();
    menu_clear_header_flags();
    // Cleared before the dialog, so the failure is reported once and not on the next entry.
    if (sram_failure_unshown) {
        // The write when the game was left failed.
        sram_failure_unshown = 0;
        menu_show_failure("Save SRAM failed: the game's save", "stays in memory; try again.");
    }
    // An option file read without the menu (at start-up) had values out
    // of range.
    opt_show_fixed_fields();
    fill_main_labels();
    int focus = 0, scroll = 0;
    int result = -1;
    while (result < 0) {
        input_poll_menu_keys();
        menu_list_step(8, &focus, &scroll);
        // X leaves only when there is a game to return to; without one it does nothing.
        if (input_pressed(ButtonX) && game_loaded()) {
            result = code;
        } else if (input_pressed(ButtonB)) {
            switch (focus) {
            case 0:
                if (game_loaded()) result = code;
                break;
            case 1:
                // Each visit to the browser begins at the default directory, not where the last
                // one ended.
                snprintf(browser_dir, kWideDirLength, "%s", default_rom_dir);
                if (menu_rom_browser(0) == 1) result = MenuLoadRom;
                menu_clear_header_flags();
                break;
            case 2:
                // save_state_list gives 1 only after a load, and the menu then closes so that play
                // goes on from the loaded state.
                if (game_loaded() && save_state_list()) result = code;
                break;
            case 3:
                if (game_loaded() && !port_save_sram()) {
                    // The player is told right here, so the pending notice for the next menu entry
                    // is dropped.
                    sram_failure_unshown = 0;
                    menu_show_failure("Save SRAM failed: the game's save", "stays in memory; try again.");
                }
                break;
            case 4:
                if (!game_loaded()) {
                    // The capture is the menu itself: it is no game's preview.
                    menu_show_failure("No game loaded:", "no screenshot was saved.");
                } else if (!g_screenshot_saved) {
                    menu_draw_status("Saving screenshot...", 1);
                    // Success changes row 4's label and makes further presses do nothing; after a
                    // failure the flag stays 0 and the player can try again.
                    if (image_save_screenshot() == 0) g_screenshot_saved = 1;
                    else menu_show_failure("Save Screenshot failed:", "the picture was not written.");
                }
                break;
            case 5: menu_options_page(); break;
            case 6:
                if (game_loaded()) result = MenuReset;
                break;
            case 7:
                // Leaving drops nothing: an unsaved battery save is written
                // in every save mode, and the menu stays when it cannot be.
                if (game_loaded() && !port_save_sram()) {
                    sram_failure_unshown = 0;
                    menu_show_failure("Save SRAM failed: the game's save", "stays in memory; not leaving.");
                } else {
                    result = MenuExit;
                }
                break;
            default: break;
            }
            // Sub-pages write their own rows into the shared labels, and the screenshot row may
            // have changed, so the main rows are restored after each B press.
            fill_main_labels();
        }
        // Leaves before another menu page is drawn and flipped.
        if (result >= 0) break;
        menu_draw_list_page("Main Menu", 8, scroll, focus);
        menu_present_page();
    }
    release_keys();
    return result;
}
