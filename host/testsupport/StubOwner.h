#pragma once

// A stand-in for the driver session as the client manager sees it: an error store, the DriverSetup
// slot lists, the connection text and the card types discovery accepts. Header-only so that the
// fuzz targets and benchmarks can use it without the test framework.

#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"

struct StubOwner : ClientManagerOwner {
    ErrorStore store;
    std::vector<std::string> slots;
    std::string connection;
    std::vector<std::string> cardTypes{"mfunc_1_2", "digitizer_1_3"};
    // Module codes the protocol path expects; empty = the default (derived from the card types).
    std::vector<std::string> expectedCodes;

    ErrorStore& GetErrorStore() override { return store; }
    std::vector<std::string>& SlotLists() override { return slots; }
    std::string& ConnectionText() override { return connection; }
    std::vector<std::string> GetSupportedCardTypes() override { return cardTypes; }
    std::vector<std::string> GetExpectedModuleCodes() override
    {
        return expectedCodes.empty() ? ClientManagerOwner::GetExpectedModuleCodes() : expectedCodes;
    }
};
