/*
 * Reads the text of resource entries, slot lists and card names, and does the client manager work
 * that does not depend on the transport. The parsers refuse bad text by throwing
 * ResourceTextError, which slotCardNames turns into InternalException through raise. Group and
 * base-list calls only build the URL lists here, then pass them to the virtual addAddressGroup,
 * getUrls and putUrls of the concrete manager. The list of cards and the map of protocol cards are
 * shared state: createGroup and serviceCards use the map to leave protocol cards out.
 */
#include "transport/ClientManager.h"

#include <limits>
#include <utility>

#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

// The literal is above the signed 32-bit maximum, so it is written unsigned and cast, which gives
// a negative code.
constexpr int32_t kInternalError = static_cast<int32_t>(0x80044000u);

// Plain range tests do not depend on the locale and also accept negative char values, for which
// std::isdigit is undefined.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

[[noreturn]] void refuse(const std::string& what, const std::string& text)
{
    throw ResourceTextError{kInternalError, what + " '" + text + "'"};
}

// atoi's reading (leading blanks, optional sign, digits; no digits reads 0), but a value beyond
// 32 bits is refused instead of being undefined.
int32_t leadingInt(const std::string& text, size_t from, size_t to, const std::string& context)
{
    // Clamping the end keeps every text[i] below in range. A start at or past the end skips all
    // the loops and reads 0, as for a name that ends right after "slot".
    if (to > text.size()) to = text.size();
    size_t i = from;
    while (i < to && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < to && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < to && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // One more than the maximum is let through because the sign is applied later:
        // "-2147483648" must pass here. Testing after each digit also keeps the 64-bit value from
        // overflowing on long digit runs.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) refuse("number out of range in", context);
    }
    if (negative) value = -value;
    // Catches the one value the loop let through without a minus sign, 2147483648.
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        refuse("number out of range in", context);
    return static_cast<int32_t>(value);
}

// All decimal digits of the text, in order, as one number.
int32_t allDigits(const std::string& text)
{
    int64_t value = 0;
    // Other characters are skipped rather than ending the number, so "a1b2" reads 12, and a text
    // without digits reads 0.
    for (char c : text) {
        if (!isDigit(c)) continue;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max()) refuse("number out of range in", text);
    }
    return static_cast<int32_t>(value);
}

// Keeps the digits as text, so leading zeros survive, unlike in allDigits.
std::string digitsOf(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (isDigit(c)) out += c;
    return out;
}

// slot x 100 + instance, refused when it leaves 32 bits.
int32_t slotKey(int64_t slot, int64_t inst, const std::string& context)
{
    // Slot 1, instance 2 gives 102. The product is formed in 64 bits so that the range test sees
    // the true value. A key stands for a single slot and instance only while instances stay within
    // 0 to 99.
    const int64_t key = slot * 100 + inst;
    if (key > std::numeric_limits<int32_t>::max() || key < std::numeric_limits<int32_t>::min())
        refuse("slot number out of range in", context);
    return static_cast<int32_t>(key);
}

} // namespace

// The key is worked out from the members already set. Nothing is refused here, unlike in CardKey:
// the wide product only avoids overflow in the multiplication.
ResourceEntry::ResourceEntry(std::string cardName, int32_t cardIndex, int32_t cardSlot, int32_t cardInst)
    : name(std::move(cardName)), index(cardIndex), slot(cardSlot), inst(cardInst)
{
    // Callers keep slot x 100 + instance within 32 bits (the slot map checks it).
    key = static_cast<int32_t>(int64_t{slot} * 100 + inst);
}

std::string HostFromAddress(const std::string& address)
{
    // With no "/" find gives npos, and substr then takes the whole text.
    const std::string part = address.substr(0, address.find('/'));
    const size_t bracket = part.find(']');
    // The bracket is looked for before the colon because an IPv6 literal has colons of its own:
    // "[::1]:80/x" gives "[::1]".
    if (bracket != std::string::npos) return part.substr(0, bracket + 1);
    const size_t colon = part.rfind(':');
    return colon == std::string::npos ? part : part.substr(0, colon);
}

int32_t CardKey(int64_t slot, int64_t inst, const std::string& card) { return slotKey(slot, inst, card); }

std::string CollapseSlashes(const std::string& text)
{
    // Every address of every group passes here, and few hold a run of slashes: up to the first
    // run the text is taken whole.
    const size_t run = text.find("//");
    if (run == std::string::npos) return text;
    // The first slash of the run is kept, so out is never empty when back() is called. For
    // "host/1//" the copy starts as "host/1/" and the last slash is then skipped.
    std::string out(text, 0, run + 1);
    for (size_t i = run + 1; i < text.size(); ++i) {
        if (text[i] == '/' && out.back() == '/') continue;
        out += text[i];
    }
    return out;
}

TextList SplitText(const std::string& text, char separator)
{
    TextList pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            // A text that ends with the separator arrives here with start equal to its size, for
            // which substr gives a valid empty piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string NormalizeResourceEntries(TextList& entries)
{
    std::string instance;
    for (std::string& entry : entries) {
        const size_t tcpip = entry.find("TCPIP");
        if (tcpip != std::string::npos) {
            entry.erase(tcpip, 5);
            const size_t sep = entry.find("::");
            // Without "::" nothing names the host after the interface prefix.
            if (sep == std::string::npos) refuse("invalid resource entry", entry);
            entry.erase(0, sep + 2);
        }
        const size_t c = entry.find("::INSTR");
        if (c != std::string::npos) {
            entry.erase(c, 7);
            // An instance is looked for only in entries that had "::INSTR".
            const size_t e = entry.find("::inst");
            if (e != std::string::npos) {
                const std::string rest = entry.substr(e + 6);
                // An instance that reads 0 or less does not replace one found earlier.
                if (leadingInt(rest, 0, rest.size(), entry) > 0) instance = rest;
                entry.erase(e, e > c ? std::string::npos : c - e);
            }
        }
        // A "%" in a host, as before an IPv6 zone name, has to be written "%25" inside a URL. Only
        // the first one in the entry is replaced.
        const size_t percent = entry.find('%');
        if (percent != std::string::npos) entry.replace(percent, 1, "%25");
    }
    return instance;
}

size_t FindSlotPart(const std::string& entry)
{
    const size_t e = entry.rfind("::");
    if (e == std::string::npos) return std::string::npos;
    const size_t b = entry.find(']');
    // In "[::1]" the last "::" belongs to the address, so there is no slot part. In "[::1]::101"
    // it lies after the bracket, and position 5 is returned.
    if (b != std::string::npos && e < b) return std::string::npos;
    return e;
}

std::string SlotItemToCardName(const std::string& item)
{
    if (item.find("slot") != std::string::npos || item.find("inst") != std::string::npos) return item;
    // The loop below would accept an empty item and yield "slot0_0".
    if (item.empty()) refuse("invalid slot item", item);
    int64_t n = 0;
    for (char c : item) {
        if (!isDigit(c)) refuse("invalid slot item", item);
        n = n * 10 + (c - '0');
        if (n > std::numeric_limits<int32_t>::max()) refuse("invalid slot item", item);
    }
    // 102 gives "slot1_2", and 5 gives "slot0_5".
    return "slot" + std::to_string(n / 100) + "_" + std::to_string(n % 100);
}

// The form depends on which of "slot" and "_" occur: "slot1_2" gives slot 1 and instance 2, while
// "slot5" is SlotOnly, with 5 as the instance and slot left at 0.
CardNameNumbers ParseCardName(const std::string& name)
{
    CardNameNumbers out;
    const size_t pS = name.find("slot");
    const size_t pU = name.find('_');
    out.hasInst = name.find("inst") != std::string::npos;
    if (pS == std::string::npos && pU == std::string::npos) {
        out.form = CardNameNumbers::Digits;
        out.instance = allDigits(name);
    } else if (pU == std::string::npos) {
        out.form = CardNameNumbers::SlotOnly;
        // "slot" was found if this branch is reached, since a name with neither mark took the
        // first one, so pS + 4 is a real position.
        out.instance = leadingInt(name, pS + 4, name.size(), name);
    } else {
        out.form = CardNameNumbers::SlotInstance;
        // Without "slot" the slot digits start at the fourth character ("sl1_2" style names).
        // A "_" before that start leaves no slot text: the slot reads 0.
        const size_t from = pS == std::string::npos ? 3 : pS + 4;
        out.slot = from < pU ? leadingInt(name, from, pU, name) : 0;
        out.instance = leadingInt(name, pU + 1, name.size(), name);
    }
    return out;
}

std::string SlotPartToSlotList(const std::string& slotPart)
{
    std::string list;
    for (const std::string& t : SplitText(slotPart, ',')) {
        // Parsing comes first even for the forms copied as text below, because it refuses numbers
        // beyond 32 bits.
        const CardNameNumbers n = ParseCardName(t);
        std::string item;
        switch (n.form) {
        case CardNameNumbers::Digits: item = digitsOf(t); break;
        // The number is copied without a slot factor: "slot5" gives "5", which SlotItemToCardName
        // later reads as slot 0, instance 5, in line with ParseCardName.
        case CardNameNumbers::SlotOnly: item = t.substr(t.find("slot") + 4); break;
        case CardNameNumbers::SlotInstance: item = std::to_string(slotKey(n.slot, n.instance, t)); break;
        }
        if (!list.empty()) list += ',';
        list += item;
    }
    return list;
}

bool IsCardListingName(const std::string& element)
{
    // The size test comes first because back() needs a non-empty string. It also turns down "/"
    // alone, which holds no name.
    if (element.size() < 2 || element.back() != '/') return false;
    const size_t length = element.size() - 1;
    if ((length == 1 && element[0] == '.') || (length == 2 && element[0] == '.' && element[1] == '.'))
        return false;
    // The closing slash is left out of the check, so a slash anywhere earlier, as in "a/b/",
    // refuses the element.
    for (size_t i = 0; i < length; ++i) {
        const char c = element[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_' || c == '.' ||
                        c == '-';
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ClientManager: construction, shared list operations, host lists, group builders.

ClientManager::ClientManager(ClientManagerOwner* sessionOwner) : owner(sessionOwner) {}

// The owner and lnpSession are plain pointers, so this destructor releases neither.
ClientManager::~ClientManager() = default;

void ClientManager::raise(int32_t code, const std::string& argument) const
{
    // Without an owner there is no error store to format the code, and the argument alone is the
    // message.
    std::string message = argument;
    if (owner != nullptr) message = owner->GetErrorStore().formatMessage(code, argument, "", "", "", "");
    throw InternalException(code, message);
}

// "101,201" gives "slot1_1" and "slot2_1". An empty list raises, because SplitText returns one
// empty item for it and SlotItemToCardName refuses that.
std::vector<std::string> ClientManager::slotCardNames(const std::string& slotList) const
{
    std::vector<std::string> names;
    for (const std::string& item : SplitText(slotList, ',')) {
        try {
            names.push_back(SlotItemToCardName(item));
        } catch (const ResourceTextError& error) {
            raise(error.code, error.argument);
        }
    }
    return names;
}

void ClientManager::raiseNoModulesAt(const std::string& host, const std::string& laterCause) const
{
    // The host must be spelled exactly as the key under which discovery recorded its cause;
    // otherwise only laterCause is reported.
    const auto found = unreachedCauses.find(host);
    std::string cause = found != unreachedCauses.end() ? found->second : std::string();
    // Both causes are joined as "first; later", and the separator is dropped when nothing was
    // recorded.
    if (!laterCause.empty()) cause += (cause.empty() ? "" : "; ") + laterCause;
    std::string message = "No modules initialized.";
    if (owner != nullptr) message = owner->GetErrorStore().formatMessage(E_HALQDSA_NO_MODULES_INITIALIZED);
    if (!cause.empty()) message += " " + cause + ".";
    throw InternalException(E_HALQDSA_NO_MODULES_INITIALIZED, message);
}

// These containers describe one connection and refer to each other by card or host, so they are
// emptied together. The group numbers, the listings read ahead and lnpSession are not touched.
void ClientManager::clearConnectionFields()
{
    cards.clear();
    cardSlotNames.clear();
    cardTypes.clear();
    cardEntries.clear();
    cardsByKey.clear();
    hosts.clear();
    failedHosts.clear();
    unreachedCauses.clear();
    lnpHostNodes.clear();
    lnpCards.clear();
    lnpCardNodes.clear();
}

// URLs follow the order of the bases. Base and path are joined as they stand, without the slash
// collapsing of createGroup, so the caller supplies exactly one slash between them.
void ClientManager::getFromBases(const TextList& bases, const std::string& path, ValueList& values)
{
    TextList urls;
    for (const std::string& base : bases) urls.push_back(base + path);
    getUrls(urls, values);
}

void ClientManager::putToBases(const TextList& bases, const std::string& path, const ValueList& values)
{
    TextList urls;
    for (const std::string& base : bases) urls.push_back(base + path);
    putUrls(urls, values);
}

void ClientManager::putToBasesValue(const TextList& bases, const std::string& path, const zure::Object& value)
{
    TextList urls;
    for (const std::string& base : bases) urls.push_back(base + path);
    putUrlsValue(urls, value);
}

// Keeps first-seen order and compares the text as written, so the same host with and without a
// port counts as two.
void ClientManager::addHost(const std::string& host)
{
    for (const std::string& known : hosts)
        if (known == host) return;
    hosts.push_back(host);
}

void ClientManager::addFailedHost(const std::string& address)
{
    const std::string host = HostFromAddress(address);
    for (const std::string& known : failedHosts)
        if (known == host) return;
    failedHosts.push_back(host);
}

// If every base is a protocol card, an empty group is still registered and its number returned.
int32_t ClientManager::createGroup(const TextList& bases, const std::string& suffix)
{
    TextList group;
    for (const std::string& base : bases) {
        // The model's card paths add the card type to the base, and a protocol card's is empty:
        // its path "host/1//" is still that card.
        if (!lnpCards.empty() && lnpCards.count(CollapseSlashes(base)) != 0) continue;
        // Collapsing after the join also repairs the seam: "host/1/" with "/x" gives "host/1/x".
        group.push_back(CollapseSlashes(base + suffix));
    }
    return addAddressGroup(std::move(group));
}

int32_t ClientManager::createCardGroup(const std::string& suffix) { return createGroup(cards, suffix); }

// Cards are looked up as written, so the keys of lnpCards must be spelled as in the card list.
TextList ClientManager::serviceCards() const
{
    TextList service;
    for (const std::string& card : cards)
        if (lnpCards.count(card) == 0) service.push_back(card);
    return service;
}

// The first match in card order is returned. Bases need their closing "/", or card 1 would also
// match an address of card 10.
std::string ClientManager::getCardAddress(const std::string& address)
{
    // Card bases are compared as prefixes of the address: a base found further inside would let
    // 10.0.0.1/card/1/ match an address of 110.0.0.1/card/1/.
    for (const std::string& card : cards)
        if (address.compare(0, card.size(), card) == 0) return card;
    // An empty result means that no known card is a prefix of the address.
    return std::string();
}

// The owner is asked on each call and nothing is cached here, so callers must handle null.
ExchangeStops* ClientManager::sessionStops() const { return owner != nullptr ? owner->GetExchangeStops() : nullptr; }
