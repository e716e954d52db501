// Connection set-up of the client manager: resource entries -> resolved hosts -> discovered and
// protocol cards -> the two session-wide groups and the slot map.

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "platform/NetAddress.h"
#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

// Turns resource entries into cards that can be looked up by slot and instance. In a real run
// connect resolves each entry to a host, refuses cards named twice and runs card discovery, then
// hands the unreached hosts to the LNP set-up; in simulation the cards come from the slot lists
// alone. These steps fill shared members such as hosts, cards and lnpCards, and buildSlotMap reads
// them last, so it has to run once they are complete. Errors in the resource text travel as
// ResourceTextError and are turned into raise at the method boundaries.
constexpr int32_t E_HALQDSA_SIMULATION_SLOTS_MISSING = static_cast<int32_t>(0x80044424U);

} // namespace

std::string FindLocalIPAddress() { return platform::firstLocalIPv4(); }

std::string ClientManager::resolveHost(const std::string& host)
{
    // With several hosts in the resource the user must be told which one does not resolve.
    const auto raiseUnreachable = [&] { raise(E_HALQDSA_INTERNAL, "hostname unreachable (" + host + ")"); };
    std::string hostPart;
    std::string portPart;
    std::string lookupName;
    if (!host.empty() && host[0] == '[') {
        // A bracketed IPv6 literal keeps its brackets (cards are addressed as "[...]/card/...");
        // only the literal inside, with its "%25" zone separator back to "%", is looked up.
        const size_t close = host.find(']');
        // Must leave the method here: with no closing bracket, close + 1 would wrap to 0 and the
        // host part would come out empty.
        if (close == std::string::npos) raiseUnreachable();
        hostPart = host.substr(0, close + 1);
        portPart = host.substr(close + 1);
        // Only a port may follow the bracket, so "[::1]8080" is refused while "[::1]:8080" passes.
        if (!portPart.empty() && portPart[0] != ':') raiseUnreachable();
        lookupName = host.substr(1, close - 1);
        const size_t zone = lookupName.find("%25");
        if (zone != std::string::npos) lookupName = lookupName.substr(0, zone) + '%' + lookupName.substr(zone + 3);
    } else {
        // The first colon starts the port, so an IPv6 literal has to be bracketed to be read
        // whole. The colon stays in portPart, which lets the result be joined without adding one.
        const size_t colon = host.find(':');
        hostPart = host.substr(0, colon);
        if (colon != std::string::npos) portPart = host.substr(colon);
        lookupName = hostPart;
    }

    std::string dotted;
    const platform::Ipv4Lookup found = platform::resolveIPv4(lookupName, &dotted);
    if (found == platform::Ipv4Lookup::Failed) raiseUnreachable();
    if (found == platform::Ipv4Lookup::Found && host[0] != '[') return dotted + portPart;
    return hostPart + portPart;
}

void ClientManager::connect(TextList& entries)
{
    try {
        localAddress = FindLocalIPAddress();
        std::string& connectionText = owner->ConnectionText();
        std::vector<std::string>& slotLists = owner->SlotLists();
        // connectionText is a reference into the owner, so this also stores the normalized text
        // there.
        connectionText = NormalizeResourceEntries(entries);

        TextList hostList;
        TextList slotListPerHost;
        TextList unreached;
        TextList unreachedSlots;
        if (!simulate) {
            size_t oldStyle = 0;
            for (const std::string& entry : entries) {
                const size_t slotPart = FindSlotPart(entry);
                std::string host;
                // A connection text without slot lists applies to every entry alike: each host
                // gets that text as its list, and a slot part in the entry is only cut off.
                if (!connectionText.empty() && slotLists.empty()) {
                    host = resolveHost(entry.substr(0, slotPart));
                    slotListPerHost.push_back(connectionText);
                } else if (slotPart == std::string::npos) {
                    host = resolveHost(entry);
                    if (slotLists.empty()) {
                        slotListPerHost.emplace_back();
                    } else {
                        // Entries without a slot part take the lists in order: with lists "1,2"
                        // and "3", the first entry gets "1,2" and the second "3". An entry beyond
                        // the last list is an error, not a request for all cards.
                        if (oldStyle >= slotLists.size())
                            raise(E_HALQDSA_INTERNAL, "more resource entries than lists in the slots option");
                        slotListPerHost.push_back(slotLists[oldStyle++]);
                    }
                } else {
                    if (!slotLists.empty())
                        raise(E_HALQDSA_INTERNAL, "Cannot mix new-style and old-style slots string");
                    host = resolveHost(entry.substr(0, slotPart));
                    // The slot part begins with a two-character separator, which is skipped.
                    slotListPerHost.push_back(entry.substr(slotPart + 2));
                }
                // Each entry adds exactly one host and one slot list, so entries, hostList and
                // slotListPerHost share their indices. The duplicate check relies on this to quote
                // the right entry.
                hostList.push_back(host);
                addHost(host);
            }
            refuseCardsNamedTwice(entries, hostList, slotListPerHost);
            discoverCards(hostList, slotListPerHost, unreached, unreachedSlots);
        }
        // Fills the owner's lists in place, which is why the same condition is tested again right
        // after.
        if (simulate && slotLists.empty()) buildSlotLists(entries);
        // Simulated modules come only from the slots named; without any there is nothing to make,
        // and the user is told what to add rather than that no module answered.
        if (simulate && slotLists.empty()) raise(E_HALQDSA_SIMULATION_SLOTS_MISSING, "");

        // A session still held from an earlier set-up is closed, never dropped open.
        closeLnpClient();
        initLnpClients(unreached, unreachedSlots);

        // Tested only now because initLnpClients also appends to cards; before it, an empty list
        // would not yet mean that nothing answered.
        if (cards.empty()) raise(E_HALQDSA_NO_MODULES_INITIALIZED, "");

        TextList direct;
        for (const std::string& card : cards) {
            if (lnpCards.count(card) == 0) {
                direct.push_back(card);
                continue;
            }
            const std::string host = HostFromAddress(card);
            addFailedHost(host);
            // Real hosts were added while the entries were read. Simulated ones first appear here,
            // and buildSlotMap needs them in hosts to give their cards a host index.
            if (simulate) addHost(host);
        }
        allCardsGroup = addAddressGroup(std::move(direct));
        commonGroup = createCardGroup("common/");
        buildSlotMap();
    } catch (const ResourceTextError& error) {
        raise(error.code, error.argument);
    }
}

namespace {

constexpr const char* kHttpDefaultPort = ":80";

// The endpoint a resolved host text names: the host with its port, the HTTP port where none is given.
std::string EndpointOf(const std::string& host)
{
    const size_t close = host.find(']');
    const size_t colon = host.find(':', close == std::string::npos ? 0 : close);
    return colon == std::string::npos ? host + kHttpDefaultPort : host;
}

} // namespace

void ClientManager::refuseCardsNamedTwice(const TextList& entries, const TextList& hostList,
                                          const TextList& slotLists) const
{
    struct Named {
        std::string endpoint;
        // The slot items as written and the cards they name; none: every card of the host.
        TextList items;
        // Parallel to items: items[k] is the text that named cards[k], and the messages below
        // depend on that pairing.
        std::vector<std::string> cards;
    };
    std::vector<Named> named;
    for (size_t i = 0; i < hostList.size(); ++i) {
        Named entry{EndpointOf(hostList[i]), {}, {}};
        if (i < slotLists.size() && !slotLists[i].empty()) {
            entry.items = SplitText(slotLists[i], ',');
            entry.cards = slotCardNames(slotLists[i]);
        }
        // Names are compared, not spellings. When two differently written items mean one card, the
        // message shows both.
        for (size_t a = 0; a < entry.cards.size(); ++a)
            for (size_t b = 0; b < a; ++b)
                if (entry.cards[a] == entry.cards[b])
                    raise(E_HALQDSA_INTERNAL, "the resource entry " + entries[i] + " names card " + entry.items[b] +
                                                  (entry.items[a] == entry.items[b] ? "" : " (" + entry.items[a] + ")") +
                                                  " twice");
        for (size_t j = 0; j < named.size(); ++j) {
            const Named& earlier = named[j];
            if (earlier.endpoint != entry.endpoint) continue;
            const std::string both = "the resource entries " + entries[j] + " and " + entries[i] + " both name ";
            // An entry without cards claims the whole module, so it clashes with any other entry
            // for that endpoint.
            if (earlier.cards.empty() || entry.cards.empty())
                raise(E_HALQDSA_INTERNAL, both + "the module at " + entry.endpoint);
            for (size_t a = 0; a < entry.cards.size(); ++a)
                for (size_t b = 0; b < earlier.cards.size(); ++b)
                    if (entry.cards[a] == earlier.cards[b])
                        raise(E_HALQDSA_INTERNAL, both + "card " + earlier.items[b] + " of the module at " + entry.endpoint);
        }
        // Added only after its own checks, so an entry never meets itself and named[j] belongs to
        // entries[j].
        named.push_back(std::move(entry));
    }
}

// Works in three passes: number each card from its name, move whole hosts whose numbers clash with
// earlier ones, then store the result. A key is slot * 100 + instance, and numbered stays parallel
// to cards throughout.
void ClientManager::buildSlotMap()
{
    struct Numbered {
        int32_t hostIndex;
        // Kept in 64 bits because host indices and shifts are added before the range is checked.
        int64_t slot;
        int64_t inst;
        bool slotInstanceForm;
    };
    const auto hostCount = static_cast<int32_t>(hosts.size());
    std::vector<Numbered> numbered;
    numbered.reserve(cards.size());
    int32_t nextInstance = 1;
    try {
        for (const std::string& card : cards) {
            const std::string hostPart = card.substr(0, card.find('/'));
            // Hosts are compared whole: 10.0.0.1 must not claim the cards of 10.0.0.10.
            const auto found = std::find(hosts.begin(), hosts.end(), hostPart);
            const auto hostIndex = static_cast<int32_t>(found - hosts.begin());

            std::string name;
            const bool isLnp = lnpCards.count(card) != 0;
            if (auto it = cardSlotNames.find(card); it != cardSlotNames.end()) {
                name = it->second;
            } else if (isLnp) {
                name = lnpCards.at(card);
            }
            const CardNameNumbers n = ParseCardName(name);
            Numbered out{hostIndex, 0, n.instance, n.form == CardNameNumbers::SlotInstance};
            // For host index 2, a parsed number 5 gives slot 2 with instance 5 on an LNP card but
            // instance 6 on any other; slot 3 with instance 1 becomes slot 5, instance 1.
            switch (n.form) {
            case CardNameNumbers::Digits:
                if (isLnp) {
                    out.slot = hostIndex;
                } else if (n.hasInst) {
                    out.slot = hostIndex;
                    out.inst = int64_t{n.instance} + 1;
                }
                break;
            case CardNameNumbers::SlotOnly: break;
            case CardNameNumbers::SlotInstance: out.slot = int64_t{n.slot} + hostIndex; break;
            }
            // Cards without an instance share the slot just past the last host index and are
            // counted across all hosts: with two hosts they get slot 2, instances 1, 2 and so on.
            // An instance given as 0 is kept, because hasInst is set.
            if (out.inst == 0 && !n.hasInst) {
                out.slot = hostCount;
                out.inst = nextInstance++;
            }
            numbered.push_back(out);
        }

        // Later hosts are numbered past the slots of earlier ones. The whole host moves, so that
        // no card of it keeps a key that a card of another host already has.
        std::vector<int32_t> hostOrder;
        for (const Numbered& n : numbered)
            if (std::find(hostOrder.begin(), hostOrder.end(), n.hostIndex) == hostOrder.end())
                hostOrder.push_back(n.hostIndex);
        std::set<int64_t> earlierKeys;
        // The minimum means no earlier slot yet. The first host never shifts, so this value does
        // not enter the delta calculation.
        int64_t maxEarlierSlot = std::numeric_limits<int64_t>::min();
        int64_t maxEarlierSlotInstanceSlot = std::numeric_limits<int64_t>::min();
        for (size_t h = 0; h < hostOrder.size(); ++h) {
            bool shift = false;
            bool firstSlotInstanceSeen = false;
            int64_t minSlot = std::numeric_limits<int64_t>::max();
            for (const Numbered& n : numbered) {
                if (n.hostIndex != hostOrder[h]) continue;
                minSlot = std::min(minSlot, n.slot);
                if (h == 0) continue;
                // Only the host's first slot-and-instance card is compared with the highest such
                // slot so far; key clashes are checked for every card.
                if (n.slotInstanceForm && !firstSlotInstanceSeen) {
                    firstSlotInstanceSeen = true;
                    if (n.slot <= maxEarlierSlotInstanceSlot) shift = true;
                }
                if (earlierKeys.count(n.slot * 100 + n.inst) != 0) shift = true;
            }
            // Puts the host's lowest slot just after the highest earlier one: with 4 the highest
            // and 2 the lowest, delta is 3 and the host starts at slot 5. A host already past that
            // point gets 0, not a move backwards.
            int64_t delta = shift ? std::max<int64_t>(0, maxEarlierSlot + 1 - minSlot) : 0;
            // Instances of 100 and more reach into the next slot's keys: move on until free.
            const auto collides = [&](int64_t d) {
                for (const Numbered& n : numbered)
                    if (n.hostIndex == hostOrder[h] && earlierKeys.count((n.slot + d) * 100 + n.inst) != 0) return true;
                return false;
            };
            // Slot 3 with instance 105 has key 405, the same as slot 4 with instance 5, so
            // clearing the highest slot alone is not enough.
            while (shift && collides(delta)) {
                if (delta > std::numeric_limits<int32_t>::max())
                    throw ResourceTextError{E_HALQDSA_INTERNAL, "slot numbers out of range"};
                ++delta;
            }
            for (Numbered& n : numbered) {
                if (n.hostIndex != hostOrder[h]) continue;
                n.slot += delta;
                // Keys are recorded after the shift and after the clash test, so a host is
                // compared only with earlier hosts, at their final numbers.
                earlierKeys.insert(n.slot * 100 + n.inst);
                maxEarlierSlot = std::max(maxEarlierSlot, n.slot);
                if (n.slotInstanceForm) maxEarlierSlotInstanceSlot = std::max(maxEarlierSlotInstanceSlot, n.slot);
            }
        }

        for (size_t i = 0; i < cards.size(); ++i) {
            const Numbered& n = numbered[i];
            CardKey(n.slot, n.inst, cards[i]);
            if (n.slot > std::numeric_limits<int32_t>::max() || n.inst > std::numeric_limits<int32_t>::max() ||
                n.slot < std::numeric_limits<int32_t>::min())
                throw ResourceTextError{E_HALQDSA_INTERNAL, "slot number out of range in '" + cards[i] + "'"};
            ResourceEntry entry(cards[i], static_cast<int32_t>(i), static_cast<int32_t>(n.slot),
                                static_cast<int32_t>(n.inst));
            // The key is read before the next statement moves entry away; swapping the two would
            // read a moved-from object.
            cardsByKey.emplace(entry.key, cards[i]);
            cardEntries.emplace(cards[i], std::move(entry));
        }
    } catch (const ResourceTextError& error) {
        raise(error.code, error.argument);
    }
}

// Joins the slot parts of each host into one list, in order of first appearance: slot 1 on host a,
// 2 on b and 3 on a give "1,3" and "2". Entries without a slot part add nothing, and if none has
// one, the owner's lists stay empty and connect raises.
void ClientManager::buildSlotLists(const TextList& entries)
{
    std::vector<std::string> localHosts;
    std::vector<std::string> perHost;
    try {
        for (const std::string& entry : entries) {
            const size_t c = FindSlotPart(entry);
            if (c == std::string::npos) continue;
            const std::string host = entry.substr(0, c);
            auto found = std::find(localHosts.begin(), localHosts.end(), host);
            const auto index = static_cast<size_t>(found - localHosts.begin());
            if (found == localHosts.end()) localHosts.push_back(host);
            // perHost grows in step with localHosts, so a new host gets its empty text here.
            if (perHost.size() <= index) perHost.resize(index + 1);
            const std::string items = SlotPartToSlotList(entry.substr(c + 2));
            if (!perHost[index].empty()) perHost[index] += ',';
            perHost[index] += items;
        }
    } catch (const ResourceTextError& error) {
        raise(error.code, error.argument);
    }
    std::vector<std::string>& slotLists = owner->SlotLists();
    for (const std::string& text : perHost)
        if (!text.empty()) slotLists.push_back(text);
}
