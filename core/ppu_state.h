// Picture-processor register record, its reset and brightness.
#pragma once
#include "core/types.h"

struct BgRegs {
    u16 map_base;
    s16 v_offset;
    s16 h_offset;
    u8 big_tiles;
    u16 tile_base;
    u16 map_size;
    u8 scroll_changed;
};

// Decoded copy of one sprite's OAM bytes, kept in step by oam_store_low and oam_store_high. large
// is the masked size bit, so it may be 2, 8, 32 or 128: test it for non-zero, not for 1.
struct SpriteRegs {
    s16 x;
    s16 y;
    u16 name;
    u8 v_flip;
    u8 h_flip;
    u8 priority;
    u8 palette;
    u8 large;
};

// ppu_reset clears this record with memset, so members must stay plain data for which zero bytes
// are a valid start.
struct PpuState {
    u8 bg_mode;
    u8 bg3_priority;
    u8 brightness;
    u8 vram_inc_on_high;
    u8 vram_step;
    u16 vram_addr;
    u16 vram_remap_mask;
    u16 vram_remap_size;
    u16 vram_remap_shift;
    BgRegs bg[4];
    u8 cgram_phase;
    u16 cgram[256];
    u8 oam_priority_sprite;
    SpriteRegs sprites[128];
    u8 oam_priority_rotation;
    u16 oam_addr;
    // Bit 0 picks the low or high byte of the current word; w_oamaddl also sets bit 1, which the
    // byte selection masks off.
    u8 oam_phase;
    u16 v_irq_line;
    u16 h_irq_dot;
    s16 latched_v;
    s16 latched_h;
    u8 h_read_phase;
    u8 v_read_phase;
    s16 m7[6];
    u8 cgram_addr;
    u8 fixed_colour[3];
    u16 oam_addr_reload;
    u16 screen_height;
    u32 wram_addr;
    u8 forced_blank;
    u8 obj_size;
    u16 obj_name_base;
    // 512 bytes of two-word sprite entries, then 32 bytes holding two further bits for each
    // sprite.
    u8 oam[544];
    u8 v_timer_on;
    u8 h_timer_on;
    s16 h_irq_cycle;
    u8 mosaic_size;
    u8 mosaic_bg[4];
    u8 m7_hflip;
    u8 m7_vflip;
    u8 m7_screen_over;
    u8 window_pos[4];
    u8 window_logic[6];
    u8 w1_enable[6];
    u8 w2_enable[6];
    u8 w1_outside[6];
    u8 w2_outside[6];
    u8 windows_changed;
    u8 cgram_read_phase;
    u16 obj_name_select;
    u8 m7_product_dirty;
    u16 oam_addr_saved;
    u16 oam_latch;
    u8 scroll_latch;
};

extern PpuState g_ppu;

void ppu_reset();
void ppu_apply_brightness();
// The 32-entry brightness row for a brightness of 0-15.
const u8* ppu_brightness_row(u32 brightness);
