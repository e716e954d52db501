#pragma once

// Helpers the end-to-end tests of the session share: catching the driver error an Initialize or an
// operation raises, the resource name that addresses every host of a simulator, and the writes
// the simulator logged.

#include <cstddef>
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
