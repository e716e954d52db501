#pragma once

// A simulated card's waveform outputs: the live "state" of every channel under
// "<type>/dac/channels/", as a module's output stage moves it.
//
//   "enabled" true      RampingUp (1001) for the channel's "ramp_rate" seconds, then Running (1002)
//   "enabled" false     RampingDown (1003) for "ramp_rate" seconds, then Idle (1000)
//   emergencyShutdown   every channel of the card Shutdown (1004), its "enabled" false, until a
//                       write to "clear_shutdown" of any channel of the card, which makes every
//                       channel of the card Idle; "enabled" does not move a channel meanwhile
// A write through the fan-out node ("ALL/enabled") moves every channel. The ramp lasts the
// "ramp_rate" the channel holds while it ramps (0 for a value that is not a real or is negative).
// "impedance", "state" and "status" refuse writes (405); "clear_shutdown" and
// "standard_waveform/send_software_update" take an integer (400 otherwise). After a write to
// "common/reset" restored the seeded states, the channels are Idle.
//
// The states are brought up to date whenever a DAC path is looked at, so no thread runs per card.
// Lock order: the output's lock, then the card's lock.

#include <chrono>
#include <map>
#include <string>

#include <boost/thread/mutex.hpp>

#include "sim/Card.h"
#include "sim/DacStream.h"
#include "transport/ZureObject.h"

namespace halqsim {

// Values read at "<type>/dac/channels/<channel>/state".
enum class DacOutputState : int {
    Idle = 1000,
    RampingUp = 1001,
    Running = 1002,
    RampingDown = 1003,
    Shutdown = 1004,
};

class DacOutput {
public:
    // Takes the channels the card lists under "<type>/dac/channels/" (none on a card without DAC).
    explicit DacOutput(Card& card);
    DacOutput(const DacOutput&) = delete;
    DacOutput& operator=(const DacOutput&) = delete;

    // Whether path lies under "<type>/dac/channels/" of a card with DAC channels, or is one of the
    // arbitrary memory's paths (sim/DacStream.h), which the stream answers.
    bool serves(const std::string& path) const;
    // A GET and a PUT of a path it serves: the card's answer, with the states up to date.
    CardAnswer get(const std::string& path);
    CardAnswer put(const std::string& path, const zure::Object& value);

    // The module's emergency shutdown of every DAC channel of the card.
    void emergencyShutdown();
    // The state of one channel ("DAC1"); Idle for a name the card does not list.
    DacOutputState state(const std::string& channel);
    // The card's arbitrary memory and streamed output.
    DacStream& stream() { return stream_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Channel {
        DacOutputState state = DacOutputState::Idle;
        Clock::time_point since{};
        long long published = static_cast<long long>(DacOutputState::Idle);  // the "state" the card holds
    };

    // Ends the ramps that are over and writes every state to the card (lock held).
    void advance(Clock::time_point now);
    void enable(Channel& channel, bool on, Clock::time_point now);
    double rampSeconds(const std::string& channel) const;

    Card& card_;
    const std::string prefix_;  // "<type>/dac/channels/"
    mutable boost::mutex lock_;  // channels_
    std::map<std::string, Channel> channels_;
    DacStream stream_;
};

}  // namespace halqsim
