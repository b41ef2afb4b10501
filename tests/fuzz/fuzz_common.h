// Shared pieces of the libFuzzer targets: a private scratch directory per
// process (the loaders read files by name), the input split into parts, and
// the machine set up once.
#pragma once
#include <stddef.h>

#include <string>
#include <vector>

#include "core/types.h"

typedef std::vector<u8> Bytes;

// Creates the process's scratch directory, makes it the working directory
// (cheat files, IPS patches and themes are found there) and returns it.
const std::string& fuzz_scratch();
void fuzz_write(const std::string& path, const u8* data, size_t size);
void fuzz_write(const std::string& path, const Bytes& data);
// Removes a file or a whole directory below the scratch directory.
void fuzz_remove(const std::string& path);

// Parts of an input: each but the last is a 32-bit little-endian length and
// its bytes; the last takes what is left. At most `count` parts.
std::vector<Bytes> fuzz_parts(const u8* data, size_t size, size_t count);
Bytes fuzz_join(const std::vector<Bytes>& parts);

// Emulated memory allocated, settings at their defaults, host port quiet.
void fuzz_machine_init();

// Small cartridges of each kind the freeze and cheat targets run on: the
// header picks the chip, the program at the reset vector counts in a loop.
enum FuzzCart { CartLoRom, CartHiRom, CartSuperFx, CartSa1, CartDsp1, CartC4, CartSdd1, CartRtc, CartKinds };
Bytes fuzz_cart_image(int kind);
// Loads that cartridge unless it is the one loaded already; false when the
// load failed.
bool fuzz_load_cart(int kind);
// Sets the sound and picture up the way the front end resumes a game.
void fuzz_resume();
