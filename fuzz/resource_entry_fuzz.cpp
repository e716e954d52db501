// Resource entries, slot texts and card names from arbitrary bytes: every parser must either give
// a result or refuse with ResourceTextError; the slot map over the parsed names must never crash
// and must keep keys of different hosts apart.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testsupport/ClientManagerStubs.h"
#include "transport/ClientManager.h"
#include "transport/InternalException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    TextList lines = SplitText(input, '\n');

    TextList entries = lines;
    try {
        NormalizeResourceEntries(entries);
    } catch (const ResourceTextError&) {
    }
    for (const std::string& line : lines) {
        const size_t part = FindSlotPart(line);
        if (part != std::string::npos && part + 2 > line.size()) __builtin_trap();
        try {
            SlotItemToCardName(line);
        } catch (const ResourceTextError&) {
        }
        try {
            SlotPartToSlotList(part == std::string::npos ? line : line.substr(part + 2));
        } catch (const ResourceTextError&) {
        }
        if (IsCardListingName(line) && (line.find("..") == 0 && line.size() == 3)) __builtin_trap();
    }

    // Lines as cards: "<host index digit><name>", each on one of up to 4 hosts.
    StubOwner owner;
    TableClientManager manager(&owner);
    manager.hosts = {"h0", "h1", "h2", "h3"};
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::string host = "h" + std::to_string((static_cast<unsigned char>(line[0])) % 4);
        const std::string card = host + "/card/" + std::to_string(manager.cards.size()) + "/";
        manager.cards.push_back(card);
        if (line[0] & 0x10)
            manager.lnpCards[card] = line.substr(1);
        else
            manager.cardSlotNames[card] = line.substr(1);
    }
    try {
        manager.buildSlotMap();
    } catch (const InternalException&) {
        return 0;
    }
    std::set<std::pair<int32_t, std::string>> keyHosts;
    std::set<int32_t> keys;
    for (const auto& [card, entry] : manager.cardEntries) keyHosts.emplace(entry.key, HostFromAddress(card));
    for (const auto& [key, host] : keyHosts)
        if (!keys.insert(key).second) __builtin_trap(); // one key on two hosts
    return 0;
}
