#pragma once

// One parameter of a member as text ("3 val checked cleared"), the same for a generated descriptor
// and for a row a test types, so a table test compares the two and prints what differs.

#include <string>
#include <string_view>

#include "COM/framework/MemberTables.h"

namespace descriptortext {

inline std::string Parameter(ParameterKind kind, std::string_view name, bool checked, bool cleared)
{
    return std::to_string(static_cast<int>(kind)) + " " + std::string(name) + (checked ? " checked" : "") +
           (cleared ? " cleared" : "");
}

// Any row with kind, name, checked and cleared: a ParameterDescriptor or a test's expected parameter.
template <class Row>
std::string Parameter(const Row& p)
{
    return Parameter(p.kind, p.name, p.checked, p.cleared);
}

} // namespace descriptortext
