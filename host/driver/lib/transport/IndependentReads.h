#pragma once

// Reads of several cards that do not depend on one another, each with its own outcome: the steps
// that skip a card failing to answer (or fail at the first card that does, in card order) read
// every card at once and wait one reply instead of one per card.

#include <exception>
#include <string>
#include <vector>

#include "transport/ClientManager.h"

// One outcome per read: null when the read delivered its value, else what a getUrl of that URL
// alone would have thrown.
using ReadFailures = std::vector<std::exception_ptr>;

// Reads urls[i] into values[i] (values is resized to the URLs; a value it holds stays until its
// read delivers). Over HTTP the reads go out together; a manager without that transfer, or a
// simulated session, makes them one after another, as getUrl or, `asLists`, as getUrlValues of
// one value.
void GetUrlsEach(ClientManager& clients, const TextList& urls, ValueList& values, ReadFailures& failures,
                 bool asLists = false);

// Reads `path` on each of `groups` as getGroup(groups[g], path, values[g]) would, failures[g]
// holding what that read would have thrown (the first failed card's failure when several fail).
// Over HTTP every card of every group is read at once.
void GetGroupsEach(ClientManager& clients, const std::vector<int32_t>& groups, const std::string& path,
                   std::vector<ValueList>& values, ReadFailures& failures);

// GetGroupsEach of `groups` and GetUrlsEach of `urls` in one: over HTTP the groups' reads and
// the URLs' go out together; elsewhere the groups are read first, then the URLs.
void GetGroupsAndUrlsEach(ClientManager& clients, const std::vector<int32_t>& groups, const std::string& path,
                          std::vector<ValueList>& values, ReadFailures& failures, const TextList& urls,
                          ValueList& urlValues, ReadFailures& urlFailures);

// The listings (getGroup with the path "") of groups that steps one after another will read, read
// ahead in one round over HTTP: each is taken by the GetGroupListing of its group, and those not
// taken go with this object. Elsewhere nothing is read ahead; a round saves nothing there.
class ListingsAhead {
public:
    ListingsAhead(ClientManager& clients, const std::vector<int32_t>& groups);
    ~ListingsAhead();
    ListingsAhead(const ListingsAhead&) = delete;
    ListingsAhead& operator=(const ListingsAhead&) = delete;

private:
    ClientManager& clients;
};

// getGroup(group, "", values), or the listing read ahead for the group, taken once: its values,
// or what its read threw.
void GetGroupListing(ClientManager& clients, int32_t group, ValueList& values);

// Whether a read delivered its value: false for a failed transfer (the card that failed to answer
// is skipped); any other failure passes on, a read abandoned to a stop or ended by the caller's
// spent time (zure::Abandoned, zure::DeadlineSpent) among them.
bool ReadDelivered(const std::exception_ptr& failure);

// One round of independent reads (GetUrlsEach), whose outcomes are then taken one by one, in the
// order the steps that made them need: add gives a read's place among the outcomes.
class ReadRound {
public:
    size_t add(std::string url)
    {
        urls.push_back(std::move(url));
        return urls.size() - 1;
    }
    void run(ClientManager& clients) { GetUrlsEach(clients, urls, values, failures); }
    // The value read, or what the read threw.
    const zure::Object& value(size_t read) const
    {
        if (failures[read])
            std::rethrow_exception(failures[read]);
        return values[read];
    }
    // False when the card did not answer (ReadDelivered); any other failure is thrown.
    bool delivered(size_t read) const { return ReadDelivered(failures[read]); }
    // Whether a walk of the cards goes on past this read: it delivered or failed as a transfer.
    bool passes(size_t read) const
    {
        try {
            delivered(read);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    TextList urls;
    ValueList values;
    ReadFailures failures;
};
