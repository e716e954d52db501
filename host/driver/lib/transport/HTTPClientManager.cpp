/*
 * Carries a session's reads and writes to an embedded zure client and finds out which cards the
 * given hosts hold. The get and put functions share one shape: the simulation check runs first,
 * then the call goes on to the client with its arguments unchanged. Discovery works apart from
 * that client, with a temporary one, in two rounds of reads: first the hosts' listings or named
 * slots, then the root of each card found. Its results go into the inherited card fields and the
 * caller's two lists of unreached hosts.
 */
#include "transport/HTTPClientManager.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <curl/curl.h>

#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/SimulatedRequests.h"
#include "transport/ZureTransfer.h"

HTTPClientManager::HTTPClientManager(ClientManagerOwner* sessionOwner) : ClientManager(sessionOwner)
{
    // Without an owner there are no stops to hand over, and the client keeps its own defaults.
    if (sessionOwner != nullptr)
        client.setStops(sessionOwner->GetExchangeStops());
}

HTTPClientManager::~HTTPClientManager() = default;

void HTTPClientManager::reset()
{
    // Both halves are needed: the inherited connection fields and the client's own state are held
    // separately.
    clearConnectionFields();
    client.reset();
}

// Groups can be registered and read back without the simulation check that guards the reads and
// writes below.
int32_t HTTPClientManager::addAddressGroup(TextList bases) { return client.addAddressGroup(std::move(bases)); }

TextList HTTPClientManager::getAddressGroup(int32_t group)
{
    TextList bases;
    client.getAddressGroup(bases, group);
    return bases;
}

void HTTPClientManager::getGroupPaths(int32_t group, const TextList& paths, ValueList& values)
{
    // Nothing tests a result here, so a refusal has to leave as an exception; it must come before
    // the client call so that no request is made. The same order holds in every get and put below.
    RefuseWhenSimulating(simulate);
    client.getGroupPaths(group, paths, values);
}

void HTTPClientManager::getGroupFiltered(int32_t group, const std::string& filter, const std::string& path,
                                         zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.getGroupFiltered(group, filter, path, value);
}

void HTTPClientManager::getGroup(int32_t group, const std::string& path, ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.getGroup(group, path, values);
}

void HTTPClientManager::getUrls(const TextList& urls, ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.getUrls(urls, values);
}

void HTTPClientManager::getUrlValues(const std::string& url, ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.getUrlValues(url, values);
}

void HTTPClientManager::getUrl(const std::string& url, zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.getUrl(url, value);
}

void HTTPClientManager::putGroupPaths(int32_t group, const TextList& paths, const ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.putGroupPaths(group, paths, values);
}

void HTTPClientManager::putGroupPathsValue(int32_t group, const TextList& paths, const zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.putGroupPathsValue(group, paths, value);
}

void HTTPClientManager::putGroupFiltered(int32_t group, const std::string& filter, const std::string& path,
                                         const zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.putGroupFiltered(group, filter, path, value);
}

void HTTPClientManager::putGroupValues(int32_t group, const std::string& path, const ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.putGroupValues(group, path, values);
}

void HTTPClientManager::putGroup(int32_t group, const std::string& path, const zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.putGroup(group, path, value);
}

void HTTPClientManager::putUrls(const TextList& urls, const ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.putUrls(urls, values);
}

void HTTPClientManager::putUrlsValue(const TextList& urls, const zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.putUrlsValue(urls, value);
}

void HTTPClientManager::putUrlValues(const std::string& url, const ValueList& values)
{
    RefuseWhenSimulating(simulate);
    client.putUrlValues(url, values);
}

void HTTPClientManager::putUrl(const std::string& url, const zure::Object& value)
{
    RefuseWhenSimulating(simulate);
    client.putUrl(url, value);
}

zure::Client::RequestQueue& HTTPClientManager::findCardQueue(const std::string& url)
{
    // Nothing registers queues of its own per card prefix, so the client's queue of the URL's card
    // is the answer.
    return client.getRequestQueue(url);
}

void HTTPClientManager::setCacheEnabled(bool enabled)
{
    // Answers kept from before the switch-off must not be served when the cache is turned on again
    // later.
    if (!enabled) client.clearCache();
    client.setCacheEnabled(enabled);
}

namespace {

// The cause of a failed discovery request to `host`, called inside its catch: what refused or
// timed out is worth more to the user than "no modules".
std::string UnreachedCause(const std::string& host)
{
    // The bare throw raises the exception now being handled again, to sort it by type. Called
    // outside a catch block it would end the program.
    try {
        throw;
    } catch (const zure::BadTransfer& failure) {
        // A connect the system could not even try (no descriptor left) says so.
        if (failure.codes.count(CURLE_COULDNT_CONNECT) != 0)
            return host + ": " + (failure.systemError == 0 || failure.systemError == ECONNREFUSED
                                      ? std::string("connection refused")
                                      : std::system_category().message(failure.systemError));
        // The order of these tests decides which cause is told when a failure carries several
        // codes: connect first, then timeout, then name resolution.
        if (failure.codes.count(CURLE_OPERATION_TIMEDOUT) != 0) return host + ": timed out";
        if (failure.codes.count(CURLE_COULDNT_RESOLVE_HOST) != 0) return host + ": host name not resolved";
        // The codes below 100 are the transfer library's, the others HTTP statuses.
        std::string text = host + ":";
        // Codes are strung together behind the host, so 404 and 500 for host "box" give "box: HTTP
        // status 404 HTTP status 500". With no codes at all, the failure's own text is used.
        for (const int32_t code : failure.codes)
            text += code < 100 ? std::string(" ") + curl_easy_strerror(static_cast<CURLcode>(code))
                               : " HTTP status " + std::to_string(code);
        return failure.codes.empty() ? host + ": " + failure.text : text;
    } catch (const std::exception& failure) {
        return host + ": " + failure.what();
    } catch (...) {
        return host + ": no answer";
    }
}

} // namespace

void HTTPClientManager::raiseListingTooLong(const std::string& host) const
{
    // Stands in when there is no owner, and so no store to format the text. The host and the limit
    // are added either way.
    std::string message = "Maximum size exceeded.";
    if (owner != nullptr) message = owner->GetErrorStore().formatMessage(E_HALQDSA_MAX_SIZE_EXCEEDED);
    throw InternalException(E_HALQDSA_MAX_SIZE_EXCEEDED, message + " The card listing of " + host + " names more than " +
                                                             std::to_string(kMaxListedCards) + " cards.");
}

// slotLists runs parallel to hostList and may be shorter; a missing or empty entry means the host
// is asked for its whole listing. Hosts that do not answer are added to the two unreached lists at
// matching positions. An abandoned read or an oversized reply ends the whole discovery with that
// exception.
void HTTPClientManager::discoverCards(const TextList& hostList, const TextList& slotLists, TextList& unreachedHosts,
                                      TextList& unreachedSlotLists)
{
    // A client of its own: discovery's groups, queues and cache never touch the session's client.
    // It gives way to the session's stops as the session's client does.
    zure::Client probe;
    // Set on the temporary client only, so the session client's own timeout is not changed.
    probe.setTransferTimeout(discoveryTimeout);
    probe.setStops(sessionStops());
    TextList found;
    TextList foundItems;

    // Every host's listing, or each card of its slot list, is asked at once: one round of reads,
    // each with its own outcome, taken below in host order as if asked one after another.
    struct HostProbe {
        TextList urls;
        // Runs parallel to urls when the host has a slot list and stays empty when its listing is
        // asked for.
        TextList names;
        // Position of this host's first read in the flat urls list, and so in replies and
        // outcomes. If host 0 asks for its listing and host 1 names two slots, first is 0 and 1,
        // and host 1's second card is read 2.
        size_t first = 0;
    };
    std::vector<HostProbe> hostProbes(hostList.size());
    TextList urls;
    for (size_t h = 0; h < hostList.size(); ++h) {
        const std::string& host = hostList[h];
        const std::string& slotList = h < slotLists.size() ? slotLists[h] : std::string();
        HostProbe& hostProbe = hostProbes[h];
        // Taken before this host's URLs are appended at the end of the loop body; afterwards it
        // would point past them.
        hostProbe.first = urls.size();
        if (slotList.empty()) {
            hostProbe.urls.push_back(CollapseSlashes(host + "/card/"));
        } else {
            const std::string base = CollapseSlashes(host + "/card/");
            for (const std::string& name : slotCardNames(slotList)) {
                hostProbe.urls.push_back(base + name + "/");
                hostProbe.names.push_back(name);
            }
        }
        urls.insert(urls.end(), hostProbe.urls.begin(), hostProbe.urls.end());
    }
    ValueList replies;
    zure::Client::Outcomes outcomes;
    // Failures come back per read in outcomes, where a null entry means success, so one dead host
    // does not hide the answers of the others.
    probe.getUrlsEach(urls, replies, outcomes);
    // Whether read i answered; a read given up for a stop ends the discovery.
    const auto delivered = [&](size_t i) {
        if (!outcomes[i])
            return true;
        try {
            // An exception_ptr shows its type only when thrown, so the stored failure is raised
            // again just to sort it.
            std::rethrow_exception(outcomes[i]);
        } catch (const zure::Abandoned&) {
            throw;
        } catch (const zure::OversizedReply&) {
            // The host answered, with more than a listing can be.
            throw;
        } catch (...) {
            return false;
        }
    };

    for (size_t h = 0; h < hostList.size(); ++h) {
        const std::string& host = hostList[h];
        const std::string& slotList = h < slotLists.size() ? slotLists[h] : std::string();
        const HostProbe& hostProbe = hostProbes[h];
        if (slotList.empty()) {
            const std::string& listingUrl = hostProbe.urls.front();
            const size_t read = hostProbe.first;
            if (!delivered(read)) {
                try {
                    // Thrown once more because UnreachedCause needs an exception in flight, and
                    // delivered has already finished handling it.
                    std::rethrow_exception(outcomes[read]);
                } catch (...) {
                    unreachedCauses[host] = UnreachedCause(host);
                }
                unreachedHosts.push_back(host);
                // Pushed together with the host so that the same index in both lists speaks of the
                // same host.
                unreachedSlotLists.push_back(slotList);
                continue;
            }
            const zure::Object& listing = replies.at(read);
            // Counts accepted names of this host only. With the limit of 256, the 257th raises the
            // error before it is stored.
            size_t listed = 0;
            for (size_t i = 0; i < listing.size(); ++i) {
                const std::string& element = listing.at(i).stringRef();
                // Listed names become path segments of every later URL of the card: only plain
                // names are taken.
                if (!IsCardListingName(element)) continue;
                if (++listed > kMaxListedCards) raiseListingTooLong(host);
                const std::string url = listingUrl + element;
                found.push_back(url);
                // An empty item marks a card that came from a listing and keeps foundItems in step
                // with found; the type check at the end relies on both.
                foundItems.emplace_back();
                // The slot name is the part before the first slash: "3/" gives "3", and a name
                // without a slash is taken whole.
                cardSlotNames.emplace(url, element.substr(0, element.find('/')));
            }
            if (found.empty()) raise(E_HALQDSA_NO_MODULES_INITIALIZED, "");
            continue;
        }

        for (size_t c = 0; c < hostProbe.urls.size(); ++c) {
            // The first card without an answer puts the host in the unreached lists once, and the
            // host's remaining cards are not looked at.
            if (!delivered(hostProbe.first + c)) {
                unreachedHosts.push_back(host);
                unreachedSlotLists.push_back(slotList);
                break;
            }
            found.push_back(hostProbe.urls[c]);
            foundItems.push_back(hostProbe.names[c]);
            cardSlotNames.emplace(hostProbe.urls[c], hostProbe.names[c]);
        }
    }
    // With nothing found there is no second round, and the caller learns the outcome from the
    // unreached lists.
    if (found.empty()) return;

    // Each card's root on its own: a listed name with no card behind it is told by its name.
    ValueList roots;
    // outcomes is reused here: from now on an index is a position in found, no longer in urls.
    probe.getUrlsEach(found, roots, outcomes);
    // All roots are checked before cards and cardTypes are touched, so an exception from this loop
    // leaves both as they were.
    for (size_t c = 0; c < found.size(); ++c) {
        if (!outcomes[c]) continue;
        try {
            std::rethrow_exception(outcomes[c]);
        } catch (const zure::OversizedReply&) {
            throw;
        } catch (const zure::BadTransfer& failure) {
            // Statuses the card answered; a transport failure passes on, naming the host.
            if (failure.codes.empty() || *failure.codes.begin() < 400) throw;
            raise(E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT, " (" + UnreachedCause(found[c]) + ")");
        }
    }

    const std::vector<std::string> supported = owner->GetSupportedCardTypes();
    for (size_t c = 0; c < found.size(); ++c) {
        const zure::Object& root = roots.at(c);
        // Points into supported, which therefore has to stay alive and unchanged while the loop
        // runs. The first element of the root that matches a supported type wins.
        const std::string* type = nullptr;
        for (size_t i = 0; i < root.size() && type == nullptr; ++i) {
            const std::string& element = root.at(i).stringRef();
            for (const std::string& candidate : supported) {
                // The length test makes the match exact: for candidate "abc", "abc/" fits while
                // "abcd/" does not. It also rules out an empty element before back() is called.
                if (element.size() == candidate.size() + 1 && element.back() == '/' &&
                    element.compare(0, candidate.size(), candidate) == 0) {
                    type = &candidate;
                    break;
                }
            }
        }
        if (type != nullptr) {
            // A URL from a listing may lack the final slash and one from a slot list already has
            // it; adding one and collapsing brings both to the same form.
            const std::string card = CollapseSlashes(found[c] + "/");
            cards.push_back(card);
            cardTypes.emplace(card, *type);
        } else if (!foundItems[c].empty()) {
            // Only a card the caller named by slot gets here. A card from a listing has an empty
            // item and is passed over when its type is not supported.
            raise(E_HALQDSA_MODEL_NOT_SUPPORTED, foundItems[c]);
        }
    }
}
