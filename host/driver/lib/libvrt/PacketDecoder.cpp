#include "libvrt/PacketDecoder.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "libvrt/PacketJson.h"
#include "transport/ErrorStore.h"
#include "transport/DDSDataTypes.h"
#include "transport/HalqStreamException.h"

namespace {

constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);
constexpr int32_t kNewerRevision = static_cast<int32_t>(0x00044001U);

// A repeat count is module input: deliveries of one event are bounded to 65535 (the largest count
// a module sends for a real burst of triggers) so that a corrupt count cannot keep the card thread
// delivering, and the queues growing, for billions of rounds. A capped count is reported as a
// warning.
constexpr uint32_t kMaxEventRepeats = 0xFFFF;

[[noreturn]] void ThrowPacketFormat() { throw HalqPacketDecodeException(kNewerRevision, "VRT Packet Format"); }

[[noreturn]] void ThrowFailedToUnpack() { throw HalqStreamException(kInvalidVrtData, "Failed to unpack data"); }

int32_t SignedFromWord(uint32_t bigEndian) { return static_cast<int32_t>(WordFromBigEndian(bigEndian)); }

float FloatFromWord(uint32_t bigEndian) {
    const uint32_t host = WordFromBigEndian(bigEndian);
    float value;
    std::memcpy(&value, &host, sizeof value);
    return value;
}

#if defined(__SSE2__)
bool IsAligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15U) == 0; }

// Byte swap of four 32-bit lanes with SSE2 only: bytes within 16-bit halves, then the halves.
inline __m128i SwapWords(__m128i x) {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
}
#endif

}  // namespace

// --- StreamRecord ---

StreamRecord::StreamRecord(uint32_t id, PacketSink packetSink, ErrorStore* errors, std::atomic<bool>* flag)
    : streamId(id), sink(std::move(packetSink)), errorStore(errors), unscaledFlag(flag) {}

uint8_t StreamRecord::lastPacketCount(const PacketDescriptor& descriptor) {
    int8_t& count = lastPacketCounts[descriptor.packetType() & 0xF];
    const auto actual = static_cast<uint8_t>(descriptor.packetCount());
    const auto last = count < 0 ? static_cast<uint8_t>((actual - 1) & 0xF) : static_cast<uint8_t>(count);
    count = static_cast<int8_t>(actual);
    return last;
}

template <class Out>
void StreamRecord::buildLocked(const PacketDescriptorPtr& descriptor, Out&& out) {
    if (discard.load(std::memory_order_acquire))
        return;
    const auto expected = static_cast<uint16_t>((lastPacketCount(*descriptor) + 1) & 0xF);
    const uint32_t type = descriptor->packetType();
    const bool unscaledData = unscaledFlag && unscaledFlag->load(std::memory_order_relaxed);

    if (type == VRT_IF_CONTEXT || type == VRT_EXT_CONTEXT) {
        // Moved into the pending list, which (or the event's packet after it) keeps it alive: each
        // reference count change is a locked instruction on the card thread.
        pending.push_back(contexts.make(descriptor, expected));
        const VRTContextPacket& context = *pending.back();
        if (context.is_unscaled() && unscaledFlag)
            unscaledFlag->exchange(true);
        const bool event = context.triggerDropped || context.fifoOverflow ||
                           (type == VRT_EXT_CONTEXT && context.is_multifunction_trigger());
        if (event) {
            VRTDataPacketPtr packet = MakePacket<VRTDataPacket>(descriptor, pending, expected);
            uint32_t repeats = context.repeatCount == 0 ? 1 : context.repeatCount;
            if (repeats > kMaxEventRepeats) {
                repeats = kMaxEventRepeats;
                if (errorStore)
                    errorStore->queueError(S_HALQDSA_NEWER_REVISION_DETECTED, "VRT Packet Format");
            }
            out(std::move(packet), repeats);
        }
    } else if (type == VRT_IF_DATA || type == VRT_EXT_DATA) {
        // Data without pending contexts is delivered on its own: its scale comes from the unscaled
        // data flag, and dropping it would lose samples whenever a module sends its context only
        // once per measurement.
        VRTDataPacketPtr packet = pending.empty()
                                      ? MakePacket<VRTDataPacket>(descriptor, expected, unscaledData)
                                      : MakePacket<VRTDataPacket>(descriptor, pending, expected, unscaledData);
        out(std::move(packet), 1U);
    }
}

void StreamRecord::addPacket(const PacketDescriptorPtr& descriptor) {
    std::lock_guard<std::mutex> guard(lock);
    buildLocked(descriptor, [this](VRTDataPacketPtr packet, uint32_t copies) {
        if (sink)
            for (uint32_t i = 0; i < copies; ++i)
                sink(packet);
    });
}

void StreamRecord::addPacketLocked(const PacketDescriptorPtr& descriptor, PacketBatch& built) {
    buildLocked(descriptor, [&built](VRTDataPacketPtr packet, uint32_t copies) {
        built.push_back(BuiltPacket{std::move(packet), copies});
    });
}

// --- Sample conversion ---

namespace {

// The kernels below step a local copy of the caller's `cursor` and hand it back once: a vector
// store may alias any object, so stepping the caller's pointer itself would cost a reload and a
// store of it on every step.

#if defined(__SSE2__)
// Stores of two converted doubles; `NonTemporal` needs a 16-byte aligned destination.
template <bool NonTemporal>
inline void StorePair(double* destination, __m128d pair) {
    if constexpr (NonTemporal)
        _mm_stream_pd(destination, pair);
    else
        _mm_storeu_pd(destination, pair);
}

template <bool NonTemporal>
double* ConvertInt32Block(double* destination, const uint32_t*& cursor, const uint32_t* end, double scale) {
    const uint32_t* first = cursor;
    const __m128d factor = _mm_set1_pd(scale);
    while (end - first >= 4) {
        const __m128i words = SwapWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
        StorePair<NonTemporal>(destination, _mm_mul_pd(_mm_cvtepi32_pd(words), factor));
        StorePair<NonTemporal>(destination + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(words, 0xEE)), factor));
        destination += 4;
        first += 4;
    }
    cursor = first;
    return destination;
}

template <bool NonTemporal>
double* ConvertFloat32Block(double* destination, const uint32_t*& cursor, const uint32_t* end) {
    const uint32_t* first = cursor;
    while (end - first >= 4) {
        const __m128 values = _mm_castsi128_ps(SwapWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))));
        StorePair<NonTemporal>(destination, _mm_cvtps_pd(values));
        StorePair<NonTemporal>(destination + 2, _mm_cvtps_pd(_mm_movehl_ps(values, values)));
        destination += 4;
        first += 4;
    }
    cursor = first;
    return destination;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALQ_AVX2_KERNELS 1
// Eight samples per step. One byte shuffle swaps four words (SSE2 needs five operations), and
// each four are loaded, swapped and converted from 128 bits: a processor that splits 256-bit
// operations in two (AMD Zen 1) then spends no lane extract on the upper four, and one that does
// not runs the same number of shuffles. Only called when the processor has AVX2; the destination
// must be 32-byte aligned for non-temporal stores.
template <bool NonTemporal>
__attribute__((target("avx2"))) double* ConvertInt32Avx2(double* destination, const uint32_t*& cursor,
                                                          const uint32_t* end, double scale) {
    const uint32_t* first = cursor;
    const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256d factor = _mm256_set1_pd(scale);
    while (end - first >= 8) {
        const __m128i lowWords = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)), swap);
        const __m128i highWords =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4)), swap);
        const __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(lowWords), factor);
        const __m256d high = _mm256_mul_pd(_mm256_cvtepi32_pd(highWords), factor);
        if constexpr (NonTemporal) {
            _mm256_stream_pd(destination, low);
            _mm256_stream_pd(destination + 4, high);
        } else {
            _mm256_storeu_pd(destination, low);
            _mm256_storeu_pd(destination + 4, high);
        }
        destination += 8;
        first += 8;
    }
    cursor = first;
    return destination;
}

template <bool NonTemporal>
__attribute__((target("avx2"))) double* ConvertFloat32Avx2(double* destination, const uint32_t*& cursor,
                                                            const uint32_t* end) {
    const uint32_t* first = cursor;
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                          4, 11, 10, 9, 8, 15, 14, 13, 12);
    while (end - first >= 8) {
        const __m256 values = _mm256_castsi256_ps(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(first)), swap));
        const __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(values));
        const __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(values, 1));
        if constexpr (NonTemporal) {
            _mm256_stream_pd(destination, low);
            _mm256_stream_pd(destination + 4, high);
        } else {
            _mm256_storeu_pd(destination, low);
            _mm256_storeu_pd(destination + 4, high);
        }
        destination += 8;
        first += 8;
    }
    cursor = first;
    return destination;
}

bool HasAvx2() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

bool IsAligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31U) == 0; }
#endif

}  // namespace

double* ConvertInt32Samples(double* destination, const uint32_t* first, const uint32_t* end, double scale,
                            SampleStores stores) {
#if defined(HALQ_AVX2_KERNELS)
    if (HasAvx2()) {
        if (stores == SampleStores::NonTemporal) {
            while (first < end && !IsAligned32(destination))
                *destination++ = static_cast<double>(SignedFromWord(*first++)) * scale;
            if (end - first >= 8) {
                destination = ConvertInt32Avx2<true>(destination, first, end, scale);
                _mm_sfence();
            }
        } else {
            destination = ConvertInt32Avx2<false>(destination, first, end, scale);
        }
    }
#endif
#if defined(__SSE2__)
    if (stores == SampleStores::NonTemporal) {
        // Scalar until the destination is 16-byte aligned, so that the non-temporal stores can run.
        while (first < end && !IsAligned16(destination))
            *destination++ = static_cast<double>(SignedFromWord(*first++)) * scale;
        if (IsAligned16(destination) && end - first >= 4) {
            destination = ConvertInt32Block<true>(destination, first, end, scale);
            _mm_sfence();
        }
    } else {
        destination = ConvertInt32Block<false>(destination, first, end, scale);
    }
#else
    (void)stores;
#endif
    while (first < end)
        *destination++ = static_cast<double>(SignedFromWord(*first++)) * scale;
    return destination;
}

double* ConvertInt32Samples(double* destination, const uint32_t* first, const uint32_t* end, double scale) {
    return ConvertInt32Samples(destination, first, end, scale, SampleStores::Cached);
}

double* ConvertFloat32Samples(double* destination, const uint32_t* first, const uint32_t* end, SampleStores stores) {
#if defined(HALQ_AVX2_KERNELS)
    if (HasAvx2()) {
        if (stores == SampleStores::NonTemporal) {
            while (first < end && !IsAligned32(destination))
                *destination++ = static_cast<double>(FloatFromWord(*first++));
            if (end - first >= 8) {
                destination = ConvertFloat32Avx2<true>(destination, first, end);
                _mm_sfence();
            }
        } else {
            destination = ConvertFloat32Avx2<false>(destination, first, end);
        }
    }
#endif
#if defined(__SSE2__)
    if (stores == SampleStores::NonTemporal) {
        while (first < end && !IsAligned16(destination))
            *destination++ = static_cast<double>(FloatFromWord(*first++));
        if (IsAligned16(destination) && end - first >= 4) {
            destination = ConvertFloat32Block<true>(destination, first, end);
            _mm_sfence();
        }
    } else {
        destination = ConvertFloat32Block<false>(destination, first, end);
    }
#else
    (void)stores;
#endif
    while (first < end)
        *destination++ = static_cast<double>(FloatFromWord(*first++));
    return destination;
}

double* ConvertFloat32Samples(double* destination, const uint32_t* first, const uint32_t* end) {
    return ConvertFloat32Samples(destination, first, end, SampleStores::Cached);
}

std::size_t ListedCacheBytes(const std::string& cacheFolder) {
    std::size_t best = 0;
    int bestLevel = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string folder = cacheFolder + "/index" + std::to_string(index) + "/";
        std::ifstream levelFile(folder + "level");
        std::ifstream sizeFile(folder + "size");
        int level = 0;
        std::string size;
        if (!(levelFile >> level) || !(sizeFile >> size))
            continue;
        char* unit = nullptr;
        const unsigned long long value = std::strtoull(size.c_str(), &unit, 10);
        std::size_t bytes = static_cast<std::size_t>(value);
        if (*unit == 'K')
            bytes <<= 10;
        else if (*unit == 'M')
            bytes <<= 20;
        else if (*unit == 'G')
            bytes <<= 30;
        if (bytes > 0 && level > bestLevel) {
            bestLevel = level;
            best = bytes;
        }
    }
    return best;
}

std::size_t LastLevelCacheBytes() {
    static const std::size_t bytes = [] {
        if (const std::size_t listed = ListedCacheBytes("/sys/devices/system/cpu/cpu0/cache"); listed > 0)
            return listed;
        const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
        return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{32} << 20;
    }();
    return bytes;
}

SampleStores StoresForRemainingOutput(std::size_t samples) {
    return samples > LastLevelCacheBytes() / sizeof(double) ? SampleStores::NonTemporal : SampleStores::Cached;
}

// --- Packet decoding ---

double* DecodePayload(double* destination, std::size_t capacity, const VRTDataPacket& packet, double scale,
                      bool integerSamples) {
    const std::size_t length = packet.payload_length();
    if (capacity < length)
        return nullptr;
    if (length == 0)
        return destination;
    // The room left in the caller's output tells how much is still to be written after this packet.
    const SampleStores stores = StoresForRemainingOutput(capacity);
    const auto convert = [&](double* out, const uint32_t* first, std::size_t words) {
        return integerSamples ? ConvertInt32Samples(out, first, first + words, scale, stores)
                              : ConvertFloat32Samples(out, first, first + words, stores);
    };
    const PacketDescriptor& descriptor = packet.getDescriptor();
    std::size_t skip = packet.payload_offset();
    const SubPacketList* parts = descriptor.subPackets();
    // The descriptor holds every word under the packet size, so a contiguous payload is all there.
    if (!parts)
        return convert(destination, descriptor.contiguousWords() + skip, length);
    // One pass over the pieces: the payload starts `skip` words into them and ends within the size.
    std::size_t remaining = length;
    double* out = destination;
    for (const SubPacket& part : *parts) {
        if (skip >= part.wordLength()) {
            skip -= part.wordLength();
            continue;
        }
        const std::size_t run = std::min<std::size_t>(remaining, part.wordLength() - skip);
        out = convert(out, part.wordBase() + skip, run);
        skip = 0;
        remaining -= run;
        if (remaining == 0) {
            assert(static_cast<std::size_t>(out - destination) == length);
            return out;
        }
    }
    // Words missing under the packet size (a descriptor over a short buffer): nothing to unpack.
    return nullptr;
}

PacketSamples SamplesOf(const VRTDataPacket& packet) {
    switch (packet.getPacketType()) {
    case VRT_IF_DATA: {
        const uint32_t packetClass = packet.getPacketClass();
        if (packetClass != VRT_CLASS_IF_MEAS_INT32 && packetClass != VRT_CLASS_IF_MEAS_FLOAT32)
            return PacketSamples::FormatWarning;
        if (std::size_t{packet.payload_offset()} + packet.payload_length() > packet.getDescriptor().wordsHeld())
            return PacketSamples::Unpackable;
        return packetClass == VRT_CLASS_IF_MEAS_INT32 ? PacketSamples::Int32 : PacketSamples::Float32;
    }
    case VRT_EXT_DATA:
        switch (packet.getPacketClass()) {
        case 4:
        case 5:
        case 7:
        case 8:
            return PacketSamples::None;
        default:
            return PacketSamples::FormatWarning;
        }
    default:
        return PacketSamples::Unpackable;
    }
}

double* DecodePacket(double* destination, std::size_t capacity, const VRTDataPacket& packet, double scale) {
    if (capacity < packet.payload_length())
        return nullptr;
    switch (SamplesOf(packet)) {
    case PacketSamples::Int32:
        return DecodePayload(destination, capacity, packet, scale, true);
    case PacketSamples::Float32:
        return DecodePayload(destination, capacity, packet, scale, false);
    case PacketSamples::None:
        return destination;
    case PacketSamples::FormatWarning:
        ThrowPacketFormat();
    case PacketSamples::Unpackable:
        break;
    }
    return nullptr;
}

unsigned DecodeTimestamp(const VRTDataPacket& packet, double& seconds, double& fraction) {
    const PacketDescriptor& descriptor = packet.getDescriptor();
    if (descriptor.tsi() != 0)
        seconds = static_cast<double>(packet.integerSeconds);
    if (descriptor.tsf() == 2)
        fraction = packet.fractionalSeconds;
    return packet.timestamp_words();
}

std::size_t DecodeTachPacket(std::vector<double>& counts, std::vector<double>& times, const VRTDataPacket& packet) {
    if (packet.getPacketType() != VRT_EXT_DATA)
        return 0;
    if (packet.getPacketClass() != VRT_CLASS_TIMESTAMP_INT32)
        ThrowPacketFormat();
    const std::size_t length = packet.payload_length();
    if (length == 0 || length > 0x10000)
        ThrowFailedToUnpack();
    if (length % 2 != 0)
        ThrowFailedToUnpack();
    std::vector<double> values(length);
    if (!DecodePayload(values.data(), values.size(), packet, 1.0, true))
        ThrowFailedToUnpack();
    const std::size_t pairs = length / 2;
    counts.reserve(counts.size() + pairs);
    times.reserve(times.size() + pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        counts.push_back(values[2 * i]);
        times.push_back(values[2 * i + 1] * 1e-9);
    }
    return pairs;
}

// --- DDS sample messages ---

namespace {

// Payload octets are big-endian words; copied out so that no unaligned word is ever read.
void ConvertOctets(double* destination, const std::vector<uint8_t>& payload, std::size_t words, double scale,
                   bool integerSamples) {
    constexpr std::size_t chunk = 256;
    uint32_t buffer[chunk];
    for (std::size_t done = 0; done < words;) {
        const std::size_t n = std::min(chunk, words - done);
        std::memcpy(buffer, payload.data() + done * 4, n * 4);
        destination = integerSamples ? ConvertInt32Samples(destination, buffer, buffer + n, scale)
                                     : ConvertFloat32Samples(destination, buffer, buffer + n);
        done += n;
    }
}

// Appends the description of one context packet carried in a DDS context entry; leaves `out` as it
// was when it describes nothing.
// A DDS context entry's payload as a context packet; `wire` holds the words it lies over.
VRTContextPacketPtr DdsContextPacket(const VrtContextData& entry, boost::container::small_vector<uint32_t, 4>& wire) {
    const std::size_t words = entry.payload.size() / 4;
    wire.resize(words);
    if (words > 0)
        std::memcpy(wire.data(), entry.payload.data(), words * 4);
    PacketDescriptorPtr descriptor(new PacketDescriptor(wire.data(), wire.size()));
    return VRTContextPacketPtr(new VRTContextPacket(descriptor, static_cast<uint16_t>(descriptor->packetCount())));
}

bool AppendDdsContextDescription(const VrtContextData& entry, std::string& out) {
    boost::container::small_vector<uint32_t, 4> wire;
    VRTContextPacketPtr context = DdsContextPacket(entry, wire);
    const std::size_t at = out.size();
    if (context->append_description(out))
        return true;
    out.resize(at);
    return false;
}

using DataEntries = std::map<uint32_t, const MultiSampleParameterDataPYX*, StreamIdLess>;
using ContextEntries = std::map<uint32_t, const VrtContextData*, StreamIdLess>;

void CollectOrphanContexts(const std::vector<VrtContextData>& entries, const DataEntries& data, ContextEntries& out) {
    for (const VrtContextData& entry : entries)
        if (!entry.payload.empty() && data.find(entry.parameterID) == data.end())
            out.emplace(entry.parameterID, &entry);
}

}  // namespace

bool ReportsFifoOverflow(const MultiSampleParameterDataArray& message) noexcept {
    // A context that cannot be read (or no memory to read it) is the record assembly's to report.
    try {
        boost::container::small_vector<uint32_t, 4> wire;
        for (const VrtContextData& entry : message.ifContextArray)
            if (!entry.payload.empty() && DdsContextPacket(entry, wire)->fifoOverflow)
                return true;
    } catch (...) {
    }
    return false;
}

std::size_t TotalPayloadWords(const MultiSampleParameterDataArray& message) {
    std::size_t bytes = 0;
    for (const MultiSampleParameterDataPYX& entry : message.dataArray)
        bytes += entry.payload.size();
    return bytes / 4;
}

std::size_t AssembleDdsRecords(const MultiSampleParameterDataArray& message, double* samples, std::size_t& sampleIndex,
                               std::vector<std::string>& channelNames, double* seconds, double* fractions,
                               std::size_t& recordIndex, std::string& recordDescriptions,
                               std::string& contextOnlyDescriptions, bool raw) {
    DataEntries data;
    for (const MultiSampleParameterDataPYX& entry : message.dataArray)
        data.emplace(entry.parameterID, &entry);
    ContextEntries orphanIf, orphanExt;
    CollectOrphanContexts(message.ifContextArray, data, orphanIf);
    CollectOrphanContexts(message.extContextArray, data, orphanExt);

    // The descriptions are written first, into texts of their own: a malformed context packet throws
    // before any output is written or any index moves.
    std::vector<std::string> descriptions;
    descriptions.reserve(data.size());
    for (const auto& [id, entry] : data) {
        std::string& description = descriptions.emplace_back(1, '[');
        for (const std::vector<VrtContextData>* contexts : {&message.ifContextArray, &message.extContextArray})
            for (const VrtContextData& context : *contexts)
                if (context.parameterID == id && !context.payload.empty()) {
                    const std::size_t at = description.size();
                    if (at > 1)
                        description += ", ";
                    if (!AppendDdsContextDescription(context, description))
                        description.resize(at);
                }
        // The trailer's own count as the received count: no associated-context warning here.
        if (description.size() > 1)
            description += ", ";
        AppendTrailerDescription(description, entry->vrtTrailer, entry->vrtTrailer & 0x7F);
        description += ']';
    }
    // Each context of a stream without data goes in as an array of its own, the form in which
    // context-only descriptions are merged into the record text.
    std::string orphans;
    for (const ContextEntries* orphanContexts : {&orphanIf, &orphanExt})
        for (const auto& [id, context] : *orphanContexts) {
            const std::size_t at = orphans.size();
            orphans += at == 0 ? "[" : ", [";
            if (AppendDdsContextDescription(*context, orphans))
                orphans += ']';
            else
                orphans.resize(at);
        }

    std::size_t written = 0;
    std::size_t entryIndex = 0;
    for (const auto& [id, entry] : data) {
        const std::size_t words = entry->payload.size() / 4;
        if (words > 0) {
            double* out = samples + sampleIndex;
            if (StreamIdIsDio(id)) {
                ConvertOctets(out, entry->payload, words, 1.0, true);
            } else {
                switch (entry->dataType) {
                case DataType::Octet:
                case DataType::EuFixedInt32:
                    ConvertOctets(out, entry->payload, words, raw ? 1.0 : VRT_INT32_SCALE, true);
                    break;
                case DataType::EuReal32:
                    ConvertOctets(out, entry->payload, words, 1.0, false);
                    break;
                case DataType::RawInt32:
                    ConvertOctets(out, entry->payload, words, 1.0, true);
                    break;
                default:
                    break;
                }
            }
            sampleIndex += words;
            written += words;
            channelNames.push_back(StreamIdToChannelName(id, true));
            seconds[recordIndex] = static_cast<double>(entry->time.seconds);
            fractions[recordIndex] = static_cast<double>(entry->time.nanoseconds) * 1e-9;
            ++recordIndex;
        }
        DescriptionElements(recordDescriptions, 0).addText(descriptions[entryIndex++]);
    }
    DescriptionElements(contextOnlyDescriptions, 0).addText(orphans);
    return written;
}
