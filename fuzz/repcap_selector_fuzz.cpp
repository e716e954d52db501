// Arbitrary bytes as a repeated-capability selector, with ranges allowed and refused: the parse
// ends with a status, never crashes or runs away, and what it accepts keeps the selector's rules
// (one level count for every path, no path twice, at most 4096 paths, names of the name alphabet).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ivic/RepCapSelector.h"

namespace {

bool IsNameByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '!';
}

void Check(const std::string& text, bool rangesAllowed)
{
    halq::ivic::RepCapSelector selector(text.c_str());
    if (selector.ParseSelector(VI_NULL, rangesAllowed) != VI_SUCCESS)
        return;
    const auto& paths = selector.paths();
    if (paths.size() > halq::ivic::kMaxPaths)
        std::abort();
    if (text.empty()) {
        if (paths.size() != 1 || paths[0].size() != 1 || !paths[0][0].empty())
            std::abort();
        return;
    }
    std::set<std::vector<std::string>> seen;
    for (const auto& path : paths) {
        if (path.size() != paths.front().size() || !seen.insert(path).second)
            std::abort();
        for (const auto& name : path) {
            if (name.empty())
                std::abort();
            for (char c : name)
                if (!IsNameByte(c))
                    std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The caller's text ends at its first NUL, as a C string does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string cText = text.substr(0, text.find('\0'));
    Check(cText, true);
    Check(cText, false);
    return 0;
}
