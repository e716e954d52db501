#pragma once

// Stand-ins for what surrounds a client manager in tests, fuzz targets and benchmarks.
//
// StubOwner: the driver session as the client manager sees it: an error store, the DriverSetup
// slot lists, the connection text and the card types discovery accepts. Header-only so that the
// fuzz targets and benchmarks can use it without the test framework.

#include <deque>
#include <string>
#include <utility>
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

// The base's own operations over an in-memory group table; nothing is ever transferred.
class TableClientManager : public ClientManager {
public:
    using ClientManager::ClientManager;
    void reset() override
    {
        clearConnectionFields();
        groups.clear();
    }
    int32_t addAddressGroup(TextList bases) override
    {
        groups.push_back(std::move(bases));
        return static_cast<int32_t>(groups.size() - 1);
    }
    TextList getAddressGroup(int32_t group) override { return groups.at(static_cast<size_t>(group)); }
    void getGroupPaths(int32_t, const TextList&, ValueList&) override {}
    void getGroupFiltered(int32_t, const std::string&, const std::string&, zure::Object&) override {}
    void getGroup(int32_t, const std::string&, ValueList&) override {}
    void getUrls(const TextList& urls, ValueList& values) override
    {
        readUrls = urls;
        values.assign(urls.size(), zure::Object(1));
    }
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
    void discoverCards(const TextList& hostList, const TextList& slotLists, TextList&, TextList&) override
    {
        discoveredHosts = hostList;
        discoveredSlots = slotLists;
    }
    std::vector<TextList> groups;
    TextList readUrls;
    TextList discoveredHosts;
    TextList discoveredSlots;
};
