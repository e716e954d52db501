#pragma once

// A simulated card's measurement: the state machine behind "<type>/measurement/" and the card's
// record FIFO.
//
//   "initiate" true    Settling (1001) for the settle time, then through the card's gates
//                      (sim/TriggerGates.h, read at the initiate) to Measuring (1006): while its
//                      start source is "Software" it waits in WaitingForStart (1002) for
//                      "start/send_soft_start", then in WaitingForArm (1003) for its arm sources
//                      and in WaitingForTrigger (1004) for its trigger sources; an open gate
//                      passes at once. A software command sent from the initiate on is kept until
//                      its gate is reached; one sent while Idle is lost. Record 0's first sample
//                      is taken when the last gate opens.
//   "initiate" false   Settling (1001) while its filters settle (armSettleSamples sample periods
//                      at the card's sample rate), then WaitingForStart (1002): armed; it starts
//                      (Settling, then the gates) when another card of the same simulator gets
//                      "initiate" true and starts, as followers wait for the lead card's start
//                      signal (the lead's software start, when its start source is "Software";
//                      the follower's own software start is lost). A start signal that arrives
//                      while it still settles starts it at once. A follower synchronized with the
//                      lead (both read "sync/is_synchronized" true) starts on the lead's
//                      sample-clock edge: its settling ends, and its record 0 is stamped, at the
//                      lead's instant; any other follower starts when the signal reaches it.
//                      A card coordinated over LAN ("sync/coordination/in1" names the hosts'
//                      coordination endpoint) is started with "initiate" true as a follower
//                      too: its filters settle as an armed card's do, in sample periods.
//   "abort"            Idle (1000) at once; the FIFO keeps its records.
//   "common/reset"     (the card's reset) Idle at once, as after power-on: the FIFO empty, the
//                      counters at 0, a continuous flush and the kept software commands ended.
// Either "initiate" empties the FIFO and numbers the records from 0 again, so that a new
// measurement never hands out records of the one before.
//
// While Measuring, one record enters the FIFO every record time (record_size / sample_rate of
// "<type>/sampling/", read at the initiate) divided by the speed-up factor, or every
// RecordShape::interval when the data port's shape sets one. After "num_records_per_trigger"
// records (0: without end) the card goes Idle. "fifo_mode" (read at the initiate) decides what a
// full FIFO does: Overwrite (1001) drops the oldest record; Wait (1000) and Stop (1002) stop
// acquiring until records leave it (the pace starts again from then). The first record flushed
// after records were overwritten carries the FIFO-overflow indication, as a module's does.
//
// Continuous streaming: "flush_records" (or "flush_packets") -1 hands every record to the data
// port as soon as it enters the FIFO, for as long as the setting holds; 0 ends it (a positive
// count flushes that many records, as before). The data port's thread drives it through pump, so
// records leave at their pace without anyone looking at the counters.
//
// Records are numbered from the initiate; the record number fixes its timestamp (the data
// port's time base, the first sample's time, plus number x record time) and its samples. A flush
// hands the oldest records to the data port, which sends them while "common/stream/enable" is
// true and keeps them queued while it is not.
//
// The counters are brought up to date whenever they are looked at, so no thread runs per card.
//
// Lock order: the measurement's lock, then the data port's lock, then the card's lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/thread/mutex.hpp>

#include "sim/Card.h"
#include "sim/TriggerGates.h"
#include "transport/ZureObject.h"

namespace halqsim {

class DataPort;

// Values read at "<type>/measurement/state".
enum class MeasurementState : int {
    Idle = 1000,
    Settling = 1001,
    WaitingForStart = 1002,
    WaitingForArm = 1003,
    WaitingForTrigger = 1004,
    Measuring = 1006,
};

inline constexpr long long kFifoModeWait = 1000;
inline constexpr long long kFifoModeOverwrite = 1001;
inline constexpr long long kFifoModeStop = 1002;
// "Maximum time exceeded before the operation completed.": queued when "wait_for_records" runs out.
inline constexpr long long kWaitTimedOutError = 0x80042002;

struct MeasurementSettings {
    std::chrono::microseconds settleTime{20000};
    // Records enter the FIFO this many times faster than the sampling settings say; the
    // timestamps keep the real record time.
    double speedUp = 1.0;
    std::uint64_t fifoCapacity = 100000;  // records
    // How long an armed card ("initiate" false) settles before it waits for the start, in sample
    // periods at the card's sample rate (not sped up: the driver's settle poll is paced by the
    // sample rate). Large values keep it settling past the driver's patience.
    double armSettleSamples = 10;
};

class Measurement {
public:
    Measurement(Card& card, DataPort& port);
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // "initiate": true starts now, false arms the card for the start signal.
    void initiate(bool start);
    // The instant a started card takes its first sample, on both clocks; and whether the card was
    // synchronized when it started.
    struct StartEdge {
        std::chrono::steady_clock::time_point at{};
        std::int64_t systemNs = 0;
        bool synchronized = false;
    };
    // The lead's start: an armed card (WaitingForStart) starts settling, on the lead's edge when
    // both are synchronized.
    void startSignal(const StartEdge& lead);
    // "start/send_soft_start", "arm/send_soft_arm" or "trigger/send_soft_trigger" was written.
    void softwareCommand(SoftwareCommand command);
    void abort();
    // The card was reset ("common/reset").
    void reset();
    void clearBuffer();
    // Hands the n oldest FIFO records (fewer when it holds fewer) to the data port; returns how many.
    std::uint64_t flush(std::uint64_t n);
    // Brings the measurement up to date (handing the new records to the port while streaming
    // continuously) and returns when the next record is due, or nothing while not streaming
    // continuously or not acquiring.
    std::optional<std::chrono::steady_clock::time_point> pump();
    bool continuous() const;

    MeasurementState state();
    std::uint64_t fifoCount();
    std::uint64_t acquiredCount();

    void setSettings(const MeasurementSettings& settings);
    MeasurementSettings settings() const;

    // Called after every "initiate" true with the card's start edge, outside the lock (the
    // simulator sends the start signal to the other cards). Set before the card serves requests.
    void setStartObserver(std::function<void(const StartEdge&)> observer) { startObserver_ = std::move(observer); }

    // The key of a measurement path this object answers ("state", "initiate", ...), or "" for
    // any other path (plain card values such as "fifo_mode" included).
    std::string keyOf(const std::string& path) const;
    // A GET of one of its paths: the card's answer with the live value for the counters.
    CardAnswer get(const std::string& path);
    // A PUT of one of its paths other than "wait_for_records". The counters refuse writes (405); a
    // command carrying the wrong kind is refused with 400.
    CardAnswer put(const std::string& path, const zure::Object& value);

    enum class WaitResult { Ready, TimedOut, Cut, Refused };
    // The hold of "wait_for_records" {"timeout": seconds, "count": n}: returns when the FIFO holds
    // count records or the timeout ran out. sleep(d) waits up to d and returns false when the wait
    // must end at once (Cut: the server stops or the peer left). A value of another shape is
    // Refused, with the reason in refused.
    WaitResult waitForRecords(const zure::Object& value, const std::function<bool(std::chrono::milliseconds)>& sleep,
                              std::string& refused);

private:
    using Clock = std::chrono::steady_clock;

    // Moves Settling to Measuring and records into the FIFO up to now.
    void advance(Clock::time_point now);
    // Starts settling at now, or to end on the given edge (lock held); returns the start edge.
    StartEdge beginSettling(Clock::time_point now, const StartEdge* edge = nullptr,
                            std::optional<Clock::duration> settle = std::nullopt);
    // How long an armed card's filters settle at the sample rate (armSettleSamples).
    Clock::duration armSettleTime(double sampleRate) const;
    // Passes the gates that are open or whose command came, at time `at`; ends in Measuring or in
    // the state that waits for the first closed gate (lock held).
    void passGates(Clock::time_point at);
    bool synchronized() const;
    // The card is coordinated through the hosts' network endpoints ("sync/coordination/in1").
    bool lanCoordinated() const;
    long long cardInteger(const std::string& key, long long fallback) const;

    Card& card_;
    DataPort& port_;
    const std::string prefix_;  // "<type>/measurement/"
    std::function<void(const StartEdge&)> startObserver_;

    mutable boost::mutex lock_;  // the fields below
    MeasurementSettings settings_;
    MeasurementState state_ = MeasurementState::Idle;
    bool armed_ = false;             // Settling ends in WaitingForStart, not Measuring
    bool follower_ = false;          // armed by "initiate" false and not yet started by a lead
    Clock::time_point settleEnds_{};
    StartEdge edge_;                 // when the settling ends: record 0's time unless a gate holds it
    Gates gates_;
    bool softStart_ = false, softArm_ = false, softTrigger_ = false;  // commands kept for their gates
    Clock::time_point paceBase_{};   // records become due at paceBase_ + k x pace_, k = 1, 2, ...
    std::uint64_t dueTaken_ = 0;     // of those, how many were taken (acquired or dropped by a full FIFO)
    Clock::duration pace_{};
    double recordSeconds_ = 0;
    std::uint64_t perTrigger_ = 1;   // 0: without end
    long long fifoMode_ = kFifoModeWait;
    std::uint64_t acquired_ = 0;     // records since the initiate; always fifoFirst_ + fifoCount_
    std::uint64_t fifoFirst_ = 0;    // number of the oldest FIFO record
    std::uint64_t fifoCount_ = 0;
    bool overwritten_ = false;       // records were dropped from the FIFO since the last flush
    bool continuous_ = false;        // flush -1 in force
};

}  // namespace halqsim
