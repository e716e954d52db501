#pragma once

// A simulated multi-function card's arbitrary memory and streamed output: what arrives on its
// data connection as output packets, and the "<type>/dac/arbitrary/" and per-channel
// "arbitrary/" paths that react to it.
//
//   dac/arbitrary/waveform/waveform_id     a write of 0 allocates a waveform; the read gives its
//                                          handle (1, 2, ... per card, so the cards of one session
//                                          allocate alike unless setNextHandle says otherwise)
//   dac/arbitrary/waveform/waveform_length the length of the waveform allocated last
//   dac/arbitrary/waveform/is_downloaded   true once that waveform's samples all arrived, after the
//                                          download delay (never, with setDownloadDelay(nullopt))
//   dac/arbitrary/waveform/clear           forgets the written handle; "clear_all" every waveform
//                                          and sequence
//   dac/arbitrary/sequence/sequence_id     the same rule for sequences; "sequence_data" ({id,
//                                          count}) belongs to the sequence allocated last
//   dac/channels/<ch>/arbitrary/get_status a read reports the channel's latched bits under
//                                          "status_mask" (Ready 1, Overread 2, Full 4) and clears
//                                          the reported ones
//   dac/channels/<ch>/arbitrary/clear      drops the streamed samples of every DAC channel of the
//                                          card
//
// Output packets (from the card's data port, as they arrived): type 1 with the class-id flag, the
// size field equal to the packet's words, class word 2 0x00010001 and a 4-bit count that follows
// the stream's previous packet on the same connection; anything else is counted as malformed and
// dropped. Samples are the low 24 bits of each word after the four header words, sign-extended.
// A packet whose stream id is a waveform handle adds to that waveform (up to its length); one
// whose stream id is a channel's "stream_id" adds to the channel's received samples (and sets
// Ready); any other id is counted as unknown.
//
// Throttling: each channel's output FIFO takes the streamed samples. Unlimited (the default)
// takes everything at once. RateLimited holds `capacity` samples and plays them at the channel's
// "sampling/sample_rate" (times speedUp) while the channel is "enabled"; Stalled holds `capacity`
// and plays nothing. The card reads its data connection only as far as its FIFOs have room, and a
// channel's samples fill its FIFO as their bytes arrive, not when their packet is whole: a packet
// larger than the FIFO is read in steps as the FIFO plays, and while a FIFO is full the connection
// stays unread, so the driver's writes meet back-pressure (the data port's small receive buffer
// bounds what the kernel absorbs meanwhile). "arbitrary/clear" empties the FIFOs too.
//
// Lock order: the stream's lock, then the card's lock.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "sim/Card.h"
#include "sim/DefaultInitAllocator.h"
#include "transport/ZureObject.h"

namespace halqsim {

struct OutputPacket;

enum class DacFifoMode { Unlimited, RateLimited, Stalled };

struct DacFifoSettings {
    DacFifoMode mode = DacFifoMode::Unlimited;
    std::size_t capacity = 65536;  // samples per channel
    double speedUp = 1.0;          // playing this many times faster than the sample rate
};

class DacStream {
public:
    explicit DacStream(Card& card);
    DacStream(const DacStream&) = delete;
    DacStream& operator=(const DacStream&) = delete;

    // Whether the path is one of the reacting paths above.
    bool serves(const std::string& path) const;
    CardAnswer get(const std::string& path);
    CardAnswer put(const std::string& path, const zure::Object& value);

    // One output packet read on the card's data connection number `connection`.
    void take(const OutputPacket& packet, int connection);

    // How long after its last sample a waveform reports itself downloaded; nullopt: never.
    void setDownloadDelay(std::optional<std::chrono::milliseconds> delay);
    // The handle the next waveform and sequence allocations give.
    void setNextHandle(long long handle);
    void setStatusBits(const std::string& channel, long long bits);
    void setFifo(const DacFifoSettings& settings);
    // Words [from, to) of an output packet of the stream arrived on the data connection.
    void arrived(std::uint32_t streamId, std::size_t from, std::size_t to);
    // The bytes the card reads of its data connection now: the room of its fullest FIFO (no
    // limit while Unlimited); 0 while that room is below a small share of a packet, with `retry`
    // set to when to look again.
    std::size_t inputRoom(std::chrono::steady_clock::time_point& retry);
    // Samples waiting in a channel's FIFO (0 when Unlimited).
    std::size_t fifoLevel(const std::string& channel);

    // The sample codes a waveform or a channel received, in order; empty for an unknown one.
    std::vector<std::int32_t> waveformSamples(long long handle) const;
    std::vector<std::int32_t> channelSamples(const std::string& channel) const;
    long long waveformCount() const;
    zure::Object sequenceData(long long handle) const;
    std::size_t malformedPackets() const;
    std::size_t unknownPackets() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Waveform {
        long long length = 0;
        DefaultInitVector<std::int32_t> samples;
        std::optional<Clock::time_point> complete;
    };
    struct Channel {
        // The samples of each packet as it came: appending never moves what was received before,
        // which for a long stream would hold the data connection unread for ever longer.
        std::vector<DefaultInitVector<std::int32_t>> packets;
        long long bits = 0;
        double level = 0;                 // samples in the FIFO
        Clock::time_point drainedAt{};    // when level was last brought up to date
    };

    std::string keyOf(const std::string& path, std::string* channel) const;
    // The channel whose "stream_id" is the id (lock held); nullptr when none.
    Channel* channelOf(std::uint32_t streamId);
    // Plays the FIFOs up to now (lock held).
    void drain(Clock::time_point now);
    double playRate(const std::string& channel) const;

    Card& card_;
    const std::string arbitrary_; // "<type>/dac/arbitrary/"
    const std::string channels_;  // "<type>/dac/channels/"
    mutable boost::mutex lock_;   // the fields below
    std::map<long long, Waveform> waveforms_;
    std::map<long long, zure::Object> sequences_;
    std::map<std::string, Channel> channelData_;
    long long nextHandle_ = 1;
    long long nextSequence_ = 1;
    long long lastWaveform_ = 0;
    long long lastSequence_ = 0;
    std::optional<std::chrono::milliseconds> downloadDelay_{std::chrono::milliseconds(0)};
    std::map<std::uint32_t, unsigned> nextCount_;
    int connection_ = -1;
    std::size_t malformed_ = 0;
    std::size_t unknown_ = 0;
    DacFifoSettings fifo_;
};

}  // namespace halqsim
