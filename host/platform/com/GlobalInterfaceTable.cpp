/*
 * Keeps a process-wide map from cookies to COM objects, so that one thread can store an object and
 * another can fetch it. Registering takes a reference that the map entry owns, fetching borrows a
 * second one while it asks for the interface, and revoking gives the entry's reference back. One
 * mutex guards the map and the next cookie. Clients reach the table through a class factory whose
 * CreateInstance hands out the same table again instead of building a new one.
 */
#include "platform/com/GlobalInterfaceTable.h"

#include <map>
#include <mutex>
#include <new>

#include "platform/com/ClassFactory.h"

namespace {

// The table and its class factory are one static object each, living as long as the process.
class GlobalInterfaceTable final : public platform::com::StaticInterface<IGlobalInterfaceTable> {
public:
    static GlobalInterfaceTable& instance()
    {
        static GlobalInterfaceTable table;
        return table;
    }

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override
    {
        if (object == nullptr || cookie == nullptr)
            return E_INVALIDARG;
        *cookie = 0;
        object->AddRef();
        // 0 stands for failure: it stays when the cookies have run out and is put back when memory
        // has, so both cases share one exit that undoes the AddRef.
        DWORD given = 0;
        try {
            std::lock_guard hold(mutex_);
            if (nextCookie_ != 0) {
                given = nextCookie_;
                // May throw. The cookie advances only afterwards, so a failed insert uses up no
                // number.
                entries_.emplace(given, Entry{object, iid});
                ++nextCookie_; // wraps to 0 after the last cookie: no more are given
            }
        } catch (const std::bad_alloc&) {
            given = 0;
        }
        if (given == 0) {
            object->Release();
            return E_OUTOFMEMORY;
        }
        *cookie = given;
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        IUnknown* object = nullptr;
        {
            std::lock_guard hold(mutex_);
            const auto found = entries_.find(cookie);
            if (found == entries_.end())
                return E_INVALIDARG;
            object = found->second.object;
            entries_.erase(found);
        }
        // Released after the lock is gone: the last Release may destroy the object, and if its
        // cleanup called the table again, the non-recursive mutex would deadlock.
        object->Release();
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        IUnknown* object = nullptr;
        {
            // The reference taken here keeps the object alive if another thread revokes it while
            // this one asks it for the interface.
            std::lock_guard hold(mutex_);
            const auto found = entries_.find(cookie);
            if (found == entries_.end())
                return E_INVALIDARG;
            object = found->second.object;
            object->AddRef();
        }
        const HRESULT answered = object->QueryInterface(iid, out);
        object->Release();
        return answered;
    }

private:
    struct Entry {
        IUnknown* object;
        IID iid; // the interface the object was registered under
    };

    GlobalInterfaceTable() = default;
    ~GlobalInterfaceTable() = default;

    std::mutex mutex_;
    std::map<DWORD, Entry> entries_;
    // Guarded by mutex_. It starts at 1 because 0 means no cookie.
    DWORD nextCookie_ = 1;
};

class TableFactory final : public platform::com::StaticInterface<IClassFactory> {
public:
    static TableFactory& instance()
    {
        static TableFactory factory;
        return factory;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return GlobalInterfaceTable::instance().QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    TableFactory() = default;
    ~TableFactory() = default;
};

} // namespace

namespace platform::com {

// Answers with the factory, not the table; the caller gets the table from the factory's
// CreateInstance.
HRESULT GetGlobalInterfaceTableObject(REFIID iid, void** out)
{
    return TableFactory::instance().QueryInterface(iid, out);
}

} // namespace platform::com
