// The protocol (LNP) side of connection set-up: confirming or discovering the units of hosts that
// did not answer card discovery, and the long-lived session held over all protocol cards.

#include <cstdio>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"
#include "transport/ExchangeGrace.h"
#include "transport/InternalException.h"
#include "transport/LnpClient.h"

namespace {

// Settles which units of each host take part and opens one session over all of them.
// initLnpClients confirms listed units through queryLnpNodes or finds them through
// discoverLnpUnits, each using a short probe session; simulated units are not probed. It then
// records cards and node numbers and opens the lasting session from descriptors in that same
// order. The member lnpSession serves probes and lasting session in turn, and a due stop takes
// precedence over a protocol error.
constexpr int32_t kDiscoveryUnits = 255;
// Used by setLnpTimeout in place of a zero or negative value.
constexpr int64_t kDefaultLnpTimeoutMs = 25000;
// These flag sets are for the lasting session only; probes are opened with flags 0.
constexpr uint32_t kLongLivedFlags = kLnpSkipUnexpected;
constexpr uint32_t kSimulatedFlags = kLnpSkipUnexpected | kLnpNoTraffic | kLnpOpenNoConnections;

// Descriptors with stable addresses: lnpOpen links them into its result lists.
class SpecList {
public:
    // The capacity has to cover every later add: if the vector grew, its elements would move and
    // the links already in the list would point to freed memory. Only input is initialized here;
    // the other two lists are handed to lnpOpen.
    explicit SpecList(size_t capacity) { specs.reserve(capacity); lnpListInit(&input); }

    // The order of calls fixes the node numbers: the first text added is node 0, the next node 1.
    void add(const std::string& text)
    {
        specs.emplace_back();
        // A text too long for a descriptor is still added, so that indices stay equal to the
        // session's node indices; lnpOpen then fails it.
        lnpSpecInit(&specs.back(), text.c_str());
        lnpAppendSpec(&input, &specs.back());
    }
    size_t size() const { return specs.size(); }

    LnpList input{};
    LnpList usable{};
    LnpList failed{};

private:
    std::vector<LnpNodeSpec> specs;
};

// Closes a probe session on every way out of the probe.
class SessionGuard {
public:
    explicit SessionGuard(LnpSession*& held) : session(held) {}
    ~SessionGuard()
    {
        if (session != nullptr) lnpClose(session);
    }
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

private:
    LnpSession*& session;
};

// Each text that as a whole is a decimal 32-bit integer (optional sign, then digits).
std::set<int32_t> moduleCodes(const TextList& texts)
{
    std::set<int32_t> codes;
    for (const std::string& text : texts) {
        size_t i = 0;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        // Skips an empty text or a lone sign, which would otherwise pass the loop untouched and
        // count as 0.
        if (i == text.size()) continue;
        int64_t value = 0;
        bool ok = true;
        for (; i < text.size() && ok; ++i) {
            ok = text[i] >= '0' && text[i] <= '9';
            value = value * 10 + (text[i] - '0');
            // Stops long before 64 bits overflow, yet lets 2147483648 through, as that is the
            // magnitude of the lowest 32-bit number. Without a minus sign it is refused by the
            // final range check.
            if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) ok = false;
        }
        if (negative) value = -value;
        if (ok && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
            codes.insert(static_cast<int32_t>(value));
    }
    return codes;
}

bool isUnitNumber(const std::string& unit)
{
    // Nine digits at most, so the number fits in 32 bits; leading zeros are accepted.
    if (unit.empty() || unit.size() > 9) return false;
    for (char c : unit)
        if (c < '0' || c > '9') return false;
    return true;
}

TextList toTextList(const std::vector<std::string>& texts) { return TextList(texts.begin(), texts.end()); }

// What a protocol result means to the user whose open failed.
std::string lnpResultText(int32_t result)
{
    switch (result) {
    case kLnpRefused: return "connection refused";
    case kLnpTimeout:
    case kLnpPlatformTimeout: return "timed out";
    case kLnpConnectionLost:
    case kLnpNotConnected: return "connection lost";
    case kLnpHostUnreachable:
    case kLnpNetworkUnreachable: return "host unreachable";
    default: {
        // The longest text is 25 characters plus the terminator. The cast prints a negative result
        // as its bit pattern, so -2 reads 0xFFFFFFFE.
        char text[32];
        std::snprintf(text, sizeof text, "protocol error 0x%08X", static_cast<uint32_t>(result));
        return text;
    }
    }
}

// The open's result for the descriptor at `index`: the failure lnpOpen gave it, else `fallback`.
int32_t openResult(LnpList& failed, int32_t index, int32_t fallback)
{
    // A node that failed to open also fails its receive later; the status stored at open says why,
    // so it is preferred to the receive's result.
    for (LnpNodeSpec* spec = lnpFirstSpec(&failed); spec != nullptr; spec = lnpNextSpec(&failed, spec))
        if (spec->index == index && spec->status != 0) return spec->status;
    return fallback;
}

} // namespace

std::string ClientManager::lnpDescriptor(const std::string& host, const std::string& unit) const
{
    // The host text may carry the HTTP port of the resource ("127.0.0.1:8080"); the protocol has
    // its own port.
    return HostFromAddress(host) + " " + std::to_string(lnpPort) + " " + unit;
}

// An empty unit leaves the unit out of the text; discovery uses this when the failure concerns the
// whole host.
std::string ClientManager::lnpCause(const std::string& host, const std::string& unit, const std::string& what) const
{
    return HostFromAddress(host) + ":" + std::to_string(lnpPort) + (unit.empty() ? "" : " unit " + unit) +
           " over LNP: " + what;
}

// Splits the millisecond limit into the session's two fields: 2500 becomes 2 seconds and 500000000
// nanoseconds. It needs an open session, so the limit does not cover lnpOpen itself.
void ClientManager::startProbe(LnpSession* session) const
{
    const auto limit = lnpProbeTimeout.count();
    session->timeoutSeconds = static_cast<int32_t>(limit / 1000);
    session->timeoutNanoseconds = static_cast<int32_t>(limit % 1000 * 1000000);
}

LnpSession* ClientManager::getLnpClient() { return lnpSession; }

// Null means that no session is held, so a second call does nothing.
void ClientManager::closeLnpClient()
{
    if (lnpSession != nullptr) lnpClose(lnpSession);
    lnpSession = nullptr;
}

void ClientManager::setTimeout(int32_t milliseconds) { setLnpTimeout(int64_t{milliseconds}); }

void ClientManager::setLnpTimeout(int64_t milliseconds)
{
    // Without a session the value is dropped, not kept for a later one.
    if (lnpSession == nullptr) return;
    if (milliseconds <= 0) milliseconds = kDefaultLnpTimeoutMs;
    // Both parts are kept as 32-bit numbers; a value whose seconds do not fit is refused.
    const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(milliseconds / 1000));
    const auto nanoseconds = static_cast<int32_t>(static_cast<uint32_t>((milliseconds % 1000) * 1000000));
    if (seconds < 0 || nanoseconds < 0) raise(E_HALQDSA_INTERNAL, "Failed to set LNP timeout");
    lnpSession->timeoutSeconds = seconds;
    lnpSession->timeoutNanoseconds = nanoseconds;
}

// Gives 0 when no session is held; otherwise whole milliseconds, so 2 seconds and 500000000
// nanoseconds give 2500.
uint64_t ClientManager::getLnpTimeout()
{
    if (lnpSession == nullptr) return 0;
    return static_cast<uint64_t>(int64_t{lnpSession->timeoutSeconds} * 1000 +
                                 lnpSession->timeoutNanoseconds / 1000000);
}

int32_t ClientManager::getTimeout() { return static_cast<int32_t>(static_cast<uint32_t>(getLnpTimeout())); }

// Returns normally only if every listed unit answered with an expected module code; the first one
// that did not is raised with its cause. It replaces any session held before.
void ClientManager::queryLnpNodes(const std::string& host, const TextList& units, const TextList& expectedCodes)
{
    closeLnpClient();
    if (units.empty()) raise(E_HALQDSA_NO_MODULES_INITIALIZED, "");
    const std::set<int32_t> expected = moduleCodes(expectedCodes);
    const ExchangeStops* stops = sessionStops();
    exchangegrace::beginRun(stops);

    SpecList specs(units.size());
    // Descriptors follow the order of units, so node i is units[i]; the error text below depends
    // on it.
    for (const std::string& unit : units) specs.add(lnpDescriptor(host, unit));
    if (lnpOpen(&lnpSession, 0, &specs.input, &specs.usable, &specs.failed, stops) != 0) {
        lnpSession = nullptr;
        raise(E_HALQDSA_INTERNAL, "LNP Client init failed");
    }
    SessionGuard guard(lnpSession);
    startProbe(lnpSession);
    // A protocol wait that ended to give way to a stop ends the set-up as an abandoned HTTP
    // exchange does, whatever the wait's own result said.
    exchangegrace::giveWayIfDue(stops);

    const auto count = static_cast<int32_t>(specs.size());
    // All queries go out before the first reply is awaited, so the units can work on them at the
    // same time.
    for (int32_t i = 0; i < count; ++i) lnpSend(lnpSession, i, kLnpUnitQuery, "");
    for (int32_t i = 0; i < count; ++i) {
        // These defaults stand when a reply carries no fields: status 0 is accepted, and module
        // code 0 passes only if it is among the expected codes.
        int32_t status = 0;
        int32_t module = 0;
        int32_t node = i;
        const int32_t fields = lnpReceive(lnpSession, &node, kLnpUnitQueryReply, "%4 %4", &status, &module);
        // A receive may have failed because of a stop, so that is tested before the failure is
        // blamed on the unit.
        if (fields < 0) exchangegrace::giveWayIfDue(stops);
        std::string wrong;
        if (fields < 0)
            wrong = lnpResultText(openResult(specs.failed, i, fields));
        else if (fields != 0 && fields != 2)
            wrong = "malformed reply";
        else if (status < 0)
            wrong = "answered status " + std::to_string(status);
        else if (expected.count(module) == 0)
            wrong = "answered module code " + std::to_string(module);
        if (!wrong.empty())
            raise(E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT,
                  " (" + lnpCause(host, units[static_cast<size_t>(i)], wrong) + ")");
    }
}

// Asks units 0 to 254 and reads the replies in order up to the first one that ends the scan. If
// units 0, 1 and 3 have expected codes, 2 an unexpected one and 4 reports no such module, the
// result is "0", "1", "3". Finding none is an error.
TextList ClientManager::discoverLnpUnits(const std::string& host, const TextList& expectedCodes)
{
    closeLnpClient();
    const std::set<int32_t> expected = moduleCodes(expectedCodes);
    const ExchangeStops* stops = sessionStops();
    exchangegrace::beginRun(stops);

    SpecList specs(kDiscoveryUnits);
    for (int32_t u = 0; u < kDiscoveryUnits; ++u) specs.add(lnpDescriptor(host, std::to_string(u)));
    if (lnpOpen(&lnpSession, 0, &specs.input, &specs.usable, &specs.failed, stops) != 0) {
        lnpSession = nullptr;
        raise(E_HALQDSA_INTERNAL, "LNP Client init failed");
    }
    TextList found;
    std::string ended = "no unit answered a supported module code";
    {
        SessionGuard guard(lnpSession);
        startProbe(lnpSession);
        exchangegrace::giveWayIfDue(stops);
        for (int32_t u = 0; u < kDiscoveryUnits; ++u) lnpSend(lnpSession, u, kLnpUnitQuery, "");
        for (int32_t u = 0; u < kDiscoveryUnits; ++u) {
            int32_t status = 0;
            int32_t module = -1;
            int32_t node = u;
            const int32_t fields = lnpReceive(lnpSession, &node, kLnpUnitQueryReply, "%4 %4", &status, &module);
            if (fields < 0) exchangegrace::giveWayIfDue(stops);
            // Only unit 0's failure replaces the general cause: if even the first unit cannot be
            // reached, the connection is the likelier explanation. A failure further on simply
            // ends the scan.
            if (fields < 0 && u == 0) ended = lnpResultText(openResult(specs.failed, u, fields));
            // A failed or malformed reply, a negative status or a missing module ends the scan, so
            // units after such a gap are not found. An unexpected code only leaves its unit out.
            if ((fields != 0 && fields != 2) || status < 0 || module == kLnpNoSuchModule) break;
            if (expected.count(module) != 0) found.push_back(std::to_string(u));
        }
    }
    if (found.empty()) raiseNoModulesAt(host, lnpCause(host, "", ended));
    return found;
}

// Turns each host and unit list into cards and appends them to cards, then opens the lasting
// session. Each card takes one node and each host one more after its cards: units 1 and 2 on host
// A and unit 5 on host B give nodes 0 and 1, A's host node 2, then 3 and B's host node 4.
void ClientManager::initLnpClients(const TextList& hostList, const TextList& unitLists)
{
    if (hostList.empty() && !simulate) return;

    // Ordered by host, then unit list; a pair named twice counts once.
    std::set<std::pair<std::string, std::string>> pairs;
    if (simulate) {
        const std::vector<std::string>& slotLists = owner->SlotLists();
        // The set sorts by text, so with more than ten lists "SIM10" comes before "SIM2", and the
        // cards follow that order.
        for (size_t i = 0; i < slotLists.size(); ++i) pairs.emplace("SIM" + std::to_string(i), slotLists[i]);
    } else {
        for (size_t i = 0; i < hostList.size(); ++i)
            pairs.emplace(hostList[i], i < unitLists.size() ? unitLists[i] : std::string());
    }
    const TextList expected = toTextList(owner->GetExpectedModuleCodes());

    std::vector<std::string> descriptors;
    int32_t node = 0;
    for (const auto& [host, unitList] : pairs) {
        TextList units;
        if (simulate) {
            units = SplitText(unitList, ',');
            // Simulated units are not queried, so the form of the number is all that is checked.
            for (const std::string& unit : units)
                if (!isUnitNumber(unit)) raise(E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT, "");
        } else if (!unitList.empty()) {
            units = SplitText(unitList, ',');
            // Raises unless all listed units are confirmed, so the cards below are made only from
            // units that answered.
            queryLnpNodes(host, units, expected);
        } else {
            units = discoverLnpUnits(host, expected);
        }
        // Collected because the host node's number is known only after all of the host's units
        // have been numbered.
        TextList hostCards;
        for (const std::string& unit : units) {
            const std::string card = CollapseSlashes(host + "/" + unit + "/");
            descriptors.push_back(lnpDescriptor(host, unit));
            lnpCards.emplace(card, unit);
            lnpCardNodes.emplace(card, node);
            ++node;
            cards.push_back(card);
            hostCards.push_back(card);
        }
        // The extra node addresses unit 0 of the host, even if unit 0 already has a card. Each
        // push to descriptors has to be matched by one step of node, or the stored numbers would
        // point at other units.
        descriptors.push_back(lnpDescriptor(host, "0"));
        for (const std::string& card : hostCards) lnpHostNodes.emplace(card, node);
        ++node;
    }

    closeLnpClient();
    SpecList specs(descriptors.size());
    for (const std::string& text : descriptors) specs.add(text);
    const ExchangeStops* stops = sessionStops();
    exchangegrace::beginRun(stops);
    if (lnpOpen(&lnpSession, simulate ? kSimulatedFlags : kLongLivedFlags, &specs.input, &specs.usable,
                &specs.failed, stops) != 0) {
        lnpSession = nullptr;
        raise(E_HALQDSA_INTERNAL, "LNP client init failed");
    }
    if (!lnpListEmpty(&specs.failed)) {
        // Closed before the stop check, which may leave the method by an exception; no partly
        // opened session is kept.
        closeLnpClient();
        // Connects cut short by a stop leave their nodes failed: the stop, not the list, ends it.
        exchangegrace::giveWayIfDue(stops);
        raise(E_HALQDSA_INTERNAL, "Guaranteed-right list of OK nodes was wrong");
    }
}
