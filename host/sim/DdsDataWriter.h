#pragma once

// The simulator's DDS data path: one writer per host on "MultiSampleParameterDataArray", on a
// participant of its own with the DDS node's loopback settings (127.0.0.1, unicast only, reached
// over the network as a module's, never directly within the process).
//
// Once a host's "dds_initiate_cards" has named cards of it ("slot1_1,slot2_1"), every record a
// named card flushes ("flush_records", "flush_packets", as on the data port) while its
// "common/stream/enable_dds" is true goes to this path instead of the data port. A host publishes
// one sample per record number when every named card whose acquisition carries data (an analog
// channel or a reporting DIO port) has given that record; a card without such streams (a
// multi-function card with only its DAC or tach) holds nothing back. Each sample: parameterID the
// host's 32-bit id (its dotted address), one data entry per enabled analog or DIO stream (stream
// id, DataTypeEUReal32 for float records, else DataTypeEUFixedInt32, the data packet's sample
// words as big-endian octets, the record's time, the packet's trailer word), and per stream a
// 16-octet IF context and extension context. Each write of "dds_initiate_cards" starts the named
// set and the records gathered anew.
//
// Faults (per host): LagHost delays each of its next `count` samples by `delay`; Drop leaves its
// next `count` samples unwritten (records lost on the way, not counted as published); OverBound sends,
// before each of its next `count` samples, one sample of 273 entries, beyond the IDL's bound;
// Disposed sends, after each of its next `count` samples, a disposal of the host: a "not alive,
// disposed" change carrying only the host's parameterID, which the host's readers take as a sample
// whose info says it holds no valid data, between the host's valid ones. The topic has no key, so
// the DDS writer API refuses disposals: they leave through a writer of the RTPS layer, made with
// the first Disposed fault on a participant of its own (same loopback settings) and met by the
// readers before its first disposal. InTransport holds its next `count` samples on their way for
// `delay` after they were written (each carries the time it was written), and every later sample
// of the host behind them while one is on its way: what a slow or lossy network still carries
// after the host wrote it, in the writer's order. Where a take begins and ends is the reader's.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace halqsim {

// One stream's block of a record as a module publishes it.
struct DdsDataEntry {
    std::uint32_t streamId = 0;
    std::uint32_t dataType = 9;  // DataTypeEUFixedInt32; 10 DataTypeEUReal32
    std::vector<std::uint8_t> octets;
    std::uint32_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::uint32_t trailer = 0;
};

struct DdsContextEntry {
    std::uint32_t streamId = 0;
    std::vector<std::uint8_t> octets;
};

struct DdsDataSample {
    std::uint32_t parameterId = 0;
    std::vector<DdsDataEntry> entries;
    std::vector<DdsContextEntry> extContexts;
    std::vector<DdsContextEntry> ifContexts;
};

// The sample as the generated type serializes it (encapsulation header included).
std::vector<std::uint8_t> serializeDdsDataSample(const DdsDataSample& sample);

// The entries of one record built by a data port (host-order words, one start per packet).
void addRecordEntries(const std::vector<std::uint32_t>& words, const std::vector<std::size_t>& starts,
                      DdsDataSample& sample);

enum class DdsDataFaultKind { LagHost, OverBound, Disposed, Drop, InTransport };

struct DdsDataFault {
    DdsDataFaultKind kind = DdsDataFaultKind::LagHost;
    int host = 0;
    int count = 1;  // samples it serves; -1 = all
    std::chrono::milliseconds delay{200};
};

class DdsDataWriter {
public:
    // hostNames: the host texts, whose dotted address gives each host's id. `reachedDirectly`: see
    // SimulatorConfig::ddsReachedDirectly. Throws std::runtime_error when the participant or a
    // writer cannot be made.
    DdsDataWriter(int domain, const std::vector<std::string>& hostNames, bool reachedDirectly = false);
    ~DdsDataWriter();
    DdsDataWriter(const DdsDataWriter&) = delete;
    DdsDataWriter& operator=(const DdsDataWriter&) = delete;

    // "dds_initiate_cards" of a host: the cards it names from now on.
    void nameCards(int host, const std::vector<std::string>& cards);
    bool named(int host, const std::string& card) const;
    // Whether the card's current acquisition has streams the samples carry (told by its data port
    // at each acquisition start; a card not yet told counts as carrying). A card that stops
    // carrying releases the host's records that waited only for it.
    void setCarriesData(int host, const std::string& card, bool carries);
    // One card's record: published once every named card of the host that carries data has given it.
    void addRecord(int host, const std::string& card, std::uint64_t record, const std::vector<std::uint32_t>& words,
                   const std::vector<std::size_t>& starts);
    // Writes a sample on the host's writer now, with the host's id as its parameterID.
    void publish(int host, const DdsDataSample& sample);

    // Whether the host's writer has met at least `count` readers within the timeout (a sample
    // written before a reader is met does not reach it).
    bool waitForReaders(int host, int count, std::chrono::milliseconds timeout) const;

    // Throws std::runtime_error when a Disposed fault's writer cannot be made.
    void addFault(DdsDataFault fault);
    // Lifts the faults; samples already on their way still arrive.
    void clearFaults();
    // Samples written per host (faults' extra samples not counted; one on its way counts once it
    // arrives).
    std::uint64_t published(int host) const;
    // Disposals sent (all hosts).
    std::uint64_t disposals() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace halqsim
