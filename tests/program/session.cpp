#include "program/session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake/fake_sys.h"
#include "frontend/menu.h"
#include "platform/pollux.h"

namespace {

SessionScript g_script;
size_t g_menu_step;
u32 g_game_reads;
SysCalls g_session_sys;

// The menu reads through its hook; every other look at the buttons since
// the last menu read is the game's.
void menu_read() {
    g_game_reads = 0;
    u32 word = 0;
    if (g_menu_step < g_script.menu.size()) {
        word = g_script.menu[g_menu_step];
    } else if (g_menu_step > g_script.menu.size() + 2000) {
        fprintf(stderr, "session: the menu outlived its script\n");
        fflush(nullptr);
        _Exit(3);
    }
    g_menu_step++;
    fake_hold_buttons(word);
}

// The hand-back: what reached the devices is printed first, one line each.
int session_exec(const char* dir, const char* const* argv) {
    int result = fake_sys.exec(dir, argv);
    if (!g_script.print_devices) return result;
    for (const std::string& line : fake_log_take()) printf("fake: %s\n", line.c_str());
    fflush(stdout);
    return result;
}

void session_poll(u32 wait_us) {
    if (wait_us == 0 && ++g_game_reads > g_script.game_reads)
        fake_hold_buttons(ButtonVolumeUp | ButtonVolumeDown);
    fake_sys.poll(wait_us);
}

}  // namespace

void session_install(const SessionScript& script) {
    fake_reset();
    g_script = script;
    g_menu_step = 0;
    g_game_reads = 0;
    g_session_sys = fake_sys;
    g_session_sys.poll = session_poll;
    g_session_sys.exec = session_exec;
    g_sys = &g_session_sys;
    menu_button_hook = menu_read;
}
