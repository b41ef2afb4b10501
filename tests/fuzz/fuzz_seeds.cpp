// Writes the starting corpus of every fuzz target into DIR/<target>/, built
// from the loader tests' own fixtures: small images of each layout, split
// sets, archives, patches, freeze files of running machines, save RAM, cheat
// lists, option records, INI files, pictures and packs.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cart_load.h"
#include "core/cheat.h"
#include "core/cpu_sched.h"
#include "core/freeze.h"
#include "core/ppu_regs.h"
#include "core/state.h"
#include "frontend/image.h"
#include "frontend/options.h"
#include "frontend/savestate.h"
#include "fuzz_common.h"
#include "host_port.h"
#include "support/cart_fixture.h"

namespace {

// Builds starting inputs in the layout each fuzz target unpacks: a selector byte and data, parts
// joined with fuzz_join, or the raw file. The main function sets this directory, starts the
// machine, then runs the groups in turn; a group makes its bytes in memory or through a scratch
// file and hands them to seed. Scratch paths and the machine, cheat and option globals are reused,
// so a file is read back before the next one replaces it.
std::string g_out;

// The mkdir result is ignored because a target's second seed finds its directory already there.
// One level is made at a time, so g_out itself has to exist before the first call.
void seed(const std::string& target, const std::string& name, const Bytes& data) {
    const std::string dir = g_out + "/" + target;
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/" + name, data);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The selector byte goes in front: load flags for image, the cartridge kind for the freeze
// targets, size code and clock bit for sram.
Bytes prefixed(u8 first, const Bytes& rest) {
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void image_seeds() {
    FixtureHeader lo;
    FixtureHeader hi;
    hi.hirom = true;
    hi.map_mode = 0x21;
    FixtureHeader fx;
    fx.cart_type = 0x15;
    fx.title = "FUZZ FX";
    const Bytes lorom = fixture_image(0x10000, lo);
    const Bytes hirom = fixture_image(0x20000, hi);
    seed("image", "lorom", prefixed(0, lorom));
    seed("image", "hirom", prefixed(0, hirom));
    seed("image", "copier_header", prefixed(0, with_copier_header(lorom)));
    seed("image", "interleaved", prefixed(0, interleave(hirom)));
    // The same bytes as the seed above, but bit 0 makes the image target set force_interleaved
    // instead of leaving the layout to detection.
    seed("image", "interleaved_forced", prefixed(0x01, interleave(hirom)));
    seed("image", "superfx", prefixed(0x02, fixture_image(0x20000, fx)));
    // Bit 3 sets force_header, so the copier header is announced by the flag while the checksum
    // behind it is wrong.
    seed("image", "bad_checksum", prefixed(0x08, [&] {
             FixtureHeader h = lo;
             h.good_checksum = false;
             return with_copier_header(fixture_image(0x8000, h));
         }()));

    // 0x10000 bytes cut at 0x8000 give two 32 KB parts that together are the whole image again.
    const Bytes small = fixture_image(0x10000, lo);
    seed("split_set", "two_parts", fuzz_join({Bytes(small.begin(), small.begin() + 0x8000),
                                              Bytes(small.begin() + 0x8000, small.end())}));
    seed("split_set", "with_headers",
         fuzz_join({with_copier_header(Bytes(small.begin(), small.begin() + 0x8000)),
                    with_copier_header(Bytes(small.begin() + 0x8000, small.end()))}));

    // One scratch archive serves all three seeds, so each is read back before write_zip produces
    // the next.
    const std::string zip = fuzz_scratch() + "/seed.zip";
    write_zip(zip, {{"game.sfc", lorom}});
    seed("zip", "one_entry", read_file(zip));
    write_zip(zip, {{"readme.txt", text("hello")}, {"game.1", Bytes(small.begin(), small.begin() + 0x8000)},
                    {"game.2", Bytes(small.begin() + 0x8000, small.end())}});
    seed("zip", "split_inside", read_file(zip));
    write_zip(zip, {{"game.smc", with_copier_header(lorom)}}, true);
    seed("zip", "stored_with_header", read_file(zip));

    const Bytes base = fixture_image(0x8000, lo);
    seed("ips", "records", fuzz_join({base, IpsPatch().record(0x10, {1, 2, 3}).run(0x100, 40, 0xEA).eof().data}));
    // The base is 0x8000 bytes long: the record at 0x7FF0 fits, but lies past the 0x4000 the patch
    // then truncates to.
    seed("ips", "truncate", fuzz_join({base, IpsPatch().record(0x7FF0, {9, 9}).truncate(0x4000).data}));
    seed("ips", "past_end", fuzz_join({with_copier_header(base), IpsPatch().record(0x9000, {7}).eof().data}));
}

// The same state with its memory blocks cut to their first bytes (a load
// keeps what a short block does not reach): a small input, so the fuzzer
// spends its runs on the records and the frame rather than on copying
// 430 KB. The register image stays whole: it holds the chips' registers.
Bytes short_blocks(const Bytes& file) {
    // The magic is copied as it stands; the minimum keeps the copy inside a file shorter than
    // that.
    Bytes out(file.begin(), file.begin() + std::min<size_t>(kFreezeMagicBytes, file.size()));
    size_t at = out.size();
    // A block starts with a three-letter name, a colon, six decimal digits and a colon, so the
    // length sits at offsets 4 to 9.
    while (at + kFreezeHeaderBytes <= file.size()) {
        const u8* h = file.data() + at;
        u32 length = 0;
        for (int i = 4; i < 10; i++) length = length * 10 + static_cast<u32>(h[i] - '0');
        at += kFreezeHeaderBytes;
        // The loop condition keeps at within the file, so the subtraction cannot wrap. A length
        // reaching past the end drops that block and whatever follows it.
        if (length > file.size() - at) break;
        const bool memory = memcmp(h, "VRA", 3) == 0 || memcmp(h, "RAM", 3) == 0 || memcmp(h, "SRA", 3) == 0 ||
                            memcmp(h, "ARA", 3) == 0;
        const u32 kept = memory ? std::min<u32>(length, 256) : length;
        char header[kFreezeHeaderBytes + 1];
        // The length field must match the bytes that follow it: VRA:065536: becomes VRA:000256:
        // with 256 bytes of data. The extra char in the buffer takes the terminator, which is not
        // copied out.
        snprintf(header, sizeof header, "%.3s:%06u:", reinterpret_cast<const char*>(h), kept);
        out.insert(out.end(), header, header + kFreezeHeaderBytes);
        out.insert(out.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + kept));
        // Moves by the full source length, not the kept one, or the next header would be read from
        // the middle of this block's data.
        at += length;
    }
    return out;
}

// Each kind runs three frames so the saved state is that of a machine in motion. One run gives a
// plain file, its shortened form, that form zipped, and an archive written by the save code
// itself. A kind that does not load is skipped.
void freeze_seeds() {
    for (int kind = 0; kind < CartKinds; kind++) {
        if (!fuzz_load_cart(kind)) continue;
        fuzz_resume();
        for (int f = 0; f < 3; f++) cpu_run_frame();
        const std::string plain = fuzz_scratch() + "/seed.frz";
        host_freeze_install();
        if (freeze_save(plain.c_str()) == 1) {
            const Bytes file = read_file(plain);
            seed("freeze", "kind" + std::to_string(kind), prefixed(static_cast<u8>(kind), file));
            const Bytes cut = short_blocks(file);
            seed("freeze", "kind" + std::to_string(kind) + "_short", prefixed(static_cast<u8>(kind), cut));
            const std::string slot = fuzz_scratch() + "/short.zip";
            write_zip(slot, {{"short.frz", cut}});
            seed("freeze_zip", "kind" + std::to_string(kind) + "_short", prefixed(static_cast<u8>(kind), read_file(slot)));
        }
        const std::string slot = fuzz_scratch() + "/seed.zip";
        // The stream is a global: it is switched for this save and the host's is installed again
        // below, since the next kind and the Super FX save need plain files.
        g_freeze_stream = port_zip_freeze_stream;
        if (freeze_save(slot.c_str()) == 1)
            seed("freeze_zip", "kind" + std::to_string(kind), prefixed(static_cast<u8>(kind), read_file(slot)));
        host_freeze_install();
    }
    // A Super FX program in its RAM that never stops, running when frozen.
    if (fuzz_load_cart(CartSuperFx)) {
        fuzz_resume();
        // The offset 0xFD is -3, counted from byte 3 after the two-byte branch, so it leads back
        // to byte 0. The NOP fills the slot that still runs after a branch.
        static const u8 kEndless[] = {0xD1, 0x05, 0xFD, 0x01};  // INC R1; BRA back; NOP
        memcpy(g_mem.sram, kEndless, sizeof kEndless);
        // The order matters: 0x303A first gives the Super FX the ROM and RAM buses, 0x3034 selects
        // bank 0x70, where the program lies, and the write to 0x301F, the high byte of R15, starts
        // it at address 0.
        ppu_port_write(0x18, 0x303A);
        ppu_port_write(0x70, 0x3034);
        ppu_port_write(0x00, 0x301E);
        ppu_port_write(0x00, 0x301F);
        cpu_run_frame();
        const std::string plain = fuzz_scratch() + "/seed.frz";
        if (freeze_save(plain.c_str()) == 1) {
            seed("freeze", "superfx_endless", prefixed(CartSuperFx, read_file(plain)));
            seed("freeze", "superfx_endless_short", prefixed(CartSuperFx, short_blocks(read_file(plain))));
        }
    }
}

void sram_seeds() {
    // 0x800 bytes are 1024 << 1, which agrees with size code 1 in the selector's low bits. The
    // clock seed adds the top bit, has_rtc, and 25 bytes behind the RAM.
    Bytes ram(0x800);
    for (size_t i = 0; i < ram.size(); i++) ram[i] = fixture_tag(static_cast<u32>(i));
    seed("sram", "plain", prefixed(0x01, ram));
    seed("sram", "header", prefixed(0x01, with_copier_header(ram)));
    Bytes clock = ram;
    clock.resize(ram.size() + 25, 0x11);
    seed("sram", "clock", prefixed(0x81, clock));
}

void cheat_seeds() {
    const std::string path = fuzz_scratch() + "/seed.cht";
    // The list is global, so it is emptied before, to save just these three, and again afterwards.
    // One entry is disabled so the file holds both states.
    g_cheats.count = 0;
    cheat_add(0x7E0010, 0x63, false);
    cheat_add(0x7E1F00, 0x09, false);
    cheat_add(0x008000, 0xEA, false);
    cheat_disable(1);
    cheat_file_save(path.c_str());
    seed("cheat", "three", read_file(path));
    g_cheats.count = 0;
}

void option_seeds() {
    opt_set_defaults();
    // The option file is the raw bytes of menu_options, so this record follows the struct's
    // current layout. The short seed cuts the first part to 10 bytes, less than the reader asks
    // for.
    Bytes record(reinterpret_cast<const u8*>(&menu_options),
                 reinterpret_cast<const u8*>(&menu_options) + sizeof menu_options);
    seed("options", "defaults", fuzz_join({record, record}));
    seed("options", "short", fuzz_join({Bytes(record.begin(), record.begin() + 10), record}));
    seed("config", "both", text("[general]\nlast_loaded=/roms/game.sfc\ntheme=default\n"));
    seed("config", "comments", text("; settings\n[other]\nx=1\n[general]\r\ntheme = blue\r\n"));
    seed("romdir", "path", text("/tmp"));
    seed("romdir", "relative", text("roms/../roms\n"));
}

// 32 bits a pixel make w * h * 4 bytes to fill. Calls share one scratch path, which is fine
// because each returns the bytes before the next begins.
Bytes png_of(u32 w, u32 h) {
    RgbaImage* image = image_create(w, h, 32);
    for (u32 i = 0; i < w * h * 4; i++) image->pixels[i] = fixture_tag(i);
    const std::string path = fuzz_scratch() + "/seed.png";
    image_save_png(image, path.c_str());
    image_free(image);
    return read_file(path);
}

void picture_seeds() {
    seed("png", "small", png_of(8, 8));
    seed("png", "wide", png_of(40, 3));
    seed("png", "page", png_of(320, 240));
    const Bytes ini = text(
        "[colors]\ntext_title=RGB(255, 0, 0)\ntext_focus=RGB(0, 255, 0)\nbackground=RGB(1, 2, 3)\n"
        "[bitmaps]\nbackground=a.png\nbar=b.png\nloading=c.png\ningame=d.png\n");
    // The background covers the page, or the theme is refused.
    seed("theme", "four_bitmaps", fuzz_join({ini, png_of(320, 240), png_of(8, 2), png_of(4, 4), png_of(2, 2)}));
}

void speedhack_seeds() {
    // Little-endian CRC-32 0xDEADBEEF, then the size 0x008000. The second line of the file carries
    // that CRC, the first another one; 7FFF is one below the size, yet four digits follow it.
    Bytes head{0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x80, 0x00};
    Bytes file = text("12345678|Other game|100=42\r\nDEADBEEF|Fuzz game|8000=42,8010=4210,7FFF=4201\r\n");
    head.insert(head.end(), file.begin(), file.end());
    seed("speedhack", "two_lines", head);
}

void pack_seeds() {
    Bytes idx, dat(0x200);
    // Four records of three little-endian words. The first word falls from 0x4000 to 0x1000, the
    // second rises by 0x80, which divides the 0x200 data bytes evenly.
    for (u32 i = 0; i < 4; i++) {
        u32 words[3] = {0x1000u * (4 - i), i * 0x80, 0};
        for (u32 w : words)
            for (int k = 0; k < 4; k++) idx.push_back(static_cast<u8>(w >> (8 * k)));
    }
    for (size_t i = 0; i < dat.size(); i++) dat[i] = fixture_tag(static_cast<u32>(i));
    seed("sdd1pack", "four_entries", fuzz_join({idx, dat, text("pat")}));
}

void json_seeds() {
    // Covers a negative number, a fraction with an exponent (2.5e3 is 2500), null and nesting; the
    // second seed adds escapes and empty containers.
    seed("json", "vector", text(R"([{"name":"08 e 1","initial":{"pc":10365,"ram":[[15345789,8]]},)"
                                R"("final":{"a":-1,"x":2.5e3},"cycles":[[1,null,"dp-remx-"]],"ok":true}])"));
    seed("json", "strings", text(R"({"s":"a\"b\u0041\n","t":[true,false,null,[]],"u":{}})"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    g_out = argv[1];
    mkdir(g_out.c_str(), 0755);
    fuzz_machine_init();
    image_seeds();
    freeze_seeds();
    sram_seeds();
    cheat_seeds();
    option_seeds();
    picture_seeds();
    speedhack_seeds();
    pack_seeds();
    json_seeds();
    return 0;
}
