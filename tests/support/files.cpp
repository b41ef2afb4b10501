/*
 * Moves whole files between disk and memory through one shared writer and one shared reader, both
 * in binary mode so bytes stay unchanged.
 */
#include "support/files.h"

#include <cstdio>

bool write_bytes(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // Size 0 skips fwrite, which lets touch_file pass a null pointer.
    bool whole = size == 0 || fwrite(data, 1, size, f) == size;
    // Closing comes first in the expression, so it happens even after a short write, and a failed
    // final flush also returns false.
    return fclose(f) == 0 && whole;
}

namespace {

bool read_bytes(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    fclose(f);
    return true;
}

}  // namespace

bool write_file(const std::string& path, const Bytes& data) { return write_bytes(path, data.data(), data.size()); }

bool write_text(const std::string& path, const std::string& text) {
    return write_bytes(path, text.data(), text.size());
}

bool touch_file(const std::string& path) { return write_bytes(path, nullptr, 0); }

// A file that cannot be opened gives empty Bytes, just as an empty file does.
Bytes read_file(const std::string& path) {
    std::string text;
    read_bytes(path, &text);
    return Bytes(text.begin(), text.end());
}

std::string read_text(const std::string& path) {
    std::string text;
    return read_bytes(path, &text) ? text : "<missing>";
}
