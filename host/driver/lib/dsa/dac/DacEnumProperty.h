#pragma once

// The enumeration properties of the DAC objects: IVI enumerations travel as 32-bit integers in
// both directions, never compared with their members, so each is one int32_t table row read into
// a number of its own and copied into the caller's enum only when the read returned 0.

#include <cstdint>

#include "dsa/session/GroupPropertyTable.h"

template <class Enum>
int32_t ReadEnumProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<int32_t>& property, Enum& value)
{
    return ReadConverted<int32_t>(value,
                                  [&](int32_t& number) { return ReadGroupProperty(root, group, property, number); });
}

template <class Enum>
int32_t WriteEnumProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<int32_t>& property, Enum value)
{
    return WriteGroupProperty(root, group, property, static_cast<int32_t>(value));
}
