// What the loading page tells the player: a refused image with the loader's
// reason, and warnings of a load that goes on (a patch cut short, a file
// that could not be written), which keep the page until a button is pressed.
#pragma once

// Draws the text through port_loading_line: one line per '\n', longer lines
// cut at blanks to the page's width.
void loading_text(const char* text);
// A new load: no warning shown yet.
void loading_begin();
// Shows a warning; the game waits for loading_wait_if_warned.
void loading_warn(const char* text);
// After a load with warnings: "[Press a button to continue]" and the wait.
// 1 when there were any.
int loading_wait_if_warned();
// "Loading ROM...Failed", the reason, then the wait for a button.
void loading_report_failure(const char* reason);
