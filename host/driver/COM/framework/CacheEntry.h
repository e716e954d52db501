#pragma once

// The per-node attribute cache, which is also the simulation value store: a typed value with a
// valid flag per key (the interface name and the property name joined by a dot).

#include <cstdint>

#include "platform/OleAuto.h"

class CCacheEntryBase {
public:
    virtual ~CCacheEntryBase() = default;
    // A text entry also frees its string.
    virtual void Invalidate() { valid_ = false; }
    virtual void SetValid() { valid_ = true; }
    virtual bool IsValid() const { return valid_; }

private:
    bool valid_ = false;
};

template <class T>
class CCacheEntry final : public CCacheEntryBase {
public:
    bool GetValue(T* out) const
    {
        if (!IsValid())
            return false;
        *out = value;
        return true;
    }
    T value{};
};

// A text entry owns its BSTR; GetValue hands out a new copy each time.
template <>
class CCacheEntry<BSTR> final : public CCacheEntryBase {
public:
    ~CCacheEntry() override { SysFreeString(value_); }
    void Invalidate() override
    {
        SysFreeString(value_);
        value_ = nullptr;
        CCacheEntryBase::Invalidate();
    }
    // False when nothing valid is held; E_OUTOFMEMORY is thrown when the copy cannot be made.
    bool GetValue(BSTR* out) const;
    void SetValue(BSTR text);

private:
    BSTR value_ = nullptr;
};
