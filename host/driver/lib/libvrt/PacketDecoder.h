#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libvrt/HalqPacketDecodeException.h"
#include "libvrt/PacketDescriptor.h"
#include "libvrt/VrtPacket.h"

class ErrorStore;
namespace ddsdata {
struct MultiSampleParameterDataArray;
}
using ddsdata::MultiSampleParameterDataArray;

// Scale of 32-bit integer samples that are not raw counts.
inline constexpr double VRT_INT32_SCALE = 1.0 / 16777216.0;

// Receives the data packets that a stream record builds: the stream manager's distributor in the
// pipeline (PacketDistributor::deliver).
using PacketSink = std::function<void(const VRTDataPacketPtr&)>;

// A data packet a stream record built, and how many times it is handed on: an event's repeat
// count, 1 for every other packet.
struct BuiltPacket {
    VRTDataPacketPtr packet;
    uint32_t copies = 1;
};
// The packets of one receive of a card, in the order they were built. The card thread hands them
// on together, so that the distributor's and the assemblers' locks are taken once per receive
// rather than once per packet.
using PacketBatch = std::vector<BuiltPacket>;

// Per-stream packet builder of a card's packetizer: checks the 4-bit packet counts, collects the
// context packets that precede a data packet and hands data packets (with the pending contexts, or
// none) and context-only packets of events to the sink. An event is handed on as often as its
// repeat count says, at most 65535 times; a larger count queues the warning 0x00044001 "VRT
// Packet Format" to the error store. Runs on the card I/O thread; `lock` is held for each packet (the
// packetizer holds it across a run of the stream's packets in one receive), and the packetizer's
// clearStreams takes it (after setting `discard`) to empty `pending`.
class StreamRecord {
public:
    // `unscaledFlag` is the session's unscaled-data flag of the stream manager, shared by every
    // card's records: read when data packets are built, set when a context marks raw counts.
    StreamRecord(uint32_t streamId, PacketSink sink, ErrorStore* errorStore, std::atomic<bool>* unscaledFlag);
    StreamRecord(const StreamRecord&) = delete;
    StreamRecord& operator=(const StreamRecord&) = delete;

    // Throws what the VRTContextPacket and VRTDataPacket constructors throw (HalqStreamException),
    // with the lock released.
    void addPacket(const PacketDescriptorPtr& descriptor);
    // The same with `lock` held by the caller, the packets appended to `built` instead of handed to
    // the sink; the lock stays held when it throws.
    void addPacketLocked(const PacketDescriptorPtr& descriptor, PacketBatch& built);
    // The last count seen for the descriptor's packet type, or (count - 1) & 0xF for a first packet
    // of its type; stores the descriptor's count.
    uint8_t lastPacketCount(const PacketDescriptor& descriptor);

    static constexpr std::array<int8_t, 16> MakeNoPacketCounts() {
        std::array<int8_t, 16> none{};
        none.fill(-1);
        return none;
    }

    std::mutex lock;
    std::atomic<uint8_t> discard{0};
    const uint32_t streamId;
    PacketSink sink;
    // May be null (no warnings queued).
    ErrorStore* errorStore;
    // Packet type (4 bits) -> last 4-bit packet count, or -1 before the type's first packet: a
    // table rather than a map, as it is read and written for every packet.
    std::array<int8_t, 16> lastPacketCounts = MakeNoPacketCounts();
    VRTContextList pending;
    std::atomic<bool>* unscaledFlag;
    // The stream's contexts repeat with every record: each distinct one is decoded once.
    ContextDecodeCache contexts;

private:
    // Builds the descriptor's packet and gives it to `out(packet, copies)`; `lock` held.
    template <class Out>
    void buildLocked(const PacketDescriptorPtr& descriptor, Out&& out);
};

// Converts the packet's samples into `destination` (room for `capacity` samples): IF data of class
// 1 as signed 32-bit x scale, class 13 as IEEE floats; extension data of classes 4, 5, 7, 8 carry
// no samples (the destination is returned unchanged). Returns the position past the last sample,
// or null when the room is too small or the packet type is neither 1 nor 3. Throws
// HalqPacketDecodeException 0x00044001 "VRT Packet Format" for another class.
double* DecodePacket(double* destination, std::size_t capacity, const VRTDataPacket& packet, double scale);
// What DecodePacket makes of a packet, read from its header and descriptor alone: 32-bit integer
// or float samples to convert, no samples (extension data of classes 4, 5, 7, 8), the warning
// 0x00044001 (another class), or nothing to unpack (another packet type, or payload words the
// descriptor does not hold). A packet of the first two kinds decodes into room for its payload
// length without failing, wherever and on whichever thread it is converted.
enum class PacketSamples { Int32, Float32, None, FormatWarning, Unpackable };
PacketSamples SamplesOf(const VRTDataPacket& packet);
// The payload walk under DecodePacket: reads the pieces of the packet in place.
double* DecodePayload(double* destination, std::size_t capacity, const VRTDataPacket& packet, double scale,
                      bool integerSamples);
// Writes the integer seconds (TSI not 0) and the fractional seconds (TSF 2) into the slots; returns
// timestamp_words.
unsigned DecodeTimestamp(const VRTDataPacket& packet, double& seconds, double& fraction);
// Tach packets (extension data, class 10): pairs of count and time (ns) words; appends the counts
// and the times in seconds. Returns the pairs appended, 0 for another packet type. Throws
// HalqPacketDecodeException 0x00044001 for another class, HalqStreamException 0x8004400e "Failed
// to unpack data" for an empty, oversize or odd payload.
std::size_t DecodeTachPacket(std::vector<double>& counts, std::vector<double>& times, const VRTDataPacket& packet);

// How converted samples are stored. Non-temporal stores bypass the cache: into a destination that
// stays in the cache they reach about 0.45 of memcpy where cached stores reach about 0.7, but an
// output beyond the last-level cache is written at memcpy speed by them and at about 0.55 by
// cached stores (vrt_decode_bench). So they are chosen only where they win.
enum class SampleStores { Cached, NonTemporal };

// The stores for writing `samples` more doubles: non-temporal when they take more bytes than the
// last-level cache holds (the rest of the output would evict what is cached anyway), else cached.
SampleStores StoresForRemainingOutput(std::size_t samples);
// The last-level cache size the choice uses: the largest cache the kernel lists for the first
// processor (what the processors sharing it have), else the C library's figure, else 32 MiB.
std::size_t LastLevelCacheBytes();
// The cache of the highest level listed in a processor's cache folder of the kernel
// (".../cpu0/cache": index<n>/level, index<n>/size as "8192K"), 0 when it lists none. It is the
// cache of the processors that share it: where the last level is split among groups of cores
// (AMD's core complexes) the C library reports the sum over all groups, which no one thread's
// writes can fill.
std::size_t ListedCacheBytes(const std::string& cacheFolder);

// Big-endian words [first, end) to doubles; returns the destination past the last sample. Without
// `stores`, cached stores.
double* ConvertInt32Samples(double* destination, const uint32_t* first, const uint32_t* end, double scale);
double* ConvertInt32Samples(double* destination, const uint32_t* first, const uint32_t* end, double scale,
                            SampleStores stores);
double* ConvertFloat32Samples(double* destination, const uint32_t* first, const uint32_t* end);
double* ConvertFloat32Samples(double* destination, const uint32_t* first, const uint32_t* end, SampleStores stores);

// Sum of the data entries' payload bytes, divided by 4 once at the end.
std::size_t TotalPayloadWords(const MultiSampleParameterDataArray& message);
// One of the message's IF contexts has the FIFO-overflow flag: the module lost records before it.
bool ReportsFifoOverflow(const MultiSampleParameterDataArray& message) noexcept;
// Converts the data entries of a DDS sample message, in stream-id order, into `samples` at
// `sampleIndex`; names each ("102!CH1") into `channelNames`; stores each entry's time at
// `recordIndex` of `seconds` and `fractions`; appends each entry's description array (its context
// packets and trailer) to `recordDescriptions` and those of contexts of streams without data to
// `contextOnlyDescriptions`, as DescriptionElements (PacketJson.h). `samples` must hold
// TotalPayloadWords more words from `sampleIndex`, `seconds` and `fractions` the message's data
// entries from `recordIndex`. Returns the sample words written; advances both indexes.
std::size_t AssembleDdsRecords(const MultiSampleParameterDataArray& message, double* samples, std::size_t& sampleIndex,
                               std::vector<std::string>& channelNames, double* seconds, double* fractions,
                               std::size_t& recordIndex, std::string& recordDescriptions,
                               std::string& contextOnlyDescriptions, bool raw);
