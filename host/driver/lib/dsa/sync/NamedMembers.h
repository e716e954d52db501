#pragma once

// The name and position lookups the alarm and the event collections share: both hold their
// members in one ordered list of owned objects that answer GetName().

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpHalqInherent.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

// The first member whose name equals `name` as given or normalised, without regard to ASCII
// case; none is refused with InternalException `unknownCode` (its text without arguments).
template <class Member>
Member& FindNamedMember(ImpHalqInherent& root, const std::vector<std::unique_ptr<Member>>& members,
                        const std::string& name, int32_t unknownCode)
{
    const std::string normalised = root.NormalizeRepCapName(name);
    for (const auto& member : members) {
        const std::string memberName = member->GetName();
        if (EqualsNoCase(memberName, name) || EqualsNoCase(memberName, normalised))
            return *member;
    }
    throw InternalException(unknownCode, root.errorStore.formatMessage(unknownCode));
}

// The name of the member at 1-based `index`; outside 1..size refused with 0x80047010 naming
// the index, "get_Name" and "index".
template <class Member>
std::string NameAtPosition(ImpHalqInherent& root, const std::vector<std::unique_ptr<Member>>& members, int32_t index)
{
    constexpr int32_t invalidValue = static_cast<int32_t>(0x80047010U);
    if (index < 1 || static_cast<size_t>(index) > members.size())
        throw InternalException(invalidValue,
                                root.errorStore.formatMessage(invalidValue, std::to_string(index), "get_Name", "index"));
    return members[static_cast<size_t>(index) - 1]->GetName();
}
