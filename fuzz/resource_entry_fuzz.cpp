// Resource entries, slot texts and card names from arbitrary bytes: every parser must either give
// a result or refuse with ResourceTextError; the slot map over the parsed names must never crash
// and must keep keys of different hosts apart.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "testsupport/StubOwner.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

class MapOnly : public ClientManager {
public:
    using ClientManager::ClientManager;
    void reset() override { clearConnectionFields(); }
    int32_t addAddressGroup(const TextList&) override { return 0; }
    TextList getAddressGroup(int32_t) override { return {}; }
    void getGroupPaths(int32_t, const TextList&, ValueList&) override {}
    void getGroupFiltered(int32_t, const std::string&, const std::string&, zure::Object&) override {}
    void getGroup(int32_t, const std::string&, ValueList&) override {}
    void getUrls(const TextList&, ValueList&) override {}
    void getUrlValues(const std::string&, ValueList&) override {}
    void getUrl(const std::string&, zure::Object&) override {}
    void putGroupPaths(int32_t, const TextList&, const ValueList&) override {}
    void putGroupPathsValue(int32_t, const TextList&, const zure::Object&) override {}
    void putGroupFiltered(int32_t, const std::string&, const std::string&, const zure::Object&) override {}
    void putGroupValues(int32_t, const std::string&, const ValueList&) override {}
    void putGroup(int32_t, const std::string&, const zure::Object&) override {}
    void putUrls(const TextList&, const ValueList&) override {}
    void putUrlsValue(const TextList&, const zure::Object&) override {}
    void putUrlValues(const std::string&, const ValueList&) override {}
    void putUrl(const std::string&, const zure::Object&) override {}
    void discoverCards(const TextList&, const TextList&, TextList&, TextList&) override {}
};

} // namespace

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
    MapOnly manager(&owner);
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
