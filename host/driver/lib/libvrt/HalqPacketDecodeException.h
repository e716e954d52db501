#pragma once

#include <cstdint>
#include <string>
#include <utility>

// A report of the packet decoder. A code above 0 is a warning: readers queue it and go on with the
// next packet; a code of 0 or below is a failure that readers pass on as a HalqStreamException.
struct HalqPacketDecodeException {
    int32_t code = 0;
    std::string message;

    HalqPacketDecodeException() = default;
    HalqPacketDecodeException(int32_t c, std::string text) : code(c), message(std::move(text)) {}
};
