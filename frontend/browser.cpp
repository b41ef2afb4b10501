// ROM browser page.
#include "frontend/browser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frontend/image.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/screenshot.h"
#include "frontend/theme.h"
#include "platform/pollux.h"

// Rows below kRomListFixed are menu commands; the directories found follow, then the game files.
RomListEntry rom_list[kRomListMax];
int rom_list_count;
// Row of the last loaded game after a scan, or -1 when it is not listed.
int rom_initial_focus = -1;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

void show_lines(const char* a, const char* b) {
    int page = draw_page_index;
    menu_draw_background(page);
    menu_draw_header(page);
    menu_draw_text(8, 120, a, g_theme.text_item, page);
    if (b) menu_draw_text(8, 130, b, g_theme.text_item, page);
    menu_present_page();
}

// Inserts at index, moving the later entries up.
void insert_at(int index, const char* name, int is_dir) {
    // Needs rom_list_count below kRomListMax on entry, because the last entry moves one slot up.
    // With 6 entries and index 4, entries 4 and 5 move to 5 and 6; when index equals the count
    // nothing moves.
    memmove(&rom_list[index + 1], &rom_list[index],
            sizeof(RomListEntry) * static_cast<size_t>(rom_list_count - index));
    snprintf(rom_list[index].name, sizeof rom_list[index].name, "%s", name);
    rom_list[index].is_directory = static_cast<u8>(is_dir);
    rom_list_count++;
}

int is_directory_entry(const struct dirent* e) {
    if (e->d_type == DT_DIR) return 1;
    // An unknown type or a link says nothing about what lies behind it, so these two go on to
    // stat, which follows links. Other types are settled without a system call.
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return 0;
    char path[kWideDirLength + 260];
    int n = snprintf(path, sizeof path, "%s/%s", browser_dir, e->d_name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Ignores ASCII case, and a name that ends first sorts after the longer one: "Mario" against
// "Mario 2" gives 1, so "Mario 2" is listed first. The scan relies on 1 meaning that a belongs
// after b.
int menu_compare_names(const char* a, const char* b) {
    for (size_t i = 0;; i++) {
        char ca = upper(a[i]), cb = upper(b[i]);
        if (!ca && !cb) return 0;
        if (!ca) return 1;
        if (!cb) return -1;
        // Compared unsigned, so bytes from 0x80 up sort after the ASCII letters.
        if (ca != cb) return static_cast<unsigned char>(ca) > static_cast<unsigned char>(cb) ? 1 : -1;
    }
}

int menu_is_game_file(const char* name) {
    size_t n = strlen(name);
    char base[260], ext[260];
    if (n >= sizeof base) return 0;
    menu_split_extension(name, base, ext);
    const char* kinds[3] = {"zip", "smc", "sfc"};
    for (const char* k : kinds) {
        size_t i = 0;
        while (k[i] && upper(ext[i]) == upper(k[i])) i++;
        // Both strings must end together: for "smcx" the kind runs out first and the name is
        // refused.
        if (!k[i] && !ext[i]) return 1;
    }
    return 0;
}

// Rebuilds the table from browser_dir by insertion sort. Throughout the loop directories occupy
// kRomListFixed up to dir_end and files occupy dir_end up to rom_list_count, each run in
// menu_compare_names order.
int menu_scan_directory() {
    show_lines("Getting Directory Info...", nullptr);
    for (int i = 0; i < rom_list_count && i < kRomListMax; i++) rom_list[i].name[0] = 0;
    // Row 3 is given no text below, so it stays a blank line between the commands and the listing.
    memset(rom_list, 0, sizeof(RomListEntry) * kRomListFixed);
    snprintf(rom_list[0].name, sizeof rom_list[0].name, "%s", "Save As Default Directory");
    snprintf(rom_list[1].name, sizeof rom_list[1].name, "%s", "Back To Main Menu");
    snprintf(rom_list[2].name, sizeof rom_list[2].name, "%s", "Parent Directory");
    rom_list_count = kRomListFixed;
    rom_initial_focus = -1;

    DIR* dir = opendir(browser_dir);
    if (!dir) {
        show_lines("Failed to open directory!", nullptr);
        input_wait_button();
        // The command rows are already in place, so the page can still lead to the parent
        // directory.
        return kRomListFixed;
    }
    int dir_end = kRomListFixed;  // first index after the directory run
    while (struct dirent* e = readdir(dir)) {
        // Drops "." and ".." together with hidden names.
        if (e->d_name[0] == '.') continue;
        int is_dir = is_directory_entry(e);
        if (!is_dir && !menu_is_game_file(e->d_name)) continue;
        // Tested before the insertion, which needs a free slot; what was read so far stays listed.
        if (rom_list_count >= kRomListMax) {
            char text[64];
            snprintf(text, sizeof text, "Max rom limit exceeded! %d max", kRomListMax);
            show_lines(text, "Please reduce number of roms");
            input_wait_button();
            break;
        }
        int at;
        if (is_dir) {
            at = kRomListFixed;
            while (at < dir_end && menu_compare_names(rom_list[at].name, e->d_name) != 1) at++;
            // The new directory pushes the files up by one, so their start moves with them.
            dir_end++;
        } else {
            at = dir_end;
            while (at < rom_list_count && menu_compare_names(rom_list[at].name, e->d_name) != 1) at++;
        }
        insert_at(at, e->d_name, is_dir);
    }
    closedir(dir);

    char last[1025];
    opt_config_get(ConfigLastLoaded, last, sizeof last);
    if (browser_dir[0] && strstr(last, browser_dir)) {
        const char* slash = strrchr(last, '/');
        const char* tail = slash ? slash + 1 : "";
        for (int i = kRomListFixed; i < rom_list_count; i++) {
            if (rom_list[i].is_directory) continue;
            size_t n = strlen(rom_list[i].name);
            // Compared over the entry's own length; if several entries match, the last one stands.
            if (strncmp(rom_list[i].name, tail, n) == 0) rom_initial_focus = i;
        }
    }
    return rom_list_count;
}

void menu_parent_directory(char* dir) {
    size_t n = strlen(dir);
    // "/games/snes" becomes "/games", which then stays as it is because index 0 is not examined. A
    // string without a separator is left unchanged.
    for (size_t i = n; i-- > 1;) {
        if (dir[i] == '/' || dir[i] == '\\') {
            dir[i] = 0;
            return;
        }
    }
}

void menu_remove_entry(int index) {
    if (index < 0 || index >= rom_list_count) return;
    memmove(&rom_list[index], &rom_list[index + 1],
            sizeof(RomListEntry) * static_cast<size_t>(rom_list_count - index - 1));
    rom_list_count--;
    rom_list[rom_list_count].name[0] = 0;
}

namespace {

// State of the focused row, put back to its start values by drop_preview whenever the focus moves.
struct Preview {
    // Owned here; null until a load succeeds.
    RgbaImage* image;
    // Keeps a missing or bad picture from being tried again on every frame.
    int failed;
    // Left edge of the picture, which slides in from the right.
    int x;
    // Frames without a key press still to pass before the picture is loaded.
    int idle;
    // Horizontal shift in pixels of a name too wide for the page.
    int offset;
    int direction;
};

void drop_preview(Preview& p) {
    image_free(p.image);
    p = {nullptr, 0, 318, 20, -1, 1};
}

}  // namespace

// A 256 x 224 picture gives 256 * 176 / 224 = 201 columns; 320 x 100 would give 563 and is held to
// 320. A very narrow one can round to width 0, which load_preview treats as a failure.
void menu_preview_size(u32 width, u32 height, u32* w, u32* h) {
    *w = *h = 0;
    if (!width || !height) return;
    // 176 lines high, as wide as that makes it but never wider than the screen.
    const u64 wide = static_cast<u64>(width) * kPreviewHeight / height;
    *w = static_cast<u32>(wide < kPageWidth ? wide : kPageWidth);
    *h = kPreviewHeight;
}

namespace {

void load_preview(Preview& p, const char* name) {
    char path[1025];
    int n = snprintf(path, sizeof path, "%s/%s", image_screenshot_dir(), name);
    char* dot = strrchr(path, '.');
    char* slash = strrchr(path, '/');
    // A dot before the last slash belongs to a directory name and must not be cut.
    if (dot && dot > slash) *dot = 0;
    size_t len = strlen(path);
    // The five bytes are ".png" and its terminator.
    if (n < 0 || len + 5 > sizeof path) {
        p.failed = 1;
        return;
    }
    memcpy(path + len, ".png", 5);
    int failed = 0;
    RgbaImage* full = image_load_png(path, &failed);
    if (!full || failed || full->height == 0) {
        image_free(full);
        p.failed = 1;
        return;
    }
    u32 w, h;
    menu_preview_size(full->width, full->height, &w, &h);
    p.image = w && h ? image_resize(full, w, h) : nullptr;
    image_free(full);
    if (!p.image) p.failed = 1;
    p.x = 318;
}

}  // namespace

// Returns 1 with the choice in browser_dir and rom_file_name, or 0 to go back. Within the loop
// title_mode changes nothing but the heading.
int menu_rom_browser(int title_mode) {
    // Its title goes on a header of its own, not over the last page's.
    menu_clear_header_flags();
    menu_scan_directory();
    int focus = rom_initial_focus >= 0 && rom_initial_focus < rom_list_count ? rom_initial_focus : 3;
    // The scroll position counts 1/256 of a row and trails behind focus * 256.
    int scroll = focus * 256;
    Preview pv{nullptr, 0, 318, 20, -1, 1};
    int frame = 0;
    int result = -1;
    while (result < 0) {
        input_poll_menu_keys();
        int last = rom_list_count - 1;
        int moved = 0;
        if (input_fired(ButtonUp)) {
            moved = 1;
            // Wrapping sets the scroll beside its target as well, so the view jumps there instead
            // of rolling through the whole list.
            if (--focus < 0) { focus = last; scroll = last * 256 - 1; }
        }
        if (input_fired(ButtonDown)) {
            moved = 1;
            if (++focus > last) { focus = 0; scroll = -1; }
        }
        if (input_fired(ButtonLeft)) {
            moved = 1;
            // Left and Right move by 12 rows and stop at the ends, where Up and Down wrap.
            focus -= 12;
            if (focus < 0) { focus = 0; scroll = -1; }
        }
        if (input_fired(ButtonRight)) {
            moved = 1;
            focus += 12;
            if (focus > last) { focus = last; scroll = last * 256 - 1; }
        }
        // Dropping also restarts the idle count, so running through the list does not decode a
        // picture for each row passed.
        if (moved) drop_preview(pv);

        if (input_pressed(ButtonX)) {
            result = 0;
        } else if (input_pressed(ButtonB) && focus >= 0 && focus < rom_list_count) {
            if (focus == 0) {
                // The directory in memory changes only once the file is written, so the two agree
                // after a failure.
                if (opt_write_file(options_dir, "romdir", "opt", browser_dir, strlen(browser_dir), 1) == 0)
                    snprintf(default_rom_dir, kDirLength, "%s", browser_dir);
                else
                    menu_show_failure("Save As Default Directory failed:", "options/romdir.opt stays as it was.");
            } else if (focus == 1) {
                result = 0;
            } else if (focus == 2) {
                menu_parent_directory(browser_dir);
                menu_scan_directory();
                menu_clear_header_flags();
                drop_preview(pv);
                focus = 3;
                // 3 * 256, the resting position for row 3, so the new list appears without
                // scrolling.
                scroll = 768;
            } else if (focus >= kRomListFixed && rom_list[focus].is_directory) {
                // A path that would not fit stays where it is.
                char next[kWideDirLength];
                // Built in a second buffer because browser_dir is itself one of the sources.
                int n = snprintf(next, sizeof next, "%s%s%s", browser_dir, "/", rom_list[focus].name);
                if (n > 0 && static_cast<size_t>(n) < sizeof next) {
                    memcpy(browser_dir, next, static_cast<size_t>(n) + 1);
                    menu_scan_directory();
                    menu_clear_header_flags();
                    drop_preview(pv);
                    focus = 3;
                    scroll = 768;
                }
            } else if (focus >= kRomListFixed) {
                snprintf(rom_file_name, kDirLength, "%s", rom_list[focus].name);
                result = 1;
            }
        } else if (input_pressed(ButtonSelect) && focus >= kRomListFixed && focus < rom_list_count &&
                   !rom_list[focus].is_directory) {
            // A result of 0 is the player's consent.
            if (menu_confirm("Are you sure you want to delete", rom_list[focus].name, "", 0) == 0) {
                menu_draw_background(draw_page_index);
                menu_draw_header(draw_page_index);
                menu_present_page();
                menu_draw_text(8, 50, "Deleting Rom..", g_theme.text_item, menu_shown_page);
                char cut[41];
                snprintf(cut, sizeof cut, "%.40s", rom_list[focus].name);
                menu_draw_text(0, 60, cut, g_theme.text_item, menu_shown_page);
                char path[kWideDirLength + 260];
                int n = snprintf(path, sizeof path, "%s%s%s", browser_dir, "/", rom_list[focus].name);
                // unlink is reached only with a complete path; a cut one could name a different
                // file.
                const bool deleted = n > 0 && static_cast<size_t>(n) < sizeof path && unlink(path) == 0;
                sync();
                if (deleted) {
                    menu_draw_text(8, 70, "Updating Rom List..", g_theme.text_item, menu_shown_page);
                    // Removing the last row leaves focus equal to rom_list_count. The range tests
                    // on focus keep that row from being used until a direction key brings it back.
                    menu_remove_entry(focus);
                    drop_preview(pv);
                } else {
                    // The file is still there: so is its entry.
                    menu_show_failure("Could not delete the file:", rom_list[focus].name);
                }
            }
        } else {
            if (pv.idle > 0) {
                pv.idle--;
            } else if (focus >= kRomListFixed && focus < rom_list_count && !rom_list[focus].is_directory &&
                       !pv.image && !pv.failed) {
                load_preview(pv, rom_list[focus].name);
            }
        }
        if (result >= 0) break;

        int page = draw_page_index;
        menu_draw_background(page);
        menu_draw_header(page);
        char title[300];
        snprintf(title, sizeof title, "%s:%s", title_mode ? "Delete Rom" : "Select Rom", browser_dir);
        // 39 characters of 8 pixels from x 6 end at 318, inside the page.
        title[39] = 0;
        menu_draw_text(6, 35, title, g_theme.text_title, page);
        if (pv.image) {
            image_blit(menu_page(page), pv.x, 51, pv.image, 0, 0, static_cast<int>(pv.image->width),
                       static_cast<int>(pv.image->height));
            // Moves 8 pixels a frame until the picture fits left of x 316: at width 201 it goes
            // from 318 down to 110, the first step not above 115.
            if (316 - static_cast<int>(pv.image->width) < pv.x) pv.x -= 8;
        }
        // Covers an eighth of the remaining distance per frame. From 1024 towards row 5 (1280) the
        // first step gives (1280 + 7168) >> 3 = 1056. A row is 256 units here and 16 pixels below,
        // hence the >> 4.
        scroll = (focus * 256 + scroll * 7) >> 3;
        int from = focus - 15 < 0 ? 0 : focus - 15;
        int to = focus + 14 > rom_list_count - 1 ? rom_list_count - 1 : focus + 14;
        for (int i = from; i <= to; i++) {
            int y = 16 * i - (scroll >> 4);
            if (!menu_list_label_fits(y + 112)) continue;
            // Other names stop at the picture's left edge; the focused one is drawn across it,
            // which works because the picture was blitted first.
            if (i != focus && pv.image) hw_set_text_clip(8, kListTop, pv.x - 1, kListBottom);
            else hw_set_text_clip(8, kListTop, 320, kListBottom);
            if (rom_list[i].is_directory) menu_draw_text(0, y + 112, "+", g_theme.text_item, page);
            if (i == focus) {
                menu_draw_focus_bar(page, y + 108);
                int width = static_cast<int>(strlen(rom_list[i].name)) * 8;
                int offset = 0;
                if (width > 304) {
                    // One pixel every fourth frame, back and forth. A name of 40 characters is 320
                    // wide, so it moves left until the offset is -17 (8 - 17 + 320 = 311), then
                    // returns to 0.
                    if ((frame & 3) == 0) pv.offset += pv.direction;
                    if (pv.offset >= 1) { pv.offset = 0; pv.direction = -1; }
                    if (8 + pv.offset + width < 312) pv.direction = 1;
                    offset = pv.offset;
                }
                menu_draw_text(8 + offset, y + 112, rom_list[i].name, g_theme.text_focus, page);
            } else {
                menu_draw_text(8, y + 112, rom_list[i].name, g_theme.text_item, page);
            }
        }
        // The clip outlives this page, so the full screen is restored before anything else draws
        // text.
        hw_set_text_clip(0, 0, 319, 239);
        menu_present_page();
        frame = (frame + 1) & 3;
    }
    image_free(pv.image);
    return result;
}
