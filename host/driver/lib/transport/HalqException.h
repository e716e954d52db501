#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// The driver's own exception: what every model operation throws to the COM and IVI-C layers.
// Thrown and caught by value; deliberately unrelated to InternalException so that a handler for
// one never swallows the other.
struct HalqException {
    int32_t code = 0;
    std::string message;

    HalqException() = default;
    HalqException(int32_t c, std::string text) : code(c), message(std::move(text)) {}
};

} // namespace Corvane
