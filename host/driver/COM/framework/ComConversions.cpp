/*
 * Converts text between BSTR and the model's strings, and replaces a text the caller holds.
 */
#include "COM/framework/ComConversions.h"

#include <new>

#include "COM/framework/CallerOutputs.h"

namespace comconv {

std::string TextIn(BSTR text) { return platform::Utf8FromBstr(text); }

BSTR TextOut(std::string_view text)
{
    BSTR result = platform::BstrFromNarrow(text);
    if (result == nullptr)
        throw std::bad_alloc();
    return result;
}

} // namespace comconv

void StoreTextOutput(BSTR* out, std::string_view value)
{
    BSTR text = comconv::TextOut(value);
    // Freed only now, because TextOut may throw; SysFreeString accepts null.
    SysFreeString(*out);
    *out = text;
}
