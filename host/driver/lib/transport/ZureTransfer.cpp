/*
 * Builds the text of a failed transfer once, at construction, so that what() only hands out a
 * stored string.
 */
#include "transport/ZureTransfer.h"

namespace zure {
namespace {

std::string describe(const std::string& message, const BadTransfer::Codes& codes)
{
    // Without codes the message stands alone, with no empty parentheses.
    if (codes.empty())
        return message;
    std::string text = message + " (";
    bool first = true;
    for (int32_t code : codes) {
        if (!first)
            text += ", ";
        text += std::to_string(code);
        first = false;
    }
    return text + ")";
}

} // namespace

BadTransfer::BadTransfer(const std::string& message) : text(message) {}

// The class declares codes before text, so codes is filled when describe reads it.
BadTransfer::BadTransfer(const std::string& message, int32_t code) : codes{code}, text(describe(message, codes)) {}

BadTransfer::BadTransfer(const std::string& message, const Codes& codeSet)
    : codes(codeSet), text(describe(message, codes))
{
}

} // namespace zure
