#pragma once

// The lookups every collection of repeated capabilities answers over its items (each named
// "<card number>!<entry>"): by name and by 1-based index. The items are held through pointers,
// owning or not, and answer either a `name` member or GetName(). The lookups run inside the
// caller's operation frame and throw the driver's errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

// Item and Name trace and check the connection, without the thread-error check.
constexpr OperationFrame NamedItemFrame(std::string_view trace) { return {Ladder::I, trace, "", true, false}; }

template <class Item>
std::string NameOfItem(const Item& item)
{
    if constexpr (requires { item.GetName(); })
        return item.GetName();
    else
        return item.name;
}

// The first item whose name equals `name` or its normalised form, without regard to ASCII case;
// null when none does.
template <class Items>
auto* FindNamedItemOrNull(ImpHalqInherent& root, const Items& items, const std::string& name)
{
    using Item = std::remove_reference_t<decltype(*items.front())>;
    const std::string normalised = root.NormalizeRepCapName(name);
    for (const auto& item : items) {
        const std::string itemName = NameOfItem(*item);
        if (EqualsNoCase(itemName, name) || EqualsNoCase(itemName, normalised))
            return static_cast<Item*>(&*item);
    }
    return static_cast<Item*>(nullptr);
}

// FindNamedItemOrNull, refusing none with `unknownCode` and its message (no arguments).
template <class Items>
auto& FindNamedItem(ImpHalqInherent& root, const Items& items, const std::string& name, int32_t unknownCode)
{
    if (auto* item = FindNamedItemOrNull(root, items, name))
        return *item;
    throw InternalException(unknownCode, root.errorStore.formatMessage(unknownCode));
}

// The name of item `index` (1 is the first); outside 1..count: 0x80047010 naming get_Name's index.
template <class Items>
std::string NamedItemAt(ImpHalqInherent& root, const Items& items, int32_t index)
{
    constexpr int32_t invalidValue = static_cast<int32_t>(0x80047010U);
    if (index < 1 || static_cast<size_t>(index) > items.size())
        throw InternalException(invalidValue, root.errorStore.formatMessage(invalidValue, std::to_string(index),
                                                                            "get_Name", "index"));
    return NameOfItem(*items[static_cast<size_t>(index) - 1]);
}

// A collection's Item, Name and Count operations whole, each given its trace name and its items.
// Item answers null and Name "" when the frame turned a failure into a return code.
template <class Result, class Items>
Result* RunItemOperation(ImpHalqInherent& root, std::string_view trace, const Items& items, const std::string& name,
                         int32_t unknownCode)
{
    Result* found = nullptr;
    RunModelOperation(root, NamedItemFrame(trace), {{"name", name}},
                      [&] { found = &FindNamedItem(root, items, name, unknownCode); });
    return found;
}

template <class Items>
std::string RunNameOperation(ImpHalqInherent& root, std::string_view trace, const Items& items, int32_t index)
{
    std::string name;
    RunModelOperation(root, NamedItemFrame(trace), {{"index", index}}, [&] { name = NamedItemAt(root, items, index); });
    return name;
}

// Count ends with the thread-error check, unlike Item and Name.
template <class Items>
int32_t RunCountOperation(ImpHalqInherent& root, std::string_view trace, const Items& items, int32_t& count)
{
    return RunModelOperation(root, Ladder::I, trace, "", [&] { count = static_cast<int32_t>(items.size()); });
}
