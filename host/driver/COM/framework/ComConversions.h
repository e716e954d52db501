#pragma once

// The conversions between COM values and the model's, written once for every body: texts (a null
// BSTR is the empty text; a text leaving ends at its first NUL) and flags (any nonzero
// VARIANT_BOOL is true; true leaves as VARIANT_TRUE). Arrays leave by ArrayOutput.h, and what
// leaves through an [in,out] parameter by the rule of CallerOutputs.h.
//
// Running out of memory throws std::bad_alloc, which the body template turns into message 20.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/OleAuto.h"

namespace comconv {

inline bool FlagIn(VARIANT_BOOL value) { return value != 0; }
inline VARIANT_BOOL FlagOut(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

std::string TextIn(BSTR text);
BSTR TextOut(std::string_view text);

// Model values to COM and back, by the rules above; numbers and enumerations pass unchanged.
inline VARIANT_BOOL ToCom(bool value, VARIANT_BOOL*) { return FlagOut(value); }
inline BSTR ToCom(const std::string& value, BSTR*) { return TextOut(value); }
template <class Value, class Com>
Com ToCom(Value value, Com*)
    requires(std::is_arithmetic_v<Value> || std::is_enum_v<Value>)
{
    return static_cast<Com>(value);
}

template <class Value>
Value FromCom(VARIANT_BOOL value)
    requires std::is_same_v<Value, bool>
{
    return FlagIn(value);
}
template <class Value>
Value FromCom(BSTR value)
    requires std::is_same_v<Value, std::string>
{
    return TextIn(value);
}
template <class Value, class Com>
Value FromCom(Com value)
    requires((std::is_arithmetic_v<Value> || std::is_enum_v<Value>) && !std::is_same_v<Value, bool> &&
             !std::is_same_v<Com, BSTR>)
{
    return static_cast<Value>(value);
}

} // namespace comconv
