#include "host_port.h"

#include <cstdio>
#include <cstring>

#include "core/port.h"
#include "core/ppu_state.h"
#include "core/state.h"
#include "render/frame_state.h"

HostPort g_host;

void host_port_reset() {
    g_host.pad = 0;
    g_host.messages.clear();
    g_host.frames_presented = 0;
    g_host.last_width = g_host.last_height = 0;
    g_host.refuse_pages = false;
    host_port_attach_render();
}

u16* host_picture(u32 height) { return g_host.page + 32 + (height < 240 - 8 ? 8 * 320 : 0); }

void host_port_attach_render() {
    g_render.main_screen = host_picture(g_ppu.screen_height);
    g_render.sub_screen = g_host.sub_page;
    g_render.main_screen_depth = g_host.main_depth;
    g_render.sub_screen_depth = g_host.sub_depth;
}

void port_message(int, int, const char* text) {
    g_host.messages.push_back(text ? text : "");
    if (!g_host.quiet) printf("%s\n", text ? text : "");
}

u32 port_read_pad(int index) { return index == 0 ? (g_host.pad | PadPresent) : 0; }

int port_begin_frame() {
    if (g_host.refuse_pages) return 0;
    host_port_attach_render();
    return 1;
}

void port_end_frame(int width, int height) {
    g_host.frames_presented++;
    g_host.last_width = width;
    g_host.last_height = height;
}

void port_split_path(const char* path, char* drive, char* dir, char* base, char* ext) {
    drive[0] = dir[0] = base[0] = ext[0] = 0;
    const char* slash = strrchr(path, '/');
    if (!slash) slash = strrchr(path, '\\');
    const char* name = path;
    if (slash) {
        size_t n = static_cast<size_t>(slash - path);
        memcpy(dir, path, n);
        dir[n] = 0;
        name = slash + 1;
    }
    const char* dot = strrchr(name, '.');
    size_t n = dot ? static_cast<size_t>(dot - name) : strlen(name);
    memcpy(base, name, n);
    base[n] = 0;
    if (dot) strcpy(ext, dot + 1);
}

char* port_make_path(char* out, const char*, const char* dir, const char* base, const char* ext) {
    out[0] = 0;
    if (dir && *dir) {
        strcat(out, dir);
        strcat(out, "/");
    }
    strcat(out, base);
    if (ext && *ext) {
        strcat(out, ".");
        strcat(out, ext);
    }
    return out;
}

const char* port_base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

const char* port_rom_file_name(const char* ext) {
    static char out[4096 + 16];
    static char drive[2], dir[4096], base[4096], e[4096];
    port_split_path(g_mem.rom_path, drive, dir, base, e);
    snprintf(out, sizeof out, "./%s%s", base, ext);
    return out;
}

int port_load_sdd1_pack() { return 0; }

int port_read_mouse(int, int*, int*, u32*) { return 0; }

void port_sound_cpu_fault_hook(int) {}
