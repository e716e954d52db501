#pragma once

#include <cstdint>
#include <string>

// A failure inside the model or the transport, carrying a driver code and its finished message.
// The model operation frame turns it into Corvane::HalqException through ErrorStore::throwError.
struct InternalException {
    int32_t code = 0;
    std::string message;

    InternalException() = default;
    InternalException(int32_t c, std::string text) : code(c), message(std::move(text)) {}
};
