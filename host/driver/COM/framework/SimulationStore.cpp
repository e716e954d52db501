/*
 * Serves simulated property values from a node's cache, with the property's table row supplying
 * the key, the kind and the default. SimulatedPut fills the cache entry that SimulatedGet later
 * reads under the same key, and both refuse a type that does not match the row's kind.
 */
#include "COM/framework/SimulationStore.h"

#include <new>
#include <string>
#include <type_traits>

template <class T>
HRESULT SimulatedGet(CNode& node, const SimulatedProperty& row, T* value)
{
    if (!SimulatedKindFits<T>(row.kind))
        return E_INVALIDARG;
    // A fixed row skips the cache, and an entry without a valid value falls through to the
    // default.
    if (!row.fixed && node.GetCacheEntry<T>(row.key).GetValue(value))
        return S_OK;
    // Defaults are stored as double, so 1000 becomes LONG 1000 and VARIANT_TRUE becomes -1 again.
    if constexpr (std::is_same_v<T, BSTR>) {
        *value = SysAllocString(u"");
        if (*value == nullptr)
            throw std::bad_alloc();
    } else {
        *value = static_cast<T>(row.defaultValue);
    }
    return S_OK;
}

template <class T>
HRESULT SimulatedPut(CNode& node, const SimulatedProperty& row, T value)
{
    if (!SimulatedKindFits<T>(row.kind) || row.fixed)
        return E_INVALIDARG;
    CCacheEntry<T>& entry = node.GetCacheEntry<T>(row.key);
    if constexpr (std::is_same_v<T, BSTR>) {
        entry.SetValue(value);
    } else {
        entry.value = value;
        // Assigning the value alone does not mark the entry valid, so this must follow it.
        entry.SetValid();
    }
    return S_OK;
}

// The templates are defined in this source file, so each supported type needs an instantiation
// here to link elsewhere.
template HRESULT SimulatedGet<LONGLONG>(CNode&, const SimulatedProperty&, LONGLONG*);
template HRESULT SimulatedGet<LONG>(CNode&, const SimulatedProperty&, LONG*);
template HRESULT SimulatedGet<double>(CNode&, const SimulatedProperty&, double*);
template HRESULT SimulatedGet<VARIANT_BOOL>(CNode&, const SimulatedProperty&, VARIANT_BOOL*);
template HRESULT SimulatedGet<BSTR>(CNode&, const SimulatedProperty&, BSTR*);
template HRESULT SimulatedPut<LONGLONG>(CNode&, const SimulatedProperty&, LONGLONG);
template HRESULT SimulatedPut<LONG>(CNode&, const SimulatedProperty&, LONG);
template HRESULT SimulatedPut<double>(CNode&, const SimulatedProperty&, double);
template HRESULT SimulatedPut<VARIANT_BOOL>(CNode&, const SimulatedProperty&, VARIANT_BOOL);
template HRESULT SimulatedPut<BSTR>(CNode&, const SimulatedProperty&, BSTR);
