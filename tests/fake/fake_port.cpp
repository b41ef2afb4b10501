/*
 * Holds the port callbacks' record in one global, which fake_port_reset replaces whole to restore
 * every default.
 */
#include "fake/fake_port.h"

#include "frontend/menu_pages.h"
#include "frontend/options.h"

FakePort g_fake_port;

void fake_port_reset() { g_fake_port = FakePort(); }

void port_loading_line(const char* text) { g_fake_port.loading_lines.push_back(text); }

int port_save_sram() {
    g_fake_port.save_sram_calls++;
    return g_fake_port.save_sram_result;
}
