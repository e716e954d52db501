// halqdsa-probe: connects to the modules named by a resource string, lists the cards it found and
// reads a few instrument paths of each, the way a test program sees them through the client manager.
//
//   halqdsa-probe [RESOURCE] [PATH ...]
//
// Run with --help for the arguments. Exit codes: 0 success, 1 a driver error, 2 a bad command line.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

const char kUsage[] =
    "usage: halqdsa-probe [RESOURCE] [PATH ...]\n"
    "  RESOURCE  hosts of the modules, entries joined by \"|\", e.g. \"TCPIP::127.0.0.1:8080::INSTR\"\n"
    "            or \"127.0.0.1:8080::slot1_1\" (default \"TCPIP::127.0.0.1:8080::INSTR\",\n"
    "            what `halqdsa-sim --port 8080` serves)\n"
    "  PATH      instrument paths relative to a card, e.g. common/model (default: the card's\n"
    "            vendor, model, serial and version)\n"
    "  --help    this text\n";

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

// Prints what the driver queued while a call failed: a failure's cause may be queued, not thrown.
void PrintQueuedErrors(ErrorStore& store)
{
    for (int i = 0; i < 100; ++i) {
        int32_t code = 0;
        std::string text;
        store.popError(code, text);
        if (code == 0) return;
        std::fprintf(stderr, "halqdsa-probe: queued 0x%08X %s\n", static_cast<unsigned>(code), text.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr, "halqdsa-probe: unknown option %s\n%s", argument.c_str(), kUsage);
            return 2;
        }
    }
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
        PrintQueuedErrors(owner.GetErrorStore());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halqdsa-probe: %s\n", e.what());
        PrintQueuedErrors(owner.GetErrorStore());
        return 1;
    }
    return 0;
}
