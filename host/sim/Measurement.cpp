/*
 * Simulates a card's measurement by the clock: a look at its state or counts first calls
 * advance(), which works out how many records have fallen due since the last look. A start leads
 * through settling and the start, arm and trigger gates to measuring, where records are only
 * counted; the data port is told which record numbers to send as they are flushed. get() and put()
 * map card paths onto these operations, and waitForRecords() polls the count. One mutex guards the
 * state; the inner steps expect it held, and the start observer is called after its release.
 */
#include "sim/Measurement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include <boost/thread/lock_guard.hpp>

#include "sim/DataPort.h"

namespace halqsim {

namespace {

// Keys of "<type>/measurement/" that this object answers; the others are plain card values.
const char kState[] = "state";
const char kFifoRecords[] = "num_fifo_records";
const char kAcquiredRecords[] = "num_acquired_records";
const char kInitiate[] = "initiate";
const char kAbort[] = "abort";
const char kClearBuffer[] = "clear_buffer";
const char kFlushRecords[] = "flush_records";
const char kFlushPackets[] = "flush_packets";
const char kWaitForRecords[] = "wait_for_records";

// A held "wait_for_records" looks at the FIFO this often.
constexpr std::chrono::milliseconds kWaitStep{2};

CardAnswer refusal(int status, std::string text) {
    CardAnswer answer;
    answer.status = status;
    answer.body = CardAnswer::Body::Text;
    answer.text = std::move(text);
    answer.noCache = true;
    return answer;
}

// Wall-clock time for record timestamps. Pacing and deadlines use the steady clock, which does not
// jump when the system time is set.
std::int64_t systemNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

Measurement::Measurement(Card& card, DataPort& port) : card_(card), port_(port), prefix_(card.type() + "/measurement/") {}

// Returns the part after the prefix if it is one of the keys above, else an empty string:
// "<type>/measurement/state" gives "state", "<type>/measurement/fifo_mode" gives nothing.
std::string Measurement::keyOf(const std::string& path) const {
    if (path.compare(0, prefix_.size(), prefix_) != 0) return {};
    std::string key = path.substr(prefix_.size());
    for (const char* known : {kState, kFifoRecords, kAcquiredRecords, kInitiate, kAbort, kClearBuffer, kFlushRecords,
                              kFlushPackets, kWaitForRecords})
        if (key == known) return key;
    return {};
}

// Returns the fallback when the card has no such value or holds one that is not an integer.
long long Measurement::cardInteger(const std::string& key, long long fallback) const {
    zure::Object value;
    if (!card_.value(prefix_ + key, value) || value.kind() != zure::Object::integer) return fallback;
    return value.toInt64();
}

// Begins a new measurement from zero, whatever state the last one was in. With start false the
// card only arms itself and then waits for a lead's startSignal().
void Measurement::initiate(bool start) {
    const auto now = Clock::now();
    StartEdge started;
    bool starts = false;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        const RecordTiming timing = port_.timing();
        const RecordShape shape = port_.shape();
        recordSeconds_ = timing.recordSeconds();
        const double speedUp = settings_.speedUp > 0 ? settings_.speedUp : 1.0;
        // Time between two records. An interval set in the shape wins; otherwise the record's own
        // length is divided by the speed-up: 0.01 s at 10 gives 1 ms.
        pace_ = shape.interval.count() > 0
                    ? std::chrono::duration_cast<Clock::duration>(shape.interval)
                    : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(recordSeconds_ / speedUp));
        // advance() divides by the pace, so it must be at least one clock tick.
        if (pace_.count() <= 0) pace_ = Clock::duration(1);
        const long long perTrigger = cardInteger("num_records_per_trigger", 1);
        // 0 stands for no limit: advance() then goes on until the measurement is aborted or
        // restarted.
        perTrigger_ = perTrigger > 0 ? static_cast<std::uint64_t>(perTrigger) : 0;
        fifoMode_ = cardInteger("fifo_mode", kFifoModeWait);
        acquired_ = fifoFirst_ = fifoCount_ = 0;
        overwritten_ = false;
        dueTaken_ = 0;
        // Read once per start. passGates() opens gates in this copy, so the next initiate() finds
        // the card's own setting again.
        gates_ = readGates(card_);
        // Software commands given before this start do not count for it.
        softStart_ = softArm_ = softTrigger_ = false;
        if (start) {
            started = beginSettling(now, nullptr,
                                    lanCoordinated() ? std::optional(armSettleTime(timing.sampleRate)) : std::nullopt);
            // A software start source starts the card, and its followers, on the command.
            starts = gates_.start == Gate::Open;
        } else {
            // armed_ makes the end of this settling lead to waiting for the start instead of to
            // the gates; follower_ lets startSignal() take it from there.
            state_ = MeasurementState::Settling;
            armed_ = true;
            follower_ = true;
            settleEnds_ = now + armSettleTime(timing.sampleRate);
            port_.restartRecords(systemNowNs());
        }
    }
    // Called with lock_ released, since the mutex is not recursive and the observer could
    // otherwise not call back into this object.
    if (starts && startObserver_) startObserver_(started);
}

// Settling time given in samples: 1000 samples at 1 MHz make 1 ms. A negative or non-finite
// setting counts as none.
Measurement::Clock::duration Measurement::armSettleTime(double sampleRate) const {
    const double samples = std::isfinite(settings_.armSettleSamples) ? std::max(settings_.armSettleSamples, 0.0) : 0.0;
    // At most a day, so that the time point cannot overflow.
    const double seconds = std::min(samples / sampleRate, 86400.0);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool Measurement::lanCoordinated() const {
    zure::Object value;
    return card_.value(card_.type() + "/sync/coordination/in1", value) && value.kind() == zure::Object::string &&
           value.stringRef().find("/PYXCoordination") != std::string::npos;
}

bool Measurement::synchronized() const {
    zure::Object value;
    return card_.value(card_.type() + "/sync/is_synchronized", value) && value.kind() == zure::Object::boolean &&
           value.toBool();
}

// Enters settling and fixes the edge, the moment of record 0 on both clocks. With a lead its edge
// is taken over, which may already be past; the next advance() then moves on at once. Without a
// settle time the one from the settings applies. Needs lock_ held.
Measurement::StartEdge Measurement::beginSettling(Clock::time_point now, const StartEdge* lead,
                                                  std::optional<Clock::duration> settle) {
    state_ = MeasurementState::Settling;
    armed_ = false;
    // From here on the card is started, so a second start signal is ignored.
    follower_ = false;
    if (lead) {
        edge_ = *lead;
    } else {
        // Record 0's first sample is taken when the settling ends.
        const Clock::duration settles =
            settle ? *settle : std::chrono::duration_cast<Clock::duration>(settings_.settleTime);
        edge_.at = now + settles;
        // The same moment as edge_.at, told in system time.
        edge_.systemNs = systemNowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(settles).count();
    }
    edge_.synchronized = synchronized();
    settleEnds_ = edge_.at;
    port_.restartRecords(edge_.systemNs);
    return edge_;
}

// Goes through start, arm and trigger in order and stops at the first closed gate, with the state
// saying which. If all are open, measuring begins at the given time. Needs lock_ held.
void Measurement::passGates(Clock::time_point at) {
    // A gate passed stays open for the rest of the measurement.
    auto pass = [](Gate& gate, bool& command) {
        // The command is used up but the gate stays open, so a later pass does not ask for it
        // again.
        if (gate == Gate::Software && command) {
            command = false;
            gate = Gate::Open;
        }
        return gate == Gate::Open;
    };
    if (!pass(gates_.start, softStart_)) {
        state_ = MeasurementState::WaitingForStart;
        return;
    }
    if (!pass(gates_.arm, softArm_)) {
        state_ = MeasurementState::WaitingForArm;
        return;
    }
    if (!pass(gates_.trigger, softTrigger_)) {
        state_ = MeasurementState::WaitingForTrigger;
        return;
    }
    state_ = MeasurementState::Measuring;
    paceBase_ = at;
    dueTaken_ = 0;
    // Equal when settling runs straight into measuring; beginSettling() has then already given the
    // port this edge.
    if (at != edge_.at) {
        // A gate opened by a command: read the system clock now rather than carry the settling's
        // reading over on the steady clock, which need not run at the same rate.
        edge_.systemNs = systemNowNs() - std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - at).count();
        edge_.at = at;
        port_.restartRecords(edge_.systemNs);
    }
}

void Measurement::startSignal(const StartEdge& lead) {
    boost::lock_guard<boost::mutex> lock(lock_);
    const auto now = Clock::now();
    // Brings the state up to date first, as the follower's settling may have ended since the last
    // look.
    advance(now);
    if (!follower_ || (state_ != MeasurementState::WaitingForStart && state_ != MeasurementState::Settling)) return;
    // Cards synchronized through a line count their samples on one clock: the follower starts on
    // the lead's edge, not when the signal reached it.
    beginSettling(now, lead.synchronized && synchronized() ? &lead : nullptr);
    // The lead's start is the follower's: its own start source does not hold it again.
    gates_.start = Gate::Open;
}

// A command for a gate not yet reached is kept. A trigger sent while the card waits for its arm
// stays pending, and the arm command then opens both gates in one go.
void Measurement::softwareCommand(SoftwareCommand command) {
    StartEdge started;
    bool starts = false;
    {
        boost::lock_guard<boost::mutex> lock(lock_);
        const auto now = Clock::now();
        advance(now);
        // Idle, or a follower whose start is the lead's: the command is lost.
        if (state_ == MeasurementState::Idle || (follower_ && command == SoftwareCommand::Start)) return;
        MeasurementState waiting = MeasurementState::Idle;
        switch (command) {
        case SoftwareCommand::Start:
            // A start gate already open, or a start already pending, makes this a no-op, so the
            // observer is not told twice.
            if (gates_.start != Gate::Software || softStart_) return;
            softStart_ = true;
            waiting = MeasurementState::WaitingForStart;
            starts = true;
            // Kept while it settles: the card starts when the settling ends.
            started = edge_;
            break;
        case SoftwareCommand::Arm:
            softArm_ = true;
            waiting = MeasurementState::WaitingForArm;
            break;
        case SoftwareCommand::Trigger:
            softTrigger_ = true;
            waiting = MeasurementState::WaitingForTrigger;
            break;
        case SoftwareCommand::None: return;
        }
        if (state_ == waiting) {
            passGates(now);
            started = edge_;
            // passGates() leaves edge_ as it was when the arm or trigger gate still holds the
            // card, so the followers' start time is set here.
            started.at = now;
            started.systemNs = systemNowNs() - std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - now).count();
        }
    }
    if (starts && startObserver_) startObserver_(started);
}

// Records due up to now are still counted. They stay in the FIFO and can be flushed afterwards;
// continuous flushing stays as it was set.
void Measurement::abort() {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    state_ = MeasurementState::Idle;
    armed_ = false;
    follower_ = false;
}

// Unlike abort(), this also drops the counts, pending commands and continuous flushing.
void Measurement::reset() {
    boost::lock_guard<boost::mutex> lock(lock_);
    state_ = MeasurementState::Idle;
    armed_ = false;
    follower_ = false;
    softStart_ = softArm_ = softTrigger_ = false;
    continuous_ = false;
    acquired_ = fifoFirst_ = fifoCount_ = 0;
    overwritten_ = false;
    dueTaken_ = 0;
}

// Carries the state from the last look to now; all counts change here or in a flush or clear.
// Needs lock_ held.
void Measurement::advance(Clock::time_point now) {
    if (state_ == MeasurementState::Settling && armed_ && now >= settleEnds_) {
        state_ = MeasurementState::WaitingForStart;
        armed_ = false;
        return;
    }
    // Passes the settling's end, not now, so measuring begins on time however late this look
    // comes.
    if (state_ == MeasurementState::Settling && now >= settleEnds_) passGates(settleEnds_);
    // A base still ahead would give a negative quotient, which the cast would turn into a huge
    // count.
    if (state_ != MeasurementState::Measuring || now < paceBase_) return;
    const std::uint64_t dueSinceBase = static_cast<std::uint64_t>((now - paceBase_) / pace_);
    // Whole records since the base, less those already handled: at a pace of 2 ms, 7 ms make 3,
    // and with 1 handled 2 are new.
    std::uint64_t due = dueSinceBase - dueTaken_;
    // No wrap here: measuring ends as soon as acquired_ reaches the limit.
    if (perTrigger_ > 0) due = std::min(due, perTrigger_ - acquired_);
    if (fifoMode_ == kFifoModeOverwrite) {
        acquired_ += due;
        fifoCount_ += due;
        if (fifoCount_ > settings_.fifoCapacity) {
            // The oldest records give way: with a capacity of 100, 98 held and 5 due, the first
            // number moves up by 3 and 100 stay.
            fifoFirst_ += fifoCount_ - settings_.fifoCapacity;
            fifoCount_ = settings_.fifoCapacity;
            overwritten_ = true;
        }
        dueTaken_ += due;
    } else {
        // setSettings() may have lowered the capacity below the current count, and the plain
        // difference would wrap.
        const std::uint64_t room = settings_.fifoCapacity > fifoCount_ ? settings_.fifoCapacity - fifoCount_ : 0;
        const std::uint64_t take = std::min(due, room);
        acquired_ += take;
        fifoCount_ += take;
        if (take < due) {
            // The full FIFO holds the acquisition; the pace starts again once records leave it.
            paceBase_ = now;
            // dueTaken_ counts from paceBase_, so the two are reset together. Records that found
            // no room are not made up later.
            dueTaken_ = 0;
        } else {
            dueTaken_ += take;
        }
    }
    if (perTrigger_ > 0 && acquired_ >= perTrigger_) state_ = MeasurementState::Idle;
    // Comes after the step to Idle, so the last records of a measurement still go out.
    if (continuous_ && fifoCount_ > 0) {
        // The overwrite mark goes with the next flush and is cleared, so each loss is reported
        // once.
        port_.queueFlush(fifoFirst_, fifoCount_, std::exchange(overwritten_, false));
        fifoFirst_ += fifoCount_;
        fifoCount_ = 0;
    }
}

// Flushes what is due in continuous mode and returns when to call again. Nothing is returned when
// time alone brings no records: mode off, idle, or waiting at a gate.
std::optional<std::chrono::steady_clock::time_point> Measurement::pump() {
    boost::lock_guard<boost::mutex> lock(lock_);
    if (!continuous_) return std::nullopt;
    advance(Clock::now());
    if (state_ == MeasurementState::Settling) return settleEnds_;
    if (state_ != MeasurementState::Measuring) return std::nullopt;
    // When the next record falls due: with a pace of 2 ms and 3 handled, 8 ms after the base.
    return paceBase_ + pace_ * static_cast<Clock::rep>(dueTaken_ + 1);
}

bool Measurement::continuous() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return continuous_;
}

void Measurement::clearBuffer() {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    // The first number moves past the cleared records, so later ones keep their own numbers;
    // acquired_ still counts the cleared ones.
    fifoFirst_ += fifoCount_;
    fifoCount_ = 0;
    // Records cleared on purpose are no loss to report.
    overwritten_ = false;
}

// Sends at most n of the oldest records and returns how many: asked for 10 with 4 held, it queues
// 4. In continuous mode advance() has already queued them, so 0 is left.
std::uint64_t Measurement::flush(std::uint64_t n) {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    const std::uint64_t count = std::min(n, fifoCount_);
    if (count == 0) return 0;
    port_.queueFlush(fifoFirst_, count, std::exchange(overwritten_, false));
    fifoFirst_ += count;
    fifoCount_ -= count;
    return count;
}

MeasurementState Measurement::state() {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    return state_;
}

std::uint64_t Measurement::fifoCount() {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    return fifoCount_;
}

std::uint64_t Measurement::acquiredCount() {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    return acquired_;
}

void Measurement::setSettings(const MeasurementSettings& settings) {
    boost::lock_guard<boost::mutex> lock(lock_);
    // Time passed so far is accounted under the old settings. A new capacity acts at once, a new
    // speed-up only at the next initiate(), where the pace is computed.
    advance(Clock::now());
    settings_ = settings;
}

MeasurementSettings Measurement::settings() const {
    boost::lock_guard<boost::mutex> lock(lock_);
    return settings_;
}

CardAnswer Measurement::get(const std::string& path) {
    // The card answers first, so a path it refuses keeps the card's own status. Only the three
    // live values are then replaced.
    CardAnswer answer = card_.get(path);
    if (answer.status != 200) return answer;
    const std::string key = keyOf(path);
    answer.noCache = true;
    if (key == kState) answer.value = zure::Object(static_cast<long long>(state()));
    else if (key == kFifoRecords) answer.value = zure::Object(static_cast<long long>(fifoCount()));
    else if (key == kAcquiredRecords) answer.value = zure::Object(static_cast<long long>(acquiredCount()));
    return answer;
}

// All checks, the card's own included, come before any action, so a refused write leaves the
// measurement unchanged.
CardAnswer Measurement::put(const std::string& path, const zure::Object& value) {
    const std::string key = keyOf(path);
    if (key == kState || key == kFifoRecords || key == kAcquiredRecords)
        return refusal(405, "the measurement's " + key + " is read, not written");
    auto wrongKind = [&](const char* wanted) {
        return refusal(400, std::string("wrong kind: ") + path + " takes a " + wanted + ", not a " + value.kindName());
    };
    if (key == kInitiate && value.kind() != zure::Object::boolean) return wrongKind("boolean");
    if ((key == kClearBuffer || key == kFlushRecords || key == kFlushPackets) && value.kind() != zure::Object::integer)
        return wrongKind("integer");
    if ((key == kFlushRecords || key == kFlushPackets) && value.toInt64() < -1)
        return refusal(400, path + " takes a record count of 0 or more, or -1, not " + std::to_string(value.toInt64()));
    // The card checks that the command exists on its model (a digitizer has no "flush_packets").
    CardAnswer answer = card_.put(path, value);
    if (answer.status != 200) return answer;
    if (key == kInitiate) initiate(value.toBool());
    else if (key == kAbort) abort();
    else if (key == kClearBuffer) clearBuffer();
    else if (key == kFlushRecords || key == kFlushPackets) {
        const long long count = value.toInt64();
        {
            boost::lock_guard<boost::mutex> lock(lock_);
            // -1 turns continuous flushing on and 0 turns it off; a positive count is a single
            // flush and leaves the mode alone.
            if (count <= 0) continuous_ = count < 0;
        }
        // The lock was released above because flush() and pump() take it themselves. pump() sends
        // what the FIFO already holds without waiting for its next turn.
        if (count > 0) flush(static_cast<std::uint64_t>(count));
        else if (count < 0) pump();
    }
    return answer;
}

// Holds the caller until the FIFO has the wanted count. No lock is held between looks, so flushes
// and aborts go on meanwhile. refused must come in empty, as an empty text means no error so far.
Measurement::WaitResult Measurement::waitForRecords(const zure::Object& value,
                                                    const std::function<bool(std::chrono::milliseconds)>& sleep,
                                                    std::string& refused) {
    const zure::Object* timeout = nullptr;
    const zure::Object* count = nullptr;
    if (value.kind() == zure::Object::object) {
        for (const auto& [name, member] : value.members()) {
            if (name == "timeout") timeout = &member;
            else if (name == "count") count = &member;
            else refused = "wait_for_records has no member '" + name + "'";
        }
    }
    if (refused.empty() && (!timeout || !count))
        refused = "wait_for_records takes an object {\"timeout\": seconds, \"count\": records}";
    // Each check runs only if the ones before passed, so count and timeout are known to be set
    // when used here.
    if (refused.empty() && count->kind() != zure::Object::integer) refused = "wait_for_records: count must be an integer";
    if (refused.empty() && timeout->kind() != zure::Object::real && timeout->kind() != zure::Object::integer)
        refused = "wait_for_records: timeout must be a number of seconds";
    if (!refused.empty()) return WaitResult::Refused;

    const double seconds = timeout->kind() == zure::Object::real ? timeout->toDouble() : static_cast<double>(timeout->toInt64());
    const long long wanted = count->toInt64();
    // A NaN or negative timeout answers at once; a huge one is held at most a day.
    const double held = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : (seconds > 0 ? 86400.0 : 0.0);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(held));
    for (;;) {
        // Looked at before the deadline, so a timeout of 0 still gets one answer from the FIFO. A
        // count of 0 or less is ready at once.
        if (wanted <= 0 || fifoCount() >= static_cast<std::uint64_t>(wanted)) return WaitResult::Ready;
        const auto now = Clock::now();
        if (now >= deadline) return WaitResult::TimedOut;
        // Rounded up: with 0.3 ms left, cutting to whole milliseconds would give a sleep of 0 and
        // a busy loop.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // A false from sleep means the wait was broken off from outside; the caller learns this as
        // Cut, apart from a timeout.
        if (!sleep(std::min(left, kWaitStep))) return WaitResult::Cut;
    }
}

}  // namespace halqsim
