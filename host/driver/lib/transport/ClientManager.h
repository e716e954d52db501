#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "transport/LnpProtocol.h"
#include "transport/ZureObject.h"

class ErrorStore;
class ExchangeStops;
struct LnpSession;

// What the client manager reads of the driver session that owns it. The session implements it; the
// manager keeps a plain pointer and never owns the session.
class ClientManagerOwner {
public:
    virtual ~ClientManagerOwner() = default;

    virtual ErrorStore& GetErrorStore() = 0;
    // One comma-separated slot list per host, from the DriverSetup "slots" option. Connection set-up
    // fills it when simulating without that option.
    virtual std::vector<std::string>& SlotLists() = 0;
    // Instance text of the resource entries, written by connection set-up.
    virtual std::string& ConnectionText() = 0;
    // Card type texts that discovery accepts (a card lists one of them followed by "/").
    virtual std::vector<std::string> GetSupportedCardTypes() = 0;
    // Module codes a protocol unit must report. The card types are names, so by default no decimal
    // code comes from them; a session that knows the codes overrides this.
    virtual std::vector<std::string> GetExpectedModuleCodes() { return GetSupportedCardTypes(); }
    // The session's stops, which the exchanges give way to (ExchangeStops.h); null: none.
    virtual ExchangeStops* GetExchangeStops() { return nullptr; }
};

// One card of the slot map. The key is the card number of repeated-capability names ("102!CH1")
// and of the stream map.
struct ResourceEntry {
    std::string name;
    int32_t key = 0;
    int32_t index = 0;
    int32_t slot = 0;
    int32_t inst = 0;

    ResourceEntry() = default;
    ResourceEntry(std::string cardName, int32_t cardIndex, int32_t cardSlot, int32_t cardInst);
};

using TextList = std::deque<std::string>;
using ValueList = std::deque<zure::Object>;

// The reads, writes, address groups and card discovery, which each transport does its own way:
// pure in the base, and each manager declares them all with HALQ_CLIENT_MANAGER_TRANSPORT(, override).
#define HALQ_CLIENT_MANAGER_TRANSPORT(Virtual, Ending)                                                                \
    Virtual void reset() Ending;                                                                                      \
    Virtual int32_t addAddressGroup(TextList bases) Ending;                                                           \
    Virtual TextList getAddressGroup(int32_t group) Ending;                                                           \
    Virtual void getGroupPaths(int32_t group, const TextList& paths, ValueList& values) Ending;                       \
    Virtual void getGroupFiltered(int32_t group, const std::string& filter, const std::string& path,                  \
                                  zure::Object& value) Ending;                                                        \
    Virtual void getGroup(int32_t group, const std::string& path, ValueList& values) Ending;                          \
    Virtual void getUrls(const TextList& urls, ValueList& values) Ending;                                             \
    Virtual void getUrlValues(const std::string& url, ValueList& values) Ending;                                      \
    Virtual void getUrl(const std::string& url, zure::Object& value) Ending;                                          \
    Virtual void putGroupPaths(int32_t group, const TextList& paths, const ValueList& values) Ending;                 \
    Virtual void putGroupPathsValue(int32_t group, const TextList& paths, const zure::Object& value) Ending;          \
    Virtual void putGroupFiltered(int32_t group, const std::string& filter, const std::string& path,                  \
                                  const zure::Object& value) Ending;                                                  \
    Virtual void putGroupValues(int32_t group, const std::string& path, const ValueList& values) Ending;              \
    Virtual void putGroup(int32_t group, const std::string& path, const zure::Object& value) Ending;                  \
    Virtual void putUrls(const TextList& urls, const ValueList& values) Ending;                                       \
    Virtual void putUrlsValue(const TextList& urls, const zure::Object& value) Ending;                                \
    Virtual void putUrlValues(const std::string& url, const ValueList& values) Ending;                                \
    Virtual void putUrl(const std::string& url, const zure::Object& value) Ending;                                    \
    Virtual void discoverCards(const TextList& hosts, const TextList& slotLists, TextList& unreachedHosts,            \
                               TextList& unreachedSlotLists) Ending;

// The instrument model's door to the modules: reads and writes by URL, base list and address group,
// plus the connection results (cards, slot map, hosts) and the protocol session of connection
// set-up. No lock: every call runs under the driver object's lock.
class ClientManager {
public:
    explicit ClientManager(ClientManagerOwner* owner);
    virtual ~ClientManager();

    ClientManager(const ClientManager&) = delete;
    ClientManager& operator=(const ClientManager&) = delete;

    virtual void connect(TextList& entries);
    HALQ_CLIENT_MANAGER_TRANSPORT(virtual, = 0)
    virtual int32_t createGroup(const TextList& bases, const std::string& suffix);
    virtual int32_t createCardGroup(const std::string& suffix);
    virtual std::string getCardAddress(const std::string& address);
    // The cards of the configuration service, in card order: every card but the protocol cards,
    // which no group holds and no URL of a card reaches.
    TextList serviceCards() const;
    virtual void getFromBases(const TextList& bases, const std::string& path, ValueList& values);
    virtual void putToBases(const TextList& bases, const std::string& path, const ValueList& values);
    virtual void putToBasesValue(const TextList& bases, const std::string& path, const zure::Object& value);
    virtual LnpSession* getLnpClient();
    virtual void closeLnpClient();
    virtual void setTimeout(int32_t milliseconds);
    virtual void setLnpTimeout(int64_t milliseconds);
    virtual uint64_t getLnpTimeout();
    virtual int32_t getTimeout();
    // Drops the answers kept for later reads, so that the next read of every path asks the module
    // (a reset lays the session out from what the modules answer now). Nothing is kept by default.
    virtual void forgetAnswers() {}
    virtual void initLnpClients(const TextList& hosts, const TextList& unitLists);
    virtual void queryLnpNodes(const std::string& host, const TextList& units, const TextList& expectedCodes);
    virtual TextList discoverLnpUnits(const std::string& host, const TextList& expectedCodes);
    virtual void buildSlotMap();
    virtual void buildSlotLists(const TextList& entries);
    virtual void addHost(const std::string& host);
    virtual void addFailedHost(const std::string& address);

    // Host text with optional ":port" -> dotted IPv4 (or the name as written when it has no IPv4
    // address) followed by the port part.
    std::string resolveHost(const std::string& host);

    TextList cards;
    std::map<std::string, std::string> cardSlotNames;
    std::map<std::string, std::string> cardTypes;
    std::map<std::string, ResourceEntry> cardEntries;
    std::map<int32_t, std::string> cardsByKey;
    std::map<std::string, int32_t> lnpHostNodes;
    std::map<std::string, std::string> lnpCards;
    std::map<std::string, int32_t> lnpCardNodes;
    TextList hosts;
    TextList failedHosts;
    // Why discovery could not reach a host over HTTP ("127.0.0.1:8080: connection refused"), by
    // host: the text a "no modules" failure of that host carries, so the user sees what refused.
    std::map<std::string, std::string> unreachedCauses;
    bool simulate = false;
    int32_t allCardsGroup = 0;
    int32_t commonGroup = 0;
    ClientManagerOwner* owner = nullptr;
    std::string localAddress;
    LnpSession* lnpSession = nullptr;
    // TCP port of the protocol probes and sessions (the modules serve 7117); the session sets it
    // from its LNPPort option at every Initialize.
    int32_t lnpPort = kLnpDefaultPort;
    // How long a probe waits for a unit's reply: the session's time limit at open, since the
    // LnpTimeout option applies to the long-lived session only.
    std::chrono::milliseconds lnpProbeTimeout{25000};
    // The owner's stops, which the exchanges give way to (ExchangeStops.h); null: none.
    ExchangeStops* sessionStops() const;
    // Listings of address groups read ahead in one round (ListingsAhead in IndependentReads.h),
    // each taken by the next GetGroupListing of its group: what that read delivered or threw.
    struct ListingAhead {
        ValueList values;
        std::exception_ptr failure;
    };
    std::map<int32_t, ListingAhead> listingsAhead;

protected:
    // Node descriptor text "host port unit" of a protocol unit.
    std::string lnpDescriptor(const std::string& host, const std::string& unit) const;
    // "host:port unit u over LNP: what" (no unit part for an empty `unit`), the cause a failed probe
    // reports.
    std::string lnpCause(const std::string& host, const std::string& unit, const std::string& what) const;
    // Gives a probe session the probe's time limit.
    void startProbe(LnpSession* session) const;
    // InternalException with `code` and the owner's message for it, `argument` as first text.
    [[noreturn]] void raise(int32_t code, const std::string& argument) const;
    // The "no modules" failure of `host`, with the cause discovery recorded for it and then
    // `laterCause` (what the protocol road met), so the user sees why each road failed.
    [[noreturn]] void raiseNoModulesAt(const std::string& host, const std::string& laterCause = {}) const;
    // The card names of a resource's slot list ("101,201" or "slot1_1,...") in its order; a bad
    // item raises its resource-text failure.
    std::vector<std::string> slotCardNames(const std::string& slotList) const;
    // Empties the connection results both managers share.
    void clearConnectionFields();
    // Refuses a resource that names one card twice, naming the entries: two entries whose hosts
    // are one endpoint (the resolved address and port, the HTTP port filled in where an entry
    // names none) and one of which takes every card or whose slot lists share a card, or one
    // entry whose slot list repeats a card. `hosts` and `slotLists` are the entries' resolved
    // hosts and slot lists, in entry order.
    void refuseCardsNamedTwice(const TextList& entries, const TextList& hosts, const TextList& slotLists) const;
};

// Resource-text parsers used by connection set-up and discovery. They raise ResourceTextError,
// which the client manager turns into InternalException with the owner's message for the code.
struct ResourceTextError {
    int32_t code = 0;
    std::string argument;
};

// The first usable local IPv4 address in dotted form, empty when no interface qualifies.
std::string FindLocalIPAddress();

// Removes "TCPIP..::" and "::INSTR" decorations in place; returns the instance text ("::inst<n>").
std::string NormalizeResourceEntries(TextList& entries);

// Position of the "::" that starts the slot part of an entry, or npos when the entry has none
// (the last "::" must lie after a bracketed IPv6 literal's "]").
size_t FindSlotPart(const std::string& entry);

// A numeric slot item N (slot x 100 + instance) as the card name "slot<N/100>_<N%100>"; items naming
// "slot" or "inst" are returned as written. Non-numeric or out-of-range items are refused.
std::string SlotItemToCardName(const std::string& item);

// The slot-list text of a new-style slot part when simulating ("slot1_1,slot2_1" -> "101,201").
std::string SlotPartToSlotList(const std::string& slotPart);

// A card discovery listing element names a card when it is "<name>/" with a name of [A-Za-z0-9_.-]
// that is not "." or "..": the name becomes a path segment of every later URL of that card.
bool IsCardListingName(const std::string& element);

// Slot and instance numbers a card name carries, before host numbering is applied.
struct CardNameNumbers {
    enum Form { Digits, SlotOnly, SlotInstance } form = Digits;
    int32_t slot = 0;     // SlotInstance: the number before "_"
    int32_t instance = 0; // Digits: all digits of the name; SlotOnly/SlotInstance: the number after
    bool hasInst = false; // the name contains "inst"
};
CardNameNumbers ParseCardName(const std::string& name);

// The host of a card address: the text before the first "/", without its ":port" (a bracketed
// IPv6 host is kept up to its "]").
std::string HostFromAddress(const std::string& address);
// slot x 100 + instance; a key beyond 32 bits is refused (ResourceTextError).
int32_t CardKey(int64_t slot, int64_t inst, const std::string& card);

// Every "//" replaced by "/" (runs collapse to one).
std::string CollapseSlashes(const std::string& text);
// Split at every `separator`; empty pieces are kept, an empty text gives one empty piece.
TextList SplitText(const std::string& text, char separator);
