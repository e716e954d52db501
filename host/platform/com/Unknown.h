#pragma once

// IUnknown, the base of every COM interface, and ComPtr, the counted reference to one.
//
// Interfaces are abstract structs of pure virtual functions whose order is their binary layout. An
// interface has no virtual destructor (it would add a slot to the layout): objects are destroyed
// only by their own Release. Each interface names its identifier as the static member kIid; the
// global IID_ names are the same values under their usual names.

#include <utility>

#include "platform/com/Guid.h"

struct IUnknown {
    static constexpr IID kIid = platform::MakeGuid("00000000-0000-0000-C000-000000000046");
    // E_POINTER for a null out; otherwise *out is set (null with E_NOINTERFACE) and a success adds a
    // reference for the caller.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Only the IUnknown members are ever called; nothing here dispatches by name.
struct IDispatch : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("00020400-0000-0000-C000-000000000046");

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::kIid;
inline constexpr IID IID_IDispatch = IDispatch::kIid;

namespace platform::com {

// Holds one reference. put() hands the slot to a function that returns a new reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference; use Attach to take over one that is already counted.
    ComPtr(T* pointer) : pointer_(pointer)
    {
        if (pointer_ != nullptr)
            pointer_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    static ComPtr Attach(T* counted)
    {
        ComPtr result;
        result.pointer_ = counted;
        return result;
    }
    T* Detach() { return std::exchange(pointer_, nullptr); }
    // Releases outside of the member: a Release that re-enters this ComPtr sees it empty.
    void reset()
    {
        if (T* old = std::exchange(pointer_, nullptr))
            old->Release();
    }
    T** put()
    {
        reset();
        return &pointer_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // QueryInterface for U's identifier.
    template <class U>
    HRESULT As(ComPtr<U>* other) const
    {
        if (pointer_ == nullptr)
            return E_POINTER;
        return pointer_->QueryInterface(U::kIid, other->putVoid());
    }

private:
    T* pointer_ = nullptr;
};

} // namespace platform::com
