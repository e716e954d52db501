/*
 * Runs simulated hosts that answer HTTP and DDS requests for their cards, with faults, delays and
 * freezes on demand. The constructor builds each host's cards, data ports, waveform outputs and
 * synchronization and connects them by callbacks; start() then brings up the servers and the DDS
 * parts. Requests arrive in handle() or ddsServe(), which consult takeFault() and pass card paths
 * to answerCard(). The request log is shared under logLock_ and the fault lists under faultsLock_.
 * Hosts are added only by the constructor and restartHost() replaces their contents in place, so a
 * host's index stays valid.
 */
#include "sim/Simulator.h"

#include <arpa/inet.h>
#include <jansson.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

#include <boost/thread/lock_guard.hpp>

#include "sim/SyncPhysics.h"
#include "transport/ZureCodec.h"

namespace halqsim {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool pathMatches(const std::string& pattern, const std::string& path) {
    if (pattern.empty()) return true;
    if (pattern.back() == '*') return startsWith(path, pattern.substr(0, pattern.size() - 1));
    return pattern == path;
}

std::string encodeBody(const zure::Object& value) {
    zure::Encoder encoder;
    encoder.begin(value);
    std::string body;
    char buffer[4096];
    // The encoder hands out its bytes in pieces of at most 4096. Zero says that nothing is left
    // and a negative number that it failed, so a value of 10000 bytes takes at least three rounds
    // and a last one that returns 0.
    for (;;) {
        int32_t n = encoder.encode(buffer, sizeof buffer);
        if (n == 0) return body;
        if (n < 0) throw std::runtime_error("the simulator cannot encode the value");
        body.append(buffer, static_cast<std::size_t>(n));
    }
}

// One complete value and nothing after it, or an explanation.
bool decodeBody(const std::string& body, zure::Object& value, std::string& error) {
    if (body.empty()) {
        error = "empty body: a write carries one zure value";
        return false;
    }
    zure::Decoder decoder;
    decoder.begin(value);
    // The number of bytes used is compared only after the value is known to be complete; before
    // that, "ends inside its value" is the better explanation.
    int32_t n = decoder.decode(body.data(), static_cast<int32_t>(body.size()));
    if (n < 0) error = "malformed zure body";
    else if (!decoder.finished()) error = "zure body ends inside its value";
    else if (static_cast<std::size_t>(n) != body.size()) error = "bytes after the zure value";
    else return true;
    // The decoder may have filled part of the value before it failed, so the caller gets an
    // undefined value instead of half of one.
    value = zure::Object();
    return false;
}

// Another kind for the same path, so that a driver's kind check has something to refuse.
zure::Object otherKind(const zure::Object& value) {
    // An integer 5 becomes the real 5.0, the real 2.5 becomes the integer 2, true becomes 1 and a
    // text becomes 0. Arrays, objects and the undefined value become a text.
    switch (value.kind()) {
    case zure::Object::integer: return zure::Object(static_cast<double>(value.toInt64()));
    case zure::Object::real: return zure::Object(static_cast<long long>(value.toDouble()));
    case zure::Object::boolean: return zure::Object(value.toBool() ? 1 : 0);
    case zure::Object::string: return zure::Object(0);
    default: return zure::Object("wrong kind");
    }
}

// Gives back the one reference that json_loadb() returns. What json_object_get() returns is
// borrowed from the root and must not be released.
struct JsonDeleter {
    void operator()(json_t* json) const { json_decref(json); }
};

// Only an absent key gives the fallback. A key with another type throws, and so does a JSON null.
std::string jsonString(const json_t* object, const char* key, const std::string& fallback = "") {
    const json_t* value = json_object_get(object, key);
    if (!value) return fallback;
    if (!json_is_string(value)) throw std::invalid_argument(std::string("'") + key + "' must be a text");
    return json_string_value(value);
}

// Jansson reads 1.0 as a real, so it is refused here; only 1 is an integer.
long long jsonInteger(const json_t* object, const char* key, long long fallback) {
    const json_t* value = json_object_get(object, key);
    if (!value) return fallback;
    if (!json_is_integer(value)) throw std::invalid_argument(std::string("'") + key + "' must be an integer");
    return json_integer_value(value);
}

// What a card's protocol unit answers as its module code, by card type; a type not listed
// answers 0, which is no module's.
int32_t lnpModuleCode(const std::string& type) {
    static const std::pair<const char*, int32_t> kCodes[] = {{"digitizer_1_3", 7710}, {"mfunc_1_2", 7720}};
    for (const auto& [name, code] : kCodes)
        if (type == name) return code;
    return 0;
}

}  // namespace

// What one host owns. cards, dataPorts and dacOutputs share one index, and the callbacks of the
// ports point into sync and dacOutputs, so buildCards() makes these four together and
// restartHost() swaps them together. Copying is ruled out because the destructor closes the
// descriptors in retiredPorts.
struct Simulator::Host {
    HostSpec spec;
    std::vector<std::unique_ptr<Card>> cards;
    std::unique_ptr<HttpServer> server;
    std::atomic<std::uint16_t> port{0};  // bound port, kept for a restart
    bool held = false;                   // stopped by stopHost: start() leaves it stopped
    std::unique_ptr<LnpPeer> lnp;
    // Lets startHost() be called on a running host without starting the peer a second time.
    bool lnpRunning = false;
    std::atomic<int> ddsEnabled{-1};     // GET /dds/enabled: -1 404, else 0 or 1
    std::atomic<bool> frozen{false};     // freezeHost
    std::vector<Fault> faults;           // guarded by faultsLock_
    int inProgress = 0;                  // guarded by logLock_
    // Also guarded by logLock_. Requests that reach no card are counted under the empty name.
    std::map<std::string, int> inProgressByCard;
    // How the host's cards synchronize; the ports feed it, so it outlives them.
    std::unique_ptr<SyncPhysics> sync = std::make_unique<SyncPhysics>();
    // After the cards: the ports hold references to them. Indexed like cards; null for the controller.
    std::vector<std::unique_ptr<DataPort>> dataPorts;
    // Indexed like cards; the waveform outputs of each (sim/DacOutput.h).
    std::vector<std::unique_ptr<DacOutput>> dacOutputs;
    // The numbers of the data ports a restart replaced, held bound until the host goes: a driver
    // that connects to one is refused, never served by another program's simulator.
    std::vector<int> retiredPorts;

    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() {
        for (const int fd : retiredPorts) ::close(fd);
    }
};

// One host with a digitizer as "slot1_1" and a multi-function card as "slot2_1".
SimulatorConfig SimulatorConfig::standard() { return make(1, {"digitizer", "mfunc"}); }

SimulatorConfig SimulatorConfig::make(int hostCount, const std::vector<std::string>& models, const std::string& base,
                                      std::uint16_t port) {
    HttpServer::checkLoopback(base);
    in_addr first{};
    ::inet_pton(AF_INET, base.c_str(), &first);
    // In host byte order, adding the host's number steps through the last part of the address.
    std::uint32_t address = ntohl(first.s_addr);
    // The last host may end in 254 at most: a base ending in 250 allows five hosts, 250 + 4 = 254,
    // and a sixth throws. The maximum keeps a count of 0 from wrapping around in the unsigned sum.
    if ((address & 0xFF) + static_cast<std::uint32_t>(std::max(hostCount, 1) - 1) > 254)
        throw std::invalid_argument("too many hosts for the address base " + base);
    SimulatorConfig config;
    for (int h = 0; h < hostCount; ++h) {
        in_addr next{};
        next.s_addr = htonl(address + static_cast<std::uint32_t>(h));
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &next, text, sizeof text);
        HostSpec host;
        host.address = text;
        host.port = port;
        for (std::size_t c = 0; c < models.size(); ++c)
            host.cards.push_back({"slot" + std::to_string(c + 1) + "_1", models[c]});
        config.hosts.push_back(std::move(host));
    }
    return config;
}

FaultAction faultActionFromName(const std::string& name) {
    static const std::pair<const char*, FaultAction> kNames[] = {
        {"none", FaultAction::None},
        {"close-without-reply", FaultAction::CloseWithoutReply},
        {"close-mid-reply", FaultAction::CloseMidReply},
        {"truncated-body", FaultAction::TruncatedBody},
        {"trailing-bytes", FaultAction::TrailingBytes},
        {"untyped", FaultAction::Untyped},
        {"wrong-kind", FaultAction::WrongKind},
        {"replace-value", FaultAction::ReplaceValue},
    };
    // The comparison is exact, and an unknown name throws, so that a misspelt action is not
    // silently taken for "none".
    for (const auto& [text, action] : kNames)
        if (name == text) return action;
    throw std::invalid_argument("unknown fault action '" + name + "'");
}

Simulator::Simulator(SimulatorConfig config) {
    // Has to be set before the loop, because buildCards() hands these settings to each data port
    // it makes.
    measurementSettings_ = config.measurement;
    for (auto& spec : config.hosts) {
        HttpServer::checkLoopback(spec.address);
        auto host = std::make_unique<Host>();
        host->ddsEnabled = spec.ddsEnabled ? int(*spec.ddsEnabled) : -1;
        host->port = spec.port;
        // The contents of spec move away here, so the lines after this read host->spec.
        host->spec = std::move(spec);
        // The position the host takes in hosts_ when it is added below. Its callbacks keep this
        // number to find it again.
        const int index = static_cast<int>(hosts_.size());
        buildCards(*host, index);
        if (host->spec.lnp) {
            // A list of units given in the options is kept as it is. Otherwise the cards are
            // numbered from 1, with or without a controller in front: a controller, a
            // "digitizer_1_3" and an "mfunc_1_2" give unit 1 with code 7710 and unit 2 with code
            // 7720.
            LnpPeerOptions options = *host->spec.lnp;
            options.address = host->spec.address;
            // The chassis controller is the host itself, unit 0, not a card behind it.
            if (options.units.empty())
                for (std::size_t c = host->spec.controller ? 1 : 0, unit = 1; c < host->cards.size(); ++c, ++unit)
                    options.units.push_back({static_cast<int32_t>(unit), lnpModuleCode(host->cards[c]->type()), 0});
            host->lnp = std::make_unique<LnpPeer>(std::move(options));
        }
        host->server = std::make_unique<HttpServer>([this, index](HttpExchange& exchange) { handle(index, exchange); });
        hosts_.push_back(std::move(host));
    }
    setReplyLatency(config.replyLatency);
    ddsDomain_ = config.ddsDomain;
    ddsReachedDirectly_ = config.ddsReachedDirectly;
}

// Fills an empty host from its spec. The cards come first because the ports, the synchronization
// and the outputs refer to them, and the callbacks come last because they connect finished
// objects. Throws on a bad or repeated card name.
void Simulator::buildCards(Host& host, int hostIndex) {
    const HostSpec& spec = host.spec;
    // The controller is always entry 0; the loops below and the numbering of the protocol units
    // rely on it.
    if (spec.controller) host.cards.push_back(std::make_unique<Card>(kControllerEntry, CardModel::controller()));
    for (const auto& cardSpec : spec.cards) {
        // Requests separate the card from its path at the first slash after the name, so a name
        // with a slash could not be reached.
        if (cardSpec.name.empty() || cardSpec.name.find('/') != std::string::npos)
            throw std::invalid_argument("bad card name '" + cardSpec.name + "'");
        for (const auto& existing : host.cards)
            if (existing->name() == cardSpec.name) throw std::invalid_argument("card '" + cardSpec.name + "' named twice");
        host.cards.push_back(std::make_unique<Card>(cardSpec.name, CardModel::builtin(cardSpec.model)));
    }
    host.sync = std::make_unique<SyncPhysics>();
    for (std::size_t c = 0; c < host.cards.size(); ++c)
        host.dataPorts.push_back(spec.controller && c == 0 ? nullptr : std::make_unique<DataPort>(*host.cards[c], spec.address));
    for (std::size_t c = 0; c < host.cards.size(); ++c)
        if (host.dataPorts[c]) {
            host.sync->addCard(*host.cards[c]);
            host.dataPorts[c]->setSyncPhysics(host.sync.get());
        }
    if (spec.controller) {
        host.sync->setController(*host.cards.front());
        // The callback holds a bare pointer, so the card and the synchronization object have to
        // stay together for as long as commands can arrive.
        host.cards.front()->setCommandObserver([physics = host.sync.get()](const std::string& path, const zure::Object& value) {
            physics->onControllerCommand(path, value);
        });
    }
    // The controller gets an entry too, although it has no data port, so that the outputs keep the
    // index of the cards.
    for (const auto& card : host.cards) host.dacOutputs.push_back(std::make_unique<DacOutput>(*card));
    for (std::size_t c = 0; c < host.cards.size(); ++c)
        if (host.dataPorts[c]) {
            const std::string name = host.cards[c]->name();
            DataPort::DdsRoute route;
            // The three callbacks look up the writer at each call, since start() creates it after
            // they are set and stop() takes it away. Without a writer nothing is routed and a
            // record handed to the sink is dropped.
            route.routed = [this, hostIndex, name] {
                DdsDataWriter* writer = ddsDataPtr_.load();
                return writer != nullptr && writer->named(hostIndex, name);
            };
            route.sink = [this, hostIndex, name](std::uint64_t record, const std::vector<std::uint32_t>& words,
                                                 const std::vector<std::size_t>& starts) {
                if (DdsDataWriter* writer = ddsDataPtr_.load()) writer->addRecord(hostIndex, name, record, words, starts);
            };
            route.carries = [this, hostIndex, name](bool carries) {
                if (DdsDataWriter* writer = ddsDataPtr_.load()) writer->setCarriesData(hostIndex, name, carries);
            };
            host.dataPorts[c]->setDdsRoute(std::move(route));
        }
    for (std::size_t c = 0; c < host.cards.size(); ++c)
        if (host.dataPorts[c]) {
            // This callback and the two after it point straight at the card's output object, so
            // the port must be stopped before that object goes.
            host.dataPorts[c]->setOutputObserver([dac = host.dacOutputs[c].get()](const OutputPacket& packet, int connection) {
                dac->stream().take(packet, connection);
            });
            host.dataPorts[c]->setArrivalObserver(
                [dac = host.dacOutputs[c].get()](std::uint32_t streamId, std::size_t from, std::size_t to) {
                    dac->stream().arrived(streamId, from, to);
                });
            host.dataPorts[c]->setInputGate([dac = host.dacOutputs[c].get()](std::chrono::steady_clock::time_point& retry) {
                return dac->stream().inputRoom(retry);
            });
        }
    for (auto& port : host.dataPorts) {
        if (!port) continue;
        Measurement* self = &port->measurement();
        self->setSettings(measurementSettings_);
        // A start on one card is passed to the measurements of the other cards on all hosts, but
        // not back to its own. hosts_ is walked when the start happens, so hosts built later and
        // cards exchanged by a restart are reached too.
        self->setStartObserver([this, self](const Measurement::StartEdge& edge) {
            for (auto& other : hosts_)
                for (auto& otherPort : other->dataPorts)
                    if (otherPort && &otherPort->measurement() != self) otherPort->measurement().startSignal(edge);
        });
    }
}

// Rebuilds the cards from the spec or from the given list, so values written to the old ones are
// lost, while the host's faults and the request log stay. The names are checked while building the
// new set, so a bad list throws before the running host is touched.
void Simulator::restartHost(int index, std::optional<std::vector<CardSpec>> cards) {
    Host& h = host(index);
    // The new cards' data ports take their numbers while the old ones and the HTTP port are still
    // bound, so that none of them takes one of those: every data port number is new, and the HTTP
    // port stays free for the host to serve on again.
    Host fresh;
    fresh.spec = h.spec;
    if (cards) fresh.spec.cards = std::move(*cards);
    buildCards(fresh, index);
    for (auto& port : fresh.dataPorts)
        if (port) port->start();
    // handle() works with references into h.cards, so the HTTP server has to be down before the
    // cards are swapped.
    h.server->stop();
    if (h.lnp) h.lnp->stop();
    h.lnpRunning = false;
    h.spec.cards = fresh.spec.cards;
    std::swap(h.cards, fresh.cards);
    std::swap(h.sync, fresh.sync);
    std::swap(h.dataPorts, fresh.dataPorts);
    std::swap(h.dacOutputs, fresh.dacOutputs);
    // `fresh` now holds the old cards: their ports stop and go before them.
    for (auto& port : fresh.dataPorts)
        if (port) {
            port->stop();
            const int held = port->releaseHeldPort();
            // A negative number means that there is no descriptor to keep.
            if (held >= 0) h.retiredPorts.push_back(held);
        }
    // A restart does not wake a host that stopHost() stopped. Its new ports were started above
    // only to obtain their numbers, so they stop again.
    if (h.held) {
        for (auto& port : h.dataPorts)
            if (port) port->stop();
    } else {
        // The new data ports are running already and are told to start once more here, which
        // DataPort::start() has to accept.
        startHost(index);
    }
}

DacOutput& Simulator::dacOutput(int hostIndex, const std::string& name) const {
    Host& h = host(hostIndex);
    for (std::size_t c = 0; c < h.cards.size(); ++c)
        if (h.cards[c]->name() == name) return *h.dacOutputs[c];
    throw std::out_of_range("no card '" + name + "' on simulated host " + std::to_string(hostIndex));
}

void Simulator::setMeasurementSettings(const MeasurementSettings& settings) {
    // Kept as well as passed on, so that the ports a later restartHost() builds get the same
    // settings.
    measurementSettings_ = settings;
    for (auto& host : hosts_)
        for (auto& port : host->dataPorts)
            if (port) port->measurement().setSettings(settings);
}

MeasurementSettings Simulator::measurementSettings() const { return measurementSettings_; }

// The servers, ports and DDS parts call back into this object, so they are stopped before its
// members go.
Simulator::~Simulator() { stop(); }

// May be called again: running hosts and those held by stopHost() are passed over, and each DDS
// part is created only when there is none.
void Simulator::start() {
    for (int h = 0; h < hostCount(); ++h)
        if (!hosts_[h]->server->running() && !hosts_[h]->held) startHost(h);
    if (ddsDomain_ && !dds_) startDdsNode();
    if (ddsDomain_ && !ddsData_) {
        std::vector<std::string> names;
        for (int h = 0; h < hostCount(); ++h) names.push_back(hostAddress(h));
        ddsData_ = std::make_unique<DdsDataWriter>(*ddsDomain_, names, ddsReachedDirectly_);
        // Set only when the writer is complete, because the callbacks of the data ports take any
        // pointer they find here as ready for use.
        ddsDataPtr_ = ddsData_.get();
    }
}

void Simulator::startDdsNode() {
    // The node's names are the host texts, which carry the ports bound when the hosts started.
    std::vector<std::string> names;
    for (int h = 0; h < hostCount(); ++h) names.push_back(hostAddress(h));
    dds_ = std::make_unique<DdsNode>(
        *ddsDomain_, std::move(names),
        [this](int h, const std::string& rest, const zure::Object* value) { return ddsServe(h, rest, value); },
        [this](int h) { return hostFrozen(h); }, ddsReachedDirectly_);
}

// Does nothing while no node exists. The old node goes before the new one is made, and the new one
// takes the host texts with the ports they have now.
void Simulator::restartDdsNode() {
    if (!dds_) return;
    dds_.reset();
    startDdsNode();
}

// A null value means a read. Refusals come back as a code and a text inside the answer, and the
// request is not entered in the log that handle() keeps.
DdsAnswer Simulator::ddsServe(int hostIndex, const std::string& rest, const zure::Object* value) {
    Host& h = host(hostIndex);
    // Drops all leading slashes: "//card/" becomes "card/", and a text of slashes alone becomes
    // empty and ends as "not found".
    std::string path = rest.substr(rest.find_first_not_of('/') == std::string::npos ? rest.size() : rest.find_first_not_of('/'));
    DdsAnswer out;
    auto refuse = [&out](long long code, std::string text) {
        out.ok = false;
        out.code = code;
        out.text = std::move(text);
        return out;
    };
    if (path == "dds/enabled") {
        if (value) return refuse(405, "dds/enabled is read, not written");
        if (h.ddsEnabled < 0) return refuse(404, "not found");
        out.value = zure::Object(h.ddsEnabled == 1);
        return out;
    }
    if (path == "dds_initiate_cards") {
        if (!value) return refuse(405, "dds_initiate_cards is written, not read");
        DdsDataWriter* writer = ddsDataPtr_.load();
        if (!writer) return refuse(404, "not found");
        if (value->kind() != zure::Object::string) return refuse(400, "dds_initiate_cards takes a text");
        std::vector<std::string> cards;
        const std::string& text = value->stringRef();
        // Splits at the commas without trimming: "slot1_1,slot2_1" gives two names, and an empty
        // text gives a list with one empty name.
        for (std::size_t start = 0;;) {
            const std::size_t comma = text.find(',', start);
            cards.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        writer->nameCards(hostIndex, cards);
        return out;
    }
    if (path == "card" || path == "card/") {
        if (value) return refuse(405, "the card listing is read, not written");
        out.value.resize(h.cards.size());
        for (std::size_t c = 0; c < h.cards.size(); ++c) out.value[c] = zure::Object(h.cards[c]->name());
        return out;
    }
    if (!startsWith(path, "card/")) return refuse(404, "not found");
    // The name starts at 5, behind "card/". In "card/slot1_1/trigger/delay" the next slash is at
    // 12, which gives the card "slot1_1" and the path "trigger/delay". Without that slash the path
    // is empty and means the card's root.
    const std::size_t slash = path.find('/', 5);
    const std::string name = path.substr(5, slash == std::string::npos ? std::string::npos : slash - 5);
    const std::string cardPath = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    Card* card = nullptr;
    for (const auto& c : h.cards)
        if (c->name() == name) card = c.get();
    if (!card) return refuse(404, "no card " + name);
    // Filled only so that takeFault() can compare it with the faults.
    LoggedRequest asked;
    asked.host = hostIndex;
    asked.method = value ? "PUT" : "GET";
    asked.card = name;
    asked.path = cardPath;
    Fault fault;
    // Only a fault that is a bare status can be expressed as a DDS refusal. The condition is
    // tested before a fault is counted, so faults with a delay or an action keep their count for
    // HTTP requests.
    if (takeFault(hostIndex, asked, false, fault, [](const Fault& f) {
            return f.status != 0 && f.delay.count() == 0 && f.answerDelay.count() == 0 && f.action == FaultAction::None;
        }))
        return refuse(fault.status, "refused by a fault");
    // A write without a value ("initiate_sync") leaves a driver as an empty text, DDS having no
    // empty value: a command takes it as the no value it stands for, as over HTTP.
    const zure::Object noValue;
    if (value && value->kind() == zure::Object::string && value->stringRef().empty() && card->isCommand(cardPath))
        value = &noValue;
    // The node holds a "wait_for_records" as a module does: its other requests wait meanwhile.
    bool cut = false;
    // This wait sleeps its full time and reports true, as there is no connection here whose
    // closing could end it early.
    CardAnswer answer = answerCard(h, *card, cardPath, value, [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
        return true;
    }, cut);
    // The refusal also goes into the card's error queue, just as handle() does it for a refused
    // HTTP write.
    if (value && answer.status >= 400) card->pushError({kWriteRefusedError, {"PUT " + cardPath + ": " + answer.text}});
    if (answer.status == kInstrumentErrorStatus) {
        // The node reports the instrument error itself, with the arguments the driver fills in.
        CardAnswer entry = card->get("common/error_queue/next_entry");
        // These stand when the queue does not give an object: the general code for a refused write
        // and an empty list of arguments.
        long long code = kWriteRefusedError;
        std::string args;
        if (entry.body == CardAnswer::Body::Zure && entry.value.kind() == zure::Object::object) {
            code = entry.value.at("error_code").toInt64();
            const zure::Object& list = entry.value.at("args");
            // Joins the arguments with commas, so "a" and "b" become "args(a,b)" in the text
            // below.
            for (std::size_t i = 0; i < list.size(); ++i) args += (i ? "," : "") + list.at(i).stringRef();
        }
        return refuse(code, "instrument error args(" + args + ")");
    }
    if (answer.status != 200) return refuse(answer.status, answer.text);
    if (answer.body == CardAnswer::Body::Zure) out.value = answer.value;
    if (!value && cardPath.empty() && out.value.kind() == zure::Object::array) {
        // A card root lists its kind without the directory's "/".
        for (std::size_t i = 0; i < out.value.size(); ++i) {
            std::string entry = out.value[i].stringRef();
            if (!entry.empty() && entry.back() == '/') entry.pop_back();
            out.value[i] = zure::Object(entry);
        }
    }
    return out;
}

// The DDS node goes first because its requests are served from the hosts. The data ports stop
// before the writer goes because their callbacks feed it, and the pointer is cleared before the
// writer is destroyed. Hosts are not marked as held, so start() brings them up again.
void Simulator::stop() {
    dds_.reset();
    for (auto& host : hosts_) {
        host->server->stop();
        for (auto& port : host->dataPorts)
            if (port) port->stop();
        if (host->lnp) host->lnp->stop();
        host->lnpRunning = false;
    }
    ddsDataPtr_ = nullptr;
    ddsData_.reset();
}

void Simulator::stopHost(int index) {
    Host& h = host(index);
    // Marks the host so that neither start() nor restartHost() brings it back; only startHost()
    // clears the mark.
    h.held = true;
    h.server->stop();
    for (auto& port : h.dataPorts)
        if (port) port->stop();
    if (h.lnp) h.lnp->stop();
    h.lnpRunning = false;
}

// Brings up whatever is not running yet and ends a hold by stopHost().
void Simulator::startHost(int index) {
    Host& h = host(index);
    h.held = false;
    if (!h.server->running()) {
        h.server->start(h.spec.address, h.port);
        // Keeps the number that was really bound, so a later start asks for the same port again
        // and the host keeps its address.
        h.port = h.server->port();
    }
    for (auto& port : h.dataPorts)
        if (port) port->start();
    if (h.lnp && !h.lnpRunning) {
        int32_t result = h.lnp->start();
        // The HTTP server and the data ports are up by now and stay up. lnpRunning remains false,
        // so another call tries the peer again.
        if (result != 0)
            throw std::runtime_error("the protocol peer of " + h.spec.address + " cannot start (" + std::to_string(result) + ")");
        h.lnpRunning = true;
    }
}

LnpPeer* Simulator::lnpPeer(int index) const { return host(index).lnp.get(); }

// The common check of a host number: a negative one or one past the end throws instead of indexing
// hosts_.
Simulator::Host& Simulator::host(int index) const {
    if (index < 0 || index >= hostCount()) throw std::out_of_range("no simulated host " + std::to_string(index));
    return *hosts_[static_cast<std::size_t>(index)];
}

Card& Simulator::card(int hostIndex, const std::string& name) const {
    for (const auto& c : host(hostIndex).cards)
        if (c->name() == name) return *c;
    throw std::out_of_range("no card '" + name + "' on simulated host " + std::to_string(hostIndex));
}

std::uint16_t Simulator::port(int index) const { return host(index).port; }

bool Simulator::hostRunning(int index) const { return host(index).server->running(); }

void Simulator::freezeHost(int index, bool frozen) {
    Host& h = host(index);
    // The DDS node asks hostFrozen of every request; the ports and the protocol peer are told.
    h.frozen = frozen;
    // Entries without a data port, such as the controller, are null and have to be skipped here as
    // in the other loops over the ports.
    for (auto& port : h.dataPorts)
        if (port) port->setFrozen(frozen);
    if (h.lnp) h.lnp->setFrozen(frozen);
}

bool Simulator::hostFrozen(int index) const { return host(index).frozen; }

std::string Simulator::hostAddress(int index) const {
    const Host& h = host(index);
    return h.spec.address + ":" + std::to_string(h.port);
}

std::string Simulator::cardBase(int index, const std::string& name) const {
    // Looking up the card makes an unknown name throw instead of giving an address that nothing
    // answers. The result has the form "address:port/card/slot1_1/".
    return hostAddress(index) + "/card/" + card(index, name).name() + "/";
}

// The names come in the order of the cards, with the controller's entry in front when the host has
// one.
std::vector<std::string> Simulator::cardNames(int index) const {
    std::vector<std::string> names;
    for (const auto& c : host(index).cards) names.push_back(c->name());
    return names;
}

std::string Simulator::cardType(int index, const std::string& name) const { return card(index, name).type(); }

zure::Object Simulator::value(int hostIndex, const std::string& name, const std::string& path) const {
    zure::Object out;
    if (!card(hostIndex, name).value(path, out)) throw std::out_of_range("no value at '" + path + "' on card '" + name + "'");
    return out;
}

void Simulator::setValue(int hostIndex, const std::string& name, const std::string& path, const zure::Object& value) {
    card(hostIndex, name).setValue(path, value);
}

void Simulator::seedValue(int hostIndex, const std::string& name, const std::string& path, const zure::Object& value) {
    card(hostIndex, name).seedValue(path, value);
}

// An empty name stands for all cards of the host, the controller included. A name that is not
// empty must exist, or card() throws.
std::vector<Card*> Simulator::cardsNamed(int hostIndex, const std::string& name) const {
    std::vector<Card*> out;
    if (!name.empty()) {
        out.push_back(&card(hostIndex, name));
        return out;
    }
    for (const auto& c : host(hostIndex).cards) out.push_back(c.get());
    return out;
}

void Simulator::pushInstrumentError(int hostIndex, const std::string& name, long long code, std::vector<std::string> args) {
    card(hostIndex, name).pushError({code, std::move(args)});
}

void Simulator::setErrorQueueSticky(int hostIndex, const std::string& name, bool sticky) {
    for (Card* c : cardsNamed(hostIndex, name)) c->setErrorQueueSticky(sticky);
}

void Simulator::setSelfTestDuration(int hostIndex, const std::string& name, std::chrono::milliseconds duration) {
    for (Card* c : cardsNamed(hostIndex, name)) c->setSelfTestDuration(duration);
}

void Simulator::setWithoutPxieClk100(int hostIndex, const std::string& name, bool without) {
    for (Card* c : cardsNamed(hostIndex, name)) c->setWithoutPxieClk100(without);
}

void Simulator::setSelfCalibration(int hostIndex, const std::string& name, std::chrono::milliseconds duration,
                                   bool fails) {
    for (Card* c : cardsNamed(hostIndex, name)) c->setSelfCalibration(duration, fails);
}

void Simulator::setFactoryPassword(int hostIndex, const std::string& name, std::optional<std::string> password) {
    for (Card* c : cardsNamed(hostIndex, name)) c->setFactoryPassword(password);
}

void Simulator::setNeverSynchronize(int hostIndex, const std::string& name, bool never) {
    host(hostIndex).sync->setNeverSynchronize(name, never);
}

void Simulator::setControllerTime(int hostIndex, double seconds, double fraction) {
    host(hostIndex).sync->setControllerTime(seconds, fraction);
}

void Simulator::setDdsEnabled(int hostIndex, std::optional<bool> enabled) {
    host(hostIndex).ddsEnabled = enabled ? int(*enabled) : -1;
}

// An unknown name and an entry without a data port both throw, but with different texts, so that
// the controller is not reported as unknown.
DataPort& Simulator::dataPort(int hostIndex, const std::string& name) const {
    Host& h = host(hostIndex);
    for (std::size_t c = 0; c < h.cards.size(); ++c)
        if (h.cards[c]->name() == name) {
            if (!h.dataPorts[c]) throw std::out_of_range("the entry '" + name + "' has no data port");
            return *h.dataPorts[c];
        }
    throw std::out_of_range("no card '" + name + "' on simulated host " + std::to_string(hostIndex));
}

void Simulator::setRecordShape(int hostIndex, const std::string& name, const RecordShape& shape) {
    // An empty name sets the shape for all data ports of the host; any other must name a card that
    // has one.
    if (!name.empty()) {
        dataPort(hostIndex, name).setShape(shape);
        return;
    }
    for (auto& port : host(hostIndex).dataPorts)
        if (port) port->setShape(shape);
}

void Simulator::setDevicePath(int hostIndex, const std::string& name, std::optional<std::string> path) {
    dataPort(hostIndex, name);  // only cards with a data port answer the path
    card(hostIndex, name).setDevicePath(std::move(path));
}

DataPortFaultKind dataPortFaultKindFromName(const std::string& name) {
    static const std::pair<const char*, DataPortFaultKind> kNames[] = {
        {"split-banner", DataPortFaultKind::SplitBanner},
        {"wrong-banner", DataPortFaultKind::WrongBanner},
        {"no-banner", DataPortFaultKind::NoBanner},
        {"close-mid-packet", DataPortFaultKind::CloseMidPacket},
        {"corrupt-size", DataPortFaultKind::CorruptSize},
        {"unknown-stream-id", DataPortFaultKind::UnknownStreamId},
        {"drop-packets", DataPortFaultKind::DropPackets},
        {"fifo-overflow", DataPortFaultKind::FifoOverflow},
        {"trigger-dropped", DataPortFaultKind::TriggerDropped},
    };
    for (const auto& [text, kind] : kNames)
        if (name == text) return kind;
    throw std::invalid_argument("unknown data port fault kind '" + name + "'");
}

void Simulator::addFault(int index, Fault fault) {
    Host& h = host(index);
    boost::lock_guard<boost::mutex> lock(faultsLock_);
    // The order of adding counts, because takeFault() uses the first fault that fits. A narrow
    // fault has to be added before a wide one that would also take its requests.
    h.faults.push_back(std::move(fault));
}

void Simulator::clearFaults() {
    {
        // The lock covers only the hosts' own lists and is given up before the data ports are
        // called.
        boost::lock_guard<boost::mutex> lock(faultsLock_);
        for (auto& h : hosts_) h->faults.clear();
    }
    for (auto& h : hosts_)
        for (auto& port : h->dataPorts)
            if (port) port->clearFaults();
}

// Finds the first fault that fits the request, counts it down and copies it to out. Empty fields
// of a fault match anything, and takes, when given, can turn a fault down before it is counted.
bool Simulator::takeFault(int index, const LoggedRequest& request, bool isListing, Fault& out,
                          const std::function<bool(const Fault&)>& takes) {
    Host& h = host(index);
    boost::lock_guard<boost::mutex> lock(faultsLock_);
    for (auto& fault : h.faults) {
        // A used-up fault stays in the list and is passed over. A fault with count 2 takes two
        // requests, and the third goes on to the next fault.
        if (fault.count == 0) continue;
        if (takes && !takes(fault)) continue;
        if (!fault.method.empty() && fault.method != request.method) continue;
        // A fault for the listing fits only the listing. The others can fit it too, but only when
        // they name neither a card nor a path.
        if (fault.listing) {
            if (!isListing) continue;
        } else {
            if (!fault.card.empty() && fault.card != request.card) continue;
            if (!fault.path.empty() && (isListing || !pathMatches(fault.path, request.path))) continue;
        }
        // A negative count is never reduced, so such a fault lasts until clearFaults().
        if (fault.count > 0) --fault.count;
        out = fault;
        return true;
    }
    return false;
}

// Applies the sections in the order faults, values, data port faults, frozen hosts, stopped hosts.
// Each entry takes effect as it is read, so when entry 3 throws, entries 0 to 2 and the sections
// before them stay in force.
void Simulator::loadFaults(const std::string& jsonText) {
    json_error_t error;
    std::unique_ptr<json_t, JsonDeleter> root(json_loadb(jsonText.data(), jsonText.size(), 0, &error));
    if (!root || !json_is_object(root.get()))
        throw std::invalid_argument(std::string("faults document is not a JSON object: ") + (root ? "" : error.text));
    // An absent section gives null and is skipped, while a section of another type throws.
    auto entries = [&](const char* section) {
        const json_t* list = json_object_get(root.get(), section);
        if (list && !json_is_array(list)) throw std::invalid_argument(std::string("'") + section + "' must be an array");
        return list;
    };
    std::size_t i;
    json_t* entry;
    if (const json_t* faults = entries("faults")) {
        json_array_foreach(faults, i, entry) {
            try {
                if (!json_is_object(entry)) throw std::invalid_argument("not an object");
                Fault fault;
                int hostIndex = static_cast<int>(jsonInteger(entry, "host", 0));
                fault.card = jsonString(entry, "card");
                fault.path = jsonString(entry, "path");
                fault.method = jsonString(entry, "method");
                const json_t* listing = json_object_get(entry, "listing");
                fault.listing = listing && json_is_true(listing);
                fault.status = static_cast<int>(jsonInteger(entry, "status", 0));
                // Zero means that the fault sets no status; any other number must have three
                // digits.
                if (fault.status != 0 && (fault.status < 100 || fault.status > 999)) throw std::invalid_argument("bad status");
                long long delay = jsonInteger(entry, "delayMs", 0);
                if (delay < 0) throw std::invalid_argument("negative delay");
                fault.delay = std::chrono::milliseconds(delay);
                // Without a count the fault is unlimited, unlike a data port fault below, which
                // then happens once.
                fault.count = static_cast<int>(jsonInteger(entry, "count", -1));
                fault.action = faultActionFromName(jsonString(entry, "action", "none"));
                if (const json_t* value = json_object_get(entry, "value")) fault.value = zureFromJson(value);
                addFault(hostIndex, std::move(fault));
            } catch (const std::exception& e) {
                // Adds the position to the message, as in "faults[2]: bad status". An unknown host
                // or action is reported the same way.
                throw std::invalid_argument("faults[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }
    if (const json_t* values = entries("values")) {
        json_array_foreach(values, i, entry) {
            try {
                if (!json_is_object(entry) || !json_object_get(entry, "value")) throw std::invalid_argument("needs a 'value'");
                setValue(static_cast<int>(jsonInteger(entry, "host", 0)), jsonString(entry, "card"), jsonString(entry, "path"),
                         zureFromJson(json_object_get(entry, "value")));
            } catch (const std::exception& e) {
                throw std::invalid_argument("values[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }
    if (const json_t* portFaults = entries("dataPortFaults")) {
        json_array_foreach(portFaults, i, entry) {
            try {
                if (!json_is_object(entry)) throw std::invalid_argument("not an object");
                DataPortFault fault;
                fault.kind = dataPortFaultKindFromName(jsonString(entry, "kind"));
                fault.count = static_cast<int>(jsonInteger(entry, "count", 1));
                long long value = jsonInteger(entry, "value", 0);
                // Checked as a 64-bit number before the cast, which would otherwise cut 4294967296
                // down to 0.
                if (value < 0 || value > 0xFFFFFFFFLL) throw std::invalid_argument("'value' must fit 32 bits");
                fault.value = static_cast<std::uint32_t>(value);
                fault.banner = jsonString(entry, "banner");
                long long delay = jsonInteger(entry, "delayMs", 50);
                if (delay < 0) throw std::invalid_argument("negative delay");
                fault.delay = std::chrono::milliseconds(delay);
                addDataPortFault(static_cast<int>(jsonInteger(entry, "host", 0)), jsonString(entry, "card"), std::move(fault));
            } catch (const std::exception& e) {
                throw std::invalid_argument("dataPortFaults[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }
    if (const json_t* frozen = entries("frozenHosts")) {
        json_array_foreach(frozen, i, entry) {
            if (!json_is_integer(entry)) throw std::invalid_argument("frozenHosts[" + std::to_string(i) + "] must be an integer");
            freezeHost(static_cast<int>(json_integer_value(entry)), true);
        }
    }
    if (const json_t* stopped = entries("stoppedHosts")) {
        json_array_foreach(stopped, i, entry) {
            if (!json_is_integer(entry)) throw std::invalid_argument("stoppedHosts[" + std::to_string(i) + "] must be an integer");
            // The host is held as well, so a document loaded before start() keeps it from being
            // started there.
            stopHost(static_cast<int>(json_integer_value(entry)));
        }
    }
}

std::vector<LoggedRequest> Simulator::requests() const {
    boost::lock_guard<boost::mutex> lock(logLock_);
    // The caller gets a copy made under the lock, which requests still being served do not change.
    return log_;
}

void Simulator::clearRequests() {
    boost::lock_guard<boost::mutex> lock(logLock_);
    log_.clear();
}

// Takes the largest number of simultaneous requests noted in the log, for the host or for one
// card. Since it reads only the log, clearRequests() also forgets the peaks.
int Simulator::peakConcurrency(int index, const std::string& name) const {
    boost::lock_guard<boost::mutex> lock(logLock_);
    int peak = 0;
    for (const auto& entry : log_) {
        if (entry.host != index) continue;
        if (name.empty()) peak = std::max(peak, entry.concurrentOnHost);
        else if (entry.card == name) peak = std::max(peak, entry.concurrentOnCard);
    }
    return peak;
}

// The common way of HTTP and DDS requests to a card; a null value means a read. The waveform
// output is asked first, then the measurement, and the card answers what neither of them claims.
// cut is set only when a wait was broken off, and the answer is then not meant to be sent.
CardAnswer Simulator::answerCard(Host& h, Card& card, const std::string& path, const zure::Object* value,
                                 const std::function<bool(std::chrono::milliseconds)>& wait, bool& cut) {
    CardAnswer answer;
    // Synchronization is brought forward before the request is answered, so the answer is based on
    // the state after the tick.
    h.sync->tick();
    for (std::size_t c = 0; c < h.cards.size(); ++c)
        if (h.cards[c].get() == &card && h.dacOutputs[c]->serves(path))
            return value ? h.dacOutputs[c]->put(path, *value) : h.dacOutputs[c]->get(path);
    Measurement* measurement = nullptr;
    for (std::size_t c = 0; c < h.cards.size(); ++c)
        if (h.cards[c].get() == &card && h.dataPorts[c]) measurement = &h.dataPorts[c]->measurement();
    // An empty key says that the path is not the measurement's, which also holds for an entry
    // without a data port.
    const std::string key = measurement ? measurement->keyOf(path) : std::string();
    if (key.empty()) {
        if (!value) return card.get(path);
        answer = card.put(path, *value);
        // The measurement keeps its state outside the card, so a reset has to reach it separately,
        // and only after the card has accepted the write.
        if (measurement && answer.status == 200 && path == kCardResetPath) measurement->reset();
        return answer;
    }
    if (!value) return measurement->get(path);
    if (key != "wait_for_records") return measurement->put(path, *value);
    // The card judges the write first, so a refused one returns at once instead of waiting. Its
    // answer is also the one sent when the records are ready.
    if ((answer = card.put(path, *value)).status != 200) return answer;
    std::string refused;
    switch (measurement->waitForRecords(*value, wait, refused)) {
    case Measurement::WaitResult::Ready: break;
    case Measurement::WaitResult::TimedOut:
        // The error is queued before the answer goes out, so a client that reads the queue on
        // seeing this status finds the reason there.
        card.pushError({kWaitTimedOutError, {}});
        answer = CardAnswer{};
        answer.status = kInstrumentErrorStatus;
        answer.noCache = true;
        break;
    case Measurement::WaitResult::Cut: cut = true; break;
    case Measurement::WaitResult::Refused:
        answer.status = 400;
        answer.body = CardAnswer::Body::Text;
        answer.text = refused;
        answer.noCache = true;
        break;
    }
    return answer;
}

// Serves one HTTP request: it is logged, matched against the faults, delayed or held, answered,
// and then altered if a fault asks for it. The early returns set closeWithoutReply, and the log
// entry is completed on all of them.
void Simulator::handle(int hostIndex, HttpExchange& exchange) {
    const HttpRequest& request = exchange.request;
    HttpReply& reply = exchange.reply;
    Host& h = host(hostIndex);

    LoggedRequest entry;
    entry.host = hostIndex;
    entry.connection = request.connectionId;
    entry.sequence = request.sequence;
    entry.method = request.method;
    entry.target = request.target;
    entry.chunked = request.chunked;
    if (const std::string* type = request.header("Content-Type")) entry.contentType = *type;
    if (const std::string* accept = request.header("Accept")) entry.accept = *accept;

    // A query does not take part in the matching; without a '?' the whole target is used. The log
    // keeps the full target.
    std::string target = request.target.substr(0, request.target.find('?'));
    const bool isListing = target == "/card/";
    const bool isDdsEnabled = target == "/dds/enabled";
    if (isDdsEnabled) entry.path = "dds/enabled";
    Card* card = nullptr;
    if (!isListing && startsWith(target, "/card/")) {
        // The name starts at 6, behind "/card/". "/card/slot1_1/trigger/delay" gives "slot1_1" and
        // "trigger/delay", while "/card/slot1_1" has no further slash and ends as "no such card".
        std::size_t slash = target.find('/', 6);
        if (slash != std::string::npos) {
            std::string name = target.substr(6, slash - 6);
            for (const auto& c : h.cards)
                if (c->name() == name) card = c.get();
            if (card) {
                entry.card = name;
                entry.path = target.substr(slash + 1);
            }
        }
    }

    const bool isPut = request.method == "PUT";
    int bodyStatus = 0;  // a refused write body: its status
    std::string bodyError;
    if (isPut) {
        const std::string* contentType = request.header("Content-Type");
        // The result is only noted here and used further down, so a bad body does not keep the
        // request from being logged or from meeting a fault. A body that cannot be decoded gives
        // 400 even if its content type is wrong too.
        if (!decodeBody(request.body, entry.value, bodyError)) {
            bodyStatus = 400;
        } else if (!(contentType && startsWith(*contentType, "application/zure"))) {
            bodyStatus = 415;
            bodyError = "a write carries Content-Type: application/zure";
        }
    }

    std::uint64_t index;
    {
        boost::lock_guard<boost::mutex> lock(logLock_);
        index = nextIndex_++;
        entry.index = index;
        // The counts include this request, so a request served alone is logged with 1.
        entry.concurrentOnHost = ++h.inProgress;
        entry.concurrentOnCard = ++h.inProgressByCard[entry.card];
        entry.arrived = std::chrono::steady_clock::now();
        log_.push_back(entry);
        // Only the logged copy is masked; entry keeps the written value, which the card still
        // needs. Both steps happen under one lock, so requests() does not return the value in
        // between.
        if (isFactoryReplacePath(entry.path)) log_.back().value = zure::Object("***");
    }
    // Closes the log entry however the handling ends.
    struct Finish {
        Simulator& sim;
        Host& host;
        const std::string& card;
        std::uint64_t index;
        // Held by reference, so the destructor logs the status as it stands at the end and not the
        // one at this point.
        const HttpReply& reply;
        ~Finish() {
            boost::lock_guard<boost::mutex> lock(sim.logLock_);
            --host.inProgress;
            --host.inProgressByCard[card];
            // The search runs from the back, where recent entries are. clearRequests() may have
            // removed the entry meanwhile; the counts above still go down.
            for (auto it = sim.log_.rbegin(); it != sim.log_.rend(); ++it) {
                if (it->index != index) continue;
                it->status = reply.closeWithoutReply ? 0 : reply.status;
                it->answered = std::chrono::steady_clock::now();
                break;
            }
        }
    } finish{*this, h, entry.card, index, reply};

    Fault fault;
    // The fault is counted now, at arrival, even if the request is later given up before the fault
    // shows.
    const bool faulted = takeFault(hostIndex, entry, isListing, fault);
    if (faulted) {
        boost::lock_guard<boost::mutex> lock(logLock_);
        for (auto it = log_.rbegin(); it != log_.rend(); ++it)
            if (it->index == index) {
                it->faulted = true;
                break;
            }
    }
    // The general latency comes before the fault's own delay and adds to it: 5 ms and 50 ms hold
    // the request for 55 ms before the card sees it. No lock is held meanwhile, so other requests
    // go on. A wait that returns false ends the request without a reply.
    const std::chrono::microseconds latency = replyLatency();
    if (latency.count() > 0 && !exchange.waitFor(latency)) {
        reply.closeWithoutReply = true;
        return;
    }
    if (faulted && fault.delay.count() > 0 && !exchange.waitFor(fault.delay)) {
        reply.closeWithoutReply = true;
        return;
    }
    // A request that reaches a frozen host, or whose answer is due while it is frozen, is held;
    // a peer that gives up on it closes the connection, which ends the hold.
    const auto heldWhileFrozen = [&] {
        // The flag is looked at again every 20 ms, so a thawed host goes on with its held requests
        // about that soon.
        while (h.frozen)
            if (!exchange.waitFor(std::chrono::milliseconds(20))) return false;
        return true;
    };
    if (!heldWhileFrozen()) {
        reply.closeWithoutReply = true;
        return;
    }
    if (faulted && fault.action == FaultAction::CloseWithoutReply) {
        reply.closeWithoutReply = true;
        return;
    }

    CardAnswer answer;
    auto refuse = [&answer](int status, std::string text) {
        answer.status = status;
        answer.body = CardAnswer::Body::Text;
        answer.text = std::move(text);
    };
    // A fault with a status answers in place of the card, so a write that meets one changes
    // nothing.
    if (faulted && fault.status != 0) {
        refuse(fault.status, "simulated fault");
        // HTTP allows no body with these statuses.
        if (fault.status == 204 || fault.status == 304 || fault.status < 200) answer.body = CardAnswer::Body::None;
    } else if (request.method != "GET" && !isPut) {
        refuse(405, "only GET and PUT are served");
        reply.headers.emplace_back("Allow", "GET, PUT");
    } else if (isListing) {
        if (isPut) {
            refuse(405, "the card listing is read, not written");
        } else {
            answer.body = CardAnswer::Body::Zure;
            answer.value.resize(0);
            // The listing marks each card as a directory with a slash, which the DDS listing in
            // ddsServe() leaves out.
            for (std::size_t c = 0; c < h.cards.size(); ++c) answer.value[c] = zure::Object(h.cards[c]->name() + "/");
        }
    } else if (isDdsEnabled) {
        const int enabled = h.ddsEnabled;
        if (enabled < 0) {
            refuse(404, "no such path");
        } else if (isPut) {
            refuse(405, "dds/enabled is read, not written");
        } else {
            answer.body = CardAnswer::Body::Zure;
            answer.value = zure::Object(enabled == 1);
        }
        answer.noCache = true;
    } else if (!card) {
        refuse(404, "no such card");
    } else if (bodyStatus != 0) {
        refuse(bodyStatus, bodyError);
    } else {
        bool cut = false;
        // The wait goes through the exchange, so a long "wait_for_records" ends when the exchange
        // reports that it is over; cut then leads to closing without a reply.
        answer = answerCard(h, *card, entry.path, isPut ? &entry.value : nullptr,
                            [&exchange](std::chrono::milliseconds d) { return exchange.waitFor(d); }, cut);
        if (cut) {
            reply.closeWithoutReply = true;
            return;
        }
        // Unlike the delay above, this one comes after the card has acted, so a client that gives
        // up during it has still changed the card.
        if (faulted && fault.answerDelay.count() > 0 && !exchange.waitFor(fault.answerDelay)) {
            reply.closeWithoutReply = true;
            return;
        }
    }
    // A real refusal also goes into the card's error queue, including one for a bad body. A status
    // made up by a fault does not, because the card never saw that write.
    if (isPut && card && answer.status >= 400 && !(faulted && fault.status != 0))
        card->pushError({kWriteRefusedError, {"PUT " + entry.path + ": " + answer.text}});

    // Only a zure value can be exchanged. Texts and answers without a body go out unchanged.
    if (faulted && answer.body == CardAnswer::Body::Zure) {
        if (fault.action == FaultAction::WrongKind) answer.value = otherKind(answer.value);
        if (fault.action == FaultAction::ReplaceValue) answer.value = fault.value;
    }

    reply.status = answer.status;
    // The body stays as it is and just the Content-Type is left out.
    const bool untyped = faulted && fault.action == FaultAction::Untyped;
    switch (answer.body) {
    case CardAnswer::Body::Zure:
        reply.body = encodeBody(answer.value);
        if (!untyped) reply.headers.emplace_back("Content-Type", "application/zure");
        break;
    case CardAnswer::Body::Text:
        reply.body = answer.text;
        if (!untyped) reply.headers.emplace_back("Content-Type", "text/plain");
        break;
    case CardAnswer::Body::None:
        break;
    }
    if (answer.noCache) reply.headers.emplace_back("Cache-Control", "no-cache");
    // Several paths go into one header, joined by ", ".
    if (!answer.invalidate.empty()) {
        std::string items;
        for (const auto& item : answer.invalidate) items += (items.empty() ? "" : ", ") + item;
        reply.headers.emplace_back("X-Cache-Invalidate", items);
    }
    // Checked a second time because the host may have been frozen while the answer was made. The
    // card has already carried out the write by then.
    if (!heldWhileFrozen()) {
        reply.closeWithoutReply = true;
        return;
    }
    if (faulted) {
        // These change the finished bytes, so they come after the encoding. A body of 11 bytes is
        // cut to 5 by TruncatedBody, while CloseMidReply leaves it whole and sets a limit of 5.
        switch (fault.action) {
        case FaultAction::TrailingBytes: reply.body.push_back('\x7e'); break;
        case FaultAction::TruncatedBody: reply.body.resize(reply.body.size() / 2); break;
        case FaultAction::CloseMidReply: reply.bodyLimit = static_cast<long long>(reply.body.size() / 2); break;
        default: break;
        }
    }
}

}  // namespace halqsim
