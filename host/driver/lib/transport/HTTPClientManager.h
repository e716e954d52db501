#pragma once

#include <chrono>

#include "transport/ClientManager.h"
#include "transport/ZureClient.h"

// The client manager of sessions that talk to the modules over HTTP: reads, writes and address
// groups go to the embedded zure client; card discovery reads the modules' card listings.
class HTTPClientManager : public ClientManager {
public:
    // Throws zure::BadTransfer when the client cannot be made.
    explicit HTTPClientManager(ClientManagerOwner* owner);
    ~HTTPClientManager() override;

    void reset() override;
    int32_t addAddressGroup(const TextList& bases) override;
    TextList getAddressGroup(int32_t group) override;
    void getGroupPaths(int32_t group, const TextList& paths, ValueList& values) override;
    void getGroupFiltered(int32_t group, const std::string& filter, const std::string& path,
                          zure::Object& value) override;
    void getGroup(int32_t group, const std::string& path, ValueList& values) override;
    void getUrls(const TextList& urls, ValueList& values) override;
    void getUrlValues(const std::string& url, ValueList& values) override;
    void getUrl(const std::string& url, zure::Object& value) override;
    void putGroupPaths(int32_t group, const TextList& paths, const ValueList& values) override;
    void putGroupPathsValue(int32_t group, const TextList& paths, const zure::Object& value) override;
    void putGroupFiltered(int32_t group, const std::string& filter, const std::string& path,
                          const zure::Object& value) override;
    void putGroupValues(int32_t group, const std::string& path, const ValueList& values) override;
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override;
    void putUrls(const TextList& urls, const ValueList& values) override;
    void putUrlsValue(const TextList& urls, const zure::Object& value) override;
    void putUrlValues(const std::string& url, const ValueList& values) override;
    void putUrl(const std::string& url, const zure::Object& value) override;
    void discoverCards(const TextList& hosts, const TextList& slotLists, TextList& unreachedHosts,
                       TextList& unreachedSlotLists) override;

    // The request queue of the URL's card.
    virtual zure::Client::RequestQueue& findCardQueue(const std::string& url);

    // Off also empties the response cache.
    void setCacheEnabled(bool enabled);

    zure::Client client;
    // How long discovery waits for each host's answer.
    std::chrono::milliseconds discoveryTimeout = zure::Client::kDefaultTimeout;
};
