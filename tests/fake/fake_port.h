// The program's port callbacks that the front end calls back, for the tests
// and fuzz targets that link the front end without frontend/port.cpp: the
// loading page's lines are recorded, battery saves counted and steered.
#pragma once
#include <string>
#include <vector>

struct FakePort {
    std::vector<std::string> loading_lines;  // every port_loading_line text, in order
    int save_sram_result = 1;                // port_save_sram's answer
    int save_sram_calls = 0;
};

extern FakePort g_fake_port;
void fake_port_reset();
