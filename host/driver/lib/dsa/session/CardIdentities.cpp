/*
 * Keeps the model and serial of a session's cards by base address and later compares a fresh
 * reading with that record. record has to run before check, which judges only the recorded cards
 * and returns at once when there are none. Both read through ReadMembers, one batch for all the
 * cards concerned, and turn each answer into a text, a missing member or an exception with
 * MemberText. The differences found are gathered into a single InternalException.
 */
#include "dsa/session/CardIdentities.h"

#include <string_view>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/ErrorStore.h"
#include "transport/IndependentReads.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

// The order counts: record and check take the first result of a card as its model and the second
// as its serial.
constexpr const char* kMembers[] = {"common/model", "common/serial"};
constexpr size_t kMemberCount = std::size(kMembers);

// The cards whose identity members are read: every card but those reached over LNP.
std::vector<std::string> IdentifiedCards(const ClientManager& clients)
{
    std::vector<std::string> cards;
    for (const std::string& base : clients.cards)
        if (clients.lnpCards.count(base) == 0)
            cards.push_back(base);
    return cards;
}

// A member's text; nullopt when the card has no such member (404). Any other failure is thrown.
std::optional<std::string> MemberText(const zure::Object& value, const std::exception_ptr& failure)
{
    // Rethrown only to sort the failure by its type.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const zure::Abandoned&) {
            throw;
        } catch (const zure::BadTransfer& error) {
            // The codes must be 404 and nothing else: a transfer that also carries a 500 is a
            // failure, not a missing member.
            if (error.codes.size() == 1 && error.codes.count(404) == 1)
                return std::nullopt;
            throw;
        }
    }
    // A member of another kind has no text to compare; it is judged as empty.
    return value.kind() == zure::Object::string ? value.stringRef() : std::string();
}

std::string Describe(const std::optional<std::string>& model, const std::optional<std::string>& serial)
{
    if (!model && !serial)
        return "no card answers there (404)";
    return "model " + (model ? "\"" + *model + "\"" : std::string("none")) + ", serial " +
           (serial ? "\"" + *serial + "\"" : std::string("none"));
}

// "card 101, slot1_1 on 127.0.0.1:8080" for the base "127.0.0.1:8080/card/slot1_1/".
std::string CardNamed(const ClientManager& clients, const std::string& base)
{
    const auto entry = clients.cardEntries.find(base);
    const std::string number = entry != clients.cardEntries.end() ? std::to_string(entry->second.key) : "?";
    // Without a slash the rest is empty, and the substr(0, npos) below gives the whole base as the
    // host.
    const size_t host = base.find('/');
    const std::string_view rest = std::string_view(base).substr(host == std::string::npos ? base.size() : host);
    // 6 is the length of "/card/": "/card/slot1_1/" becomes "slot1_1/", then "slot1_1".
    std::string_view slot = rest.substr(rest.starts_with("/card/") ? 6 : 0);
    if (slot.ends_with('/'))
        slot.remove_suffix(1);
    return "card " + number + ", " + std::string(slot) + " on " + base.substr(0, host);
}

// Every identified card's members, read at once: values[c * kMemberCount + m].
void ReadMembers(ClientManager& clients, const std::vector<std::string>& cards, ValueList& values,
                 ReadFailures& failures)
{
    TextList urls;
    for (const std::string& base : cards)
        for (const char* member : kMembers)
            urls.push_back(base + member);
    GetUrlsEach(clients, urls, values, failures);
}

} // namespace

void CardIdentities::record(ClientManager& clients)
{
    // Cleared before the simulation test, so that a simulated session keeps no identities of an
    // earlier open.
    opened.clear();
    if (clients.simulate)
        return;
    const std::vector<std::string> cards = IdentifiedCards(clients);
    ValueList values;
    ReadFailures failures;
    ReadMembers(clients, cards, values, failures);
    for (size_t c = 0; c < cards.size(); ++c) {
        try {
            // With two members a card, card 2 has its model at 4 and its serial at 5.
            const size_t at = c * kMemberCount;
            // The right side is evaluated before opened[...] makes an entry, so a card whose read
            // throws gets none.
            opened[cards[c]] = Identity{MemberText(values[at], failures[at]), MemberText(values[at + 1], failures[at + 1])};
        } catch (const zure::Abandoned&) {
            throw;
        } catch (...) {
            // What the open cannot tell it does not judge later; the open's own steps report the card.
        }
    }
}

void CardIdentities::check(ClientManager& clients, ErrorStore& errors) const
{
    if (opened.empty() || clients.simulate)
        return;
    std::vector<std::string> cards;
    for (const auto& [base, identity] : opened)
        cards.push_back(base);
    ValueList values;
    ReadFailures failures;
    ReadMembers(clients, cards, values, failures);
    std::string changed;
    for (size_t c = 0; c < cards.size(); ++c) {
        const size_t at = c * kMemberCount;
        const Identity now{MemberText(values[at], failures[at]), MemberText(values[at + 1], failures[at + 1])};
        // at() cannot miss, since cards was filled from the keys of opened.
        const Identity& was = opened.at(cards[c]);
        // A missing member equals only a missing one: nullopt and an empty text count as a change.
        if (now == was)
            continue;
        changed += (changed.empty() ? " (" : "; (") + CardNamed(clients, cards[c]) + "): the session opened " +
                   Describe(was.model, was.serial) + ", now " + Describe(now.model, now.serial);
    }
    if (changed.empty())
        return;
    changed += "; the modules changed under the open session: close it and open it again";
    throw InternalException(E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT,
                            errors.formatMessage(E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT, changed));
}
