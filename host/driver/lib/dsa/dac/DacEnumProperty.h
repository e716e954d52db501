#pragma once

// The enumeration properties of the DAC objects: IVI enumerations travel as 32-bit integers in
// both directions, never compared with their members, so each is one int32_t table row. The
// getter stores into the caller's enum inside the frame, once the read has succeeded: a getter
// that fails only at the thread-error check has already stored what it read.

#include <cstdint>
#include <string>

#include "dsa/session/GroupPropertyTable.h"

template <class Enum>
int32_t ReadEnumProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<int32_t>& property, Enum& value)
{
    return RunModelOperation(root, Ladder::P, property.getTrace, property.notSupportedName, [&] {
        int32_t number = 0;
        grouptable::Read(root, group, std::string(property.path), number);
        value = static_cast<Enum>(number);
    });
}

template <class Enum>
int32_t WriteEnumProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<int32_t>& property, Enum value)
{
    return WriteGroupProperty(root, group, property, static_cast<int32_t>(value));
}
