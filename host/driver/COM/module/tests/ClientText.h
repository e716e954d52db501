#pragma once

// The texts a client of the driver library takes back: a BSTR it owns and the description of the
// thread's COM error information.

#include <string>

#include "COM/tests/ErrorInfoReader.h"
#include "platform/OleAuto.h"

// Takes over the BSTR: its text, the string freed.
inline std::string Take(BSTR text)
{
    std::string result = platform::Utf8FromBstr(text);
    SysFreeString(text);
    return result;
}

inline std::string ErrorText() { return TakeErrorInfo().description; }
