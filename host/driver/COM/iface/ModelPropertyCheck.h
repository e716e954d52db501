#pragma once

// A compile-time check that a COM interface reaches every property of the model capability behind
// it: each row of the capability's member table has the interface's get_ member and, read-write,
// its put_ member. A property added to the model without its COM rows then does not compile; a COM
// body row without its model property does not compile either (it names the model's delegate).
//
//   HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelFilter, HALQ_FILTER_MEMBERS);

#include <initializer_list>
#include <string_view>

#include "dsa/session/ModelTables.h"

namespace comcheck {

constexpr bool HasMember(std::initializer_list<std::string_view> members, std::string_view prefix,
                         std::string_view property)
{
    for (std::string_view member : members)
        if (member.size() == prefix.size() + property.size() && member.substr(0, prefix.size()) == prefix &&
            member.substr(prefix.size()) == property)
            return true;
    return false;
}

// The first model property without its COM members, or an empty name.
constexpr std::string_view FirstUnreached(std::initializer_list<std::string_view> members,
                                          std::initializer_list<model::PropertyName> properties)
{
    for (const model::PropertyName& property : properties) {
        if (property.name.empty())
            continue;
        if (!HasMember(members, "get_", property.name) ||
            (property.writable && !HasMember(members, "put_", property.name)))
            return property.name;
    }
    return {};
}

} // namespace comcheck

#define HALQ_COM_MEMBER_NAME(member, parameters, arguments) std::string_view(#member),
// The leading empty name lets a table without properties expand to a valid list.
#define HALQ_CHECK_MODEL_PROPERTIES(I, TABLE)                                                                      \
    static_assert(comcheck::FirstUnreached({HALQ_DSA_##I(HALQ_COM_MEMBER_NAME)},                                   \
                                           {model::PropertyName{}, HALQ_MODEL_PROPERTY_NAMES(TABLE)})              \
                      .empty(),                                                                                    \
                  #I " lacks the get_ or put_ member of a property of " #TABLE)
