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

    HALQ_CLIENT_MANAGER_TRANSPORT(, override)

    // The request queue of the URL's card.
    virtual zure::Client::RequestQueue& findCardQueue(const std::string& url);

    // Off also empties the response cache.
    void setCacheEnabled(bool enabled);
    void forgetAnswers() override { client.clearCache(); }

    // The most cards one host's listing may name: a card's slot and instance each travel in one
    // byte of its stream ids, and a chassis has far fewer slots than 256.
    static constexpr size_t kMaxListedCards = 256;

    zure::Client client;
    // How long discovery waits for each host's answer.
    std::chrono::milliseconds discoveryTimeout = zure::Client::kDefaultTimeout;

private:
    [[noreturn]] void raiseListingTooLong(const std::string& host) const;
};
