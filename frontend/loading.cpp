/*
 * Wraps messages for the loading page, and remembers in g_warned whether a warning was shown, so
 * that a load calls loading_begin first, loading_warn as needed and loading_wait_if_warned at the
 * end.
 */
#include "frontend/loading.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "frontend/menu.h"
#include "frontend/options.h"

namespace {

// The page's text clip runs from x 20 to 300: 35 characters of 8 pixels.
constexpr size_t kLineChars = 35;
bool g_warned;

void wrapped_line(const char* p, size_t n) {
    while (n > kLineChars) {
        // The cut may fall on index 35 itself, since a blank there still leaves 35 characters to
        // draw. The blanks at the cut are then skipped.
        size_t cut = kLineChars;
        while (cut > 0 && p[cut] != ' ') cut--;
        if (cut == 0) cut = kLineChars;  // one word wider than the page
        port_loading_line(std::string(p, cut).c_str());
        p += cut;
        n -= cut;
        while (n > 0 && *p == ' ') p++, n--;
    }
    port_loading_line(std::string(p, n).c_str());
}

}  // namespace

void loading_text(const char* text) {
    for (const char* p = text; *p;) {
        const char* end = strchr(p, '\n');
        const size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        wrapped_line(p, n);
        p += n;
        // Steps over the line break; two in a row give an empty line.
        if (*p) p++;
    }
}

void loading_begin() { g_warned = false; }

void loading_warn(const char* text) {
    loading_text(text);
    g_warned = true;
}

int loading_wait_if_warned() {
    if (!g_warned) return 0;
    // Cleared first, so one wait answers all warnings so far.
    g_warned = false;
    port_loading_line("[Press a button to continue]");
    input_wait_button();
    return 1;
}

void loading_report_failure(const char* reason) {
    printf("Loading ROM...Failed%s%s\r\n", reason && reason[0] ? ": " : "", reason ? reason : "");
    port_loading_line("Loading ROM...Failed");
    if (reason && reason[0]) loading_text(reason);
    port_loading_line("[Press a button to continue]");
    input_wait_button();
}
