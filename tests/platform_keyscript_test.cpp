// Key scripts of the desktop stand-in: every button name, the other
// commands, and the lines that are refused with their line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyscript.h"
#include "platform/pollux.h"

namespace {

TEST(KeyScript, EveryButtonNameAndCommand) {
    // The comment line and the empty line must give no event; otherwise the count of 17 below
    // would be off.
    std::string text = "# a walk\n\n";
    for (const KeyName& k : keyscript_names) text += std::string("10 ") + k.name + " DOWN\n";
    // One line ends in CR LF, so the CR must not become part of the word UP. Two events share
    // frame 12, as equal frames are allowed.
    text += "12 B UP\r\n12 SNAPSHOT /tmp/shot.png\n400 CLOSE\n";
    std::vector<KeyScriptEvent> events;
    std::string error;
    ASSERT_TRUE(keyscript_parse(text, "walk.keys", &events, &error)) << error;
    // Fourteen key presses, then the release, the snapshot and the close.
    ASSERT_EQ(events.size(), 17u);
    u32 all = 0;
    for (int i = 0; i < 14; i++) {
        EXPECT_EQ(events[i].frame, 10u);
        EXPECT_EQ(events[i].action, KeyDown);
        all |= events[i].button;
    }
    // The mask has 8 + 6 = 14 bits set, one for each name, so two names sharing a bit would leave
    // another unset.
    EXPECT_EQ(all, 0xFF0FC0u);  // the fourteen buttons, each once
    EXPECT_EQ(events[14].action, KeyUp);
    EXPECT_EQ(events[14].button, (u32)ButtonB);
    EXPECT_EQ(events[15].action, KeySnapshot);
    EXPECT_EQ(events[15].file, "/tmp/shot.png");
    EXPECT_EQ(events[16].action, KeyClose);
    EXPECT_EQ(events[16].frame, 400u);
}

TEST(KeyScript, RefusedLinesNameTheirLine) {
    struct Case { const char* text; const char* error; } cases[] = {
        {"10 B PRESS\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
        {"10 B DOWN\n\n9 B UP\n", "k:3: frames must not go back"},
        {"10 START2 DOWN\n", "k:1: unknown key 'START2'"},
        {"ten B DOWN\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
        {"-1 B DOWN\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
        {"10 B DOWN now\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
        {"10 SNAPSHOT\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
        {"99999999999999999999 B DOWN\n", "k:1: expected 'FRAME KEY DOWN|UP', 'FRAME SNAPSHOT FILE' or 'FRAME CLOSE'"},
    };
    for (const Case& c : cases) {
        std::vector<KeyScriptEvent> events;
        std::string error;
        EXPECT_FALSE(keyscript_parse(c.text, "k", &events, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::vector<KeyScriptEvent> events;
    std::string error;
    // A file that cannot be read has no line to name, so the error holds only the path.
    EXPECT_FALSE(keyscript_load("/nonexistent/keys", &events, &error));
    EXPECT_EQ(error, "/nonexistent/keys: cannot be read");
}

}  // namespace
