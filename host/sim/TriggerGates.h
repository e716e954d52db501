#pragma once

// What a card's start, arm and trigger settings let through, as a module reads them when its
// measurement is initiated, and the "disable_all" switches of its source collections.
//
//   start    "<type>/start/source" "Software" holds the card until "start/send_soft_start"; any
//            other source lets it start at once (an armed follower waits for the lead's start
//            signal besides, see sim/Measurement.h).
//   arm      the sources of "<type>/arm/sources/" whose "enabled" is true, combined by
//            "arm/source_operator" (0 AND, 1 OR): no enabled source, or "Immediate" where it
//            decides, lets the card through at once; "Software" waits for "arm/send_soft_arm";
//            every other source waits for ever, since no signal reaches the simulator's lines.
//   trigger  the same with "<type>/trigger/sources/", "trigger/source_operator" and
//            "trigger/send_soft_trigger".
//
// Any write to "disable_all" under "trigger/sources/", "arm/sources/" or "alarms/" turns the
// "enabled" of every source there false; under "events/" it sets every event's "drive_mode" to 1
// (Off). The written value stays stored as well.

#include <string>

namespace halqsim {

class Card;

enum class Gate {
    Open,      // passes at once
    Software,  // passes on its software command
    Closed,    // never passes
};

enum class SoftwareCommand { None, Start, Arm, Trigger };

struct Gates {
    Gate start = Gate::Open;
    Gate arm = Gate::Open;
    Gate trigger = Gate::Open;
};

// The card's gates from its settings now.
Gates readGates(const Card& card);

// Which software command a written path is ("<type>/trigger/send_soft_trigger", ...).
SoftwareCommand softwareCommandOf(const Card& card, const std::string& path);

// Applies a write of a "disable_all" path (after the write); false for any other path.
bool applyDisableAll(Card& card, const std::string& path);

}  // namespace halqsim
