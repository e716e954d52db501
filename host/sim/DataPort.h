#pragma once

// A simulated card's data port: a TCP listener on the card host's loopback address (ephemeral
// port, published at "common/stream/port"). On accept the card sends the banner kStreamBanner;
// from 10 ms later on (so that the banner comes in a receive of its own) it sends VITA-49 packets as 32-bit big-endian words and reads the output packets the
// driver writes on the same connection. A newer connection replaces an older one.
//
// Records. Record r of a measurement holds, in this order:
//   - on a multi-function card ("mfunc" in its type), or with RecordShape::triggerContext, a
//     trigger context (extension context class 12, information class 8) on the card's
//     measurement stream ("<type>/measurement/stream_id");
//   - for every enabled analog channel ("<type>/channels/<N>/" with "enabled" true) and every
//     reporting DIO channel ("<type>/dio/channels/<N>/" with "reporting_enabled" true), in listing
//     order: its context packets (IF context class 2; extension contexts class 3, 11, 6 and 9 as
//     the shape says), then one IF data packet (class 1, or 13 with floatSamples; DIO always 1)
//     of recordSize samples whose trailer counts those contexts;
//   - for every enabled tach channel ("<type>/tach/channels/<N>/" with "enabled" true): one
//     extension data packet of class 10, without contexts.
// Stream ids are the channels' current "stream_id" values (the driver writes them). Every packet
// carries the timestamp of the record's first sample: timeBase + r x recordSize / sampleRate,
// sampleRate and recordSize from the first enabled analog channel's "sampling/sample_rate" and
// "sampling/record_size"; on a card without one, from the first reporting DIO channel that has
// sampling settings, else the first such DIO channel; else from "<type>/sampling/" (51200 and
// 1024 when absent). Packet counts run per stream and packet type and start at 0 on each
// connection.
//
// Records go out when the card's measurement (sim/Measurement.h) flushes them from its FIFO
// ("flush_records", "flush_packets"): the flushed records are sent in order while
// "common/stream/enable" is true and stay queued, not dropped, while it is false or no
// connection is open (the driver enables the streams around its flush). A new initiate drops the
// flushed records not yet sent. sendRecords sends records at once, whatever the measurement and
// the enable flag say.
//
// Data format: with "<type>/measurement/data_format" 1100 or 1101 (raw) the analog data packets
// carry converter counts (rawCount) as class 1 words, and the measurement info says raw counts
// (engineering units kind 0); any other format sends the scaled values.
//
// Signals: see analogSignal, rawCount, dioSample and tachPairs.
//
// Lock order: the measurement's lock, then the data port's lock, then the card's lock. The card
// calls the port's command observer outside its own lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "sim/DefaultInitAllocator.h"
#include "sim/Measurement.h"
#include "sim/VrtBuilder.h"
#include "transport/ZureObject.h"

namespace halqsim {

class Card;
class SyncPhysics;

// "2200 stream" and a line feed: 12 bytes.
inline constexpr char kStreamBanner[] = "2200 stream\n";

enum class DataPortFaultKind {
    SplitBanner,      // the banner goes out in two sends: `value` bytes (5 when 0), then after `delay` the rest
    WrongBanner,      // `banner` (default "2200 strean\n") goes out instead of the banner
    NoBanner,         // nothing is sent on the connection; it stays open
    CloseMidPacket,   // the next packet is cut after half its words and the connection is closed
    ResetMidPacket,   // the same, the connection reset (closed without lingering: the peer reads
                      // ECONNRESET), as a switch or a proxy on the way resets it
    CorruptSize,      // the next packets' header size field reads `value` (low 16 bits)
    UnknownStreamId,  // the next records gain a context and a data packet on stream id `value`
                      // (0: the card's own chassis and slot with channel byte 0x7F)
    DropPackets,      // the next packets are built and counted but not sent: a gap in their counts
    FifoOverflow,     // the next records put, before the contexts of stream `value` (0: the first
                      // data stream), one more IF context whose state-and-event word has bit 3 set;
                      // when `value` is a tach input streaming its FIFO, the context goes before the
                      // next pulse train's last packet instead
    TachOddWordCount, // the next tach FIFO packets lose their last payload word (0x8004400e)
    TachOtherClass,   // the next tach FIFO packets carry class `value` (0: 0x00FE) instead of 10: the
                      // driver warns (0x00044001)
    TriggerDropped,   // the same with bit 2 (trigger dropped)
    UnknownDataClass, // the next IF data packets carry class `value` (0: 0x00FE), which the driver
                      // cannot decode: it warns (0x00044001) and goes on
    CutPayload,       // the next IF data packets end after their prefix while their header still
                      // announces a trailer: the driver cannot unpack them (0x8004400e)
    PauseInput,       // after each of the next reads of its input (at most 256 KiB each) the card reads
                      // nothing for `delay`: a card that takes the driver's output slowly, so that
                      // each write finds room late
};

struct DataPortFault {
    DataPortFaultKind kind = DataPortFaultKind::DropPackets;
    // Connections (banner kinds), packets (CloseMidPacket, ResetMidPacket, CorruptSize, DropPackets, and the IF
    // data packets of UnknownDataClass and CutPayload), reads (PauseInput) or records (the others)
    // that it serves;
    // -1 = without end.
    int count = 1;
    std::uint32_t value = 0;
    std::string banner{};
    std::chrono::milliseconds delay{50};
    // What it serves that goes by untouched first: a connection that breaks after some records.
    int after = 0;
};

// What a record carries besides its data packets.
struct RecordShape {
    bool ifContext = true;           // class 2 before each data packet
    bool measurementInfo = true;     // class 3 before each data packet
    bool decimationInfo = false;     // class 11 before each data packet
    bool emptyContexts = false;      // classes 6 and 9 before each data packet
    bool floatSamples = false;       // analog samples as class 13 floats instead of class 1 8.24 words
    bool rawCounts = false;          // class 3 engineering units kind 0 (raw counts) instead of 1
                                     // (unit scale); the sample words stay the same
    bool triggerContext = false;     // class 12 trigger context on the measurement stream
    std::uint32_t repeatCount = 1;   // of that trigger context
    // How often the measurement puts a record into the FIFO; 0 = the record's own duration
    // (recordSize / sampleRate) divided by the measurement's speed-up factor.
    std::chrono::microseconds interval{0};
};

// Analog stream whose channel byte is c (CH1 = 1; 0 counts as 1): value(n) = amplitude x
// sin(2 pi frequency n / sampleRate) with amplitude 0.5 x c and frequency 1000 x c Hz; n is the
// sample index since the measurement's first sample. Class 1 words carry value(n) x 2^24
// (rounded), class 13 words the value as a float.
struct AnalogSignal {
    double amplitude = 0;
    double frequency = 0;
    double sampleRate = 0;
    // Samples after which the sine repeats exactly (a whole-numbered sample rate and frequency);
    // 0 when it never does. value() takes n modulo it, so that sample n and sample n + period
    // are the same number and a record can be copied from one period's table.
    std::uint64_t period = 0;
    double value(std::uint64_t n) const;
};
AnalogSignal analogSignal(std::uint32_t streamId, double sampleRate);
// The raw data formats' sample: a 24-bit converter whose full scale is the channel's range
// ("range", 10.0 when absent or not above 0): round(value / range x 2^23), so CH1's amplitude
// 0.5 at range 10 is 419430 counts.
inline constexpr double kRawFullScaleCounts = 8388608.0;
std::int32_t rawCount(double value, double range);
// DIO stream with channel byte c (0 counts as 1): sample n is (n / c) & 1, a square wave.
std::int32_t dioSample(std::uint32_t streamId, std::uint64_t n);
// Tach stream with channel byte c: k = max(1, c mod 10) edges per record (TACH1, number 11, has one,
// TACH2 two), edge j of record r at j x recordDuration / k; pair j is (count r x k + j + 1,
// nanoseconds since the record's timestamp).
std::vector<std::pair<std::int32_t, std::int32_t>> tachPairs(std::uint32_t streamId, std::uint64_t record,
                                                              double recordSeconds);

// A pulse train on one tach input of a multi-function card (see DataPort::pulseTach).
struct TachPulses {
    std::string channel = "TACH1";       // the entry under "<type>/tach/channels/"
    std::uint32_t counts = 10;           // edges
    std::uint32_t countsPerPacket = 10;  // at most per class-10 packet (0 counts as 1)
    double frequency = 1000.0;           // edges per second
    bool burst = false;                  // every packet at once, not each when its last edge is due
};

// One packet the driver wrote to the data port, as it arrived.
struct OutputPacket {
    DefaultInitVector<std::uint32_t> words;  // host order, header first; the size field's count of words
    bool malformed = false;                  // the size field was below 2: only the header is kept and
                                             // the port closed the connection
    std::uint32_t header() const { return words.empty() ? 0 : words[0]; }
    unsigned type() const { return header() >> 28; }
    unsigned count() const { return (header() >> 16) & 0xF; }
    std::uint32_t streamId() const { return words.size() > 1 ? words[1] : 0; }
};

// The record geometry the port uses now.
struct RecordTiming {
    double sampleRate = 51200.0;
    std::uint32_t recordSize = 1024;
    std::int64_t timeBaseNs = 0;   // system clock, ns since the epoch, of record 0's first sample
    double recordSeconds() const { return recordSize / sampleRate; }
    vrt::Timestamp recordTime(std::uint64_t record) const;
};

class DataPort {
public:
    DataPort(Card& card, std::string address);
    ~DataPort();
    DataPort(const DataPort&) = delete;
    DataPort& operator=(const DataPort&) = delete;

    // Listens on the address and port (0 = the port it had before, or an ephemeral one) and
    // publishes the port on the card. Throws std::system_error when it cannot listen.
    void start(std::uint16_t port = 0);
    // Closes the listener and the connection; the port number stays held (bound, not listening)
    // until the next start or the port's end. Idempotent.
    void stop();
    // The socket holding a stopped port's number, which the caller keeps from then on (-1 when
    // none): a port replaced by a new one keeps its number from other programs' servers while a
    // driver may still connect to it.
    int releaseHeldPort() { return std::exchange(reserved_, -1); }
    std::uint16_t port() const { return port_; }

    // The card's measurement; initiate and abort are its "initiate" true and "abort", and
    // measuring() is true while it is not Idle.
    Measurement& measurement() const { return *measurement_; }
    void initiate();
    void abort();
    bool measuring() const;
    // The measurement's side: record numbers start from 0 with record 0's first sample at
    // timeBaseNs (system clock), and the flushed records not yet sent are dropped. The records
    // from then on carry the streams and sampling settings in force now.
    void restartRecords(std::int64_t timeBaseNs);
    // Queues records first .. first + count - 1 for sending while the streams are enabled.
    // `afterLoss`: records before `first` were overwritten in the FIFO, so record `first` carries
    // the FIFO-overflow indication (an IF context whose state-and-event word has bit 3 set, before
    // its first data stream), as a module marks the first record after its FIFO overflowed.
    void queueFlush(std::uint64_t first, std::uint64_t count, bool afterLoss = false);
    // Flushed records not yet handed to the socket.
    std::uint64_t pendingFlushRecords() const;
    // Queues n records for the connection; false (nothing queued) when no connection is open.
    bool sendRecords(std::size_t n);
    // Puts a pulse train on a tach input. With the input's "flush" -1 its edges go out on the
    // input's stream id as class-10 packets whether or not a measurement runs: per edge the
    // input's running edge number (from 1) and the edge's nanoseconds within its second, the
    // packet's timestamp that of its first edge. Otherwise they add to "fifo/count". Either way
    // "rpm" becomes 60 x frequency / "pulses_per_revolution". False when the card has no such input.
    bool pulseTach(const TachPulses& pulses);
    // Records whose packets have been handed to the connection's socket, over all connections. A
    // caller that has read a record's last byte from the socket finds the record counted.
    std::uint64_t recordsSent() const;
    bool waitRecordsSent(std::uint64_t count, std::chrono::milliseconds timeout) const;
    RecordTiming timing() const;

    // Connections accepted so far; whether one is open now.
    int connections() const { return connections_; }
    bool connected() const { return connected_; }
    bool waitConnections(int count, std::chrono::milliseconds timeout) const;

    std::vector<OutputPacket> outputPackets() const;
    void clearOutputPackets();
    bool waitOutputPackets(std::size_t count, std::chrono::milliseconds timeout) const;

    // Called on the port's thread, outside its lock, with every output packet as it is kept and
    // the number of the connection it came on.
    using OutputObserver = std::function<void(const OutputPacket& packet, int connection)>;
    void setOutputObserver(OutputObserver observer);
    // Asked on the port's thread, outside its lock, before each wait: the bytes the card reads of
    // its connection before it asks again (the room of its output FIFOs); 0 leaves the connection
    // unread for now, `retry` saying when to ask again.
    using InputGate = std::function<std::size_t(std::chrono::steady_clock::time_point& retry)>;
    void setInputGate(InputGate gate);
    // Called on the port's thread, outside its lock, as an output packet's words arrive, before
    // the packet is whole: words [from, to) of a packet of the stream came (a small packet's all
    // at once, a large one's in steps as the card reads them).
    using ArrivalObserver = std::function<void(std::uint32_t streamId, std::size_t from, std::size_t to)>;
    void setArrivalObserver(ArrivalObserver observer);
    // The receive buffer every connection gets (the kernel doubles it, the system may cap it). It
    // holds all that the driver's send buffer can have on the way, so that a download's writes
    // wait on the card's reading and not on a window the card keeps shut, which would leave the
    // card's own reads to push the driver's queued segments on.
    static constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;
    // The receive buffer of a connection while the input gate limits what the card reads. A card
    // that reads slowly in small steps (a playing output FIFO) frees little of a large buffer's
    // charge as it reads, and the kernel then keeps the window shut while the queue drains: at
    // 256 KB the driver's writes to a card playing 51.2 k samples/s found no room for a whole
    // second while the card read all along. A small buffer reopens the window as the card reads,
    // as a module's small receive window does; an unthrottled card keeps the large one, which a
    // download's pace needs.
    static constexpr int kThrottledReceiveBufferBytes = 64 * 1024;

    // The DDS data path (sim/DdsDataWriter.h): while `routed` answers true and
    // "common/stream/enable_dds" is true, the card's flushed records leave through `sink` instead
    // of the data port, with or without a connection. Both are called on the port's thread,
    // outside its lock. `carries` is told at each acquisition start, outside the lock, whether the
    // acquisition has a stream the DDS samples carry (an analog channel or a reporting DIO port).
    struct DdsRoute {
        std::function<bool()> routed;
        std::function<void(std::uint64_t record, const std::vector<std::uint32_t>& words,
                           const std::vector<std::size_t>& starts)>
            sink;
        std::function<void(bool carries)> carries;
    };
    // Set before the port starts.
    void setDdsRoute(DdsRoute route) { ddsRoute_ = std::move(route); }

    void addFault(DataPortFault fault);
    void clearFaults();
    // A frozen port keeps its listener and connection open, accepts, but sends nothing (not even
    // the banner) and reads nothing, as a module that stopped answering; what it would have sent
    // stays queued until it thaws.
    void setFrozen(bool frozen);
    // The card's link: at most this many bytes a second leave on the connection (0, the default:
    // as fast as the socket takes them). Records are still built up to the output high-water
    // mark, so a link slower than the measurement keeps up to 1 MiB of built records waiting in
    // the connection's output buffer, which goes on draining after "common/stream/enable" goes
    // false and goes only with the connection.
    void setSendRate(double bytesPerSecond);
    // Bytes built for the open connection and not yet handed to its socket.
    std::size_t outputWaiting() const { return outputWaiting_; }
    RecordShape shape() const;
    void setShape(const RecordShape& shape);

    // The card's command observer: a write to "common/stream/enable" or "enable_dds" wakes the port; every write
    // also reaches the host's sync physics once one is set (before the card serves requests).
    void onCommand(const std::string& path, const zure::Object& value);
    void setSyncPhysics(SyncPhysics* physics) { syncPhysics_ = physics; }

private:
    struct Connection;
    struct Stream;
    struct Acquisition;

    void run();
    void accept();
    void closeConnection();
    // Reads what the peer sent, at most `limit` bytes, and keeps the whole output packets; false
    // when the connection ends (peer closed, error, or a size field below 2).
    bool readInput(Connection& c, std::size_t limit = SIZE_MAX);
    bool takeFault(DataPortFaultKind kind, DataPortFault* out = nullptr);
    // Appends record r's packets (host order) to words, one start index per packet.
    void buildRecord(std::uint64_t record, std::vector<std::uint32_t>& words, std::vector<std::size_t>& starts);
    std::vector<Stream> streams(RecordTiming& timing) const;
    bool streamsEnabled() const;
    bool ddsStreamsEnabled() const;
    // Hands due flushed records to the DDS route; false when it is not routed now.
    bool routeFlushesToDds(int& timeout);
    bool rawFormat() const;
    void queueRecord(std::uint64_t record);
    // Whether the record can be copied from the acquisition's template (Acquisition::Template),
    // made by the record when there is none yet.
    bool templateFits(std::uint64_t record);
    void appendTemplated(Connection& c, std::uint64_t record);
    void keepTemplate(std::uint64_t record, double temperature, const std::vector<std::uint32_t>& words,
                      const std::vector<std::size_t>& starts);
    double cardTemperature() const;
    void wake();

    Card& card_;
    SyncPhysics* syncPhysics_ = nullptr;
    std::string address_;
    std::string type_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    // While stopped: the port held bound, not listening (HttpServer::reservePort).
    int reserved_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    boost::thread thread_;
    std::atomic<bool> running_{false};

    mutable boost::mutex lock_;   // the fields below
    mutable boost::condition_variable changed_;
    std::vector<DataPortFault> faults_;
    RecordShape shape_;
    std::vector<OutputPacket> received_;
    OutputObserver outputObserver_;
    InputGate inputGate_;
    ArrivalObserver arrivalObserver_;
    DdsRoute ddsRoute_;
    // Held by a turn of records to DDS from its look at the card's DDS switch to its last write:
    // the switch going off waits for the turn, as a module answers only once its stream is off.
    boost::mutex ddsTurn_;
    std::map<std::pair<std::uint32_t, unsigned>, unsigned> counts_;  // (stream, type) -> next count
    std::uint64_t recordsSent_ = 0;
    std::int64_t timeBaseNs_ = 0;
    bool haveTimeBase_ = false;
    // What the measurement acquires with, taken when its records restart: the streams, their
    // geometry and the data format then in force. Records flushed later are built from it, not
    // from the settings current when they leave. Null before the first measurement.
    std::unique_ptr<Acquisition> acquisition_;
    std::uint64_t nextRecord_ = 0;
    std::size_t queuedRecords_ = 0;
    std::deque<std::pair<std::uint64_t, std::uint64_t>> flushes_;  // (first record, count), oldest first
    std::uint64_t pendingFlush_ = 0;                                // records in flushes_
    std::set<std::uint64_t> afterLoss_;  // flushed records that follow records the FIFO overwrote
    // Tach FIFO packets (host order) and when each is due, oldest first; kept while no connection
    // is open.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint32_t>>> tachPackets_;
    std::map<std::string, std::uint32_t> tachEdges_;  // input directory -> edges sent so far

    std::unique_ptr<Measurement> measurement_;
    std::atomic<bool> frozen_{false};
    std::atomic<double> sendRate_{0.0};
    std::atomic<std::size_t> outputWaiting_{0};
    std::atomic<bool> connected_{false};
    std::atomic<int> connections_{0};
    std::unique_ptr<Connection> connection_;  // the port's thread only
    // The last connection's output buffer, emptied, for the next one (the port's thread only): a
    // driver connects anew for every acquisition, and a buffer grown from nothing each time faults
    // its pages in again and unmaps the ones it outgrows, which takes the process's address-space
    // lock from under every other thread of it.
    std::vector<std::uint8_t> spareOut_;
};

}  // namespace halqsim
