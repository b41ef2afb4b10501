// emulator-session IMAGE: the handheld program over the recording fake of
// its devices, one whole session: start-up, the image loaded and played
// with sound for 300 frames, left with both volume buttons, then in the
// main menu "Save SRAM", "Save Screenshot" and "Exit Application". The
// cache module is not loaded yet, so the program asks for it to be loaded
// from beside itself.
#include <vector>

#include "fake/fake_sys.h"
#include "platform/pollux.h"
#include "program/session.h"

int main(int argc, char** argv) {
    std::vector<u32> menu = {0, 0, 0, 0};
    auto press = [&menu](u32 button, int times) {
        for (int i = 0; i < times; i++) {
            menu.push_back(button);
            menu.push_back(0);
        }
    };
    press(ButtonDown, 3);  // Save SRAM
    press(ButtonB, 1);
    press(ButtonDown, 1);  // Save Screenshot
    press(ButtonB, 1);
    press(ButtonUp, 5);    // Exit Application
    press(ButtonB, 1);
    session_install({menu, 300, true});
    fake.missing = {"/proc/warm"};
    return emulator_main(argc, argv);
}
