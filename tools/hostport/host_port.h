// Host side of the core's callbacks for the headless driver and the tests:
// messages go to stdout (and are kept), controller 1 comes from a settable
// word, frames land in an in-memory page.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"

struct HostPort {
    u32 pad;                            // SnesPadWord bits of controller 1
    std::vector<std::string> messages;  // every port_message text, in order
    bool quiet;                         // keep messages without printing them
    int frames_presented;
    int last_width, last_height;
};

extern HostPort g_host;
void host_port_reset();
