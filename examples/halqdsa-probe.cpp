// halqdsa-probe: connects to the modules named by a resource string, lists the cards it found and
// reads a few instrument paths of each, the way a test program sees them through the client manager.
//
//   halqdsa-probe [RESOURCE] [PATH ...]
//
// RESOURCE is a resource string of hosts, entries separated by "|", for example
// "TCPIP::127.0.0.1:8080::INSTR" or "127.0.0.1:8080::slot1_1". PATH are instrument paths relative
// to a card ("common/model" ...); without them the probe reads the card's identity.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

class ProbeOwner : public ClientManagerOwner {
public:
    ErrorStore& GetErrorStore() override { return store_; }
    std::vector<std::string>& SlotLists() override { return slots_; }
    std::string& ConnectionText() override { return connection_; }
    std::vector<std::string> GetSupportedCardTypes() override { return {"mfunc_1_2", "digitizer_1_3"}; }

private:
    ErrorStore store_;
    std::vector<std::string> slots_;
    std::string connection_;
};

// The session splits the resource string at "|" and strips the first "TCPIP::" and "::INSTR"
// of each entry before connection set-up sees it.
TextList resourceEntries(const std::string& resource)
{
    TextList entries;
    for (std::string& entry : SplitText(resource, '|')) {
        for (const char* decoration : {"TCPIP::", "::INSTR"}) {
            const size_t at = entry.find(decoration);
            if (at != std::string::npos) entry.erase(at, std::char_traits<char>::length(decoration));
        }
        if (!entry.empty()) entries.push_back(entry);
    }
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string resource = argc > 1 ? argv[1] : "TCPIP::127.0.0.1:8080::INSTR";
    TextList paths;
    for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
    if (paths.empty()) paths = {"common/vendor", "common/model", "common/serial", "common/version"};

    ProbeOwner owner;
    try {
        HTTPClientManager manager(&owner);
        manager.reset();
        TextList entries = resourceEntries(resource);
        manager.connect(entries);

        std::cout << "connected to " << manager.cards.size() << " card(s) on " << manager.hosts.size()
                  << " host(s)\n";
        for (const auto& [key, card] : manager.cardsByKey) {
            std::cout << "card " << key << "  " << card << "  (" << manager.cardTypes[card] << ")\n";
            for (const std::string& path : paths) {
                zure::Object value;
                try {
                    manager.getUrl(card + path, value);
                    std::cout << "  " << path << " = " << value << "\n";
                } catch (const zure::BadTransfer& e) {
                    std::cout << "  " << path << ": " << e.what() << "\n";
                }
            }
        }
    } catch (const InternalException& e) {
        std::fprintf(stderr, "halqdsa-probe: 0x%08X %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halqdsa-probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
