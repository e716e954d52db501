/*
 * Gathers reads that do not depend on one another into one run over HTTP and keeps each outcome as
 * a value or a stored exception. The group functions expand groups into card URLs, hand the whole
 * run to the HTTP client and split the answers back by position; other managers and simulated
 * sessions are read step by step. ListingsAhead fills the client manager's listingsAhead map and
 * GetGroupListing takes entries out of it, so the object has to outlive the steps that use its
 * listings.
 */
#include "transport/IndependentReads.h"

#include "transport/HTTPClientManager.h"
#include "transport/ZureTransfer.h"

void GetUrlsEach(ClientManager& clients, const TextList& urls, ValueList& values, ReadFailures& failures,
                 bool asLists)
{
    // The path follows the manager's real type, and a simulated session takes the loop below even
    // on an HTTP manager. `asLists` matters only in that loop.
    auto* http = dynamic_cast<HTTPClientManager*>(&clients);
    if (http != nullptr && !clients.simulate) {
        http->client.getUrlsEach(urls, values, failures);
        return;
    }
    values.resize(urls.size());
    // Old failures are wiped, while the resize above keeps values already held, so failures[i]
    // tells whether values[i] is new.
    failures.assign(urls.size(), nullptr);
    for (size_t i = 0; i < urls.size(); ++i) {
        try {
            if (asLists) {
                ValueList list;
                clients.getUrlValues(urls[i], list);
                if (!list.empty())
                    values[i] = std::move(list.front());
            } else {
                clients.getUrl(urls[i], values[i]);
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
}

void GetGroupsEach(ClientManager& clients, const std::vector<int32_t>& groups, const std::string& path,
                   std::vector<ValueList>& values, ReadFailures& failures)
{
    ValueList noValues;
    ReadFailures noFailures;
    GetGroupsAndUrlsEach(clients, groups, path, values, failures, {}, noValues, noFailures);
}

void GetGroupsAndUrlsEach(ClientManager& clients, const std::vector<int32_t>& groups, const std::string& path,
                          std::vector<ValueList>& values, ReadFailures& failures, const TextList& urls,
                          ValueList& urlValues, ReadFailures& urlFailures)
{
    values.assign(groups.size(), ValueList());
    failures.assign(groups.size(), nullptr);
    auto* http = dynamic_cast<HTTPClientManager*>(&clients);
    if (http == nullptr || clients.simulate) {
        for (size_t g = 0; g < groups.size(); ++g) {
            try {
                clients.getGroup(groups[g], path, values[g]);
            } catch (...) {
                failures[g] = std::current_exception();
            }
        }
        GetUrlsEach(clients, urls, urlValues, urlFailures);
        return;
    }
    // Group g's URLs are [firsts[g], firsts[g + 1]) of one run of independent reads, `urls`
    // follow the groups'.
    TextList all;
    // Groups of 2, 1 and 3 cards give firsts {0, 2, 3, 6}: group 1 owns only read 2, and the
    // caller's own URLs start at 6.
    std::vector<size_t> firsts;
    firsts.reserve(groups.size() + 1);
    // One list of bases for every group: a channel's group is one card, and a list made anew
    // per group would cost more than its URL.
    TextList bases;
    for (size_t g = 0; g < groups.size(); ++g) {
        firsts.push_back(all.size());
        try {
            http->client.getAddressGroup(bases, groups[g]);
            for (const std::string& base : bases)
                all.push_back(base + path);
        } catch (...) {
            failures[g] = std::current_exception();
        }
    }
    firsts.push_back(all.size());
    all.insert(all.end(), urls.begin(), urls.end());
    ValueList read;
    ReadFailures readFailures;
    http->client.getUrlsEach(all, read, readFailures);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t i = firsts[g]; i < firsts[g + 1] && !failures[g]; ++i) {
            // The loop condition tests failures[g] after each card, so the first failed card ends
            // the group and no later one overwrites its exception.
            failures[g] = readFailures[i];
            values[g].push_back(std::move(read[i]));
        }
        if (failures[g])
            values[g].clear();
    }
    const size_t own = firsts.back();
    urlValues.resize(urls.size());
    urlFailures.assign(urls.size(), nullptr);
    for (size_t i = 0; i < urls.size(); ++i) {
        urlFailures[i] = readFailures[own + i];
        if (!urlFailures[i])
            urlValues[i] = std::move(read[own + i]);
    }
}

ListingsAhead::ListingsAhead(ClientManager& clients, const std::vector<int32_t>& groups) : clients(clients)
{
    // The map belongs to the client manager, so a second ListingsAhead on the same manager would
    // wipe the first one's entries.
    clients.listingsAhead.clear();
    if (dynamic_cast<HTTPClientManager*>(&clients) == nullptr || clients.simulate)
        return;
    std::vector<ValueList> values;
    ReadFailures failures;
    GetGroupsEach(clients, groups, "", values, failures);
    // A failed listing is stored too, so that its exception surfaces at the step that takes the
    // group.
    for (size_t g = 0; g < groups.size(); ++g)
        clients.listingsAhead[groups[g]] = {std::move(values[g]), failures[g]};
}

ListingsAhead::~ListingsAhead() { clients.listingsAhead.clear(); }

void GetGroupListing(ClientManager& clients, int32_t group, ValueList& values)
{
    const auto ahead = clients.listingsAhead.find(group);
    if (ahead == clients.listingsAhead.end()) {
        clients.getGroup(group, "", values);
        return;
    }
    // The entry is moved out and erased before a stored failure is thrown, so a second call for
    // the group asks the cards again.
    ClientManager::ListingAhead listing = std::move(ahead->second);
    clients.listingsAhead.erase(ahead);
    if (listing.failure)
        std::rethrow_exception(listing.failure);
    values = std::move(listing.values);
}

bool ReadDelivered(const std::exception_ptr& failure)
{
    if (!failure)
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const zure::Abandoned&) {
        // A stop or the caller's spent time ended the read, not the card: passed on, so that no
        // step concludes that the card does not answer (or lacks what it was asked for).
        throw;
    } catch (const zure::DeadlineSpent&) {
        throw;
    } catch (const zure::BadTransfer&) {
        return false;
    }
}
