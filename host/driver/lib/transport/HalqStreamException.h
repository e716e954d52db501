#pragma once

#include <cstdint>
#include <string>

// A failure of the streaming pipeline (card engines, I/O threads, disk streaming), carrying a
// driver code and a text. The model's catch ladders turn it into an InternalException whose
// message is the code's template filled with this text.
struct HalqStreamException {
    int32_t code = 0;
    std::string message;

    HalqStreamException() = default;
    HalqStreamException(int32_t c, std::string text) : code(c), message(std::move(text)) {}
};

// A card engine could not open, read or close its data path.
struct HalqCardIOException : HalqStreamException {
    using HalqStreamException::HalqStreamException;
};

// The disk-streaming thread could not write its files.
struct HalqDiskStreamException : HalqStreamException {
    using HalqStreamException::HalqStreamException;
};
