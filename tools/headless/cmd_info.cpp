// headless info IMAGE: what the core makes of a cartridge image.
#include <cstdio>

#include "commands.h"
#include "core/cart_load.h"
#include "core/memory.h"
#include "core/state.h"
#include "session.h"

// Loads one image and prints what the core's globals hold about it afterwards, so headless_load
// has to succeed before the first line is printed. A wrong argument count returns 2, a failed load
// 1.
int cmd_info(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: headless info IMAGE\n");
        return 2;
    }
    if (!headless_load(argv[1])) return 1;
    const CoreSettings& s = g_settings;
    printf("info: %s\n", cart_info_line());
    printf("layout: %s\n", kCartLayoutNames[g_cart_layout]);
    printf("mapping: %s, %s\n", cart_mapping_name(), cart_rom_speed_name());
    printf("region: %s (%d Hz)\n", cart_tv_standard_name(), g_mem.frame_rate);
    printf("size: %d bytes, copier headers: %d\n", g_mem.loaded_size, g_mem.header_count);
    printf("save RAM: %u bytes (mask %05x)\n", cart_sram_length(), g_cpu.sram_mask);
    printf("crc32: %08x\n", g_mem.rom_crc32);
    printf("chips:");
    // Pairs each detection flag with its label, so one more chip needs just one more row.
    const struct { u8 on; const char* name; } chips[] = {
        {s.has_dsp, "DSP"}, {s.has_superfx, "SuperFX"}, {s.has_sa1, "SA-1"},
        {s.has_sdd1, "S-DD1"}, {s.has_c4, "C4"}, {s.has_rtc, "S-RTC"},
    };
    // Stays false when no flag is set, and the line then reads "chips: none".
    bool any = false;
    for (const auto& c : chips)
        if (c.on) {
            printf(" %s", c.name);
            any = true;
        }
    printf("%s\n", any ? "" : " none");
    return 0;
}
