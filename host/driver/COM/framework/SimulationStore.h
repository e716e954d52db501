#pragma once

// The simulation value store: while Simulate is on, the entries of the properties listed here
// answer from the object's own attribute cache instead of the implementation. A put keeps the value
// unchecked; a get returns the last value put, or the property's default when nothing was put or
// the cache was invalidated since. Keys are the properties' dotted names.

#include <optional>
#include <string_view>

#include "COM/framework/Node.h"

enum class SimulatedKind { Int64, Int32, Double, Boolean, Text, Enum };

struct SimulatedProperty {
    std::string_view key;
    SimulatedKind kind;
    // The default of a number, a boolean (VARIANT_TRUE as -1) or an enumeration; texts default to
    // the empty text.
    double defaultValue;
    // Read-only properties answer their default without a store entry.
    bool fixed = false;
};

// The row of a key, or null for a property that the store does not serve.
const SimulatedProperty* FindSimulatedProperty(std::string_view key);

// The stored value or the row's default into *value. T matches the row's kind: LONGLONG, LONG
// (Int32 and Enum), double, VARIANT_BOOL, BSTR (a new copy each time).
template <class T>
HRESULT SimulatedGet(CNode& node, const SimulatedProperty& row, T* value);
template <class T>
HRESULT SimulatedPut(CNode& node, const SimulatedProperty& row, T value);
