#pragma once

#include <cstddef>
#include <cstdint>

// What the data topic's type support keeps of a serialized sample, for code that sees the
// generated message types (they and the plain sample types cannot meet in one file).
struct DataSampleShape {
    bool received = false;
    std::size_t entries = 0;
    std::size_t largestPayload = 0;
    std::size_t contexts = 0;
    std::size_t largestContext = 0;
};

DataSampleShape ReadDataSampleShape(const uint8_t* data, std::size_t length);
