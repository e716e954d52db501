/*
 * Models a card's arbitrary memory and DAC sample streams as state that changes only when someone
 * calls in; no thread runs here. get and put wrap the card's own answer with the side effects of
 * the reacting paths. Samples come in twice: arrived counts them into the FIFO levels while their
 * bytes trickle in, and take later decodes the whole packet into a waveform or a channel.
 * inputRoom turns those levels into the number of bytes the data port may read next. The public
 * calls that touch this state hold lock_, and playRate, drain and channelOf rely on it being held
 * already.
 */
#include "sim/DacStream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>

#include <boost/thread/lock_guard.hpp>

#include "sim/DataPort.h"

namespace halqsim {

namespace {

constexpr std::uint32_t kClassWord2 = 0x00010001;
constexpr std::uint32_t kClassIdFlag = 1u << 27;
// Samples start at this word index. A packet of exactly four words passes the checks in take and
// simply adds no samples.
constexpr std::size_t kPrefixWords = 4;
constexpr long long kReady = 1;

// channelOf matches stream ids against these two names alone, so a channel with another name
// receives no packets.
const char* const kChannelNames[] = {"DAC1", "DAC2"};

// From this many samples on, a packet's samples are stored past the cache (see extendSamples).
constexpr std::size_t kStreamedStoreSamples = 4096;

// The left shift drops the top byte and puts bit 23 in the sign position; the shift back copies
// that sign down. 0x00FFFFFF becomes -1, 0x00800000 becomes -8388608 and 0xAB000001 becomes 1.
std::int32_t extendSample(std::uint32_t word) { return static_cast<std::int32_t>(word << 8) >> 8; }

// The sample codes of an output packet's words: their low 24 bits, sign-extended. Four at a time
// where SSE2 is there (a whole download passes through here). A large packet's samples go to
// memory with stores that bypass the cache: a waveform is far larger than the caches and nothing
// reads it soon, and an ordinary store first reads every line it writes (the decoding of a
// download's 6.5 M samples took 8.7 ms so, 5.4 ms with them).
void extendSamples(const std::uint32_t* from, std::int32_t* to, std::size_t count) {
    // The loops below share this index, each going on where the one before stopped.
    std::size_t i = 0;
#if defined(__SSE2__)
    // With 4096 samples and a target address ending in 4, three samples are stored singly to reach
    // alignment, 1023 groups of four are streamed, and the last loop stores the one left over.
    if (count >= kStreamedStoreSamples) {
        // Those stores need 16-byte aligned addresses.
        for (; (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i) to[i] = extendSample(from[i]);
        for (; i + 4 <= count; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_srai_epi32(_mm_slli_epi32(x, 8), 8));
        }
        // They are not ordered with other stores: all are done before the lock is let go.
        _mm_sfence();
    }
    // After the streamed branch fewer than four samples remain, so this loop then does nothing.
    for (; i + 4 <= count; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_srai_epi32(_mm_slli_epi32(x, 8), 8));
    }
#endif
    for (; i < count; ++i) to[i] = extendSample(from[i]);
}

}  // namespace

DacStream::DacStream(Card& card)
    : card_(card), arbitrary_(card.type() + "/dac/arbitrary/"), channels_(card.type() + "/dac/channels/") {}

// Reduces a path to the short key that get and put compare.
// "<type>/dac/channels/DAC1/arbitrary/clear" gives "arbitrary/clear" and the channel "DAC1"; a
// card-wide path leaves channel untouched. An empty key means the path is not handled here.
std::string DacStream::keyOf(const std::string& path, std::string* channel) const {
    if (path.compare(0, arbitrary_.size(), arbitrary_) == 0) return path.substr(arbitrary_.size());
    if (path.compare(0, channels_.size(), channels_) != 0) return {};
    const std::string rest = path.substr(channels_.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return {};
    const std::string key = rest.substr(slash + 1);
    if (key != "arbitrary/get_status" && key != "arbitrary/clear") return {};
    if (channel) *channel = rest.substr(0, slash);
    return key;
}

// The quantum's value is not used: its presence marks a card that has an arbitrary memory. No lock
// is taken, since only constant members and the card are read.
bool DacStream::serves(const std::string& path) const {
    zure::Object probe;
    return !keyOf(path, nullptr).empty() && (card_.value(arbitrary_ + "waveform/quantum", probe));
}

CardAnswer DacStream::get(const std::string& path) {
    std::string channel;
    const std::string key = keyOf(path, &channel);
    boost::lock_guard<boost::mutex> lock(lock_);
    if (key == "waveform/is_downloaded") {
        bool done = false;
        // With no waveform allocated yet, or the last one cleared, the lookup fails and the answer
        // is false.
        if (auto it = waveforms_.find(lastWaveform_); it != waveforms_.end() && it->second.complete)
            done = Clock::now() >= *it->second.complete;
        card_.setValue(path, zure::Object(done));
    } else if (key == "arbitrary/get_status") {
        zure::Object mask;
        const std::string maskPath = path.substr(0, path.size() - std::string("get_status").size()) + "status_mask";
        // Without an integer mask, -1 lets every bit through. With bits 5 and mask 1 the read
        // reports 1 and leaves 4 latched for a later read under a wider mask.
        const long long under = card_.value(maskPath, mask) && mask.kind() == zure::Object::integer ? mask.toInt64() : -1;
        Channel& data = channelData_[channel];
        const long long reported = data.bits & under;
        data.bits &= ~reported;
        card_.setValue(path, zure::Object(reported));
    }
    return card_.get(path);
}

CardAnswer DacStream::put(const std::string& path, const zure::Object& value) {
    std::string channel;
    const std::string key = keyOf(path, &channel);
    boost::lock_guard<boost::mutex> lock(lock_);
    // The card judges the write first, so a refused one changes nothing here.
    CardAnswer answer = card_.put(path, value);
    if (answer.status != 200) return answer;
    const long long number = value.kind() == zure::Object::integer ? value.toInt64() : 0;
    // The card has just stored the written 0, so the new handle must replace it for the next read
    // to return it. A write of another number selects no waveform: lengths still go to the one
    // allocated last.
    if (key == "waveform/waveform_id" && number == 0) {
        lastWaveform_ = nextHandle_++;
        waveforms_[lastWaveform_] = Waveform{};
        card_.setValue(path, zure::Object(lastWaveform_));
    } else if (key == "waveform/waveform_length") {
        if (auto it = waveforms_.find(lastWaveform_); it != waveforms_.end()) it->second.length = number;
    } else if (key == "waveform/clear") {
        // lastWaveform_ keeps its value; if that waveform is the one erased, later lengths are
        // ignored until a new allocation.
        waveforms_.erase(number);
    } else if (key == "sequence/sequence_id" && number == 0) {
        lastSequence_ = nextSequence_++;
        sequences_[lastSequence_] = zure::Object();
        card_.setValue(path, zure::Object(lastSequence_));
    } else if (key == "sequence/sequence_data") {
        if (auto it = sequences_.find(lastSequence_); it != sequences_.end()) it->second = value;
    } else if (key == "sequence/clear") {
        sequences_.erase(number);
    } else if (key == "clear_all") {
        // The handle counters are not wound back, so the next allocation continues the numbering.
        // Streamed channel samples stay.
        waveforms_.clear();
        sequences_.clear();
    } else if (key == "arbitrary/clear") {
        // Latched status bits survive this; only samples and FIFO levels go.
        for (auto& [name, data] : channelData_) {
            data.packets.clear();
            data.level = 0;
        }
    }
    return answer;
}

// Samples per second leaving the channel's FIFO, 0 when nothing plays. A sample rate of 51200 with
// speedUp 2 gives 102400.
double DacStream::playRate(const std::string& channel) const {
    if (fifo_.mode != DacFifoMode::RateLimited) return 0;
    zure::Object enabled;
    if (!card_.value(channels_ + channel + "/enabled", enabled) || enabled.kind() != zure::Object::boolean ||
        !enabled.toBool())
        return 0;
    zure::Object rate;
    if (!card_.value(channels_ + channel + "/sampling/sample_rate", rate)) return 0;
    const double perSecond = rate.kind() == zure::Object::real      ? rate.toDouble()
                             : rate.kind() == zure::Object::integer ? static_cast<double>(rate.toInt64())
                                                                     : 0.0;
    return perSecond > 0 && fifo_.speedUp > 0 ? perSecond * fifo_.speedUp : 0.0;
}

// Takes the elapsed time's worth of samples off each level: 1000 samples at 51200 per second are
// down to 488 after 10 ms. The first call for a channel only sets its starting time.
void DacStream::drain(Clock::time_point now) {
    for (auto& [name, data] : channelData_) {
        const double rate = playRate(name);
        if (rate > 0 && data.drainedAt != Clock::time_point{})
            data.level = std::max(0.0, data.level - std::chrono::duration<double>(now - data.drainedAt).count() * rate);
        // Moved on even when nothing plays, so that time spent stalled is not played back later.
        data.drainedAt = now;
    }
}

void DacStream::setFifo(const DacFifoSettings& settings) {
    boost::lock_guard<boost::mutex> lock(lock_);
    // The time up to now must be played under the old settings before they are replaced.
    drain(Clock::now());
    fifo_ = settings;
    // playRate is 0 in this mode, so a leftover level would never drain.
    if (fifo_.mode == DacFifoMode::Unlimited)
        for (auto& [name, data] : channelData_) data.level = 0;
}

// Reads the ids from the card at each call, so a changed "stream_id" takes effect at once. The
// pointer stays valid because map entries do not move and none is erased from channelData_.
DacStream::Channel* DacStream::channelOf(std::uint32_t streamId) {
    Channel* found = nullptr;
    for (const char* name : kChannelNames) {
        zure::Object id;
        if (card_.value(channels_ + name + "/stream_id", id) && id.kind() == zure::Object::integer &&
            static_cast<std::uint32_t>(id.toInt64()) == streamId)
            found = &channelData_[name];
    }
    return found;
}

void DacStream::arrived(std::uint32_t streamId, std::size_t from, std::size_t to) {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (fifo_.mode == DacFifoMode::Unlimited) return;
    // The header words take no room; a waveform's packets go to the arbitrary memory.
    const std::size_t samples = std::max(to, kPrefixWords) - std::max(from, kPrefixWords);
    // Words 0 to 10 hold 10 - 4 = 6 samples and words 0 to 3 hold none, which needs no lookup.
    Channel* data = samples > 0 ? channelOf(streamId) : nullptr;
    if (!data) return;
    // Drained before the addition, or the new samples would be played for time that passed before
    // they came.
    drain(Clock::now());
    data->level += static_cast<double>(samples);
}

std::size_t DacStream::inputRoom(std::chrono::steady_clock::time_point& retry) {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (fifo_.mode == DacFifoMode::Unlimited) return SIZE_MAX;
    const auto now = Clock::now();
    drain(now);
    const double capacity = static_cast<double>(fifo_.capacity);
    // One connection carries all channels and the next bytes may belong to any of them, so the
    // fullest FIFO sets the limit.
    double fullest = 0;
    double rate = 0;
    for (const auto& [name, data] : channelData_)
        if (data.level > fullest) {
            fullest = data.level;
            rate = playRate(name);
        }
    // Reads of less than a share of a packet would wake the card for every few samples played.
    const double step = std::min(1024.0, capacity);
    const double room = capacity - fullest;
    // With capacity 65536 and 60000 samples waiting, the room of 5536 samples allows 22144 bytes.
    // The step never exceeds the capacity, so a FIFO smaller than 1024 can still be refilled once
    // empty.
    if (room >= step) return static_cast<std::size_t>(room) * sizeof(std::uint32_t);
    // A playing FIFO makes the room soon; a stalled one is looked at now and then (its mode or the
    // channel may change).
    const auto wait = rate > 0 ? std::chrono::duration<double>(std::min((step - room) / rate, 0.005))
                               : std::chrono::duration<double>(0.005);
    // If 512 samples are missing to a full step, a rate of 1000000 per second waits 0.512 ms; at
    // 51200 it would be 10 ms, cut to 5 ms.
    retry = now + std::chrono::duration_cast<Clock::duration>(wait);
    return 0;
}

std::size_t DacStream::fifoLevel(const std::string& channel) {
    boost::lock_guard<boost::mutex> lock(lock_);
    drain(Clock::now());
    // Looked up with find so that asking about an unknown channel does not create it.
    const auto it = channelData_.find(channel);
    return it == channelData_.end() ? 0 : static_cast<std::size_t>(it->second.level);
}

// Checks the packet's form, then its place in the stream's count, then finds its destination and
// decodes into it. A packet failing a step is counted and leaves no samples behind.
void DacStream::take(const OutputPacket& packet, int connection) {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Counts are followed within one connection, so on a new one each stream may start at any
    // count.
    if (connection != connection_) {
        connection_ = connection;
        nextCount_.clear();
    }
    const auto& words = packet.words;
    // The length test must precede the reads of words[0] and words[3].
    if (packet.malformed || words.size() < kPrefixWords || packet.type() != 1 || !(words[0] & kClassIdFlag) ||
        (words[0] & 0xFFFF) != words.size() || words[3] != kClassWord2) {
        ++malformed_;
        return;
    }
    const std::uint32_t id = packet.streamId();
    const auto expected = nextCount_.find(id);
    // The expected count stays as it was: a stream waiting for 3 that gets 5 drops it and still
    // waits for 3.
    if (expected != nextCount_.end() && expected->second != packet.count()) {
        ++malformed_;
        return;
    }
    // Wraps from 15 to 0. It advances before the destination is known, so packets of unknown
    // streams are followed too.
    nextCount_[id] = (packet.count() + 1) & 0xF;

    DefaultInitVector<std::int32_t>* into = nullptr;
    Waveform* waveform = nullptr;
    Channel* channelData = nullptr;
    // Waveform handles are tried first and win over a channel with the same id.
    if (auto it = waveforms_.find(id); it != waveforms_.end()) {
        waveform = &it->second;
        into = &waveform->samples;
    } else if ((channelData = channelOf(id))) {
        into = &channelData->packets.emplace_back();
    }
    if (!into) {
        ++unknown_;
        std::fprintf(stderr, "halqsim %s: output packet of unknown stream 0x%08x\n", card_.name().c_str(), id);
        return;
    }
    // A waveform takes no more than its length: with 9000 of 10000 samples held, a packet of 1500
    // adds 1000 and the rest is dropped. A length still 0 takes none.
    std::size_t room = words.size() - kPrefixWords;
    if (waveform)
        room = std::min<std::size_t>(room, static_cast<std::size_t>(std::max<long long>(
                                                waveform->length - static_cast<long long>(into->size()), 0)));
    // Room for the whole waveform at its first packet; a channel's packet has a vector of its own.
    if (waveform && into->empty())
        into->reserve(static_cast<std::size_t>(std::min<long long>(waveform->length, 1LL << 26)));
    // Decoded straight into place: the resize leaves the new samples unset, so each word of the
    // packet is read once and each sample written once.
    const std::size_t before = into->size();
    into->resize(before + room);
    extendSamples(words.data() + kPrefixWords, into->data() + before, room);
    // Stamped once, by the packet that finds the waveform full, using the delay set at that
    // moment.
    if (waveform && waveform->length > 0 && static_cast<long long>(waveform->samples.size()) >= waveform->length &&
        !waveform->complete && downloadDelay_)
        waveform->complete = Clock::now() + *downloadDelay_;
    // Its samples went into the FIFO as they arrived.
    if (channelData) channelData->bits |= kReady;
}

// Waveforms already stamped keep their time, and a new delay does not by itself complete a full
// one.
void DacStream::setDownloadDelay(std::optional<std::chrono::milliseconds> delay) {
    boost::lock_guard<boost::mutex> lock(lock_);
    downloadDelay_ = delay;
}

// An allocation that reaches a handle still in use replaces that entry with an empty one.
void DacStream::setNextHandle(long long handle) {
    boost::lock_guard<boost::mutex> lock(lock_);
    nextHandle_ = handle;
    nextSequence_ = handle;
}

// Replaces the latched bits rather than adding to them.
void DacStream::setStatusBits(const std::string& channel, long long bits) {
    boost::lock_guard<boost::mutex> lock(lock_);
    channelData_[channel].bits = bits;
}

// Returns a copy made under the lock, so packets arriving later do not affect it.
std::vector<std::int32_t> DacStream::waveformSamples(long long handle) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    const auto it = waveforms_.find(handle);
    return it == waveforms_.end() ? std::vector<std::int32_t>{}
                                  : std::vector<std::int32_t>(it->second.samples.begin(), it->second.samples.end());
}

std::vector<std::int32_t> DacStream::channelSamples(const std::string& channel) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    std::vector<std::int32_t> samples;
    const auto it = channelData_.find(channel);
    if (it == channelData_.end()) return samples;
    // The total is summed first so that joining the packets needs one allocation.
    std::size_t count = 0;
    for (const auto& packet : it->second.packets) count += packet.size();
    samples.reserve(count);
    for (const auto& packet : it->second.packets) samples.insert(samples.end(), packet.begin(), packet.end());
    return samples;
}

long long DacStream::waveformCount() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return static_cast<long long>(waveforms_.size());
}

// An unknown handle and a sequence without data yet both give a default object.
zure::Object DacStream::sequenceData(long long handle) const {
    boost::lock_guard<boost::mutex> lock(lock_);
    const auto it = sequences_.find(handle);
    return it == sequences_.end() ? zure::Object() : it->second;
}

// Covers bad form and wrong counts, over all connections.
std::size_t DacStream::malformedPackets() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return malformed_;
}

// These packets passed the form and count checks, so none is also counted as malformed.
std::size_t DacStream::unknownPackets() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return unknown_;
}

}  // namespace halqsim
