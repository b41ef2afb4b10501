// A small JSON reader for the single-step test vectors: objects, arrays,
// numbers, strings, true/false/null. Not a general-purpose parser.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<JsonValue> items;                            // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object

    const JsonValue* get(const char* key) const;  // null when absent
    int64_t as_int() const { return static_cast<int64_t>(number); }
};

// Parses `text`; on failure returns false and sets `error`.
bool json_parse(const std::string& text, JsonValue* out, std::string* error);
bool json_parse_file(const char* path, JsonValue* out, std::string* error);
