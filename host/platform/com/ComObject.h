#pragma once

// The parts every COM class of the driver is built from:
// - ComModule: the lock count of a module (live objects plus server locks), which decides whether
//   the library may be unloaded. The process has one; a library that answers DllCanUnloadNow for
//   itself keeps its own, and its classes name it (ModuleOf), so that objects of the platform
//   runtime (the error objects a failed call leaves on a thread) do not hold it loaded.
// - ComObjectRoot: the reference count (atomic) and the object's re-entrant lock.
// - an interface map: a class lists its interfaces as ComEntry<Class, Interface>() rows; an alias
//   row answers one identifier with another interface's pointer (an interface whose layout begins
//   with the aliased one). The first row is the object's identity: IUnknown answers with it.
// - ComObject<T>: the final, created class. Creation (CreateInstance) and teardown run in fixed
//   steps, so a class writes only its FinalConstruct and FinalRelease.
//
// A class T derives from ComObjectRoot and from its interfaces and declares
//     static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();
// It leaves QueryInterface, AddRef and Release to ComObject<T>.

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <thread>

#include "platform/com/Unknown.h"

namespace platform::com {

class HALQ_PLATFORM_API ComModule {
public:
    // The module of the process: every ComObject and server lock of a class that names no module of
    // its own counts here.
    static ComModule& Instance();

    LONG Lock();
    LONG Unlock();
    LONG LockCount() const;
    // What DllCanUnloadNow answers: S_OK when the lock count is 0, else S_FALSE.
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<LONG> locks_{0};
};

// The module an object of class T counts in: the one T::Module() names, else the process's.
template <class T>
ComModule& ModuleOf()
{
    if constexpr (requires {
                      { T::Module() } -> std::same_as<ComModule&>;
                  })
        return T::Module();
    else
        return ComModule::Instance();
}

struct ComInterfaceEntry {
    const IID* iid;
    IUnknown* (*get)(void* object); // object is the T* of the map's class
};

// Row for interface I of class T, under I's identifier.
template <class T, class I>
constexpr ComInterfaceEntry ComEntry()
{
    return {&I::kIid, [](void* object) -> IUnknown* { return static_cast<I*>(static_cast<T*>(object)); }};
}

// Row that answers `iid` with the pointer of T's interface I.
template <class T, class I>
constexpr ComInterfaceEntry ComAlias(const IID& iid)
{
    return {&iid, [](void* object) -> IUnknown* { return static_cast<I*>(static_cast<T*>(object)); }};
}

// E_POINTER for a null out; IUnknown answers with the first row; E_NOINTERFACE (null out) for an
// identifier not in the map. Adds the caller's reference.
HALQ_PLATFORM_API HRESULT QueryInterfaceFromMap(void* object, std::span<const ComInterfaceEntry> map, REFIID iid,
                                                void** out);

// A map with its identifiers hashed: Query answers as QueryInterfaceFromMap does (the first row of
// an identifier wins), without comparing the identifier with every row before its own. A class's
// QueryInterface is on the road of every call a client makes through a session, and the driver's
// root object has some eighty rows. A map longer than half the slots is searched row by row.
class HALQ_PLATFORM_API InterfaceIndex {
public:
    explicit InterfaceIndex(std::span<const ComInterfaceEntry> map) noexcept;
    HRESULT Query(void* object, REFIID iid, void** out) const;

private:
    static constexpr size_t kSlots = 256;

    std::span<const ComInterfaceEntry> map_;
    std::array<uint8_t, kSlots> slots_{}; // a row's index + 1; 0 ends a probe
    bool hashed_ = false;
};

class ComObjectRoot {
public:
    // Re-entrant: an entry that calls another entry of the same object on the same thread takes the
    // lock again.
    void Lock()
    {
        lock_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++heldDepth_;
    }
    void Unlock()
    {
        if (--heldDepth_ == 0)
            owner_.store(std::thread::id(), std::memory_order_relaxed);
        lock_.unlock();
    }

    // For a wait that another thread must be able to end by calling into this object (a join of a
    // thread that may itself enter the object): lets go of every level the calling thread holds and
    // returns their number, 0 when it holds none. RelockLevels takes that many again.
    int UnlockAllLevels()
    {
        if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id())
            return 0;
        const int levels = heldDepth_;
        for (int i = 0; i < levels; ++i)
            Unlock();
        return levels;
    }
    void RelockLevels(int levels)
    {
        for (int i = 0; i < levels; ++i)
            Lock();
    }
    // RelockLevels when the lock is free now; false, holding nothing, when another thread has it.
    bool TryRelockLevels(int levels)
    {
        if (levels == 0)
            return true;
        if (!lock_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        ++heldDepth_;
        RelockLevels(levels - 1);
        return true;
    }
    bool HeldByCallingThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // What creation and teardown call; the defaults do nothing.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

protected:
    ComObjectRoot() = default;
    ~ComObjectRoot() = default;

    ULONG InternalAddRef() { return static_cast<ULONG>(++refCount_); }
    ULONG InternalRelease() { return static_cast<ULONG>(--refCount_); }

    // Set when teardown starts, so references taken and dropped during FinalRelease never bring
    // the count to zero a second time.
    static constexpr LONG kDestroying = -(1 << 30);

    std::atomic<LONG> refCount_{0};

private:
    std::recursive_mutex lock_;
    // Written only by the thread that holds lock_; the owner is read by others only to learn that
    // they are not it.
    std::atomic<std::thread::id> owner_{};
    int heldDepth_ = 0;
};

template <class T>
class ComObject final : public T {
public:
    // Allocation and construction (which locks the module), then FinalConstruct with the count held
    // at 1 so that references it takes and drops cannot destroy the object. On success *out holds
    // the object with count 0; on failure the object is destroyed (which unlocks the module again)
    // and the failure returned. Exceptions end as E_OUTOFMEMORY or E_FAIL.
    static HRESULT CreateInstance(ComObject** out) noexcept
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        ComObject* object = nullptr;
        try {
            object = new (std::nothrow) ComObject();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        if (object == nullptr)
            return E_OUTOFMEMORY;
        HRESULT result = E_FAIL;
        object->refCount_ = 1;
        try {
            result = object->FinalConstruct();
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        } catch (...) {
            result = E_FAIL;
        }
        object->refCount_ = 0;
        if (FAILED(result)) {
            delete object;
            return result;
        }
        *out = object;
        return S_OK;
    }

    // The class-factory form: no aggregation, then the object asked for `iid`; an object nobody
    // took is destroyed again.
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        ComObject* object = nullptr;
        if (const HRESULT created = CreateInstance(&object); FAILED(created))
            return created;
        object->AddRef();
        const HRESULT answered = object->QueryInterface(iid, out);
        object->Release();
        return answered;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        static const InterfaceIndex index(T::InterfaceMap());
        return index.Query(static_cast<T*>(this), iid, out);
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        const ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }

private:
    ComObject() { ModuleOf<T>().Lock(); }
    // Teardown order: mark the count, FinalRelease, unlock the module, then T's own destruction.
    ~ComObject()
    {
        this->refCount_ = ComObjectRoot::kDestroying;
        this->FinalRelease();
        ModuleOf<T>().Unlock();
    }
};

// An object that lives as long as the process (a cached class factory, the Global Interface
// Table): it answers IUnknown and I, and its references are not counted.
template <class I>
class StaticInterface : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != I::kIid)
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

protected:
    ~StaticInterface() = default;
};

// Scoped ComObjectRoot lock.
class ObjectLock {
public:
    explicit ObjectLock(ComObjectRoot& object) : object_(object) { object_.Lock(); }
    // Of a lock the calling thread took already.
    ObjectLock(ComObjectRoot& object, std::adopt_lock_t) : object_(object) {}
    // A call whose wait let the lock go may end without taking it back (a stop kept it past the
    // call's time): then there is nothing to let go.
    ~ObjectLock()
    {
        if (object_.HeldByCallingThread())
            object_.Unlock();
    }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

private:
    ComObjectRoot& object_;
};

} // namespace platform::com
