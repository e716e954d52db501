/*
 * Translates between card numbers, card addresses and the names a session uses, filters the names
 * found in card directory listings, and switches card streams and reads time settings for the
 * session. A qualified name is the card number, '!' and the plain name. Listing reads run through
 * a shared walk that pairs each listing with its card, and ListedNameOf decides which elements
 * become names. The stream methods share flags on the session that tell whether streams may still
 * be on.
 */
#include "dsa/session/CardNames.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"
#include "transport/IndependentReads.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

std::string FormatCardQualifier(int32_t cardNumber) { return std::to_string(cardNumber) + "!"; }

std::string StripCardQualifier(const std::string& name)
{
    // Only the first '!' splits: "3!A!B" gives "A!B", and a name without one comes back whole.
    const size_t mark = name.find('!');
    return mark == std::string::npos ? name : name.substr(mark + 1);
}

std::string GetHost(const std::string& address) { return HostFromAddress(address); }

// Names those of the given cards that are served over LNP and have a number in the card table; the
// result is empty when none is left, or in simulation.
std::string ProtocolCardsNote(const ClientManager& clients, const TextList& cards)
{
    if (clients.simulate)
        return "";
    std::vector<int32_t> numbers;
    for (const std::string& card : cards) {
        const auto entry = clients.cardEntries.find(card);
        if (clients.lnpCards.count(card) != 0 && entry != clients.cardEntries.end())
            numbers.push_back(entry->second.key);
    }
    if (numbers.empty())
        return "";
    std::string listed;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // The last number is joined with "and": 1, 2 and 3 give "1, 2 and 3", while a single
        // number gets no separator.
        if (i > 0)
            listed += i + 1 == numbers.size() ? " and " : ", ";
        listed += std::to_string(numbers[i]);
    }
    return numbers.size() == 1 ? "card " + listed + " is served over LNP only: no property or method reaches it"
                               : "cards " + listed + " are served over LNP only: no property or method reaches them";
}

std::string ProtocolCardNoteOfName(const ClientManager& clients, const std::string& name)
{
    const size_t mark = name.find('!');
    // At most nine digits are taken, so the number built below stays within 999999999 and cannot
    // overflow int32_t. "12!Input1" has its mark at 2 and yields 12; "!Input1" has no number and
    // yields no note.
    if (mark == std::string::npos || mark == 0 || mark > 9)
        return "";
    int32_t number = 0;
    for (size_t i = 0; i < mark; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return "";
        number = number * 10 + (name[i] - '0');
    }
    const auto card = clients.cardsByKey.find(number);
    return card == clients.cardsByKey.end() ? "" : ProtocolCardsNote(clients, TextList{card->second});
}

// When "/card" is absent, find returns npos and the whole path goes to GetHost.
std::string GetCardHost(const std::string& cardPath) { return GetHost(cardPath.substr(0, cardPath.find("/card"))); }

bool IsAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

namespace {

// Independent of the locale, unlike std::tolower: characters beyond A to Z stay as they are, so
// EqualsNoCase compares them exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool StartsWithAny(const std::string& text, const TextList& prefixes)
{
    // An empty prefix matches any text and an empty list matches none. A text shorter than the
    // prefix compares unequal.
    for (const std::string& prefix : prefixes)
        if (text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// Hands back its own argument, so it can stand inside an expression as a check. The reference is
// good only as long as the caller's object.
const zure::Object& ListingOf(const zure::Object& listing)
{
    if (listing.kind() != zure::Object::array)
        throw zure::BadAccess(listing.kind(), zure::Object::array);
    return listing;
}

// Takes off one slash at most: "a//" becomes "a/".
std::string WithoutTrailingSlash(const std::string& element)
{
    return !element.empty() && element.back() == '/' ? element.substr(0, element.size() - 1) : element;
}

bool IsQualifyingEntry(const std::string& entry)
{
    if (entry.empty())
        return false;
    // The cast is needed because std::isupper and std::isdigit are undefined for a negative char.
    const auto first = static_cast<unsigned char>(entry.front());
    if (std::isupper(first) || std::isdigit(first))
        return true;
    // Other names qualify only as directories: "sample/" does, while "sample" and a bare "/" do
    // not.
    return entry.size() >= 2 && entry.back() == '/';
}

// Accepts exactly one path segment with its closing slash. An inner slash, as in "a/b/", fails the
// character test, as do '%', '?' and blanks.
bool IsSafeListingElement(const std::string& element)
{
    if (element.size() < 2 || element.back() != '/')
        return false;
    const size_t nameLength = element.size() - 1;
    for (size_t i = 0; i < nameLength; ++i) {
        const char c = element[i];
        if (!IsAsciiAlnum(c) && c != '_' && c != '.' && c != '-')
            return false;
    }
    // Both consist of permitted characters, yet as URL segments they mean this directory and its
    // parent.
    return element != "./" && element != "../";
}

// Trims the name and, when the session has exactly one card, adds that card's number: " Input1 "
// becomes "3!Input1" on card 3. With several cards the bare name stays unqualified, because its
// card is not known here. A blank name gives an empty one.
std::string ImpHalqInherent::NormalizeRepCapName(const std::string& name)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0;
    while (first < name.size() && isSpace(name[first]))
        ++first;
    if (first == name.size())
        return std::string();
    size_t last = name.size() - 1;
    // Needs no lower bound: the test above has shown that a character other than a space exists.
    while (isSpace(name[last]))
        --last;
    std::string trimmed = name.substr(first, last - first + 1);
    if (trimmed.find('!') != std::string::npos || !clientManager || clientManager->cards.size() != 1)
        return trimmed;
    const auto entry = clientManager->cardEntries.find(clientManager->cards.front());
    // A card absent from the table is numbered 0, giving "0!Input1".
    const int32_t key = entry == clientManager->cardEntries.end() ? 0 : entry->second.key;
    return FormatCardQualifier(key) + trimmed;
}

namespace {

void WriteCardStreams(ImpHalqInherent& session, bool enable)
{
    ClientManager& clients = *session.clientManager;
    TextList ddsUrls;
    TextList urls;
    for (const std::string& card : clients.serviceCards()) {
        ddsUrls.push_back(card + "common/stream/enable_dds");
        urls.push_back(card + "common/stream/enable");
    }
    const zure::Object value(enable);
    // With a DDS receiver the enable_dds switch is tried first, and the plain one is written only
    // if that transfer fails. Without a receiver only the plain switch is written.
    if (session.ddsDataReceiver) {
        try {
            clients.putUrlsValue(ddsUrls, value);
            return;
        } catch (const zure::BadTransfer&) {
            // Modules without the DDS data path take the plain switch.
        }
    }
    clients.putUrlsValue(urls, value);
}

// One value per platform of the session's platform group, read past the HTTP response cache,
// whose state is put back whatever the read does.
void ReadPlatformValues(ImpHalqInherent& session, const std::string& path, ValueList& values)
{
    ClientManager& clients = *session.clientManager;
    auto* http = dynamic_cast<HTTPClientManager*>(&clients);
    // False also for a manager that is not HTTP, so the cache is switched back on only where this
    // function switched it off.
    const bool cacheWasOn = http && http->client.cacheEnabled();
    if (cacheWasOn)
        http->setCacheEnabled(false);
    try {
        clients.getGroup(session.platformGroup, path, values);
    } catch (...) {
        if (cacheWasOn)
            http->setCacheEnabled(true);
        throw;
    }
    if (cacheWasOn)
        http->setCacheEnabled(true);
}

// True for an empty list as well. The callers take values.front() afterwards and so depend on at
// least one value, which is why they ask HasPlatforms first.
bool AllAgree(const ValueList& values)
{
    for (const zure::Object& value : values)
        if (!(value == values.front()))
            return false;
    return true;
}

bool HasPlatforms(ImpHalqInherent& session)
{
    return !session.clientManager->getAddressGroup(session.platformGroup).empty();
}

} // namespace

void ImpHalqInherent::EnableCardStreams()
{
    // Set before the write: if the write throws after reaching some cards, the session still knows
    // that streams may be on.
    cardStreamsMayBeOn = true;
    WriteCardStreams(*this, true);
}

void ImpHalqInherent::DisableCardStreams()
{
    WriteCardStreams(*this, false);
    // Reached only when the write succeeded; a throw leaves the flag set.
    cardStreamsMayBeOn = false;
}

void ImpHalqInherent::DisableDdsStreams()
{
    TextList urls;
    for (const std::string& card : clientManager->serviceCards())
        urls.push_back(card + "common/stream/enable_dds");
    if (!urls.empty()) {
        try {
            clientManager->putUrlsValue(urls, zure::Object(false));
        } catch (const zure::BadTransfer& failure) {
            // Cards that do not have the switch have nothing to turn off. Another failure is
            // passed on and skips the last line, so ddsStreamsMayBeLeftOn keeps its value.
            if (!IsAllNotFound(failure))
                throw;
        }
    }
    ddsStreamsMayBeLeftOn = false;
}

// Returns 3 for PTP, 2 for NTP, 1 for any other source, and 0 when the platforms disagree. Having
// no platform, or a 404 among the failure codes, counts as 1.
int32_t ImpHalqInherent::GetControllerTimeSource()
{
    if (!HasPlatforms(*this))
        return 1;
    ValueList values;
    try {
        ReadPlatformValues(*this, "time/source", values);
    } catch (const zure::BadTransfer& failure) {
        if (failure.codes.count(404) != 0)
            return 1;
        throw;
    }
    if (!AllAgree(values))
        return 0;
    const std::string& source = values.front().stringRef();
    // PTP is looked for first, so a text that contains both names gives 3.
    if (source.find("PTP") != std::string::npos)
        return 3;
    return source.find("NTP") != std::string::npos ? 2 : 1;
}

// -1 stands for no usable domain: no platform, a 404, platforms that disagree, or a number outside
// 0 to 127.
int32_t ImpHalqInherent::GetPtpDomain()
{
    if (!HasPlatforms(*this))
        return -1;
    ValueList values;
    try {
        ReadPlatformValues(*this, "time/ptp_domain", values);
    } catch (const zure::BadTransfer& failure) {
        if (failure.codes.count(404) != 0)
            return -1;
        throw;
    }
    if (!AllAgree(values))
        return -1;
    // Only the low 32 bits are kept, read as signed: 4294967295 becomes -1 and is refused below,
    // as is 200.
    const auto domain = static_cast<int32_t>(static_cast<uint32_t>(values.front().toInt64()));
    return domain >= 0 && domain <= 127 ? domain : -1;
}

int32_t ImpHalqInherent::GetLxiDomain()
{
    if (!HasPlatforms(*this))
        return -1;
    ValueList values;
    try {
        ReadPlatformValues(*this, "lxidomain", values);
    } catch (const zure::BadTransfer&) {
        // Any failed transfer gives -1 here, where the two methods above do so only for a 404.
        return -1;
    }
    if (!AllAgree(values))
        return -1;
    // No range is applied, unlike the PTP domain; 4294967295 comes out as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(values.front().toInt64()));
}

namespace {

int32_t CardNumberOr(ClientManager& clients, const std::string& address, int32_t unknownNumber)
{
    const auto entry = clients.cardEntries.find(clients.getCardAddress(address));
    return entry == clients.cardEntries.end() ? unknownNumber : entry->second.key;
}

// The one walk over a group's listings, `listings` as read from `group`: each card in group order
// with its group address, its card number (`unknownNumber` for a card the card table does not
// know) and its listing, which is refused with zure::BadAccess when the walk reaches it and it is
// not an array.
template <class Visit>
void ForEachCardListing(ClientManager& clients, int32_t group, const ValueList& listings, int32_t unknownNumber,
                        Visit visit)
{
    const TextList addresses = clients.getAddressGroup(group);
    // Stops at the shorter of the two lists, since a listing is matched to its card only by
    // position.
    for (size_t card = 0; card < addresses.size() && card < listings.size(); ++card)
        visit(addresses[card], CardNumberOr(clients, addresses[card], unknownNumber), ListingOf(listings[card]));
}

} // namespace

int32_t CardNumberOfAddress(ClientManager& clients, const std::string& address)
{
    // An unknown card gives 0, so the caller cannot tell it from a card numbered 0.
    return CardNumberOr(clients, address, 0);
}

void ForEachListedEntry(ClientManager& clients, int32_t group, ListedEntries which,
                        const std::function<void(const std::string& address, int32_t cardNumber,
                                                 const std::string& entry)>& add)
{
    // The callback runs inside this try too: a BadTransfer thrown by add ends the walk silently,
    // like a failed read.
    try {
        ValueList listings;
        GetGroupListing(clients, group, listings);
        ForEachCardListing(clients, group, listings, 0,
                           [&](const std::string& address, int32_t cardNumber, const zure::Object& listing) {
                               for (const zure::Object& element : listing.elements()) {
                                   const std::string entry = ListedNameOf(element.stringRef(), which);
                                   // ListedNameOf returns an empty text for an element it refuses.
                                   if (!entry.empty())
                                       add(address, cardNumber, entry);
                               }
                           });
    } catch (const zure::BadTransfer&) {
        // A card without the directory, or one that did not answer: the entries handed on stay.
    }
}

std::string ListedNameOf(const std::string& element, ListedEntries which)
{
    // Tested on the raw element, before its slash is removed, because the trailing slash is part
    // of what makes an entry qualify.
    if (which == ListedEntries::Qualifying && !IsQualifyingEntry(element))
        return std::string();
    // The name becomes a URL segment: only names that address nothing else.
    const std::string name = WithoutTrailingSlash(element);
    // The slash is put back because the check demands one. "a" and "a/" both give "a"; an empty
    // name becomes "/" and is refused.
    return IsSafeListingElement(name + "/") ? name : std::string();
}

std::string CardPathOfNumber(ClientManager& clients, const ErrorStore& errors, int32_t cardNumber)
{
    const auto base = clients.cardsByKey.find(cardNumber);
    // The number must lead to a base address and that base to a type; a miss in either table ends
    // in the same exception.
    const auto type = base == clients.cardsByKey.end() ? clients.cardTypes.end() : clients.cardTypes.find(base->second);
    if (type == clients.cardTypes.end())
        throw InternalException(E_HALQDSA_INTERNAL,
                                errors.formatMessage(E_HALQDSA_INTERNAL, "no card numbered " + std::to_string(cardNumber)));
    return base->second + type->second + "/";
}

// Returns the members common to the whole group first, with card number 0, then those starting
// with one of cardPrefixes, with the number of their card. If card 1 lists "a/" and "b/" and card
// 2 only "a/", then "a" is common and "b" is dropped, unless a prefix matches it.
std::vector<ListedMember> ReadListedMembers(ClientManager& clients, int32_t group, const TextList& cardPrefixes)
{
    ValueList listings;
    GetGroupListing(clients, group, listings);
    // Checked before anything is counted, so one listing that is not an array refuses the whole
    // read.
    for (const zure::Object& listing : listings)
        ListingOf(listing);

    // How many cards list each name, so that whether every card lists it is one look-up rather
    // than a walk of every card's listing: 32 cards' listings are read at every open.
    struct Listers {
        size_t cards = 0;
        size_t lastCard = 0;  // the card that counted last, from 1
    };
    // The keys are views into the strings held by listings, which must therefore stay unchanged
    // while this map is in use.
    std::unordered_map<std::string_view, Listers> listers;
    for (size_t card = 0; card < listings.size(); ++card)
        for (const zure::Object& element : listings[card].elements())
            if (element.kind() == zure::Object::string) {
                Listers& name = listers[element.stringRef()];
                // Counts a card once even if it repeats a name: on the first card, a second "a/"
                // finds lastCard already 1 and is skipped. Cards are numbered from 1 because 0
                // means not yet counted.
                if (name.lastCard != card + 1) {
                    name.lastCard = card + 1;
                    ++name.cards;
                }
            }

    std::vector<ListedMember> members;
    for (const zure::Object& listing : listings) {
        for (const zure::Object& element : listing.elements()) {
            const std::string& text = element.stringRef();
            if (StartsWithAny(text, cardPrefixes))
                continue;
            // The raw texts are compared: "a" on one card and "a/" on another are two names here,
            // and neither counts as common.
            if (listers[text].cards != listings.size())
                continue;
            std::string name = ListedNameOf(text);
            const auto known = [&](const ListedMember& member) { return member.name == name; };
            // A common name turns up again in the listing of each further card, so it is added
            // only the first time.
            if (!name.empty() && std::none_of(members.begin(), members.end(), known))
                members.push_back({std::move(name), 0, false});
        }
    }

    // Names with a card prefix are not merged: the same name on two cards gives two members. A
    // card missing from the table is marked -1.
    ForEachCardListing(clients, group, listings, -1,
                       [&](const std::string&, int32_t cardNumber, const zure::Object& listing) {
                           for (const zure::Object& element : listing.elements()) {
                               const std::string& text = element.stringRef();
                               if (!StartsWithAny(text, cardPrefixes))
                                   continue;
                               std::string name = ListedNameOf(text);
                               if (!name.empty())
                                   members.push_back({std::move(name), cardNumber, true});
                           }
                       });
    return members;
}
