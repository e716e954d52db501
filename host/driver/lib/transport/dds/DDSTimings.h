#pragma once

#include <chrono>

// The waits of the DDS transport. Sessions use the defaults; test fixtures shorten them.

// How long a new reader waits to meet a remote writer, and a new writer a remote reader.
struct MatchWaits {
    std::chrono::milliseconds reader{2000};
    std::chrono::milliseconds writer{11000};
};

struct DDSTimings {
    MatchWaits match;
    std::chrono::milliseconds handshake{4000};  // per node
    std::chrono::milliseconds request{12000};   // per configuration exchange
};
