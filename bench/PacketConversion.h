// The conversion the floors of the intake and the acquisition charge a fetch with: every sample
// and timestamp of wire packets (LoopbackGenerator.h's geometry) into the caller's doubles with the
// driver's conversion (ConvertInt32Samples with the stores DecodePayload picks), and nothing else.
// A run of kConvertedInPartsFrom samples or more is converted in parallel parts of about
// kSamplesPerPart samples on the calling thread and one worker, as the fetch converts it
// (FetchOutputs.h); a shorter one on the calling thread alone.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/FetchOutputs.h"
#include "libvrt/PacketDecoder.h"

#include "LoopbackGenerator.h"

namespace halqbench {

class PacketConversion {
public:
    // Converts packets [first, end): `wordsOf(packet)` is the packet's first wire word; its
    // timestamp goes to seconds[packet] and fractions[packet], its samples to `samples` from
    // packet * geometry.samples on.
    template <class WordsOf>
    void convert(const RecordGeometry& geometry, std::size_t first, std::size_t end, WordsOf&& wordsOf,
                 std::vector<double>& samples, std::vector<double>& seconds, std::vector<double>& fractions)
    {
        const auto convertPackets = [&](std::size_t from, std::size_t to) {
            for (std::size_t packet = from; packet < to; ++packet) {
                const uint32_t* words = wordsOf(packet);
                seconds[packet] = static_cast<double>(ntohl(words[4]));
                fractions[packet] =
                    static_cast<double>((uint64_t{ntohl(words[5])} << 32) | ntohl(words[6])) * 1e-12;
                const std::size_t offset = packet * geometry.samples;
                ConvertInt32Samples(samples.data() + offset, words + kPrefixWords, words + geometry.packetWords(),
                                    VRT_INT32_SCALE, StoresForRemainingOutput(samples.size() - offset));
            }
        };
        if ((end - first) * geometry.samples < fetchoutputs::kConvertedInPartsFrom) {
            convertPackets(first, end);
            return;
        }
        const std::size_t grain = std::max<std::size_t>(1, fetchoutputs::kSamplesPerPart / geometry.samples);
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(first, end, grain),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  convertPackets(range.begin(), range.end());
                              });
        });
    }

private:
    // The calling thread and one worker, as the fetch converts.
    tbb::task_arena arena{2};
};

} // namespace halqbench
