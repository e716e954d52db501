// halqdsa-sim: plays module hosts on loopback addresses until SIGINT or SIGTERM.
// Once every host listens it prints one JSON line to stdout naming the addresses, ports and cards:
//   {"hosts": [{"address": "127.0.0.1", "port": 40123, "url": "127.0.0.1:40123", "running": true,
//               "cards": [{"name": "slot1_1", "type": "digitizer_1_3", "dataPort": 40125}, ...]}, ...]}
// Each card measures into its FIFO and sends the records the driver flushes on its data port
// (see sim/Measurement.h and sim/DataPort.h).
// A host listed in the faults file's "stoppedHosts" is not started: "running" false, port 0 when
// no port was given.

#include <jansson.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace {

// Goes to stdout for --help and to stderr after an unknown option or a missing value; a value out
// of range gets just its own line.
const char kUsage[] =
    "usage: halqdsa-sim [--hosts N] [--cards MODEL,MODEL,...] [--address 127.0.0.X] [--port P] [--lnp-port P]\n"
    "                   [--controller] [--dds-enabled true|false] [--dds-domain D] [--faults FILE]\n"
    "                   [--reply-latency MS]\n"
    "  --hosts N      number of module hosts, on consecutive addresses from --address (default 1)\n"
    "  --cards LIST   card models of every host, slot 1 first: digitizer, mfunc (default digitizer,mfunc)\n"
    "  --address A    address of the first host, inside 127.0.0.0/8 (default 127.0.0.1)\n"
    "  --port P       port of every host; 0 picks a free port per host (default 0)\n"
    "  --lnp-port P   also serve the module-side protocol on this port of every host, one unit per card\n"
    "                 (numbered from 1, module code 7710 a digitizer, 7720 an mfunc; unit 0 is the host\n"
    "                 itself, module code 0); 0 picks a free port (default: not served)\n"
    "  --controller   every host also lists a chassis controller slot0_1/ with its platform/ node\n"
    "  --dds-enabled B  what every host answers at /dds/enabled (default: 404)\n"
    "  --dds-domain D also answer the DDS control topics on 127.0.0.1 (unicast) in domain D (0-232)\n"
    "  --faults FILE  JSON document of faults, per-card values, stopped hosts, frozen hosts (their HTTP\n"
    "                 and data ports accept but answer nothing) and data port faults\n"
    "  --reply-latency MS  every card answers each request this many milliseconds after it arrived,\n"
    "                 as a module takes time to; cards answer concurrently (default 0)\n";

// Empty items are dropped, so "digitizer,,mfunc" gives two models and an empty text gives none.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

// The exception for an unreadable file reaches main's catch, since the call sits inside its try
// block, and ends the program with status 1. An empty file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Needs a started simulator, because ports given as 0 have no number to print before that. Each
// jansson object is handed to its parent by a call that takes over the reference (the _new
// functions and the "o" format), so releasing root at the end frees the whole tree.
std::string describe(const halqsim::Simulator& sim, bool controller) {
    json_t* hosts = json_array();
    for (int h = 0; h < sim.hostCount(); ++h) {
        json_t* cards = json_array();
        for (const auto& name : sim.cardNames(h)) {
            // json_pack copies the strings, so the temporary behind cardType's c_str() need not
            // outlive the statement.
            json_t* card = json_pack("{s:s, s:s}", "name", name.c_str(), "type", sim.cardType(h, name).c_str());
            // An entry with the controller's name goes without "dataPort" only when the hosts were
            // configured with a controller.
            if (name != halqsim::kControllerEntry || !controller)
                json_object_set_new(card, "dataPort", json_integer(sim.dataPortNumber(h, name)));
            json_array_append_new(cards, card);
        }
        std::string url = sim.hostAddress(h);
        std::string address = url.substr(0, url.rfind(':'));
        json_t* host = json_pack("{s:s, s:i, s:s, s:b, s:o}", "address", address.c_str(), "port",
                                 static_cast<int>(sim.port(h)), "url", url.c_str(), "running",
                                 sim.hostRunning(h) ? 1 : 0, "cards", cards);
        // Hosts without a peer give null and get no "lnpPort" key. The number comes from the peer
        // and not from the option, where 0 merely asks for a free port.
        if (const halqsim::LnpPeer* peer = sim.lnpPeer(h))
            json_object_set_new(host, "lnpPort", json_integer(peer->port()));
        json_array_append_new(hosts, host);
    }
    json_t* root = json_pack("{s:o}", "hosts", hosts);
    char* text = json_dumps(root, JSON_COMPACT);
    // json_dumps returns null on failure; the line is then an empty object, and free accepts the
    // null pointer.
    std::string line = text ? text : "{}";
    std::free(text);
    json_decref(root);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    int hostCount = 1;
    std::vector<std::string> models = {"digitizer", "mfunc"};
    std::string address = "127.0.0.1";
    long port = 0;
    // -1 stands for "not served", since 0 is already a valid request for a free port.
    long lnpPort = -1;
    std::string faultsFile;
    bool controller = false;
    // Stays empty unless the option is given, which keeps "not configured" apart from an explicit
    // false.
    std::optional<bool> ddsEnabled;
    double latencyMs = 0;
    std::optional<int> ddsDomain;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (option == "--controller") {
            controller = true;
            continue;
        }
        // Options without a value have been handled above, so everything from here on consumes the
        // next argument. An unknown option in last place is therefore reported as lacking a value.
        if (i + 1 >= argc) {
            std::cerr << "halqdsa-sim: " << option << " needs a value\n" << kUsage;
            return 2;
        }
        std::string value = argv[++i];
        char* end = nullptr;
        if (option == "--hosts") {
            hostCount = static_cast<int>(std::strtol(value.c_str(), &end, 10));
            // strtol leaves end at the first character it could not use, so "12x" fails on *end.
            // An empty text parses as 0 and fails the lower bound.
            if (*end || hostCount < 1 || hostCount > 254) {
                std::cerr << "halqdsa-sim: --hosts takes a number from 1 to 254\n";
                return 2;
            }
        } else if (option == "--cards") {
            models = splitList(value);
        } else if (option == "--address") {
            address = value;
        } else if (option == "--port") {
            port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) {
                std::cerr << "halqdsa-sim: --port takes a number from 0 to 65535\n";
                return 2;
            }
        } else if (option == "--lnp-port") {
            lnpPort = std::strtol(value.c_str(), &end, 10);
            if (*end || lnpPort < 0 || lnpPort > 65535) {
                std::cerr << "halqdsa-sim: --lnp-port takes a number from 0 to 65535\n";
                return 2;
            }
        } else if (option == "--dds-enabled") {
            if (value != "true" && value != "false") {
                std::cerr << "halqdsa-sim: --dds-enabled takes true or false\n";
                return 2;
            }
            ddsEnabled = value == "true";
        } else if (option == "--dds-domain") {
            const long domain = std::strtol(value.c_str(), &end, 10);
            if (*end || domain < 0 || domain > 232) {
                std::cerr << "halqdsa-sim: --dds-domain takes a number from 0 to 232\n";
                return 2;
            }
            ddsDomain = static_cast<int>(domain);
        } else if (option == "--faults") {
            faultsFile = value;
        } else if (option == "--reply-latency") {
            latencyMs = std::strtod(value.c_str(), &end);
            // The empty text needs its own test, because strtod turns it into 0, which is in
            // range. The negated comparison also turns away "nan", for which both comparisons are
            // false.
            if (value.empty() || *end || !(latencyMs >= 0 && latencyMs <= 60000)) {
                std::cerr << "halqdsa-sim: --reply-latency takes milliseconds from 0 to 60000\n";
                return 2;
            }
        } else {
            std::cerr << "halqdsa-sim: unknown option " << option << "\n" << kUsage;
            return 2;
        }
    }

    // The serving threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to happen before the simulator starts its threads, since a thread takes over the mask of
    // its creator. sigwait also needs the signals blocked: one that arrives during start-up stays
    // pending until the wait picks it up.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        halqsim::SimulatorConfig config =
            halqsim::SimulatorConfig::make(hostCount, models, address, static_cast<std::uint16_t>(port));
        // Adding 0.5 rounds to the nearest microsecond: 0.0006 ms is 0.6 and becomes 1, while
        // 0.0004 ms becomes 0.
        config.replyLatency = std::chrono::microseconds(static_cast<long long>(latencyMs * 1000.0 + 0.5));
        for (halqsim::HostSpec& host : config.hosts) {
            host.controller = controller;
            host.ddsEnabled = ddsEnabled;
        }
        config.ddsDomain = ddsDomain;
        if (lnpPort >= 0) {
            for (halqsim::HostSpec& host : config.hosts) {
                halqsim::LnpPeerOptions lnp;
                // Every host has an address of its own, so one fixed port number can serve them
                // all without a clash.
                lnp.address = host.address;
                lnp.port = static_cast<std::uint16_t>(lnpPort);
                host.lnp = lnp;
            }
        }
        halqsim::Simulator sim(std::move(config));
        // Comes before start, because the faults file also names the hosts that must not be
        // started.
        if (!faultsFile.empty()) sim.loadFaults(readFile(faultsFile));
        sim.start();
        // endl flushes the line, so a program reading it through a pipe gets it while the
        // simulator goes on running.
        std::cout << describe(sim, controller) << std::endl;
        int received = 0;
        // Blocks the main thread until one of the two signals arrives; the hosts keep serving
        // meanwhile.
        sigwait(&signals, &received);
        sim.stop();
    } catch (const std::exception& e) {
        // Failures while building, loading or starting end with status 1; bad command lines return
        // 2.
        std::cerr << "halqdsa-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
