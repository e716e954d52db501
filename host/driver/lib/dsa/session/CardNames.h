#pragma once

// Repeated-capability names and card addresses: the card qualifier of a name ("102!CH1" is CH1
// of card 102), the host part of a card address, and the reading of the modules' listings, whose
// elements become repeated-capability names and URL segments. The session's own helpers of this family
// (name normalisation, card streams, platform queries) are members of ImpHalqInherent.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class ErrorStore;

// The decimal card number followed by "!".
std::string FormatCardQualifier(int32_t cardNumber);
// The part after the first "!", or the whole name when it has none.
std::string StripCardQualifier(const std::string& name);
// The host of an address: the part before the first "/", without its ":port" (a bracketed IPv6
// host is kept up to its "]").
std::string GetHost(const std::string& address);
// The host of the text before the first "/card" of a card path (the whole path when it has none).
std::string GetCardHost(const std::string& cardPath);

// ASCII letters and digits only, whatever the locale.
bool IsAsciiAlnum(char c);
// Equal without regard to ASCII case; other bytes compare as they are.
bool EqualsNoCase(const std::string& a, const std::string& b);
// Whether `text` begins with one of `prefixes`.
bool StartsWithAny(const std::string& text, const TextList& prefixes);

// What a refusal adds when it concerns cards reached over the module-side protocol alone, which
// no address group holds: "cards 1 and 2 are served over LNP only: no property or method reaches
// them", numbered as the card table numbers them. Empty for no such card and in a simulated
// session (whose cards are all of that kind).
std::string ProtocolCardsNote(const ClientManager& clients, const TextList& cards);
// The note for the card that the qualifier of a repeated-capability name ("301!CH1") numbers;
// empty when it numbers no protocol card.
std::string ProtocolCardNoteOfName(const ClientManager& clients, const std::string& name);

// The card number the card table holds for the card an address lies under; 0 when it holds none.
// A lookup only: an unknown address adds no entry to the table.
int32_t CardNumberOfAddress(ClientManager& clients, const std::string& address);

// A listing reply, refused with zure::BadAccess when it is not an array.
const zure::Object& ListingOf(const zure::Object& listing);
// The element without its one trailing "/", if it has one.
std::string WithoutTrailingSlash(const std::string& element);
// A listing entry that names a channel: starts with an upper-case letter or a digit, or
// is at least two characters long and ends with "/".
bool IsQualifyingEntry(const std::string& entry);
// A listing element the driver may turn into a URL segment: one or more of [A-Za-z0-9_.-]
// followed by exactly one "/", and not "./" or "../". Anything else (query or fragment marks,
// percent escapes, control characters, further slashes) would change what the request addresses.
bool IsSafeListingElement(const std::string& element);

// Which listed entries a collection takes: the channel-like ones only, or every entry.
enum class ListedEntries { Qualifying, Every };

// The name a listing element gives a repeated capability: with ListedEntries::Qualifying the entry
// rule first, then one trailing "/" dropped, and then only a plain URL segment; "" when the
// element gives none.
std::string ListedNameOf(const std::string& element, ListedEntries which = ListedEntries::Qualifying);

// Reads the listing at every address of `group` in one group read and calls `add` for each entry
// that is a safe URL segment (and, with ListedEntries::Qualifying, a qualifying one), cards in group
// order and entries in listing order, with the card's group address, its card number and the entry
// without its trailing "/". A failed transfer ends the walk quietly: the listings are read before
// any entry is handed on, so a failed read hands on none. A listing that is not an array, or an
// element that is not a text, throws (zure::BadAccess, zure::BadConversion) after the earlier
// cards' entries were handed on.
void ForEachListedEntry(ClientManager& clients, int32_t group, ListedEntries which,
                        const std::function<void(const std::string& address, int32_t cardNumber,
                                                 const std::string& entry)>& add);

// The card path (base + type + "/") of the card numbered `cardNumber`; a number the card table
// does not know is refused with InternalException 0x80044000 naming it.
std::string CardPathOfNumber(ClientManager& clients, const ErrorStore& errors, int32_t cardNumber);

// One member a collection builds from its cards' listings of a directory.
struct ListedMember {
    std::string name;
    // 0 for a shared member; -1 for a card the card table does not know.
    int32_t cardNumber = 0;
    bool perCard = false;
};

// The members the listings of the directory `group` addresses give: shared members first (a name
// every card lists, without a card prefix, once, in the order the cards list them), then card
// members card by card in listing order (a name with a card prefix, as often as listed). A reply
// that is not an array is refused with zure::BadAccess, a listed value that is not a text with
// zure::BadConversion; transfer failures pass on.
std::vector<ListedMember> ReadListedMembers(ClientManager& clients, int32_t group, const TextList& cardPrefixes);
