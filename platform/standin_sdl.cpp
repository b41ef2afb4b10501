// The desktop stand-in for the handheld's devices, over SDL2. The register
// window and the four pages are plain memory; at each display refresh
// (60 Hz) the page that layer 1 points at is shown in a window scaled by a
// whole factor, the vertical-sync bit is raised for a waiting program, the
// busy bits of the memory controller and the PLL clear, and the keyboard
// (or a key script) drives the button inputs. /dev/dsp plays through SDL
// audio at the rate the game asked for, /dev/mixer sets its volume. Closing
// the window leaves the program as the menu's exit does.
#include <SDL.h>
#include <fcntl.h>
#include <lodepng.h>
#include <linux/fb.h>
#include <linux/soundcard.h>
#include <pthread.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/keyscript.h"
#include "platform/pollux.h"
#include "platform/sys.h"

namespace {

// Where the frame-buffer driver says its memory starts.
const u32 kFbStart = 0x03101000;
const u32 kPagesBytes = kPageBytes * 4;
const u64 kRefreshUs = 16667;
const int kDefaultScale = 2;

// The keyboard: one key (or two) per handheld button.
struct KeyBinding {
    SDL_Keycode key;
    u32 button;
};
const KeyBinding kKeys[] = {
    {SDLK_UP, ButtonUp},          {SDLK_DOWN, ButtonDown},     {SDLK_LEFT, ButtonLeft},
    {SDLK_RIGHT, ButtonRight},    {SDLK_z, ButtonB},           {SDLK_x, ButtonA},
    {SDLK_a, ButtonY},            {SDLK_s, ButtonX},           {SDLK_q, ButtonL},
    {SDLK_w, ButtonR},            {SDLK_RETURN, ButtonStart},  {SDLK_BACKSPACE, ButtonSelect},
    {SDLK_EQUALS, ButtonVolumeUp}, {SDLK_PLUS, ButtonVolumeUp}, {SDLK_KP_PLUS, ButtonVolumeUp},
    {SDLK_MINUS, ButtonVolumeDown}, {SDLK_KP_MINUS, ButtonVolumeDown},
};

enum Device { DevNone, DevMem, DevFb, DevDsp, DevMixer, DevCount };
const char* const kDevicePaths[DevCount] = {"", "/dev/mem", "/dev/fb0", "/dev/dsp", "/dev/mixer"};
const int kFirstFd = 900;

struct Standin {
    bool video;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    pthread_t main_thread;
    u8* registers;
    u8* pages;
    u64 next_refresh;
    u64 frame;
    u64 last_pump;
    u64 last_look;  // the last look at the inputs
    int quick_looks;  // looks in a row that came within 200 microseconds
    u32 keyboard;  // buttons held on the keyboard
    u32 scripted;  // buttons held by the key script
    u32 latched;   // pressed since the program last read the buttons
    std::vector<KeyScriptEvent> script;
    size_t script_next;
    bool quitting;
    bool open[DevCount];
    // Sound.
    bool audio;
    SDL_AudioDeviceID audio_device;
    int rate, channels;
    bool format_ok;
    int volume = 100;
    u32 last_write;
    std::vector<s16> scaled;
};
Standin g_st = {};

u64 now_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (u64)t.tv_sec * 1000000u + (u64)t.tv_nsec / 1000u;
}

bool on_main_thread() { return pthread_equal(pthread_self(), g_st.main_thread); }

Device device_of(int fd) {
    int d = fd - kFirstFd;
    return d > DevNone && d < DevCount && g_st.open[d] ? (Device)d : DevNone;
}

volatile u16* reg16(u32 offset) { return reinterpret_cast<volatile u16*>(g_st.registers + offset); }
volatile u32* reg32(u32 offset) { return reinterpret_cast<volatile u32*>(g_st.registers + offset); }

bool start_video() {
    if (g_st.video) return true;
    g_st.main_thread = pthread_self();
    const char* script = getenv("EMU_KEY_SCRIPT");
    if (script && *script) {
        std::string error;
        if (!keyscript_load(script, &g_st.script, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "No display for the window: %s\n", SDL_GetError());
        return false;
    }
    // SDL falls back to drawing nowhere; that is no display to play on,
    // unless someone asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = getenv("SDL_VIDEODRIVER");
    if (driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy")) &&
        !(wanted && *wanted)) {
        fprintf(stderr, "No display for the window (is DISPLAY set?)\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    int scale = kDefaultScale;
    if (const char* s = getenv("EMU_SCALE")) {
        int v = atoi(s);
        if (v >= 1 && v <= 8) scale = v;
    }
    g_st.window = SDL_CreateWindow("emulator-compatible", SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                                   kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (g_st.window) g_st.renderer = SDL_CreateRenderer(g_st.window, -1, 0);
    if (g_st.renderer) {
        SDL_RenderSetLogicalSize(g_st.renderer, kScreenWidth, kScreenHeight);
        SDL_RenderSetIntegerScale(g_st.renderer, SDL_TRUE);
        g_st.texture = SDL_CreateTexture(g_st.renderer, SDL_PIXELFORMAT_RGB565,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    }
    if (!g_st.texture) {
        fprintf(stderr, "No window on the display: %s\n", SDL_GetError());
        if (g_st.renderer) SDL_DestroyRenderer(g_st.renderer);
        if (g_st.window) SDL_DestroyWindow(g_st.window);
        g_st.renderer = nullptr;
        g_st.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    g_st.video = true;
    g_st.next_refresh = now_us() + kRefreshUs;
    return true;
}

void stop_video() {
    if (!g_st.video) return;
    SDL_DestroyTexture(g_st.texture);
    SDL_DestroyRenderer(g_st.renderer);
    SDL_DestroyWindow(g_st.window);
    g_st.texture = nullptr;
    g_st.renderer = nullptr;
    g_st.window = nullptr;
    // SDL stays initialised: the process ends right after, and unloading
    // the display libraries would only lose their names in leak reports.
    g_st.video = false;
}

// The page layer 1 shows, or null before the pages exist.
const u16* shown_page() {
    if (!g_st.registers || !g_st.pages) return nullptr;
    u32 address = *reg32(RegLayer1Address);
    if (address < kFbStart || address >= kFbStart + kPagesBytes) return nullptr;
    u32 index = (address - kFbStart) / kPageBytes;
    return reinterpret_cast<const u16*>(g_st.pages + index * kPageBytes);
}

void render() {
    const u16* page = shown_page();
    SDL_SetRenderDrawColor(g_st.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_st.renderer);
    if (page) {
        SDL_UpdateTexture(g_st.texture, nullptr, page, kScreenWidth * 2);
        SDL_RenderCopy(g_st.renderer, g_st.texture, nullptr, nullptr);
    }
}

u8 expand5(u32 v) { return (u8)(v << 3 | v >> 2); }
u8 expand6(u32 v) { return (u8)(v << 2 | v >> 4); }

// Reads back what the renderer drew (before it is shown) and compares it
// with the page; writes the picture as a PNG of 320x240.
void snapshot(const std::string& file) {
    const u16* page = shown_page();
    // The read covers the viewport: the page scaled by the whole factor.
    float sx = 1, sy = 1;
    SDL_RenderGetScale(g_st.renderer, &sx, &sy);
    int factor = sx >= 1 ? (int)sx : 1;
    int w = kScreenWidth * factor, h = kScreenHeight * factor;
    std::vector<u32> pixels((size_t)w * h);
    int got = SDL_RenderReadPixels(g_st.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                   w * 4);
    if (got != 0 || !page) {
        printf("window snapshot failed: %s\n", page ? SDL_GetError() : "no page shown");
        return;
    }
    int left = 0, top = 0;
    std::vector<u8> rgba((size_t)kScreenWidth * kScreenHeight * 4);
    int differ = 0;
    for (int y = 0; y < kScreenHeight; y++)
        for (int x = 0; x < kScreenWidth; x++) {
            int px = left + x * factor + factor / 2, py = top + y * factor + factor / 2;
            u32 c = px < w && py < h ? pixels[(size_t)py * w + px] : 0;
            u8 r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            u16 p = page[y * kScreenWidth + x];
            int dr = r - expand5(p >> 11), dg = g - expand6(p >> 5 & 0x3F), db = b - expand5(p & 0x1F);
            if (dr < -4 || dr > 4 || dg < -4 || dg > 4 || db < -4 || db > 4) differ++;
            u8* o = &rgba[((size_t)y * kScreenWidth + x) * 4];
            o[0] = r, o[1] = g, o[2] = b, o[3] = 255;
        }
    if (differ == 0) printf("window shows the presented page (%dx%d, factor %d)\n", w, h, factor);
    else printf("window differs from the presented page at %d pixels\n", differ);
    if (lodepng_encode32_file(file.c_str(), rgba.data(), kScreenWidth, kScreenHeight) != 0)
        printf("window snapshot could not be written to %s\n", file.c_str());
    fflush(stdout);
}

void write_buttons() {
    u32 held = g_st.keyboard | g_st.scripted | g_st.latched;
    *reg16(RegButtonsLow) = (u16)~(held & 0xFFFF);
    *reg16(RegButtonsHigh) = (u16)~(held >> 16);
}

u32 key_button(SDL_Keycode key) {
    for (const KeyBinding& k : kKeys)
        if (k.key == key) return k.button;
    return 0;
}

// A press shows in the buttons until the program has read them once, even
// when the key is let go before that (a quick tap between two reads).
void key_event(u32* held, u32 button, bool down) {
    if (down) {
        *held |= button;
        g_st.latched |= button;
    } else {
        *held &= ~button;
    }
}

void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            g_st.quitting = true;
        } else if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !e.key.repeat) {
            key_event(&g_st.keyboard, key_button(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        }
    }
}

// One display refresh: the script's lines of this frame, then the picture.
void refresh() {
    g_st.frame++;
    std::vector<std::string> snapshots;
    while (g_st.script_next < g_st.script.size() &&
           g_st.script[g_st.script_next].frame <= g_st.frame) {
        const KeyScriptEvent& e = g_st.script[g_st.script_next++];
        switch (e.action) {
        case KeyDown: key_event(&g_st.scripted, e.button, true); break;
        case KeyUp: key_event(&g_st.scripted, e.button, false); break;
        case KeySnapshot: snapshots.push_back(e.file); break;
        case KeyClose: g_st.quitting = true; break;
        }
    }
    render();
    for (const std::string& f : snapshots) snapshot(f);
    SDL_RenderPresent(g_st.renderer);
}

void quit_once() {
    if (!g_st.quitting) return;
    static bool leaving = false;
    if (leaving) return;
    leaving = true;
    hw_request_quit();
}

void standin_poll(u32 wait_us) {
    if (!g_st.registers) return;
    // The memory controller and the PLL take their settings at once.
    *reg16(0x14804) &= 0x7FFF;
    *reg32(RegPowerMode) &= ~0x8000u;
    if (!g_st.video || !on_main_thread()) return;
    // Only a program that waits sees the sync, right after the poll that
    // raised it: the next poll finds it gone (the hardware clears it when
    // the program writes it back).
    *reg16(RegDisplayStatus) &= (u16)~0x400;
    u64 now = now_us();
    if (wait_us == 0) {
        // A loop that only reads the buttons (a wait for a press) is slowed
        // to a look every 200 microseconds instead of a full processor.
        g_st.quick_looks = now - g_st.last_look < 200 ? g_st.quick_looks + 1 : 0;
        if (g_st.quick_looks > 16) {
            usleep(200);
            now = now_us();
        }
        g_st.last_look = now;
    }
    if (wait_us && now < g_st.next_refresh) {
        u64 gap = g_st.next_refresh - now;
        usleep((useconds_t)(gap < wait_us ? gap : wait_us));
        now = now_us();
    }
    if (wait_us || now - g_st.last_pump >= 1000) {
        pump_events();
        g_st.last_pump = now;
    }
    if (now >= g_st.next_refresh) {
        // At most one frame per look, so a slow program misses none.
        g_st.next_refresh += kRefreshUs;
        if (g_st.next_refresh < now) g_st.next_refresh = now + kRefreshUs;
        refresh();
        if (wait_us) *reg16(RegDisplayStatus) |= 0x400;
    }
    write_buttons();
    // A look comes right before the program reads the buttons.
    if (wait_us == 0) g_st.latched = 0;
    quit_once();
}

// Sound.

bool open_audio_device() {
    if (g_st.audio_device) SDL_CloseAudioDevice(g_st.audio_device);
    SDL_AudioSpec want = {}, have = {};
    want.freq = g_st.rate;
    want.format = AUDIO_S16LSB;
    want.channels = (Uint8)g_st.channels;
    want.samples = 512;
    g_st.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!g_st.audio_device) fprintf(stderr, "No audio device: %s\n", SDL_GetError());
    return g_st.audio_device != 0;
}

int open_dsp() {
    if (!g_st.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            fprintf(stderr, "No audio: %s\n", SDL_GetError());
            return -1;
        }
        g_st.audio = true;
    }
    g_st.rate = 22050;
    g_st.channels = 2;
    g_st.format_ok = true;
    if (!open_audio_device()) return -1;
    return 0;
}

void close_dsp() {
    if (g_st.audio_device) SDL_CloseAudioDevice(g_st.audio_device);
    g_st.audio_device = 0;
}

int dsp_ioctl(unsigned long request, void* arg) {
    s32* v = static_cast<s32*>(arg);
    switch (request) {
    case SNDCTL_DSP_SPEED:
        if (*v < 8000 || *v > 48000) return -1;
        g_st.rate = *v;
        return open_audio_device() ? 0 : -1;
    case SNDCTL_DSP_SETFMT:
        g_st.format_ok = *v == AFMT_S16_LE;
        if (!g_st.format_ok) *v = AFMT_S16_LE;
        return 0;
    case SNDCTL_DSP_STEREO:
        g_st.channels = *v ? 2 : 1;
        return open_audio_device() ? 0 : -1;
    case SNDCTL_DSP_SYNC: {
        // Played in full but one slot, so the device never runs dry; a
        // device that stopped playing is not waited for long.
        u64 deadline = now_us() + 200000;
        while (g_st.audio_device && SDL_GetQueuedAudioSize(g_st.audio_device) > g_st.last_write &&
               now_us() < deadline)
            SDL_Delay(1);
        return 0;
    }
    default: return 0;
    }
}

ssize_t dsp_write(const void* buffer, size_t length) {
    if (!g_st.audio_device) {
        errno = EIO;
        return -1;
    }
    const s16* in = static_cast<const s16*>(buffer);
    size_t count = length / 2;
    g_st.scaled.resize(count);
    int volume = __atomic_load_n(&g_st.volume, __ATOMIC_RELAXED);
    for (size_t i = 0; i < count; i++) g_st.scaled[i] = (s16)(in[i] * volume / 100);
    g_st.last_write = (u32)length;
    SDL_QueueAudio(g_st.audio_device, g_st.scaled.data(), (Uint32)(count * 2));
    SDL_PauseAudioDevice(g_st.audio_device, 0);
    return (ssize_t)length;
}

// The seam.

int st_open(const char* path, int flags) {
    int d = DevNone;
    for (int i = DevNone + 1; i < DevCount; i++)
        if (strcmp(path, kDevicePaths[i]) == 0) d = i;
    if (d == DevNone) {
        // No kernel modules on a desktop.
        if (strcmp(path, "/proc/warm") == 0 || strcmp(path, "/dev/mmuhack") == 0 ||
            strncmp(path, "/dev/input/js", 13) == 0) {
            errno = ENOENT;
            return -1;
        }
        return open(path, flags);
    }
    if (d == DevMem && !start_video()) {
        errno = ENODEV;
        return -1;
    }
    if (d == DevDsp && open_dsp() != 0) {
        errno = ENODEV;
        return -1;
    }
    g_st.open[d] = true;
    return kFirstFd + d;
}

int st_close(int fd) {
    Device d = device_of(fd);
    if (d == DevNone) return close(fd);
    if (d == DevDsp) close_dsp();
    g_st.open[d] = false;
    return 0;
}

int st_ioctl(int fd, unsigned long request, void* arg) {
    switch (device_of(fd)) {
    case DevFb:
        if (request == FBIOGET_FSCREENINFO) {
            fb_fix_screeninfo* info = static_cast<fb_fix_screeninfo*>(arg);
            memset(info, 0, sizeof *info);
            snprintf(info->id, sizeof info->id, "desktop window");
            info->smem_start = kFbStart;
            info->smem_len = kPagesBytes;
            info->line_length = kScreenWidth * 2;
        }
        return 0;
    case DevDsp: return dsp_ioctl(request, arg);
    case DevMixer:
        if (request == SOUND_MIXER_WRITE_PCM) {
            int v = *static_cast<s32*>(arg) & 0xFF;
            __atomic_store_n(&g_st.volume, v > 100 ? 100 : v, __ATOMIC_RELAXED);
        }
        return 0;
    case DevMem: return 0;
    default: errno = ENOTTY; return -1;
    }
}

void* st_map(int fd, u32 length, uintptr_t physical) {
    if (device_of(fd) != DevMem) return nullptr;
    if (physical == kRegisterPhysical && length == kRegisterWindowBytes && !g_st.registers) {
        g_st.registers = static_cast<u8*>(calloc(1, length));
        if (!g_st.registers) return nullptr;
        write_buttons();
        return g_st.registers;
    }
    if (physical == kFbStart && length <= kPagesBytes && !g_st.pages) {
        g_st.pages = static_cast<u8*>(calloc(1, kPagesBytes));
        return g_st.pages;
    }
    return nullptr;
}

void st_unmap(void* address, u32) {
    if (address == g_st.registers) g_st.registers = nullptr;
    if (address == g_st.pages) g_st.pages = nullptr;
    free(address);
}

ssize_t st_read(int fd, void* buffer, size_t length) {
    if (device_of(fd) != DevNone) {
        errno = EINVAL;
        return -1;
    }
    return read(fd, buffer, length);
}

ssize_t st_write(int fd, const void* buffer, size_t length) {
    Device d = device_of(fd);
    if (d == DevDsp) return dsp_write(buffer, length);
    if (d != DevNone) {
        errno = EINVAL;
        return -1;
    }
    return write(fd, buffer, length);
}

// Nothing is loaded into a desktop's kernel.
int st_run(const char* const*) { return 127; }

// No launcher to hand back to: the window closes and the program ends.
int st_exec(const char*, const char* const*) {
    stop_video();
    return 0;
}

bool st_kernel_release(char* out, u32 size) {
    struct utsname u;
    if (size == 0 || uname(&u) != 0) return false;
    snprintf(out, size, "%s", u.release);
    return true;
}

void st_close_all_files() { fflush(nullptr); }

u64 st_clock_us() { return now_us(); }

// The window keeps refreshing while the program sleeps.
void st_sleep_us(u32 us) {
    if (!g_st.video || !on_main_thread()) {
        usleep(us);
        return;
    }
    u64 end = now_us() + us;
    for (u64 now = now_us(); now < end; now = now_us()) {
        u64 left = end - now;
        standin_poll((u32)(left < 1000 ? left : 1000));
    }
}

}  // namespace

const SysCalls sys_standin = {st_open,  st_close, st_ioctl, st_map,  st_unmap,
                              st_read,  st_write, st_run,   st_exec, st_kernel_release,
                              st_close_all_files, st_clock_us, st_sleep_us, standin_poll};
const SysCalls* g_sys = &sys_standin;
