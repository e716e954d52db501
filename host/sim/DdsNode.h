#pragma once

// The simulator's DDS node: one participant on 127.0.0.1 (unicast only, see
// transport/dds/DDSParticipant.h) that answers for every simulated host under the host's
// hostAddress() text. The session's participants reach it over the network, as they reach a
// module's, even within one process (ParticipantReach::Network):
//   "Message"           COMMAND_PYX_RESET to one of its names -> REPLY_SUCCESS (target = the
//                       request's source, source = the name, yourReferenceNumber = myReferenceNumber)
//   "PYXConfiguration"  requests to one of its names: the addresses of that name, in order; a Get
//                       reads one value per address, otherwise each address is written with the
//                       value of its position (or the one value for all). The response carries the
//                       same hosts and sequenceNum, a value per read, an Error per refused write.
// Values: Int, Float, Bool, String; string arrays as Sequence, other arrays and objects as Json,
// texts over kZstdThreshold bytes as Zstd. Failures: Error {status, text}; an instrument error
// Error {its code, "<text> args(a,b)"}. Faults shape single replies; every received request to one of
// its names is logged (others belong to another session on the domain).
// A host that `frozen` names answers nothing, as a module that hangs: its configuration requests
// are held and answered once it thaws, its handshakes go unanswered.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/ZureObject.h"

namespace halqsim {

// Longer values travel compressed.
inline constexpr std::size_t kZstdThreshold = 4096;

// A zstd frame of raw (stored) blocks holding text; withSize false leaves the content size out.
std::string zstdRawFrame(const std::string& text, bool withSize = true);

// What the simulator answers for one address of a node: a value, or an error code and text.
struct DdsAnswer {
    bool ok = true;
    zure::Object value;
    long long code = 0;
    std::string text;
};
// host index, the address after the node name ("/card/slot1_1/common/model"), the value to
// write (null for a read).
using DdsServe = std::function<DdsAnswer(int host, const std::string& rest, const zure::Object* value)>;

enum class DdsFaultKind {
    HandshakeFailure,    // REPLY_FAILURE
    HandshakeOtherBody,  // "REPLY_LATER"
    HandshakeSilent,     // no answer to the handshake
    NoReply,             // no response
    Delay,               // the response leaves after `delay` (others are answered meanwhile)
    StaleSequence,       // first a response of the previous number carrying "stale", then the right one
    DoubleReply,         // the response, then a second one carrying "double"
    ExtraValue,          // one more value, "extra"
    ErrorZero,           // the values replaced by Error {0, "zero"}
    BadZstd,             // the values replaced by a damaged zstd frame
    TooManyTargets,      // 65 targets: a receiver within the bounds drops it
};

struct DdsFault {
    DdsFaultKind kind = DdsFaultKind::NoReply;
    std::string node;  // "" = every name
    std::string path;  // "" = every request; else one of its addresses of that node contains it
    std::chrono::milliseconds delay{0};
    int count = -1;  // how many requests it shapes; -1 = all
};

struct DdsLogEntry {
    std::string topic;  // "PYXConfiguration" or "Message"
    std::string hosts;  // the sample's hosts, or the Message's target
    std::string source; // Message: sourceLogicalNodeID
    std::string body;   // Message: messageBody
    // The sending writer's GUID: a handshake sent again while unanswered comes from the same one.
    std::string writer;
    std::vector<std::string> paths;
    std::vector<int> valueKinds;  // ConfigurationType of each value
    std::vector<zure::Object> values;  // decoded where they decode, undefined otherwise
    std::uint32_t sequenceNum = 0;
};

class DdsNode {
public:
    // Throws std::runtime_error when the participant or its topics cannot be made. `frozen` (by
    // host index; empty: none is) is asked from the node's thread. `reachedDirectly`: see
    // SimulatorConfig::ddsReachedDirectly.
    DdsNode(int domain, std::vector<std::string> names, DdsServe serve, std::function<bool(int host)> frozen = {},
            bool reachedDirectly = false);
    ~DdsNode();
    DdsNode(const DdsNode&) = delete;
    DdsNode& operator=(const DdsNode&) = delete;

    const std::vector<std::string>& names() const { return names_; }
    void addFault(DdsFault fault);
    void clearFaults();
    std::vector<DdsLogEntry> requests() const;
    void clearRequests();
    // Configuration requests logged so far (handshakes not counted).
    std::size_t configurationRequests() const;

    struct Impl;

private:
    std::vector<std::string> names_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halqsim
