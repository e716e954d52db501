#pragma once

// The lookups every collection of repeated capabilities answers over its items (each with a
// `name`, "<card number>!<entry>"): by name and by 1-based index. They run inside the caller's
// operation frame and throw the driver's errors.

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpHalqInherent.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

// The first item whose name equals `name` or its normalised form, without regard to ASCII case;
// none: `unknownCode` with its message.
template <class Item>
Item* FindNamedItem(ImpHalqInherent& root, const std::vector<Item*>& items, const std::string& name,
                    int32_t unknownCode)
{
    const std::string normalised = root.NormalizeRepCapName(name);
    for (Item* item : items)
        if (EqualsNoCase(item->name, name) || EqualsNoCase(item->name, normalised))
            return item;
    throw InternalException(unknownCode, root.errorStore.formatMessage(unknownCode));
}

// The name of item `index` (1 is the first); outside 1..count: 0x80047010 naming get_Name's index.
template <class Item>
const std::string& NamedItemAt(ImpHalqInherent& root, const std::vector<Item*>& items, int32_t index)
{
    constexpr int32_t invalidValue = static_cast<int32_t>(0x80047010U);
    if (index < 1 || static_cast<size_t>(index) > items.size())
        throw InternalException(invalidValue, root.errorStore.formatMessage(invalidValue, std::to_string(index),
                                                                            "get_Name", "index"));
    return items[static_cast<size_t>(index) - 1]->name;
}
