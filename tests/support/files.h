// Whole files as the tests write and read them back.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/types.h"

typedef std::vector<u8> Bytes;

// False where the file cannot be written whole.
bool write_bytes(const std::string& path, const void* data, size_t size);
bool write_file(const std::string& path, const Bytes& data);
bool write_text(const std::string& path, const std::string& text);
// An empty file, as a directory listing sees one.
bool touch_file(const std::string& path);
// The file's bytes; empty where it cannot be read.
Bytes read_file(const std::string& path);
// The file's text; "<missing>" where it cannot be read, so that a failed
// comparison tells a missing file from an empty one.
std::string read_text(const std::string& path);
