// Our assembled 65C816 test programs (tests/programs, built with ca65).
#pragma once
#include <string>

// build/<tree>/programs/<name>.sfc; may not exist when ca65 was missing.
std::string program_path(const std::string& name);
