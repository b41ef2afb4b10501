/*
 * Prepares what the fuzz targets run on: a scratch directory, inputs split into length-prefixed
 * parts, and one emulated machine with a small generated cartridge in it. fuzz_load_cart resets
 * the machine through fuzz_machine_init, writes the cartridge image at its first use and loads it
 * by name. Machine and loaded kind are process-wide, so asking for the same kind again keeps the
 * state the previous input left. A failed set-up aborts the process, while a failed cartridge load
 * only returns false.
 */
#include "fuzz_common.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "chips/sa1.h"
#include "core/memory.h"
#include "core/state.h"
#include "frontend/menu.h"
#include "host_port.h"
#include "platform/pollux.h"
#include "render/gfx.h"
#include "sound/spc.h"
#include "support/files.h"

namespace {

// nftw stops at the first non-zero return, so an entry that can't be removed ends the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string g_scratch;

void remove_scratch() {
    if (g_scratch.empty()) return;
    if (chdir("/") != 0) return;
    // FTW_DEPTH visits a directory after its contents, since remove needs it empty; FTW_PHYS keeps
    // the walk from following symbolic links.
    nftw(g_scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& fuzz_scratch() {
    if (!g_scratch.empty()) return g_scratch;
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/emu-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it gets a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data()) || chdir(name.data()) != 0) abort();
    g_scratch = name.data();
    atexit(remove_scratch);
    return g_scratch;
}

void fuzz_write(const std::string& path, const u8* data, size_t size) {
    if (!write_bytes(path, data, size)) abort();
}

void fuzz_write(const std::string& path, const Bytes& data) { fuzz_write(path, data.data(), data.size()); }

void fuzz_remove(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::vector<Bytes> fuzz_parts(const u8* data, size_t size, size_t count) {
    std::vector<Bytes> parts;
    size_t at = 0;
    // One part is held back for the rest, so there is at least one part but maybe fewer than
    // count. With count 3, the bytes 02 00 00 00 AA BB CC give {AA BB} and {CC}: too little is
    // left for another length.
    while (parts.size() + 1 < count && at + 4 <= size) {
        size_t n = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<size_t>(data[at + 3]) << 24;
        at += 4;
        // A length beyond the input is cut to what remains, which leaves the last part empty.
        if (n > size - at) n = size - at;
        parts.emplace_back(data + at, data + at + n);
        at += n;
    }
    parts.emplace_back(data + at, data + size);
    return parts;
}

// The last part gets no length, so fuzz_parts must be given the same number of parts to split the
// result back.
Bytes fuzz_join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i + 1 < parts.size()) {
            u32 n = static_cast<u32>(parts[i].size());
            for (int k = 0; k < 4; k++) out.push_back(static_cast<u8>(n >> (8 * k)));
        }
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

namespace {

// Every button read flips button A, so a "press a button" wait ends.
void press_and_release() {
    static u32 reads = 0;
    u32 b = (reads++ & 1) ? static_cast<u32>(ButtonA) : 0u;
    // A held button is a 0 bit, hence the inversion: with none held both registers get 0xFFFF.
    hw_write16(RegButtonsLow, static_cast<u16>(~b));
    hw_write16(RegButtonsHigh, static_cast<u16>(~(b >> 16)));
}

}  // namespace

void fuzz_machine_init() {
    static bool allocated = false;
    fuzz_scratch();
    if (!allocated) {
        hw_init(16, 0, 0);
        menu_button_hook = press_and_release;
        if (cart_alloc_memory(&g_mem) != 1 || spc_alloc_memory() != 1) abort();
        allocated = true;
    }
    memset(&g_cpu, 0, sizeof g_cpu);
    core_settings_defaults(&g_settings);
    memset(&g_sa1, 0, sizeof g_sa1);
    host_port_reset();
    g_host.quiet = true;
    // The colour tables are built once; rebuilding them costs more than a load.
    static bool drawn = false;
    if (!drawn && !gfx_init()) abort();
    drawn = true;
}

#include "core/cart_load.h"
#include "sound/dsp.h"
#include "sound/native_spc.h"
#include "support/cart_fixture.h"

Bytes fuzz_cart_image(int kind) {
    FixtureHeader h;
    u32 size = 0x40000;
    switch (kind) {
        case CartHiRom: h.hirom = true; h.map_mode = 0x21; break;
        case CartSuperFx: h.map_mode = 0x20; h.cart_type = 0x15; h.sram_size_code = 0x05; h.title = "FUZZ FX"; break;
        case CartSa1: h.map_mode = 0x23; h.cart_type = 0x35; h.sram_size_code = 0x03; break;
        case CartDsp1: h.map_mode = 0x20; h.cart_type = 0x03; break;
        case CartC4: h.map_mode = 0x20; h.cart_type = 0xF3; h.title = "MEGAMAN X"; break;
        case CartSdd1: h.hirom = true; h.map_mode = 0x32; h.cart_type = 0x43; break;
        case CartRtc: h.hirom = true; h.map_mode = 0x35; h.cart_type = 0x55; h.sram_size_code = 0x03; break;
        default: h.sram_size_code = 0x01; break;
    }
    Bytes image = fixture_image(size, h);
    // SEI; CLC; XCE; REP #$30; LDA #0; loop: INC A; STA $0000; BRA loop
    static const u8 kProgram[] = {0x78, 0x18, 0xFB, 0xC2, 0x30, 0xA9, 0x00, 0x00,
                                  0x1A, 0x8D, 0x00, 0x00, 0x80, 0xFA};
    u32 at = h.hirom ? 0x8000 : 0;
    // The final operand 0xFA is -6, which leads from offset 14, just past the program, back to INC
    // A at offset 8.
    for (u32 i = 0; i < sizeof kProgram; i++) image[at + i] = kProgram[i];
    fixture_write_header(image, h);
    return image;
}

bool fuzz_load_cart(int kind) {
    static int loaded = -1;
    if (kind == loaded && cart_image_loaded()) return true;
    fuzz_machine_init();
    // Forgotten before the attempt, so that after a failed load the next call starts over.
    loaded = -1;
    if (kind < 0 || kind >= CartKinds) return false;
    // Each kind's image is built and written once: the load itself is what
    // the targets run.
    static bool written[CartKinds];
    const std::string path = fuzz_scratch() + "/base" + std::to_string(kind) + ".sfc";
    if (!written[kind]) fuzz_write(path, fuzz_cart_image(kind));
    written[kind] = true;
    if (!cart_load(&g_mem, path.c_str())) return false;
    loaded = kind;
    return true;
}

void fuzz_resume() {
    g_settings.sound_mode = SoundPerLine;
    g_cpu.apu_mode = SoundPerLine;
    native_spc_select_table();
    g_sound_mixer.stereo = 1;
    sdsp_set_output_rate(32000);
    g_sound_mixer.mute = 0;
}
