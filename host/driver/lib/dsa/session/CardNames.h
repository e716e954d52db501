#pragma once

// Repeated-capability names and card addresses: the card qualifier of a name ("102!CH1" is CH1
// of card 102) and the host part of a card address. The session's own helpers of this family
// (name normalisation, card streams, platform queries) are members of ImpHalqInherent.

#include <cstdint>
#include <string>

// The decimal card number followed by "!".
std::string FormatCardQualifier(int32_t cardNumber);
// The part after the first "!", or the whole name when it has none.
std::string StripCardQualifier(const std::string& name);
// The host of an address: the part before the first "/", without its ":port" (a bracketed IPv6
// host is kept up to its "]").
std::string GetHost(const std::string& address);
// The host of the text before the first "/card" of a card path (the whole path when it has none).
std::string GetCardHost(const std::string& cardPath);
