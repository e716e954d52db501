#pragma once

#include <cstdint>

// One property of a model object as the COM bodies reach it: the owner, its virtual get_
// operation and its put_ operation (null for a read-only property). Calls go through the member
// pointers, so they dispatch virtually to the owner's most derived override.
template <class Owner, class Value>
struct PropertyDelegate {
    using Getter = int32_t (Owner::*)(Value&);
    using Setter = int32_t (Owner::*)(Value);

    Owner* owner = nullptr;
    Getter getter = nullptr;
    Setter setter = nullptr;

    bool readOnly() const { return setter == nullptr; }
    int32_t get(Value& value) const { return (owner->*getter)(value); }
    // Callers test readOnly() first; a read-only property has no put_ to call.
    int32_t put(Value value) const { return (owner->*setter)(value); }
};

// One keyed read of a collection as the COM bodies reach it: the owner and its getter.
template <class Owner, class Key, class Result>
struct IndexedAccessor {
    using Getter = Result (Owner::*)(Key);

    Owner* owner = nullptr;
    Getter getter = nullptr;

    Result get(Key key) const { return (owner->*getter)(key); }
};
