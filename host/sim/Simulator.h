#pragma once

// The module simulator: one or more module hosts on loopback addresses, each an HTTP server with
// its cards, answering the driver's requests:
//   GET /card/                   zure array of the card entries, "slot1_1/", ...
//   GET /card/<name>/            zure array with the card type entry ("digitizer_1_3/") and "common/"
//   GET /card/<name>/<dir>/      zure array of the directory's children
//   GET /card/<name>/<path>      the path's value: 200, "Content-Type: application/zure", one value
//   PUT /card/<name>/<path>      one zure value of the path's kind; 200 on success
//   GET /dds/enabled             the host's boolean, or 404 when the host has none
// plus faults that tests set per host, card and path, and a log of every request.
// Every card (not the chassis controller entry) also has a data port (sim/DataPort.h) on the
// host's address, running while the host runs, answered at "common/stream/port".
// A write that a card refuses (status 400 and above, not a fault's status) also queues an
// instrument error kWriteRefusedError on that card, with one argument "PUT <path>: <reason>".
// Each card's "<type>/measurement/" runs the measurement of sim/Measurement.h. A PUT of
// "wait_for_records" holds its reply (other connections are served meanwhile, each has its own
// thread) until the FIFO holds the count, or answers status 202 without a body and queues
// kWaitTimedOutError on the card once the timeout ran out; a stopping host or a peer that hangs
// up ends the hold without a reply. "initiate" true on any card is the start signal of the
// cards of every host waiting for it.
// A multi-function card's "<type>/dac/channels/" runs the waveform outputs of sim/DacOutput.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "sim/Card.h"
#include "sim/DacOutput.h"
#include "sim/DataPort.h"
#include "sim/DdsDataWriter.h"
#include "sim/DdsNode.h"
#include "sim/CardModel.h"
#include "sim/HttpServer.h"
#include "sim/LnpPeer.h"
#include "sim/Measurement.h"
#include "transport/ZureObject.h"

namespace halqsim {

// The entry a chassis controller is listed under, before the cards.
inline constexpr char kControllerEntry[] = "slot0_1";
// "An internal error has occurred: %s." in the driver's tables.
inline constexpr long long kWriteRefusedError = 0x80044000;

struct CardSpec {
    std::string name;   // "slot1_1"
    std::string model;  // built-in model name or type: "digitizer", "digitizer2", "mfunc", "digitizer_1_3", ...
};

struct HostSpec {
    std::string address = "127.0.0.1";  // loopback only
    std::uint16_t port = 0;             // 0 = ephemeral
    std::vector<CardSpec> cards;
    // When set, the host also runs the module-side protocol peer, on the host's address (the
    // options' address is replaced) and the options' port (0 = ephemeral). It starts and stops
    // with the host. Options without units serve one unit per card, numbered from 1 in card order
    // (unit 0 is the host's own node), each answering its type's module code
    // (7710 a digitizer_1_3, 7720 an mfunc_1_2).
    std::optional<LnpPeerOptions> lnp;
    // A chassis controller entry kControllerEntry whose "platform/" holds "time/source",
    // "time/ptp_domain" and "lxidomain", and the clock, alarms and events of sim/SyncPhysics.h;
    // reach its values as card kControllerEntry. Without one
    // the platform reads answer 404 (ordinary cards have no "platform/").
    bool controller = false;
    // What GET /dds/enabled answers; unset: 404.
    std::optional<bool> ddsEnabled;
};

struct SimulatorConfig {
    std::vector<HostSpec> hosts;
    // Every card's measurement settings: settle time (20 ms), speed-up factor (1), FIFO capacity
    // (100000 records).
    MeasurementSettings measurement;
    // How long a card takes to answer each request, as a module does; 0 answers at once. Each
    // request waits on its own connection, so cards, and the connections of one card, answer
    // concurrently, as separate modules do.
    std::chrono::microseconds replyLatency{0};
    // When set, start() also runs a DDS node (sim/DdsNode.h) on 127.0.0.1 in this domain,
    // answering for every host.
    std::optional<int> ddsDomain;
    // The process's own participants reach the node's and the data writer's participants over the
    // network, as they reach a module's; set, they reach them directly, as another session of the
    // same program (for tests of what participants of one process do to each other).
    bool ddsReachedDirectly = false;

    // One host on 127.0.0.1 with a digitizer card slot1_1 and a multi-function card slot2_1.
    static SimulatorConfig standard();
    // hostCount hosts on base, base + 1, ... (last octet), each with the given models in slots
    // 1, 2, ... ("slot<n>_1"). Throws std::invalid_argument for a base outside 127.0.0.0/8.
    static SimulatorConfig make(int hostCount, const std::vector<std::string>& models,
                                const std::string& base = "127.0.0.1", std::uint16_t port = 0);
};

enum class FaultAction {
    None,
    CloseWithoutReply,  // the connection is closed once the request is read; nothing is answered
    CloseMidReply,      // headers announce the whole body, half of it is sent, then the connection closes
    TruncatedBody,      // a complete HTTP reply whose zure body stops in the middle of its value
    TrailingBytes,      // a complete zure value followed by one more byte, counted in Content-Length
    Untyped,            // the reply has no Content-Type header
    WrongKind,          // the value answered has another kind (integer <-> real, others -> string)
    ReplaceValue,       // Fault::value is answered instead of the stored value
};

// A fault applies to the requests that match its host (chosen when it is added), card, path and
// method. Its delay comes first; then a status other than 0 replaces the card's answer (the card is
// not asked, so a faulted PUT changes nothing), and the action shapes what goes on the wire. Over
// DDS control only a fault that is a status alone (no delay of either kind, no action) applies:
// the node refuses with that status.
struct Fault {
    std::string card;                // "" = every card and the host's card listing
    std::string path;                // relative to the card; "dds/enabled" for the host's GET /dds/enabled; "" = every path; "x*" = paths starting with x
    bool listing = false;            // matches only GET /card/ (card and path are then ignored)
    std::string method;              // "" = GET and PUT
    int status = 0;                  // 0 = the card's own status; else this one
    std::chrono::milliseconds delay{0};
    FaultAction action = FaultAction::None;
    zure::Object value;              // FaultAction::ReplaceValue
    int count = -1;                  // how many matching requests it serves; -1 = all
    // After the card has done what the request asks, before its answer goes: a module slow to
    // answer a start it has already made.
    std::chrono::milliseconds answerDelay{0};
};

struct LoggedRequest {
    std::uint64_t index = 0;         // arrival order over the whole simulator, from 0
    int host = 0;
    std::uint64_t connection = 0;    // connection id on that host, from 1
    std::uint64_t sequence = 0;      // request number on that connection, from 1
    std::string method;
    std::string target;              // as sent, "/card/slot1_1/common/model"
    std::string card;                // "" for the listing and for unknown targets
    std::string path;                // relative to the card; "dds/enabled" for the host's GET /dds/enabled
    zure::Object value;              // decoded PUT body (undefined for GET or a refused body)
    bool chunked = false;
    std::string contentType;         // the request's Content-Type and Accept headers, as sent
    std::string accept;
    int status = 0;                  // status answered; 0 when nothing was answered (yet)
    bool faulted = false;            // a fault shaped the reply
    int concurrentOnCard = 0;        // requests in progress on that card (listing: host) at arrival, itself included
    int concurrentOnHost = 0;        // requests in progress on the host at arrival, itself included
    std::chrono::steady_clock::time_point arrived;
    std::chrono::steady_clock::time_point answered;
};

class Simulator {
public:
    explicit Simulator(SimulatorConfig config = SimulatorConfig::standard());
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts every host not held stopped by stopHost. Throws std::system_error when a port
    // cannot be bound (hosts started before stay running).
    void start();
    void stop();
    // A stopped host refuses connections, and start() leaves it stopped, until startHost
    // restarts it on the port it had.
    void stopHost(int host);
    void startHost(int host);
    // The host restarts as a module does: it goes down (its connections close), its cards come
    // back as they were first made (their values seeded anew, their measurements idle), or as
    // `cards` when given (another card in a slot, one card fewer), and it serves again on its
    // HTTP port, its data ports on new numbers. The host's faults stay (the data ports' go with
    // them). A host held stopped stays stopped.
    void restartHost(int host, std::optional<std::vector<CardSpec>> cards = std::nullopt);
    // A frozen host stops answering with its connections open, as a module that hangs or whose
    // cable is pulled behind a switch: its HTTP port, its protocol peer and its cards' data ports
    // accept and take in requests but answer nothing, and the DDS node answers nothing for it,
    // until it thaws (the requests then held are answered) or stops. DDS handshakes sent meanwhile
    // stay unanswered.
    void freezeHost(int host, bool frozen);
    bool hostFrozen(int host) const;

    int hostCount() const { return static_cast<int>(hosts_.size()); }
    bool hostRunning(int host) const;
    std::uint16_t port(int host) const;
    // "127.0.0.1:<port>": the host text of a resource entry.
    std::string hostAddress(int host) const;
    // "127.0.0.1:<port>/card/<card>/": a card base address as the driver forms it.
    std::string cardBase(int host, const std::string& card) const;
    std::vector<std::string> cardNames(int host) const;
    // The host's protocol peer (units, faults, bound port), or nullptr when the host has none.
    LnpPeer* lnpPeer(int host) const;
    std::string cardType(int host, const std::string& card) const;

    // Stored values, without kind checks; setValue creates a path that does not exist. Unknown
    // hosts or cards throw std::out_of_range; value() throws it for a path that holds no value.
    zure::Object value(int host, const std::string& card, const std::string& path) const;
    void setValue(int host, const std::string& card, const std::string& path, const zure::Object& value);
    // Sets the value and the value that a write to "common/reset" restores.
    void seedValue(int host, const std::string& card, const std::string& path, const zure::Object& value);

    // Queues an entry on the card's error queue ("common/error_queue/"): {"error_code": code,
    // "args": args}.
    void pushInstrumentError(int host, const std::string& card, long long code, std::vector<std::string> args = {});
    // A sticky error queue keeps its entries when "next_entry" is read, so it never empties.
    // card "" = every card of the host (also for setSelfTestDuration).
    void setErrorQueueSticky(int host, const std::string& card, bool sticky);
    // How long "common/self_test/status" reads 2 after a write to "common/self_test/init".
    void setSelfTestDuration(int host, const std::string& card, std::chrono::milliseconds duration);
    // See Card::setWithoutPxieClk100; card "" = every card of the host.
    void setWithoutPxieClk100(int host, const std::string& card, bool without);
    // See Card::setSelfCalibration and Card::setFactoryPassword; card "" = every card of the host.
    // The request log holds "***" for every value written to a factory replace path.
    void setSelfCalibration(int host, const std::string& card, std::chrono::milliseconds duration, bool fails);
    void setFactoryPassword(int host, const std::string& card, std::optional<std::string> password);
    // An armed card that never synchronizes (sim/SyncPhysics.h).
    void setNeverSynchronize(int host, const std::string& card, bool never);
    // The host's controller clock ("platform/time/system_time") reads seconds + fraction now and
    // runs on from there; its alarms fire on it (sim/SyncPhysics.h).
    void setControllerTime(int host, double seconds, double fraction);
    void setDdsEnabled(int host, std::optional<bool> enabled);

    void addFault(int host, Fault fault);
    // Also clears the data port faults.
    void clearFaults();
    // Applies a faults document (the executable's --faults file):
    // { "faults": [ { "host": 0, "card": "slot1_1", "path": "common/serial", "listing": false,
    //                 "method": "GET", "status": 500, "delayMs": 300, "count": -1,
    //                 "action": "close-mid-reply" | "close-without-reply" | "truncated-body" |
    //                           "trailing-bytes" | "untyped" | "wrong-kind" | "replace-value",
    //                 "value": <json value> } ],
    //   "values": [ { "host": 0, "card": "slot2_1", "path": "common/version", "value": "9.9" } ],
    //   "stoppedHosts": [ 1 ],
    //   "frozenHosts": [ 0 ],   (freezeHost from the start)
    //   "dataPortFaults": [ { "host": 0, "card": "slot1_1", "kind": "split-banner" | "wrong-banner" |
    //                         "no-banner" | "close-mid-packet" | "corrupt-size" | "unknown-stream-id" |
    //                         "drop-packets" | "fifo-overflow" | "trigger-dropped",
    //                         "count": 1, "value": 0, "banner": "...", "delayMs": 50 } ] }
    // Throws std::invalid_argument naming the bad entry.
    void loadFaults(const std::string& jsonText);

    // The card's data port (records, shape, output packets, faults, connections); throws
    // std::out_of_range for an unknown card or the controller entry, which has none.
    DataPort& dataPort(int host, const std::string& card) const;
    // Shorthands for the data port's operations.
    std::uint16_t dataPortNumber(int host, const std::string& card) const { return dataPort(host, card).port(); }
    // Queues n records on the card's open data connection; false when none is open.
    bool sendRecords(int host, const std::string& card, std::size_t n) { return dataPort(host, card).sendRecords(n); }
    bool pulseTach(int host, const std::string& card, const TachPulses& pulses) { return dataPort(host, card).pulseTach(pulses); }
    void addDataPortFault(int host, const std::string& card, DataPortFault fault) { dataPort(host, card).addFault(std::move(fault)); }
    // card "" = every card of the host.
    void setRecordShape(int host, const std::string& card, const RecordShape& shape);
    // The path answered at "common/stream/pxifile" (404 while unset).
    void setDevicePath(int host, const std::string& card, std::optional<std::string> path);

    // The card's measurement (sim/Measurement.h): "<type>/measurement/" state, FIFO and counters.
    // Throws std::out_of_range like dataPort.
    Measurement& measurement(int host, const std::string& card) const { return dataPort(host, card).measurement(); }
    MeasurementState measurementState(int host, const std::string& card) const { return measurement(host, card).state(); }
    std::uint64_t fifoRecords(int host, const std::string& card) const { return measurement(host, card).fifoCount(); }
    // The card's waveform outputs (sim/DacOutput.h): the live "<type>/dac/channels/*/state" and
    // the module's emergency shutdown of every DAC channel of the card. Throws std::out_of_range
    // for an unknown card.
    DacOutput& dacOutput(int host, const std::string& card) const;
    void injectDacShutdown(int host, const std::string& card) { dacOutput(host, card).emergencyShutdown(); }
    // The card's arbitrary memory and the samples its data connection delivered (sim/DacStream.h).
    DacStream& dacStream(int host, const std::string& card) const { return dacOutput(host, card).stream(); }
    // Applies to every card of every host.
    void setMeasurementSettings(const MeasurementSettings& settings);
    MeasurementSettings measurementSettings() const;

    // The reply latency of every card of every host from now on (see SimulatorConfig).
    void setReplyLatency(std::chrono::microseconds latency) { replyLatencyUs_ = latency.count(); }
    std::chrono::microseconds replyLatency() const { return std::chrono::microseconds(replyLatencyUs_.load()); }

    std::vector<LoggedRequest> requests() const;
    void clearRequests();
    // The DDS node, or nullptr when the configuration has no DDS domain or the simulator is stopped.
    DdsNode* ddsNode() const { return dds_.get(); }
    // The DDS node restarts as a module's does: its participant goes, with its faults and its log,
    // and a new one answers for the same hosts, which a session has to meet anew. Not while
    // another thread uses ddsNode().
    void restartDdsNode();
    // The hosts' DDS data writers (sim/DdsDataWriter.h), with the DDS node.
    DdsDataWriter* ddsDataWriter() const { return ddsDataPtr_.load(); }
    // The most requests seen in progress at once on that card ("" = on the host) in the log.
    int peakConcurrency(int host, const std::string& card = "") const;

private:
    struct Host;

    Host& host(int index) const;
    // The cards of host.spec, their data ports, waveform outputs and synchronization.
    void buildCards(Host& host, int hostIndex);
    Card& card(int host, const std::string& name) const;
    // The named card, or every card of the host for "".
    std::vector<Card*> cardsNamed(int host, const std::string& name) const;
    void handle(int hostIndex, HttpExchange& exchange);
    // The first fault matching `request` that `takes` accepts; it counts as used.
    bool takeFault(int host, const LoggedRequest& request, bool isListing, Fault& out,
                   const std::function<bool(const Fault&)>& takes = {});
    DdsAnswer ddsServe(int host, const std::string& rest, const zure::Object* value);
    void startDdsNode();
    // A card path's answer, measurement paths through the card's measurement; a "wait_for_records"
    // write is held through `wait` (false ends it: cut is set and nothing is to be answered).
    CardAnswer answerCard(Host& host, Card& card, const std::string& path, const zure::Object* value,
                          const std::function<bool(std::chrono::milliseconds)>& wait, bool& cut);

    std::vector<std::unique_ptr<Host>> hosts_;
    mutable boost::mutex faultsLock_;
    mutable boost::mutex logLock_;   // guards log_ and the in-progress counters of every host
    std::vector<LoggedRequest> log_;
    std::uint64_t nextIndex_ = 0;    // not reset by clearRequests, so indices stay unique
    MeasurementSettings measurementSettings_;
    std::atomic<long long> replyLatencyUs_{0};
    std::optional<int> ddsDomain_;
    bool ddsReachedDirectly_ = false;
    std::unique_ptr<DdsNode> dds_;  // last: it calls into the hosts while it runs
    // Read by the data ports' threads; reset only once they are stopped.
    std::unique_ptr<DdsDataWriter> ddsData_;
    std::atomic<DdsDataWriter*> ddsDataPtr_{nullptr};
};

// The data port fault kind named in a faults document ("split-banner", ...); throws std::invalid_argument.
DataPortFaultKind dataPortFaultKindFromName(const std::string& name);

// The action named in a faults document ("close-mid-reply", ...); throws std::invalid_argument.
FaultAction faultActionFromName(const std::string& name);

}  // namespace halqsim
