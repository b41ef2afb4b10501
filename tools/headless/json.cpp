/*
 * Reads JSON text into a tree of JsonValue by recursive descent. json_parse_file loads the whole
 * file and hands it to json_parse, which runs a Parser over the text and then checks that nothing
 * but blanks follows the value. The Parser's methods share one cursor, moving it past what they
 * accept, and return false at the first error, which ends the whole parse.
 */
#include "json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A linear search in file order, so the first of duplicate keys wins. Values that are not objects
// have no members and give null.
const JsonValue* JsonValue::get(const char* key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

namespace {

// p and end point into the caller's text, which must outlive the parser.
struct Parser {
    const char* p;
    const char* end;
    std::string error;

    void skip() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) p++;
    }
    bool fail(const char* what) {
        // Keeps the first message, the one nearest the cause. Returning false lets callers fail in
        // one statement.
        if (error.empty()) error = what;
        return false;
    }
    bool literal(const char* word) {
        size_t n = strlen(word);
        // The length is compared first, so a word cut short by the end of the text is not read
        // past it.
        if (static_cast<size_t>(end - p) < n || memcmp(p, word, n) != 0) return fail("bad literal");
        p += n;
        return true;
    }
    bool string(std::string* out) {
        if (p >= end || *p != '"') return fail("expected string");
        p++;
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        while (p < end && *p != '"') {
            char c = *p++;
            if (c == '\\') {
                if (p >= end) return fail("bad escape");
                char e = *p++;
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u':
                    if (end - p < 4) return fail("bad escape");
                    c = static_cast<char>(strtol(std::string(p, 4).c_str(), nullptr, 16));
                    p += 4;
                    break;
                // Covers the quote, backslash and slash, which stand for themselves.
                default: c = e; break;
                }
            }
            out->push_back(c);
        }
        if (p >= end) return fail("unterminated string");
        p++;
        return true;
    }
    bool value(JsonValue* v, int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0.
        if (depth > 64) return fail("nested too deep");
        skip();
        if (p >= end) return fail("unexpected end");
        char c = *p;
        if (c == '{') {
            v->kind = JsonValue::Object;
            p++;
            skip();
            // An empty object is accepted only here. After a comma the loop demands another key,
            // so a trailing comma fails.
            if (p < end && *p == '}') { p++; return true; }
            for (;;) {
                skip();
                std::string key;
                if (!string(&key)) return false;
                skip();
                if (p >= end || *p != ':') return fail("expected ':'");
                p++;
                // The member is added first and parsed in place. The reference holds because
                // nothing is added to this vector until the nested call returns.
                v->members.emplace_back(std::move(key), JsonValue());
                if (!value(&v->members.back().second, depth + 1)) return false;
                skip();
                if (p < end && *p == ',') { p++; continue; }
                if (p < end && *p == '}') { p++; return true; }
                return fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v->kind = JsonValue::Array;
            p++;
            skip();
            if (p < end && *p == ']') { p++; return true; }
            for (;;) {
                v->items.emplace_back();
                if (!value(&v->items.back(), depth + 1)) return false;
                skip();
                if (p < end && *p == ',') { p++; continue; }
                if (p < end && *p == ']') { p++; return true; }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v->kind = JsonValue::String;
            return string(&v->text);
        }
        if (c == 't') { v->kind = JsonValue::Bool; v->boolean = true; return literal("true"); }
        if (c == 'f') { v->kind = JsonValue::Bool; return literal("false"); }
        if (c == 'n') { v->kind = JsonValue::Null; return literal("null"); }
        char* stop = nullptr;
        // Gathers anything that looks like part of a number and lets strtod judge it: "1-2" is
        // collected whole, strtod stops at the minus, and the number is refused.
        std::string digits;
        while (p < end && (strchr("+-.eE", *p) || (*p >= '0' && *p <= '9'))) digits.push_back(*p++);
        if (digits.empty()) return fail("unexpected character");
        v->kind = JsonValue::Number;
        v->number = strtod(digits.c_str(), &stop);
        if (!stop || *stop) return fail("bad number");
        // Readers take numbers as 64-bit integers; anything beyond (or not
        // finite) cannot be one.
        if (!(v->number >= -9223372036854775808.0 && v->number < 9223372036854775808.0))
            return fail("number out of range");
        return true;
    }
};

}  // namespace

bool json_parse(const std::string& text, JsonValue* out, std::string* error) {
    Parser parser{text.data(), text.data() + text.size(), {}};
    *out = JsonValue();
    bool ok = parser.value(out, 0);
    if (ok) {
        parser.skip();
        // Text such as "[] x" holds a complete value but is refused for what follows it.
        if (parser.p != parser.end) ok = parser.fail("trailing characters");
    }
    if (!ok && error) *error = parser.error;
    return ok;
}

// A file that cannot be opened fails with its path in the message. error may be null.
bool json_parse_file(const char* path, JsonValue* out, std::string* error) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        if (error) *error = std::string("cannot open ") + path;
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return json_parse(text, out, error);
}
