#include "common/OutputPacket.h"

#include <algorithm>
#include <cmath>

#include <arpa/inet.h>

uint32_t OutputSampleWord(double value)
{
    if (value >= 1.0)
        return 0x007FFFFFU;
    if (value <= -1.0)
        return 0xFF800000U;
    // NaN fails both comparisons above and has no integer value.
    if (std::isnan(value))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value * 8388608.0));
}

void BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const double* samples, std::size_t count,
                       std::vector<uint32_t>& words)
{
    count = std::min(count, kMaxOutputSamples);
    words.resize(count + kOutputPacketPrefixWords);
    const uint32_t size = static_cast<uint32_t>(count) + kOutputPacketPrefixWords;
    words[0] = htonl((1U << 28) | (1U << 27) | ((packetCount & 0xFU) << 16) | size);
    words[1] = htonl(streamId);
    words[2] = htonl(kOutputPacketOui & 0x00FFFFFFU);
    words[3] = htonl(0x00010001U);
    uint32_t* out = words.data() + kOutputPacketPrefixWords;
    // OutputSampleWord without branches, so that the loop vectorizes: NaN becomes 0, the clamp
    // gives the same ends, and the conversion truncates toward zero as the cast does.
    for (std::size_t i = 0; i < count; ++i) {
        double scaled = samples[i] * 8388608.0;
        scaled = scaled == scaled ? scaled : 0.0;
        scaled = scaled < -8388608.0 ? -8388608.0 : scaled;
        scaled = scaled > 8388607.0 ? 8388607.0 : scaled;
        out[i] = __builtin_bswap32(static_cast<uint32_t>(static_cast<int32_t>(scaled)));
    }
}

std::vector<uint32_t> BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const std::vector<double>& samples)
{
    std::vector<uint32_t> words;
    BuildOutputPacket(streamId, packetCount, samples.data(), samples.size(), words);
    return words;
}
