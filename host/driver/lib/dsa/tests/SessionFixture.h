#pragma once

// Helpers the end-to-end tests of the session share: catching the driver error an Initialize or an
// operation raises, splitting the channel list a read returns, the resource name that addresses
// every host of a simulator, and the writes the simulator logged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

namespace halqtest {

// The driver error `call` raises; a call that returns normally is a test failure and gives an
// empty error.
template <class Call>
Corvane::HalqException failure(Call&& call)
{
    try {
        call();
    } catch (const Corvane::HalqException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Runs a test body; a driver error it raises fails the test with its code and message (the
// driver's exception is no std::exception, so gtest would not name it).
template <class Body>
void Guarded(Body&& body)
{
    try {
        body();
    } catch (const Corvane::HalqException& e) {
        ADD_FAILURE() << "driver error 0x" << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }
}

// The items of a comma-separated list, empty ones kept ("" gives one empty item).
inline std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> items;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// "TCPIP::<host>::INSTR" for every host of the simulator, joined by "|".
inline std::string SimResource(SimFixture& sim)
{
    std::string resource;
    for (int host = 0; host < sim->hostCount(); ++host)
        resource += (host ? "|TCPIP::" : "TCPIP::") + sim.host(host) + "::INSTR";
    return resource;
}

// "<card>/<path>" of the PUTs the simulator logged from request `from` on whose path ends in
// `suffix`, in the order they arrived.
inline std::vector<std::string> PutsSince(SimFixture& sim, std::size_t from, const std::string& suffix = "")
{
    std::vector<std::string> out;
    const auto log = sim->requests();
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].method == "PUT" && log[i].path.size() >= suffix.size() &&
            log[i].path.compare(log[i].path.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(log[i].card + "/" + log[i].path);
    return out;
}

} // namespace halqtest
