/*
 * Turns the text of a key script into a list of timed events. keyscript_load reads the file whole
 * and hands it to keyscript_parse, which works line by line, looks key names up in keyscript_names
 * and stops at the first bad line. Events parsed before that line stay in the output list, so
 * callers must go by the return value.
 */
#include "platform/keyscript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/pollux.h"

const KeyName keyscript_names[14] = {
    {"UP", ButtonUp},     {"DOWN", ButtonDown},     {"LEFT", ButtonLeft},
    {"RIGHT", ButtonRight}, {"A", ButtonA},         {"B", ButtonB},
    {"X", ButtonX},       {"Y", ButtonY},           {"L", ButtonL},
    {"R", ButtonR},       {"START", ButtonStart},   {"SELECT", ButtonSelect},
    {"VOLUP", ButtonVolumeUp}, {"VOLDOWN", ButtonVolumeDown},
};

// 0 can mean "unknown" because each button in the table is a non-zero bit. Names match exactly, so
// "up" is not found.
u32 keyscript_button(const char* name) {
    for (const KeyName& k : keyscript_names)
        if (strcmp(k.name, name) == 0) return k.button;
    return 0;
}

namespace {

bool fail(std::string* error, const char* name, int line, const std::string& why) {
    *error = std::string(name) + ":" + std::to_string(line) + ": " + why;
    return false;
}

}  // namespace

bool keyscript_parse(const std::string& text, const char* name, std::vector<KeyScriptEvent>* out,
                     std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    u64 last = 0;
    out->clear();
    while (std::getline(in, line)) {
        number++;
        // The file is opened in binary mode, so lines ending in CR LF still carry the CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string frame_text, what, arg, extra;
        words >> frame_text;
        if (frame_text.empty() || frame_text[0] == '#') continue;
        words >> what >> arg >> extra;
        const char* usage = "expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'";
        char* end = nullptr;
        unsigned long long frame = strtoull(frame_text.c_str(), &end, 10);
        // strtoull takes a minus sign and wraps the value, hence the test on '-'. Twelve
        // characters at most keep the number far below the 64-bit limit.
        if (frame_text[0] == '-' || *end != 0 || frame_text.size() > 12 || !extra.empty())
            return fail(error, name, number, usage);
        // Equal frames pass, so two keys can go down at the same frame.
        if (frame < last) return fail(error, name, number, "frames must not go back");
        last = frame;
        KeyScriptEvent e{frame, KeyDown, 0, ""};
        if (what == "CLOSE" && arg.empty()) {
            e.action = KeyClose;
        } else if (what == "SNAPSHOT" && !arg.empty()) {
            e.action = KeySnapshot;
            e.file = arg;
        } else if ((arg == "DOWN" || arg == "UP") && (e.button = keyscript_button(what.c_str()))) {
            e.action = arg == "DOWN" ? KeyDown : KeyUp;
        } else if (!what.empty() && (arg == "DOWN" || arg == "UP")) {
            return fail(error, name, number, "unknown key '" + what + "'");
        } else {
            return fail(error, name, number, usage);
        }
        out->push_back(e);
    }
    return true;
}

bool keyscript_load(const char* path, std::vector<KeyScriptEvent>* out, std::string* error) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string(path) + ": cannot be read";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    // A key script is a short file: a huge one is not one.
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
    fclose(f);
    // The limit is 1 MiB: 256 full buffers reach it exactly, so a file of that very size is
    // refused too.
    if (text.size() >= (1u << 20)) {
        *error = std::string(path) + ": too large for a key script";
        return false;
    }
    return keyscript_parse(text, path, out, error);
}
