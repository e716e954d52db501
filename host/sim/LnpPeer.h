#pragma once

// The module side of LNP for the simulator: answers unit queries for a configurable set of units
// on one loopback TCP endpoint (port 7117 unless configured; port 0 picks an ephemeral one), and
// can misbehave on purpose so that tests see the driver's handling of a faulty module.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halqsim {

struct LnpPeerUnit {
    int32_t unit = 0;       // 0 to 255
    int32_t moduleCode = 0; // reported in the unit query reply
    int32_t status = 0;     // reply status; negative reports a failed unit
};

// What the peer does to its replies from the moment the fault is set.
enum class LnpPeerFault {
    None,
    Silence,          // requests are read, nothing is answered
    CloseMidFrame,    // the reply stops inside its payload frame and the connection closes
    BadCheckWord,     // the reply header's check word is one sequence number off
    OversizedHeader,  // the reply header frame carries 12 bytes instead of 8
    BadMarker,        // the reply's first frame starts with 0xB7 instead of 0xB6
    LengthBitSet,     // the reply header frame's length has bit 15 set
    OversizedPayload, // the payload frame announces 32767 bytes but carries only the 8 of the reply
    ForeignUnit,      // the reply comes from unit 255 whatever unit was asked
};

struct LnpPeerOptions {
    std::string address = "127.0.0.1"; // must be in 127.0.0.0/8
    uint16_t port = 7117;
    std::vector<LnpPeerUnit> units;
    // Unit 0 is the host's own node, which the cards' units (from 1) sit behind: unless `units`
    // names it, it answers status 0 and this code, which is no card's, so that a discovery goes
    // on past it to the cards.
    int32_t hostModuleCode = 0;
    // Reply of a unit that is not configured: module code -2 ends a discovery.
    int32_t unknownStatus = 0;
    int32_t unknownModuleCode = -2;
};

class LnpPeer {
public:
    explicit LnpPeer(LnpPeerOptions options);
    ~LnpPeer();
    LnpPeer(const LnpPeer&) = delete;
    LnpPeer& operator=(const LnpPeer&) = delete;

    // Binds, listens and starts serving: 0, kLnpBadAddress for an address outside loopback or not
    // a dotted IPv4 literal, or the socket failure code (negative, 0xBAAD....).
    int32_t start();
    // Stops serving and closes every connection; safe to call twice.
    void stop();

    const std::string& address() const;
    uint16_t port() const; // the bound port once started

    void setUnits(std::vector<LnpPeerUnit> units);
    void setFault(LnpPeerFault fault);
    // A frozen peer keeps accepting and keeps its connections open but reads and answers nothing,
    // as a module that hangs; thawed, it answers the requests it holds (unlike Silence, which
    // drops them).
    void setFrozen(bool frozen);

    uint64_t queriesAnswered() const;     // replies sent (also faulty ones)
    uint64_t connectionsAccepted() const;
    uint64_t protocolErrors() const;      // connections dropped for a malformed request

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace halqsim
