// The MMU-hack module loader and the Linux joystick reader: nothing in the
// program calls them, they keep the layer's operations complete.
#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pollux.h"
#include "platform/sys.h"

namespace {

// Empty until hw_set_program_path runs; until then hw_module_path falls back to the current
// directory.
char g_program_path[1011];

struct JoystickHandle {
    int fd;
    char name[128];
    char path[128];
    int button_count, axis_count;
    s32 buttons[32];
    s32 directions[4];  // up, down, left, right
};
JoystickHandle* g_js;

}  // namespace

void hw_set_program_path(const char* path) {
    snprintf(g_program_path, sizeof g_program_path, "%s", path ? path : "");
}

// Cuts the program path at its last slash: with "/mnt/sd/game", the name "mmuhack" and the suffix
// ".o" give "/mnt/sd/mmuhack.o". snprintf returns the length it needed, so a result cut short
// shows as n >= size and yields false.
bool hw_module_path(char* out, size_t size, const char* prefix, const char* name,
                    const char* suffix) {
    const char* slash = strrchr(g_program_path, '/');
    int n = slash ? snprintf(out, size, "%.*s/%s%s%s", (int)(slash - g_program_path),
                             g_program_path, prefix, name, suffix)
                  : snprintf(out, size, "./%s%s%s", prefix, name, suffix);
    return n > 0 && (size_t)n < size;
}

// Returns 1 when the device opens, at once or after insmod, and 0 otherwise. The exit status of
// insmod is not looked at: the second open decides.
int hw_mmuhack_install() {
    int fd = g_sys->open("/dev/mmuhack", O_RDWR);
    if (fd < 0) {
        // The module lies beside the program; it is one argument of a fixed
        // command, never a shell line.
        char module[1011 + 16];
        hw_module_path(module, sizeof module, "", "mmuhack", ".o");
        char command[sizeof module + 16];
        snprintf(command, sizeof command, "/sbin/insmod %s", module);
        printf("Installing Vexlin's kernel module for Drommel MMU Hack (%s)...\n", command);
        const char* argv[] = {"/sbin/insmod", module, nullptr};
        g_sys->run(argv);
        fd = g_sys->open("/dev/mmuhack", O_RDWR);
        if (fd < 0) return 0;
    }
    g_sys->close(fd);
    return 1;
}

int hw_mmuhack_remove() {
    printf("Removing Vexlin's kernel module for Drommel MMU Hack... ");
    fflush(stdout);
    const char* argv[] = {"/sbin/rmmod", "mmuhack", nullptr};
    int status = g_sys->run(argv);
    printf("done (%i)\n", status);
    return status;
}

// Takes over fd: it is closed by input_js_close, by the next adoption, or here when memory runs
// out. An fd of 0 counts as no joystick, like a failed open.
int input_js_adopt(int fd, const char* path) {
    if (fd <= 0) {
        printf("ERROR: No Joystick found\n");
        return -1;
    }
    if (g_js) {
        g_sys->close(g_js->fd);
        free(g_js);
    }
    g_js = static_cast<JoystickHandle*>(calloc(1, sizeof(JoystickHandle)));
    if (!g_js) {
        g_sys->close(fd);
        return -1;
    }
    g_js->fd = fd;
    // Without O_NONBLOCK, input_js_poll would hang in read until the next event.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (g_sys->ioctl(fd, JSIOCGNAME(sizeof g_js->name), g_js->name) < 0) g_js->name[0] = 0;
    g_js->name[sizeof g_js->name - 1] = 0;
    snprintf(g_js->path, sizeof g_js->path, "%s", path);
    u8 count = 0;
    if (g_sys->ioctl(fd, JSIOCGBUTTONS, &count) == 0) g_js->button_count = count;
    count = 0;
    if (g_sys->ioctl(fd, JSIOCGAXES, &count) == 0) g_js->axis_count = count;
    // Keeps the index check in input_js_button inside buttons[32].
    if (g_js->button_count > 32) g_js->button_count = 32;
    return 0;
}

// index counts from 1: 1 opens /dev/input/js0. With 0 or less, insmod still runs for joydev, but
// no device is opened and -1 comes back.
int input_js_open(int index) {
    const char* argv[] = {"/sbin/insmod", "joydev", nullptr};
    g_sys->run(argv);
    if (index <= 0) return -1;
    char path[64];
    snprintf(path, sizeof path, "/dev/input/js%d", index - 1);
    return input_js_adopt(g_sys->open(path, O_RDONLY), path);
}

int input_js_poll() {
    if (!g_js) return -1;
    js_event events[255];
    ssize_t got = g_sys->read(g_js->fd, events, sizeof events);
    if (got <= 0) return 0;
    int reported = 0;
    for (int i = 0; i < (int)(got / (ssize_t)sizeof(js_event)); i++) {
        const js_event& e = events[i];
        // The driver sends the starting state as events marked JS_EVENT_INIT; with the mark
        // removed they update the same fields as real changes.
        u8 type = e.type & ~JS_EVENT_INIT;
        if (type == JS_EVENT_BUTTON) {
            if (e.number < 32) g_js->buttons[e.number] = e.value;
            reported = 1;
        } else if (type == JS_EVENT_AXIS && (e.number == 0 || e.number == 1)) {
            // Axis 1 fills up and down at 0 and 1, axis 0 left and right at 2 and 3. A value of
            // -32767 on axis 0 sets left and clears right; 0 clears both.
            s32* pair = &g_js->directions[e.number == 1 ? 0 : 2];
            pair[0] = e.value < 0;
            pair[1] = e.value > 0;
            reported = 1;
        }
    }
    return reported;
}

int input_js_close() {
    if (!g_js) return -1;
    g_sys->close(g_js->fd);
    free(g_js);
    g_js = nullptr;
    return 0;
}

const char* input_js_name() { return g_js ? g_js->name : nullptr; }
const char* input_js_path() { return g_js ? g_js->path : nullptr; }
int input_js_button_count() { return g_js ? g_js->button_count : -1; }
int input_js_axis_count() { return g_js ? g_js->axis_count : -1; }

// The state as of the last input_js_poll; -1 means no joystick, and an index out of range reads as
// 0.
int input_js_button(int i) {
    if (!g_js) return -1;
    return i >= 0 && i < g_js->button_count ? g_js->buttons[i] : 0;
}

int input_js_direction(int i) {
    if (!g_js) return -1;
    return i >= 0 && i < 4 ? g_js->directions[i] : 0;
}
