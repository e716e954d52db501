/*
 * Plays the output stage of a card's DAC channels on top of the values the card holds. Requests
 * for the DAC stream go straight to stream_; other channel requests take lock_, bring the states
 * up to date with advance, and then reach the card. There is no timer: a ramp ends when the next
 * call finds that its time has passed. Callers must ask serves before get or put, since put cuts
 * the prefix off the path unchecked.
 */
#include "sim/DacOutput.h"

#include <boost/thread/lock_guard.hpp>

namespace halqsim {

namespace {

const char kEnabled[] = "enabled";
const char kRampRate[] = "ramp_rate";
const char kState[] = "state";
const char kClearShutdown[] = "clear_shutdown";
const char kFanout[] = "ALL";

// Marked no-cache so that a client does not keep a refusal.
CardAnswer refusal(int status, std::string text) {
    CardAnswer answer;
    answer.status = status;
    answer.body = CardAnswer::Body::Text;
    answer.text = std::move(text);
    answer.noCache = true;
    return answer;
}

bool isReadOnly(const std::string& key) { return key == "impedance" || key == kState || key == "status"; }

bool isIntegerCommand(const std::string& key) {
    return key == kClearShutdown || key == "standard_waveform/send_software_update";
}

}  // namespace

// Takes the channel names from the card's own listing: "DAC1/" becomes "DAC1", while "ALL/" and
// entries that are not directories are skipped. If the listing fails, channels_ stays empty and
// only stream paths are served.
DacOutput::DacOutput(Card& card) : card_(card), prefix_(card.type() + "/dac/channels/"), stream_(card) {
    const CardAnswer listing = card_.get(prefix_);
    if (listing.status != 200 || listing.value.kind() != zure::Object::array) return;
    for (const auto& element : listing.value.elements()) {
        const std::string& entry = element.stringRef();
        if (entry.size() < 2 || entry.back() != '/' || entry == std::string(kFanout) + "/") continue;
        channels_[entry.substr(0, entry.size() - 1)];
    }
}

bool DacOutput::serves(const std::string& path) const {
    return (!channels_.empty() && path.compare(0, prefix_.size(), prefix_) == 0) || stream_.serves(path);
}

// The value is used as the length of the whole ramp in seconds. A missing, non-real, zero or
// negative one gives 0, which ends a ramp at the next advance.
double DacOutput::rampSeconds(const std::string& channel) const {
    zure::Object ramp;
    if (!card_.value(prefix_ + channel + "/" + kRampRate, ramp) || ramp.kind() != zure::Object::real) return 0;
    return ramp.toDouble() > 0 ? ramp.toDouble() : 0;
}

// Must be called with lock_ held. With a ramp of 2.0 s begun at t = 0, a call at 1.5 s leaves
// RampingUp and one at 2.0 s gives Running.
void DacOutput::advance(Clock::time_point now) {
    for (auto& [name, channel] : channels_) {
        const std::string statePath = prefix_ + name + "/" + kState;
        zure::Object held;
        // Only a reset writes the card's state behind our back: it restores the seeded Idle.
        if (card_.value(statePath, held) && held.kind() == zure::Object::integer && held.toInt64() != channel.published)
            channel.state = DacOutputState::Idle;
        const bool ramping = channel.state == DacOutputState::RampingUp || channel.state == DacOutputState::RampingDown;
        if (ramping && now - channel.since >= std::chrono::duration<double>(rampSeconds(name)))
            channel.state = channel.state == DacOutputState::RampingUp ? DacOutputState::Running : DacOutputState::Idle;
        // Remembers what is written to the card, so that the next call can recognise a value it
        // did not write.
        channel.published = static_cast<long long>(channel.state);
        card_.setValue(statePath, zure::Object(channel.published));
    }
}

// Repeating the current direction changes nothing, so a ramp is not restarted. Reversing halfway
// starts a full ramp the other way.
void DacOutput::enable(Channel& channel, bool on, Clock::time_point now) {
    const DacOutputState from = channel.state;
    if (from == DacOutputState::Shutdown) return;
    if (on && (from == DacOutputState::Idle || from == DacOutputState::RampingDown)) {
        channel.state = DacOutputState::RampingUp;
        channel.since = now;
    } else if (!on && (from == DacOutputState::Running || from == DacOutputState::RampingUp)) {
        channel.state = DacOutputState::RampingDown;
        channel.since = now;
    }
}

CardAnswer DacOutput::get(const std::string& path) {
    if (stream_.serves(path)) return stream_.get(path);
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    return card_.get(path);
}

CardAnswer DacOutput::put(const std::string& path, const zure::Object& value) {
    if (stream_.serves(path)) return stream_.put(path, value);
    const std::string rest = path.substr(prefix_.size());
    const std::size_t slash = rest.find('/');
    const std::string channelName = rest.substr(0, slash);
    const std::string key = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (isReadOnly(key)) return refusal(405, path + " is read, not written");
    if (isIntegerCommand(key) && value.kind() != zure::Object::integer)
        return refusal(400, std::string("wrong kind: ") + path + " takes an integer, not a " + value.kindName());

    boost::lock_guard<boost::mutex> lock(lock_);
    const auto now = Clock::now();
    // Settles finished ramps and a card reset first, so that the command acts on the current state
    // and not on an outdated one.
    advance(now);
    CardAnswer answer = card_.put(path, value);
    if (answer.status != 200) return answer;
    if (key == kEnabled) {
        for (auto& [name, channel] : channels_)
            if (channelName == kFanout || channelName == name) enable(channel, value.toBool(), now);
    } else if (key == kClearShutdown) {
        // The channel name is not consulted: a clear on one channel releases all that are shut
        // down, just as emergencyShutdown stops them all.
        for (auto& [name, channel] : channels_)
            if (channel.state == DacOutputState::Shutdown) channel = Channel{DacOutputState::Idle, now, channel.published};
    }
    // Publishes the new state. With a ramp of 0 the channel is already Running when the PUT
    // returns.
    advance(now);
    return answer;
}

void DacOutput::emergencyShutdown() {
    boost::lock_guard<boost::mutex> lock(lock_);
    const auto now = Clock::now();
    // Needed before the change: a reset not yet noticed would make the closing advance turn
    // Shutdown back into Idle.
    advance(now);
    for (auto& [name, channel] : channels_) {
        channel.state = DacOutputState::Shutdown;
        channel.since = now;
        card_.setValue(prefix_ + name + "/" + kEnabled, zure::Object(false));
    }
    advance(now);
}

DacOutputState DacOutput::state(const std::string& channel) {
    boost::lock_guard<boost::mutex> lock(lock_);
    advance(Clock::now());
    const auto it = channels_.find(channel);
    // An unknown channel name reads as Idle and is not added to the map.
    return it == channels_.end() ? DacOutputState::Idle : it->second.state;
}

}  // namespace halqsim
