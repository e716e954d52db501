#include "sim/DataPort.h"
#include "sim/SyncPhysics.h"
#include "sim/TriggerGates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <boost/thread/lock_guard.hpp>

#include "sim/Card.h"
#include "sim/HttpServer.h"
#include "vrtgen/VrtBuilder.h"

namespace halqsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Data packet prefix (7 words) and trailer leave this many samples in one packet.
constexpr std::uint32_t kMaxRecordSize = vrt::kMaxPacketWords - 8;
// Records are generated only while less than this much is waiting for the socket, as a card
// stops taking samples out of its FIFO when the host does not read.
constexpr std::size_t kOutputHighWater = 1 << 20;
constexpr std::size_t kReadChunk = 16 * 1024;
// What one turn of the port's loop reads at most, so that a full output FIFO stops the reading
// within about a packet rather than after whatever the peer managed to send meanwhile.
constexpr std::size_t kReadPerTurn = 16 * kReadChunk;
// While flushed records wait, the port looks at "common/stream/enable" at least this often, since
// a test may change it without a request.
constexpr int kEnablePollMs = 50;
// Records built per turn of the port's loop before the socket is served again.
constexpr int kRecordsPerTurn = 16;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

unsigned channelByte(std::uint32_t id) {
    unsigned c = id & 0xFF;
    return c == 0 ? 1 : c;
}

// Chassis and slot bits (23-8) of a "slot<S>_<I>" card name; 0 for other names.
std::uint32_t cardBits(const std::string& card) {
    if (card.compare(0, 4, "slot") != 0) return 0;
    char* end = nullptr;
    unsigned long s = std::strtoul(card.c_str() + 4, &end, 10);
    if (*end != '_') return 0;
    unsigned long i = std::strtoul(end + 1, &end, 10);
    if (*end != '\0') return 0;
    return static_cast<std::uint32_t>(((s & 0xFF) << 16) | ((i & 0xFF) << 8));
}

std::int64_t systemNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

double AnalogSignal::value(std::uint64_t n) const {
    if (period != 0) n %= period;
    return amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(n) / sampleRate);
}

AnalogSignal analogSignal(std::uint32_t streamId, double sampleRate) {
    unsigned c = channelByte(streamId);
    AnalogSignal signal{0.5 * c, 1000.0 * c, sampleRate};
    // frequency x period / sampleRate is then a whole number of cycles.
    if (sampleRate >= 1 && sampleRate <= 9007199254740992.0 && std::floor(sampleRate) == sampleRate) {
        const auto rate = static_cast<std::uint64_t>(sampleRate);
        signal.period = rate / std::gcd(rate, std::uint64_t{1000} * c);
    }
    return signal;
}

std::int32_t dioSample(std::uint32_t streamId, std::uint64_t n) { return static_cast<std::int32_t>((n / channelByte(streamId)) & 1); }

std::int32_t rawCount(double value, double range) {
    if (!(range > 0)) range = 10.0;
    const double counts = std::round(value / range * kRawFullScaleCounts);
    return static_cast<std::int32_t>(std::clamp(counts, -2147483648.0, 2147483647.0));
}

std::vector<std::pair<std::int32_t, std::int32_t>> tachPairs(std::uint32_t streamId, std::uint64_t record, double recordSeconds) {
    unsigned k = std::max(1u, (streamId & 0xFF) % 10);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    pairs.reserve(k);
    for (unsigned j = 0; j < k; ++j)
        pairs.emplace_back(static_cast<std::int32_t>(record * k + j + 1),
                           static_cast<std::int32_t>(std::llround(j * recordSeconds * 1e9 / k)));
    return pairs;
}

vrt::Timestamp RecordTiming::recordTime(std::uint64_t record) const {
    std::int64_t ns = timeBaseNs + std::llround(static_cast<double>(record) * recordSize * 1e9 / sampleRate);
    vrt::Timestamp t;
    t.seconds = static_cast<std::uint32_t>(ns / 1000000000);
    t.picoseconds = static_cast<std::uint64_t>(ns % 1000000000) * 1000;
    return t;
}

struct DataPort::Stream {
    enum class Kind { Analog, Dio, Tach };
    Kind kind = Kind::Analog;
    std::uint32_t id = 0;
    double range = 10.0;
};

struct DataPort::Acquisition {
    RecordTiming timing;
    std::vector<Stream> streams;
    bool raw = false;
    // One period of each analog stream's sample words (index as in `streams`), made by the first
    // record that needs it: the sine is the simulator's largest cost per sample.
    struct SampleTable {
        std::uint32_t encoding = 0;  // SampleEncoding the words were made in, 0 = not made
        std::vector<std::uint32_t> words;
    };
    std::vector<SampleTable> tables;
    // The wire bytes of one record, kept from the first record built in full that a template can
    // stand for (DataPort::templateFits): the acquisition's later records differ from it only in
    // their packets' counts and timestamps and, where the record size is not a whole number of a
    // signal's periods, in their sample words, which queueRecord patches in its copy. Dropped when
    // the shape changes; made again when the card's temperature does.
    struct Template {
        struct Packet {
            std::size_t at = 0;  // header's byte offset in `wire`
            std::uint32_t streamId = 0;
            unsigned type = 0;
            std::size_t stream = SIZE_MAX;  // data packets: their stream's index in `streams`
        };
        std::uint64_t record = 0;  // the record `wire` holds
        double temperature = 0;    // what its IF contexts carry
        std::vector<std::uint8_t> wire;
        std::vector<Packet> packets;
    };
    std::optional<Template> recordTemplate;
    bool unfitForTemplate = false;  // its streams or shape need every record built in full
};

struct DataPort::Connection {
    enum class State { Banner, Streaming, Silent };
    int fd = -1;
    State state = State::Streaming;
    std::string bannerRest;
    std::chrono::steady_clock::time_point bannerAt{};
    std::chrono::steady_clock::time_point readyAt{};  // no records before
    std::vector<std::uint8_t> out;
    std::size_t outAt = 0;
    std::uint64_t queuedBytes = 0;   // over the connection's life
    std::uint64_t sentBytes = 0;
    std::deque<std::uint64_t> recordEnds;  // queuedBytes at the end of each whole record queued
    bool closeAfterFlush = false;
    bool resetOnClose = false;
    // With a send rate: the earliest time of the next send on the link.
    std::chrono::steady_clock::time_point sendFrom{};
    // What the peer sent that no whole packet has taken yet: inBytes bytes in network order. The
    // buffer keeps its size between reads (it holds at most a chunk's read beside a partial
    // packet), so that reading does not allocate or clear memory.
    DefaultInitVector<std::uint32_t> in;
    std::size_t inBytes = 0;
    // A large packet read straight into its words (network order until whole), with the bytes it
    // has; no words while none is.
    OutputPacket incoming;
    std::size_t incomingBytes = 0;
    std::size_t incomingCounted = 0;  // of its words, told to the arrival observer
    // No input is read before (PauseInput).
    std::chrono::steady_clock::time_point readAgainAt{};
    bool throttled = false;  // its receive buffer is kThrottledReceiveBufferBytes
};

DataPort::DataPort(Card& card, std::string address)
    : card_(card), address_(std::move(address)), type_(card.type()), measurement_(std::make_unique<Measurement>(card, *this)) {
    card_.setCommandObserver([this](const std::string& path, const zure::Object& value) { onCommand(path, value); });
}

DataPort::~DataPort() {
    stop();
    closeFd(reserved_);
}

void DataPort::start(std::uint16_t port) {
    if (running_) return;
    HttpServer::checkLoopback(address_);
    if (port == 0) port = port_;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // The port held since the stop listens again; another one is bound anew. Accepted
    // connections inherit a small receive buffer: while the card leaves its connection unread (a
    // full output FIFO), the kernel holds little for it, as a module's would.
    const bool held = reserved_ >= 0 && port != 0 && port == port_;
    const int heldSocket = held ? std::exchange(reserved_, -1) : -1;
    closeFd(reserved_);
    std::uint16_t bound = 0;
    listener_ = HttpServer::listenOn(heldSocket, address_, port, 8, kReceiveBufferBytes, bound);
    if (listener_ < 0) {
        int error = errno;
        closeFd(wakeRead_);
        closeFd(wakeWrite_);
        throw std::system_error(error, std::generic_category(),
                                "the data port cannot listen on " + address_ + ":" + std::to_string(port));
    }
    port_ = bound;
    card_.setStreamPort(port_);
    running_ = true;
    thread_ = boost::thread([this] { run(); });
}

void DataPort::stop() {
    if (!running_.exchange(false)) return;
    wake();
    thread_.join();
    closeConnection();
    closeFd(listener_);
    reserved_ = HttpServer::reservePort(address_, port_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

void DataPort::wake() {
    char byte = 1;
    if (wakeWrite_ >= 0) {
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    }
}

void DataPort::setFrozen(bool frozen) {
    frozen_ = frozen;
    wake();
}

void DataPort::setSendRate(double bytesPerSecond) {
    sendRate_ = bytesPerSecond > 0 ? bytesPerSecond : 0.0;
    wake();
}

void DataPort::initiate() { measurement_->initiate(true); }

void DataPort::abort() { measurement_->abort(); }

bool DataPort::measuring() const { return measurement_->state() != MeasurementState::Idle; }

void DataPort::restartRecords(std::int64_t timeBaseNs) {
    bool carries = false;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        nextRecord_ = 0;
        queuedRecords_ = 0;
        flushes_.clear();
        pendingFlush_ = 0;
        afterLoss_.clear();
        timeBaseNs_ = timeBaseNs;
        haveTimeBase_ = true;
        auto taken = std::make_unique<Acquisition>();
        taken->streams = streams(taken->timing);
        taken->raw = rawFormat();
        for (const Stream& stream : taken->streams) carries = carries || stream.kind != Stream::Kind::Tach;
        acquisition_ = std::move(taken);
    }
    if (ddsRoute_.carries) ddsRoute_.carries(carries);
    wake();
}

void DataPort::queueFlush(std::uint64_t first, std::uint64_t count, bool afterLoss) {
    if (count == 0) return;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        if (afterLoss) afterLoss_.insert(first);
        if (!flushes_.empty() && flushes_.back().first + flushes_.back().second == first) flushes_.back().second += count;
        else flushes_.emplace_back(first, count);
        pendingFlush_ += count;
    }
    wake();
}

std::uint64_t DataPort::pendingFlushRecords() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return pendingFlush_;
}

bool DataPort::sendRecords(std::size_t n) {
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        if (!connected_) return false;
        if (!haveTimeBase_) {
            timeBaseNs_ = systemNowNs();
            haveTimeBase_ = true;
        }
        queuedRecords_ += n;
    }
    wake();
    return true;
}

std::uint64_t DataPort::recordsSent() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return recordsSent_;
}

bool DataPort::waitRecordsSent(std::uint64_t count, std::chrono::milliseconds timeout) const {
    boost::unique_lock<boost::mutex> lock(lock_);
    return changed_.wait_for(lock, boost::chrono::milliseconds(timeout.count()), [&] { return recordsSent_ >= count; });
}

bool DataPort::waitConnections(int count, std::chrono::milliseconds timeout) const {
    boost::unique_lock<boost::mutex> lock(lock_);
    return changed_.wait_for(lock, boost::chrono::milliseconds(timeout.count()), [&] { return connections_ >= count; });
}

bool DataPort::waitOutputPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    boost::unique_lock<boost::mutex> lock(lock_);
    return changed_.wait_for(lock, boost::chrono::milliseconds(timeout.count()), [&] { return received_.size() >= count; });
}

std::vector<OutputPacket> DataPort::outputPackets() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return received_;
}

void DataPort::clearOutputPackets() {
    boost::lock_guard<boost::mutex> lock(lock_);
    received_.clear();
}

void DataPort::setInputGate(InputGate gate) {
    boost::lock_guard<boost::mutex> lock(lock_);
    inputGate_ = std::move(gate);
}

void DataPort::setArrivalObserver(ArrivalObserver observer) {
    boost::lock_guard<boost::mutex> lock(lock_);
    arrivalObserver_ = std::move(observer);
}

void DataPort::setOutputObserver(OutputObserver observer) {
    boost::lock_guard<boost::mutex> lock(lock_);
    outputObserver_ = std::move(observer);
}

void DataPort::addFault(DataPortFault fault) {
    boost::lock_guard<boost::mutex> lock(lock_);
    faults_.push_back(std::move(fault));
}

void DataPort::clearFaults() {
    boost::lock_guard<boost::mutex> lock(lock_);
    faults_.clear();
}

RecordShape DataPort::shape() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return shape_;
}

void DataPort::setShape(const RecordShape& shape) {
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        shape_ = shape;
        if (acquisition_) {
            acquisition_->recordTemplate.reset();
            acquisition_->unfitForTemplate = false;
        }
    }
    wake();
}

RecordTiming DataPort::timing() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    RecordTiming timing;
    streams(timing);
    return timing;
}

bool DataPort::pulseTach(const TachPulses& pulses) {
    const std::string dir = type_ + "/tach/channels/" + pulses.channel + "/";
    zure::Object flush, id, perRevolution, held;
    if (!card_.value(dir + "flush", flush) || !card_.value(dir + "stream_id", id) || id.kind() != zure::Object::integer)
        return false;
    double perRev = 1.0;
    if (card_.value(dir + "pulses_per_revolution", perRevolution) && perRevolution.kind() == zure::Object::real &&
        perRevolution.toDouble() > 0)
        perRev = perRevolution.toDouble();
    card_.setValue(dir + "rpm", zure::Object(60.0 * pulses.frequency / perRev));
    if (flush.kind() != zure::Object::integer || flush.toInt64() != -1) {
        long long count = card_.value(dir + "fifo/count", held) && held.kind() == zure::Object::integer ? held.toInt64() : 0;
        card_.setValue(dir + "fifo/count", zure::Object(count + static_cast<long long>(pulses.counts)));
        return true;
    }

    const auto streamId = static_cast<std::uint32_t>(id.toInt64());
    const std::int64_t startNs = systemNowNs();
    const double spacingNs = pulses.frequency > 0 ? 1e9 / pulses.frequency : 0.0;
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t perPacket = std::max<std::uint32_t>(1, pulses.countsPerPacket);
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        std::uint32_t& edge = tachEdges_[dir];
        auto nextCount = [&](unsigned type) {
            unsigned& next = counts_[{streamId, type}];
            const unsigned count = next;
            next = (next + 1) & 0xF;
            return count;
        };
        auto stamp = [&](std::int64_t ns) {
            vrt::Timestamp t;
            t.seconds = static_cast<std::uint32_t>(ns / 1000000000);
            t.picoseconds = static_cast<std::uint64_t>(ns % 1000000000) * 1000;
            return t;
        };
        std::chrono::steady_clock::time_point due = start;
        DataPortFault fault;
        for (std::uint32_t sent = 0; sent < pulses.counts;) {
            const std::uint32_t n = std::min(perPacket, pulses.counts - sent);
            std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
            pairs.reserve(n);
            const std::int64_t firstNs = startNs + std::llround(sent * spacingNs);
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::int64_t edgeNs = startNs + std::llround((sent + j) * spacingNs);
                pairs.emplace_back(static_cast<std::int32_t>(++edge), static_cast<std::int32_t>(edgeNs % 1000000000));
            }
            vrt::Prefix prefix;
            prefix.streamId = streamId;
            prefix.count = nextCount(vrt::kExtensionData);
            prefix.time = stamp(firstNs);
            std::vector<std::uint32_t> words;
            vrt::appendTach(words, prefix, pairs);
            if (takeFault(DataPortFaultKind::TachOddWordCount)) {
                words.pop_back();
                words[0] = (words[0] & 0xFFFF0000u) | static_cast<std::uint32_t>(words.size());
            }
            // Class word 2: information class in the high half, packet class in the low half.
            if (takeFault(DataPortFaultKind::TachOtherClass, &fault))
                words[3] = (words[3] & 0xFFFF0000u) | (fault.value ? fault.value & 0xFFFF : 0x00FE);
            sent += n;
            if (!pulses.burst)
                due = start + std::chrono::nanoseconds(std::llround((sent - 1) * spacingNs));
            tachPackets_.emplace_back(due, std::move(words));
        }
        for (auto& f : faults_) {
            if (f.kind != DataPortFaultKind::FifoOverflow || f.value != streamId || f.count == 0) continue;
            if (f.count > 0) --f.count;
            vrt::IfContext overflow;
            overflow.stateEvent = vrt::kValidDataEnable | vrt::kValidData | vrt::kFifoOverflow;
            vrt::Prefix prefix;
            prefix.streamId = streamId;
            prefix.count = nextCount(vrt::kIfContext);
            prefix.time = stamp(startNs + std::llround(pulses.counts * spacingNs));
            std::vector<std::uint32_t> words;
            vrt::appendIfContext(words, prefix, overflow);
            // Before the train's last packet, so that a reader taking the counts takes the mark.
            const auto at = pulses.counts == 0 ? tachPackets_.end() : std::prev(tachPackets_.end());
            tachPackets_.emplace(at, at == tachPackets_.end() ? due : at->first, std::move(words));
            break;
        }
    }
    wake();
    return true;
}

void DataPort::onCommand(const std::string& path, const zure::Object& value) {
    static const std::string kFifoClear = "/fifo/clear";
    if (path.size() > kFifoClear.size() && path.compare(path.size() - kFifoClear.size(), kFifoClear.size(), kFifoClear) == 0 &&
        path.find("/tach/channels/") != std::string::npos)
        card_.setValue(path.substr(0, path.size() - kFifoClear.size()) + "/fifo/count", zure::Object(0LL));
    if (path == "common/stream/enable_dds") {
        // A turn that saw the switch on ends before the answer.
        boost::lock_guard<boost::mutex> waited(ddsTurn_);
    }
    if (path == "common/stream/enable" || path == "common/stream/enable_dds") wake();
    applyDisableAll(card_, path);
    if (const SoftwareCommand command = softwareCommandOf(card_, path); command != SoftwareCommand::None) {
        measurement_->softwareCommand(command);
        // A record stream held at a gate goes on from now.
        wake();
    }
    if (syncPhysics_) syncPhysics_->onCommand(card_, path, value);
}

bool DataPort::takeFault(DataPortFaultKind kind, DataPortFault* out) {
    for (auto& fault : faults_) {
        if (fault.kind != kind || fault.count == 0) continue;
        if (fault.after > 0) {
            --fault.after;
            return false;
        }
        if (fault.count > 0) --fault.count;
        if (out) *out = fault;
        return true;
    }
    return false;
}

bool DataPort::rawFormat() const {
    zure::Object format;
    if (!card_.value(type_ + "/measurement/data_format", format) || format.kind() != zure::Object::integer) return false;
    return format.toInt64() == 1100 || format.toInt64() == 1101;
}

bool DataPort::streamsEnabled() const {
    zure::Object enabled;
    return card_.value("common/stream/enable", enabled) && enabled.kind() == zure::Object::boolean && enabled.toBool();
}

bool DataPort::ddsStreamsEnabled() const {
    zure::Object enabled;
    return card_.value("common/stream/enable_dds", enabled) && enabled.kind() == zure::Object::boolean && enabled.toBool();
}

bool DataPort::routeFlushesToDds(int& timeout) {
    boost::lock_guard<boost::mutex> turn(ddsTurn_);
    // Named cards whose DDS switch is off stream on the data port as any other card.
    if (!ddsRoute_.routed || !ddsRoute_.routed() || !ddsStreamsEnabled()) return false;
    struct Built {
        std::uint64_t record;
        std::vector<std::uint32_t> words;
        std::vector<std::size_t> starts;
    };
    std::vector<Built> built;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        while (!flushes_.empty() && built.size() < static_cast<std::size_t>(kRecordsPerTurn)) {
            auto& front = flushes_.front();
            Built b{front.first++, {}, {}};
            if (--front.second == 0) flushes_.pop_front();
            --pendingFlush_;
            buildRecord(b.record, b.words, b.starts);
            built.push_back(std::move(b));
        }
    }
    for (const Built& b : built) ddsRoute_.sink(b.record, b.words, b.starts);
    if (built.size() == static_cast<std::size_t>(kRecordsPerTurn)) timeout = 0;
    return true;
}

std::vector<DataPort::Stream> DataPort::streams(RecordTiming& timing) const {
    const std::string base = type_ + "/";
    auto readSampling = [&](const std::string& dir) {
        zure::Object v;
        if (card_.value(dir + "sample_rate", v)) {
            if (v.kind() == zure::Object::real && v.toDouble() > 0) timing.sampleRate = v.toDouble();
            else if (v.kind() == zure::Object::integer && v.toInt64() > 0) timing.sampleRate = static_cast<double>(v.toInt64());
        }
        if (card_.value(dir + "record_size", v) && v.kind() == zure::Object::integer && v.toInt64() > 0)
            timing.recordSize = static_cast<std::uint32_t>(std::min<std::int64_t>(v.toInt64(), kMaxRecordSize));
    };
    readSampling(base + "sampling/");
    timing.timeBaseNs = timeBaseNs_;
    std::string firstAnalog;

    // DIO channels that carry sampling settings: the first listed, and the first reporting one.
    std::string firstSampledDio, firstReportingDio;

    std::vector<Stream> out;
    auto flag = [&](const std::string& path, bool fallback) {
        zure::Object f;
        if (!card_.value(path, f) || f.kind() != zure::Object::boolean) return fallback;
        return f.toBool();
    };
    auto collect = [&](const std::string& dir, Stream::Kind kind, const char* enabledKey, bool enabledFallback) {
        CardAnswer listing = card_.get(dir);
        if (listing.status != 200 || listing.value.kind() != zure::Object::array) return;
        for (const auto& entry : listing.value.elements()) {
            if (entry.kind() != zure::Object::string) continue;
            const std::string& name = entry.stringRef();
            if (name.empty() || name.back() != '/' || name == "ALL/") continue;
            const std::string channel = dir + name;
            const bool enabled = flag(channel + enabledKey, enabledFallback);
            if (kind == Stream::Kind::Dio) {
                zure::Object size;
                if (card_.value(channel + "sampling/record_size", size)) {
                    if (firstSampledDio.empty()) firstSampledDio = channel;
                    if (enabled && firstReportingDio.empty()) firstReportingDio = channel;
                }
            }
            if (!enabled) continue;
            zure::Object id;
            if (!card_.value(channel + "stream_id", id) || id.kind() != zure::Object::integer) continue;
            Stream s;
            s.kind = kind;
            s.id = static_cast<std::uint32_t>(id.toInt64());
            if (kind == Stream::Kind::Analog && firstAnalog.empty()) firstAnalog = channel;
            zure::Object range;
            if (card_.value(channel + "range", range) && range.kind() == zure::Object::real) s.range = range.toDouble();
            out.push_back(s);
        }
    };
    collect(base + "channels/", Stream::Kind::Analog, "enabled", true);
    // The driver sets sampling per channel (the ALL fan-out writes every channel alike): the first
    // enabled channel's settings decide the record geometry over the card-level ones.
    if (!firstAnalog.empty()) readSampling(firstAnalog + "sampling/");
    collect(base + "dio/channels/", Stream::Kind::Dio, "reporting_enabled", false);
    // A card without enabled analog channels (a multi-function card) measures by its DIO
    // channels' sampling, which the driver's measurement-wide settings write: its records, and
    // so its trigger contexts, then come at the pace of the digitizers' records.
    if (firstAnalog.empty()) {
        const std::string& dio = firstReportingDio.empty() ? firstSampledDio : firstReportingDio;
        if (!dio.empty()) readSampling(dio + "sampling/");
    }
    collect(base + "tach/channels/", Stream::Kind::Tach, "enabled", false);
    return out;
}

namespace {

// How an analog sample becomes its word; 0 is left for "no words made".
enum class SampleEncoding : std::uint32_t { Fixed = 1, Float = 2, Raw = 3 };

// Longer periods are computed sample by sample rather than tabled.
constexpr std::uint64_t kMaxTablePeriod = std::uint64_t{1} << 16;

void writeAnalogWords(std::uint32_t* out, std::uint64_t first, std::size_t count, const AnalogSignal& signal,
                      SampleEncoding encoding, double range) {
    for (std::size_t i = 0; i < count; ++i) {
        const double v = signal.value(first + i);
        out[i] = encoding == SampleEncoding::Raw     ? static_cast<std::uint32_t>(rawCount(v, range))
                 : encoding == SampleEncoding::Float ? vrt::floatWord(static_cast<float>(v))
                                                     : static_cast<std::uint32_t>(vrt::fixedSample(v));
    }
}

// Samples first .. first + count - 1 of a signal whose words repeat with the table's length.
void copyPeriodic(std::uint32_t* out, std::size_t count, std::uint64_t first, const std::vector<std::uint32_t>& period) {
    std::size_t at = static_cast<std::size_t>(first % period.size());
    while (count > 0) {
        const std::size_t n = std::min(count, period.size() - at);
        std::memcpy(out, period.data() + at, n * sizeof(std::uint32_t));
        out += n;
        count -= n;
        at = 0;
    }
}

}  // namespace

void DataPort::buildRecord(std::uint64_t record, std::vector<std::uint32_t>& words, std::vector<std::size_t>& starts) {
    RecordTiming timing;
    std::vector<Stream> list;
    bool raw = false;
    if (acquisition_) {
        timing = acquisition_->timing;
        list = acquisition_->streams;
        raw = acquisition_->raw;
    } else {
        list = streams(timing);
        raw = rawFormat();
    }
    const vrt::Timestamp time = timing.recordTime(record);
    const double recordSeconds = timing.recordSeconds();
    const std::uint64_t firstSample = record * timing.recordSize;

    auto prefix = [&](std::uint32_t id, unsigned type) {
        unsigned& next = counts_[{id, type}];
        vrt::Prefix p;
        p.type = type;
        p.streamId = id;
        p.count = next;
        p.time = time;
        next = (next + 1) & 0xF;
        return p;
    };

    // A multi-function card's measurement stream is one of the streams every record waits for,
    // so its trigger context goes with every record; a digitizer sends one only when asked.
    if (shape_.triggerContext || type_.find("mfunc") != std::string::npos) {
        zure::Object id;
        if (card_.value(type_ + "/measurement/stream_id", id) && id.kind() == zure::Object::integer) {
            std::uint32_t measurement = static_cast<std::uint32_t>(id.toInt64());
            vrt::MultifunctionInfo info;
            info.triggerTime = std::make_pair(time.seconds, static_cast<std::uint32_t>(time.picoseconds / 1000));
            info.triggerSource = measurement & 0x00FFFF00;  // channel byte 0: the external trigger
            info.rpm.emplace();
            info.dio.emplace();
            for (const Stream& s : list) {
                if (s.kind == Stream::Kind::Tach)
                    info.rpm->emplace_back(s.id, static_cast<float>(tachPairs(s.id, record, recordSeconds).size() * 60.0 / recordSeconds));
                if (s.kind == Stream::Kind::Dio) info.dio->emplace_back(s.id, static_cast<std::uint32_t>(dioSample(s.id, firstSample)));
            }
            info.repeatCount = shape_.repeatCount;
            vrt::Prefix p = prefix(measurement, vrt::kExtensionContext);
            p.informationClass = vrt::kInformationClassTrigger;
            starts.push_back(words.size());
            vrt::appendMultifunctionInfo(words, p, info);
        }
    }

    DataPortFault fault;
    if (takeFault(DataPortFaultKind::UnknownStreamId, &fault)) {
        Stream s;
        s.id = fault.value != 0 ? fault.value : (cardBits(card_.name()) | 0x7F);
        list.push_back(s);
    }
    struct Flagged {
        std::uint32_t target;
        std::uint32_t bits;
    };
    std::vector<Flagged> flagged;
    std::uint32_t firstData = 0;
    for (const Stream& s : list)
        if (s.kind != Stream::Kind::Tach) {
            firstData = s.id;
            break;
        }
    const bool afterLoss = afterLoss_.erase(record) > 0;
    if (takeFault(DataPortFaultKind::FifoOverflow, &fault)) flagged.push_back({fault.value ? fault.value : firstData, vrt::kFifoOverflow});
    else if (afterLoss) flagged.push_back({firstData, vrt::kFifoOverflow});
    if (takeFault(DataPortFaultKind::TriggerDropped, &fault)) flagged.push_back({fault.value ? fault.value : firstData, vrt::kTriggerDropped});

    const double temperature = cardTemperature();

    for (const Stream& s : list) {
        if (s.kind == Stream::Kind::Tach) {
            starts.push_back(words.size());
            vrt::appendTach(words, prefix(s.id, vrt::kExtensionData), tachPairs(s.id, record, recordSeconds));
            continue;
        }
        for (const Flagged& f : flagged) {
            if (f.target != s.id) continue;
            vrt::IfContext alarm;
            alarm.stateEvent = vrt::kValidDataEnable | vrt::kValidData | f.bits;
            starts.push_back(words.size());
            vrt::appendIfContext(words, prefix(s.id, vrt::kIfContext), alarm);
        }
        unsigned contexts = 0;
        if (shape_.ifContext) {
            vrt::IfContext c;
            c.bandwidth = timing.sampleRate / 2.56;
            c.referenceLevel = std::clamp(s.range, 0.0, 1023.0);
            c.overRangeCount = 0;
            c.sampleRate = timing.sampleRate;
            c.temperature = std::clamp(temperature, 0.0, 2047.0);
            c.stateEvent = vrt::kValidDataEnable | vrt::kValidData;
            starts.push_back(words.size());
            vrt::appendIfContext(words, prefix(s.id, vrt::kIfContext), c);
            ++contexts;
        }
        if (shape_.measurementInfo) {
            vrt::MeasurementInfo m;
            m.measurementWord = 1;  // filter 1, prescaler 0, span 0
            m.weighting = 0;
            m.units = vrt::EngineeringUnits{shape_.rawCounts || raw ? 0u : 1u, {}};
            m.triggerTime = timing.recordTime(0);
            m.referenceJunction = 25.0f;
            starts.push_back(words.size());
            vrt::appendMeasurementInfo(words, prefix(s.id, vrt::kExtensionContext), m);
            ++contexts;
        }
        if (shape_.decimationInfo) {
            starts.push_back(words.size());
            vrt::appendDecimationInfo(words, prefix(s.id, vrt::kExtensionContext), {1u, 0.0});
            ++contexts;
        }
        if (shape_.emptyContexts) {
            for (std::uint16_t packetClass : {vrt::kClassEmpty6, vrt::kClassEmpty9}) {
                starts.push_back(words.size());
                vrt::appendEmptyContext(words, prefix(s.id, vrt::kExtensionContext), packetClass);
                ++contexts;
            }
        }
        const bool floats = s.kind == Stream::Kind::Analog && shape_.floatSamples && !raw;
        vrt::Prefix p = prefix(s.id, vrt::kIfData);
        p.packetClass = floats ? vrt::kClassFloat32 : vrt::kClassInt32;
        if (takeFault(DataPortFaultKind::UnknownDataClass, &fault))
            p.packetClass = static_cast<std::uint16_t>(fault.value ? fault.value : 0x00FE);
        const bool cut = takeFault(DataPortFaultKind::CutPayload);
        const std::size_t packetStart = words.size();
        starts.push_back(words.size());
        vrt::PacketWriter w(words, p);
        std::uint32_t* samples = w.grow(timing.recordSize);
        if (s.kind == Stream::Kind::Dio) {
            for (std::uint32_t i = 0; i < timing.recordSize; ++i)
                samples[i] = static_cast<std::uint32_t>(dioSample(s.id, firstSample + i));
        } else {
            const AnalogSignal signal = analogSignal(s.id, timing.sampleRate);
            const SampleEncoding encoding = raw ? SampleEncoding::Raw : floats ? SampleEncoding::Float : SampleEncoding::Fixed;
            const auto index = static_cast<std::size_t>(&s - list.data());
            if (acquisition_ && index < acquisition_->streams.size() && signal.period != 0 && signal.period <= kMaxTablePeriod) {
                std::vector<Acquisition::SampleTable>& tables = acquisition_->tables;
                if (tables.size() < acquisition_->streams.size()) tables.resize(acquisition_->streams.size());
                Acquisition::SampleTable& table = tables[index];
                if (table.encoding != static_cast<std::uint32_t>(encoding)) {
                    table.words.resize(signal.period);
                    writeAnalogWords(table.words.data(), 0, table.words.size(), signal, encoding, s.range);
                    table.encoding = static_cast<std::uint32_t>(encoding);
                }
                copyPeriodic(samples, timing.recordSize, firstSample, table.words);
            } else {
                writeAnalogWords(samples, firstSample, timing.recordSize, signal, encoding, s.range);
            }
        }
        w.finish(vrt::trailerWord(contexts));
        if (cut) {
            // Header, stream id, class id, integer and fractional time: the prefix alone stays.
            const std::uint32_t header = words[packetStart];
            const std::size_t prefixWords = 2 + ((header >> 27) & 1 ? 2 : 0) + (((header >> 22) & 3) ? 1 : 0) +
                                            (((header >> 20) & 3) ? 2 : 0);
            words.resize(packetStart + prefixWords);
            words[packetStart] = (header & 0xFFFF0000u) | static_cast<std::uint32_t>(prefixWords);
        }
    }
}

double DataPort::cardTemperature() const {
    zure::Object value;
    return card_.value("common/temperature", value) && value.kind() == zure::Object::real ? value.toDouble() : 40.0;
}

bool DataPort::templateFits(std::uint64_t record) {
    if (!acquisition_ || acquisition_->unfitForTemplate) return false;
    // A fault or a FIFO-overflow mark changes this record's packets.
    for (const DataPortFault& fault : faults_) {
        if (fault.count == 0) continue;
        switch (fault.kind) {
            case DataPortFaultKind::UnknownStreamId:
            case DataPortFaultKind::FifoOverflow:
            case DataPortFaultKind::TriggerDropped:
            case DataPortFaultKind::UnknownDataClass:
            case DataPortFaultKind::CutPayload:
            case DataPortFaultKind::DropPackets:
            case DataPortFaultKind::CorruptSize:
            case DataPortFaultKind::CloseMidPacket:
            case DataPortFaultKind::ResetMidPacket:
                return false;
            default:
                break;
        }
    }
    if (afterLoss_.count(record) != 0) return false;
    if (acquisition_->recordTemplate) return true;
    // A trigger context or tach pairs change with every record, and so do the samples of a
    // signal without a table.
    bool fits = !shape_.triggerContext && type_.find("mfunc") == std::string::npos;
    for (const Stream& s : acquisition_->streams) {
        if (s.kind == Stream::Kind::Tach) fits = false;
        if (s.kind != Stream::Kind::Analog) continue;
        const AnalogSignal signal = analogSignal(s.id, acquisition_->timing.sampleRate);
        if (signal.period == 0 || signal.period > kMaxTablePeriod) fits = false;
    }
    acquisition_->unfitForTemplate = !fits;
    return fits;
}

namespace {

std::uint32_t loadBigEndian(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return ntohl(word);
}

void storeBigEndian(std::uint8_t* p, std::uint32_t value) {
    const std::uint32_t word = htonl(value);
    std::memcpy(p, &word, sizeof word);
}

}  // namespace

void DataPort::appendTemplated(Connection& c, std::uint64_t record) {
    const Acquisition::Template& t = *acquisition_->recordTemplate;
    const RecordTiming& timing = acquisition_->timing;
    const std::size_t base = c.out.size();
    c.out.insert(c.out.end(), t.wire.begin(), t.wire.end());
    std::uint8_t* const bytes = c.out.data() + base;
    const vrt::Timestamp time = timing.recordTime(record);
    const std::uint64_t firstSample = record * timing.recordSize;
    const std::uint64_t templateSample = t.record * timing.recordSize;
    constexpr std::size_t kTimeAt = 4 * 4;     // after header, stream id and class id
    constexpr std::size_t kSamplesAt = 7 * 4;  // after the timestamp
    for (const Acquisition::Template::Packet& packet : t.packets) {
        std::uint8_t* const p = bytes + packet.at;
        unsigned& next = counts_[{packet.streamId, packet.type}];
        storeBigEndian(p, (loadBigEndian(p) & ~(0xFu << 16)) | (next << 16));
        next = (next + 1) & 0xF;
        storeBigEndian(p + kTimeAt, time.seconds);
        storeBigEndian(p + kTimeAt + 4, static_cast<std::uint32_t>(time.picoseconds >> 32));
        storeBigEndian(p + kTimeAt + 8, static_cast<std::uint32_t>(time.picoseconds));
        if (packet.stream == SIZE_MAX) continue;
        // The samples differ from the template's only where the record starts at another point
        // of the signal's period.
        const Stream& s = acquisition_->streams[packet.stream];
        std::uint8_t* samples = p + kSamplesAt;
        if (s.kind == Stream::Kind::Dio) {
            const std::uint64_t period = 2 * channelByte(s.id);
            if (firstSample % period == templateSample % period) continue;
            for (std::uint32_t i = 0; i < timing.recordSize; ++i, samples += 4)
                storeBigEndian(samples, static_cast<std::uint32_t>(dioSample(s.id, firstSample + i)));
            continue;
        }
        const std::vector<std::uint32_t>& table = acquisition_->tables[packet.stream].words;
        if (firstSample % table.size() == templateSample % table.size()) continue;
        std::size_t at = static_cast<std::size_t>(firstSample % table.size());
        for (std::uint32_t i = 0; i < timing.recordSize; ++i, samples += 4) {
            storeBigEndian(samples, table[at]);
            if (++at == table.size()) at = 0;
        }
    }
}

void DataPort::keepTemplate(std::uint64_t record, double temperature, const std::vector<std::uint32_t>& words,
                            const std::vector<std::size_t>& starts) {
    Acquisition::Template t;
    t.record = record;
    t.temperature = temperature;
    vrt::appendBigEndian(t.wire, words.data(), words.size());
    // The data packets follow the order of the streams they carry.
    std::size_t stream = 0;
    for (const std::size_t start : starts) {
        Acquisition::Template::Packet packet;
        packet.at = start * 4;
        packet.type = words[start] >> 28;
        packet.streamId = words[start + 1];
        if (packet.type == vrt::kIfData) {
            while (acquisition_->streams[stream].kind == Stream::Kind::Tach) ++stream;
            packet.stream = stream++;
        }
        t.packets.push_back(packet);
    }
    acquisition_->recordTemplate = std::move(t);
}

void DataPort::queueRecord(std::uint64_t record) {
    Connection& c = *connection_;
    const bool fits = templateFits(record);
    const double temperature = fits ? cardTemperature() : 0;
    if (fits && acquisition_->recordTemplate && acquisition_->recordTemplate->temperature == temperature) {
        appendTemplated(c, record);
        c.queuedBytes = c.sentBytes + (c.out.size() - c.outAt);
        c.recordEnds.push_back(c.queuedBytes);
        return;
    }
    std::vector<std::uint32_t> words;
    std::vector<std::size_t> starts;
    buildRecord(record, words, starts);
    if (fits) keepTemplate(record, temperature, words, starts);
    DataPortFault fault;
    bool whole = true;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t begin = starts[i], end = i + 1 < starts.size() ? starts[i + 1] : words.size();
        if (takeFault(DataPortFaultKind::DropPackets)) continue;
        if (takeFault(DataPortFaultKind::CorruptSize, &fault)) words[begin] = (words[begin] & 0xFFFF0000u) | (fault.value & 0xFFFF);
        const bool resets = takeFault(DataPortFaultKind::ResetMidPacket);
        if (resets || takeFault(DataPortFaultKind::CloseMidPacket)) {
            vrt::appendBigEndian(c.out, words.data() + begin, (end - begin) / 2);
            c.closeAfterFlush = true;
            c.resetOnClose = resets;
            whole = false;
            break;
        }
        vrt::appendBigEndian(c.out, words.data() + begin, end - begin);
    }
    c.queuedBytes = c.sentBytes + (c.out.size() - c.outAt);
    if (whole) c.recordEnds.push_back(c.queuedBytes);
}

void DataPort::accept() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // What the old connection's peer wrote before it left is kept.
    if (connection_) readInput(*connection_);
    closeConnection();
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->out = std::move(spareOut_);
    c->out.clear();
    const auto now = std::chrono::steady_clock::now();
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        counts_.clear();
        DataPortFault fault;
        const std::string banner = kStreamBanner;
        if (takeFault(DataPortFaultKind::NoBanner)) {
            c->state = Connection::State::Silent;
        } else if (takeFault(DataPortFaultKind::WrongBanner, &fault)) {
            const std::string text = fault.banner.empty() ? "2200 strean\n" : fault.banner;
            c->out.assign(text.begin(), text.end());
        } else if (takeFault(DataPortFaultKind::SplitBanner, &fault)) {
            std::size_t first = std::min<std::size_t>(fault.value == 0 ? 5 : fault.value, banner.size());
            c->out.assign(banner.begin(), banner.begin() + static_cast<std::ptrdiff_t>(first));
            c->bannerRest = banner.substr(first);
            c->bannerAt = now + fault.delay;
            c->state = Connection::State::Banner;
        } else {
            c->out.assign(banner.begin(), banner.end());
        }
        c->readyAt = now;
        c->queuedBytes = c->out.size();
        connection_ = std::move(c);
        connected_ = true;
        ++connections_;
    }
    changed_.notify_all();
}

void DataPort::closeConnection() {
    std::unique_ptr<Connection> closing;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        closing = std::move(connection_);
        connected_ = false;
        queuedRecords_ = 0;
    }
    if (!closing) return;
    spareOut_ = std::move(closing->out);
    // Marked closed before the peer can see the close.
    if (closing->resetOnClose) {
        const linger none{1, 0};
        ::setsockopt(closing->fd, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    } else {
        ::shutdown(closing->fd, SHUT_RDWR);
    }
    ::close(closing->fd);
    changed_.notify_all();
}

namespace {

// Network order to host order in place: four words per step where SSE2 is there (a whole
// download passes through here word by word).
void wordsToHost(std::uint32_t* words, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), x);
    }
#endif
    for (; i < count; ++i) words[i] = ntohl(words[i]);
}

}  // namespace

bool DataPort::readInput(Connection& c, std::size_t limit) {
    bool open = true;
    std::vector<OutputPacket> packets;
    ArrivalObserver arrived;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        arrived = arrivalObserver_;
    }
    // The large packet's words that came since the last count, once its stream id is there.
    const auto countIncoming = [&] {
        const std::size_t words = c.incomingBytes / 4;
        if (!arrived || words < 2 || words == c.incomingCounted) return;
        arrived(ntohl(c.incoming.words[1]), c.incomingCounted, words);
        c.incomingCounted = words;
    };
    // Takes the whole packets from the front of the buffer. A large packet whose header has come
    // moves out to be read straight into its own words: a download's packets then pass through no
    // second buffer, and nothing behind a packet's end is moved forward after every read.
    const auto takeWhole = [&] {
        const std::size_t whole = c.inBytes / 4;
        std::size_t at = 0;
        std::size_t taken = 0;
        while (at < whole) {
            const std::uint32_t header = ntohl(c.in[at]);
            const std::size_t size = header & 0xFFFF;
            if (size < 2) {
                packets.push_back({{header}, true});
                open = false;
                break;
            }
            if (whole - at < size) {
                if (size * 4 > kReadChunk) {
                    c.incoming.words.resize(size);
                    c.incomingBytes = c.inBytes - at * 4;
                    std::memcpy(c.incoming.words.data(), c.in.data() + at, c.incomingBytes);
                    countIncoming();
                    taken = c.inBytes;
                }
                break;
            }
            OutputPacket packet;
            packet.words.assign(c.in.begin() + static_cast<std::ptrdiff_t>(at),
                                c.in.begin() + static_cast<std::ptrdiff_t>(at + size));
            wordsToHost(packet.words.data(), packet.words.size());
            if (arrived) arrived(packet.streamId(), 0, size);
            packets.push_back(std::move(packet));
            at += size;
            taken = at * 4;
        }
        if (taken > 0) {
            c.inBytes -= taken;
            std::memmove(c.in.data(), reinterpret_cast<const char*>(c.in.data()) + taken, c.inBytes);
        }
    };
    const std::size_t turn = std::min(kReadPerTurn, limit);
    for (std::size_t read = 0; open && read < turn;) {
        const std::size_t want = turn - read;
        const bool direct = !c.incoming.words.empty();
        char* into = nullptr;
        std::size_t room = want;
        if (direct) {
            into = reinterpret_cast<char*>(c.incoming.words.data()) + c.incomingBytes;
            room = std::min(want, c.incoming.words.size() * 4 - c.incomingBytes);
        } else {
            // At most a chunk, so that a large packet's header comes with little of its rest: what
            // came with it is copied into the packet's words, the rest is read there directly.
            room = std::min(want, kReadChunk);
            const std::size_t words = (c.inBytes + room + 3) / 4;
            if (c.in.size() < words) c.in.resize(words);
            into = reinterpret_cast<char*>(c.in.data()) + c.inBytes;
        }
        const ssize_t got = ::recv(c.fd, into, room, MSG_DONTWAIT);
        if (got > 0) {
            read += static_cast<std::size_t>(got);
            if (!direct) {
                c.inBytes += static_cast<std::size_t>(got);
                takeWhole();
                continue;
            }
            c.incomingBytes += static_cast<std::size_t>(got);
            countIncoming();
            if (c.incomingBytes == c.incoming.words.size() * 4) {
                wordsToHost(c.incoming.words.data(), c.incoming.words.size());
                packets.push_back(std::exchange(c.incoming, OutputPacket{}));
                c.incomingBytes = 0;
                c.incomingCounted = 0;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
    }
    if (!packets.empty()) {
        OutputObserver observer;
        {
            boost::lock_guard<boost::mutex> lock(lock_);
            observer = outputObserver_;
        }
        if (observer)
            for (const auto& p : packets) observer(p, connections_);
        {
            boost::lock_guard<boost::mutex> lock(lock_);
            for (auto& p : packets) received_.push_back(std::move(p));
        }
        changed_.notify_all();
    }
    return open;
}

void DataPort::run() {
    while (running_) {
        const auto now = std::chrono::steady_clock::now();
        int timeout = -1;
        auto soonest = [&](std::chrono::steady_clock::time_point at) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
            int t = static_cast<int>(std::clamp<long long>(ms, 0, 1000));
            timeout = timeout < 0 ? t : std::min(timeout, t);
        };
        // Continuous streaming: the records that became due go out without a request asking.
        // Called without the port's lock (the measurement's lock comes first).
        if (const auto due = measurement_->pump()) soonest(*due);

        // Records routed to DDS leave whether or not a connection is open.
        const bool routed = routeFlushesToDds(timeout);
        const bool frozen = frozen_;
        if (Connection* c = connection_.get(); c && !routed && !frozen) {
            if (c->state == Connection::State::Banner && now >= c->bannerAt) {
                c->out.insert(c->out.end(), c->bannerRest.begin(), c->bannerRest.end());
                c->queuedBytes += c->bannerRest.size();
                c->readyAt = now;
                c->state = Connection::State::Streaming;
            }
            if (c->state == Connection::State::Banner) soonest(c->bannerAt);
            if (c->state == Connection::State::Streaming && now < c->readyAt) soonest(c->readyAt);
            if (c->state == Connection::State::Streaming && now >= c->readyAt) {
                boost::lock_guard<boost::mutex> lock(lock_);
                // A tach FIFO streams on its own, whatever the measurement and the enable flag say.
                while (!tachPackets_.empty() && tachPackets_.front().first <= now &&
                       c->out.size() - c->outAt < kOutputHighWater) {
                    const auto& words = tachPackets_.front().second;
                    vrt::appendBigEndian(c->out, words.data(), words.size());
                    tachPackets_.pop_front();
                }
                if (!tachPackets_.empty()) soonest(tachPackets_.front().first);
                int made = 0;
                for (; made < kRecordsPerTurn && !c->closeAfterFlush && c->out.size() - c->outAt < kOutputHighWater; ++made) {
                    if (queuedRecords_ > 0) {
                        --queuedRecords_;
                        queueRecord(nextRecord_++);
                        continue;
                    }
                    if (flushes_.empty()) break;
                    if (!streamsEnabled()) {
                        soonest(now + std::chrono::milliseconds(kEnablePollMs));
                        break;
                    }
                    auto& front = flushes_.front();
                    const std::uint64_t record = front.first++;
                    if (--front.second == 0) flushes_.pop_front();
                    --pendingFlush_;
                    queueRecord(record);
                }
                // More records are due: serve the socket once and come back at once.
                if (made == kRecordsPerTurn) timeout = 0;
            }
        }

        // A card reads no more than its output FIFOs have room for, nothing while one is full.
        bool reading = !frozen;
        std::size_t readLimit = SIZE_MAX;
        if (reading) {
            InputGate gate;
            {
                boost::lock_guard<boost::mutex> lock(lock_);
                gate = inputGate_;
            }
            std::chrono::steady_clock::time_point retry{};
            if (gate && connection_) {
                readLimit = gate(retry);
                if (const bool throttled = readLimit != SIZE_MAX; throttled != connection_->throttled) {
                    const int bytes = throttled ? kThrottledReceiveBufferBytes : kReceiveBufferBytes;
                    ::setsockopt(connection_->fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
                    connection_->throttled = throttled;
                }
                if (readLimit == 0) {
                    reading = false;
                    soonest(retry);
                }
            }
            if (reading && connection_ && now < connection_->readAgainAt) {
                reading = false;
                soonest(connection_->readAgainAt);
            }
        }

        const double sendRate = sendRate_;
        outputWaiting_ = connection_ ? connection_->out.size() - connection_->outAt : 0;
        pollfd fds[3] = {{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}, {-1, 0, 0}};
        Connection* c = connection_.get();
        if (c) {
            bool sending = !frozen && c->outAt < c->out.size();
            if (sending && sendRate > 0 && now < c->sendFrom) {
                sending = false;
                soonest(c->sendFrom);
            }
            fds[2].fd = c->fd;
            fds[2].events = static_cast<short>((reading ? POLLIN : 0) | (sending ? POLLOUT : 0));
        }
        int n = ::poll(fds, c ? 3 : 2, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        if (!running_) break;
        if (fds[1].revents & POLLIN) {
            accept();  // a new connection replaces c; its own events come with the next poll
            continue;
        }
        if (!c) continue;

        if (reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!readInput(*c, readLimit)) {
                closeConnection();
                continue;
            }
            DataPortFault pause;
            bool paused = false;
            {
                boost::lock_guard<boost::mutex> lock(lock_);
                paused = takeFault(DataPortFaultKind::PauseInput, &pause);
            }
            if (paused) c->readAgainAt = std::chrono::steady_clock::now() + pause.delay;
        }
        if (!reading && (fds[2].revents & (POLLHUP | POLLERR))) {
            closeConnection();
            continue;
        }
        if ((fds[2].revents & POLLOUT) && c->outAt < c->out.size()) {
            std::size_t length = c->out.size() - c->outAt;
            // A paced link sends a chunk at a time, each when the bytes before it have had their time.
            if (sendRate > 0) length = std::min(length, kReadChunk);
            ssize_t sent = 0;
            int sendError = 0;
            bool counted = false;
            {
                // The peer may read the bytes before send returns: the records they end are counted
                // under the lock the send is made under, so that whoever has read them and then asks
                // recordsSent finds them counted.
                boost::lock_guard<boost::mutex> lock(lock_);
                sent = ::send(c->fd, c->out.data() + c->outAt, length, MSG_NOSIGNAL | MSG_DONTWAIT);
                sendError = errno;
                if (sent > 0) {
                    c->sentBytes += static_cast<std::uint64_t>(sent);
                    while (!c->recordEnds.empty() && c->recordEnds.front() <= c->sentBytes) {
                        c->recordEnds.pop_front();
                        ++recordsSent_;
                        counted = true;
                    }
                }
            }
            if (counted) changed_.notify_all();
            if (sent > 0 && sendRate > 0) {
                const auto sentAt = std::max(c->sendFrom, std::chrono::steady_clock::now());
                c->sendFrom = sentAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(static_cast<double>(sent) / sendRate));
            }
            if (sent < 0 && sendError != EAGAIN && sendError != EWOULDBLOCK && sendError != EINTR) {
                closeConnection();
                continue;
            }
            if (sent > 0) c->outAt += static_cast<std::size_t>(sent);
            if (c->outAt == c->out.size()) {
                c->out.clear();
                c->outAt = 0;
                if (c->closeAfterFlush) closeConnection();
            } else if (c->outAt >= kOutputHighWater) {
                // A steady stream never empties the buffer; drop what went out.
                c->out.erase(c->out.begin(), c->out.begin() + static_cast<std::ptrdiff_t>(c->outAt));
                c->outAt = 0;
            }
        }
    }
}

}  // namespace halqsim
