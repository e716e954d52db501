#pragma once

// Helpers the end-to-end tests of the session share: catching the driver error an Initialize or an
// operation raises, and the resource name that addresses every host of a simulator.

#include <string>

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

} // namespace halqtest
