#pragma once

// A repeated-capability selector: the caller's text parsed into the ordered paths it names.
//
//   selector := path ("," path)*        path := level (":" level)*
//   level    := element | "[" element ("," element)* "]"
//   element  := name | prefix number "-" [prefix] number   (a range, where the caller allows it)
//
// A name is letters, digits, "_" and "!"; a range's bounds are a prefix of those characters and the
// digits that end the bound. The start prefix is not empty; the end prefix is the start prefix, a
// leading part of it (compared without case) or nothing, so "101!CH1-4" and "101!CH1-101!CH4" both
// name 101!CH1 to 101!CH4; the range expands to the start prefix followed by each number. Blanks
// (space, tab) may surround an element. Every path has the same number of levels, and no path
// appears twice. Whether a name designates an item is the collection's business, not the parser's.

#include <string>
#include <vector>

#include "platform/ivi/ViTypes.h"

namespace halq::ivic {

// Beyond these a selector is refused: a range's expansion, and all the paths of one selector.
inline constexpr long kMaxRangeNames = 4096;
inline constexpr size_t kMaxPaths = 4096;

class RepCapSelector {
public:
    explicit RepCapSelector(ViConstString text) : text_(text != nullptr ? text : "") {}

    // Parses on the first call and records a failure in the session; later calls return 0.
    ViStatus ParseSelector(ViSession session, bool rangesAllowed);

    const std::vector<std::vector<std::string>>& paths() const { return paths_; }

private:
    using Level = std::vector<std::string>;

    ViStatus ExpandSelectorElement(ViSession session, std::string_view element, bool bracketed, size_t index,
                                   std::vector<Level>& current, bool rangesAllowed);
    ViStatus FlushCurrentPath(ViSession session, const std::vector<Level>& current);

    std::string text_;
    bool parsed_ = false;
    std::vector<std::vector<std::string>> paths_;
};

} // namespace halq::ivic
