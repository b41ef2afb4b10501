// Key scripts for the desktop stand-in: lines "FRAME KEY DOWN|UP" press or
// release a handheld button at a display frame; "FRAME SNAPSHOT FILE"
// writes what the window shows; "FRAME CLOSE" closes the window. Blank
// lines and lines starting with '#' are skipped; frames never go back.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"

enum KeyScriptAction { KeyDown, KeyUp, KeySnapshot, KeyClose };

struct KeyScriptEvent {
    u64 frame;
    KeyScriptAction action;
    u32 button;        // HandheldButton bit (KeyDown, KeyUp)
    std::string file;  // KeySnapshot
};

// The HandheldButton bit of a key name ("UP", "B", "START", "VOLUP", ...); 0
// for an unknown name.
u32 keyscript_button(const char* name);
// Parses the text; false with "NAME:LINE: why" in error.
bool keyscript_parse(const std::string& text, const char* name, std::vector<KeyScriptEvent>* out,
                     std::string* error);
bool keyscript_load(const char* path, std::vector<KeyScriptEvent>* out, std::string* error);

// The names of the handheld's buttons, in HandheldButton order.
struct KeyName {
    const char* name;
    u32 button;
};
extern const KeyName keyscript_names[14];
