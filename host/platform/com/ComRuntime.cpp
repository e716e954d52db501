/*
 * Keeps a per-thread initialization count and a process-wide table of classes, and creates objects
 * through them. Registration fills the table; CoGetClassObject looks a class up and calls its
 * getter, and CoCreateInstance asks the factory so obtained for the object. The table is shared by
 * all threads under a mutex, while the initialization state belongs to each thread and needs none.
 * A thread must initialize before it can obtain a class object or create an instance.
 */
#include "platform/com/ComRuntime.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com/GlobalInterfaceTable.h"

namespace {

using platform::com::ComClassEntry;

// mode means something only while initCount is above 0. Once the count is back at 0, the next
// initialization may choose the other mode.
struct ThreadState {
    unsigned initCount = 0;
    DWORD mode = COINIT_MULTITHREADED;
};

thread_local ThreadState threadState;

// Guarded by its mutex; entries are copied out under the lock and used outside it, so a getter
// that creates objects never runs with the table locked.
class ClassTable {
public:
    static ClassTable& instance()
    {
        static ClassTable table;
        return table;
    }

    // The duplicate check and the insertion share one lock, so two threads registering the same
    // class id cannot both succeed.
    HRESULT add(const ComClassEntry& entry)
    {
        std::lock_guard hold(mutex_);
        for (const ComClassEntry& row : rows_)
            if (row.clsid == entry.clsid)
                return E_FAIL;
        rows_.push_back(entry);
        return S_OK;
    }

    void remove(REFCLSID clsid)
    {
        std::lock_guard hold(mutex_);
        std::erase_if(rows_, [&](const ComClassEntry& row) { return row.clsid == clsid; });
    }

    // Copies the row out because a reference into rows_ could dangle once another thread adds or
    // removes a class. *entry is untouched when nothing matches.
    bool find(REFCLSID clsid, ComClassEntry* entry)
    {
        std::lock_guard hold(mutex_);
        for (const ComClassEntry& row : rows_) {
            if (row.clsid == clsid) {
                *entry = row;
                return true;
            }
        }
        return false;
    }

private:
    ClassTable()
    {
        // The platform's own class, reachable as soon as the library is loaded; it has no ProgID.
        rows_.push_back({CLSID_StdGlobalInterfaceTable, nullptr, &platform::com::GetGlobalInterfaceTableObject});
    }

    std::mutex mutex_;
    std::vector<ComClassEntry> rows_;
};

} // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit)
{
    if (reserved != nullptr)
        return E_INVALIDARG;
    // Only the apartment bit counts for the mode comparison: 0x6 and 0x2 both become 0x2, and 0x8
    // becomes 0x0, the multithreaded mode.
    const DWORD mode = coInit & COINIT_APARTMENTTHREADED;
    ThreadState& state = threadState;
    if (state.initCount == 0) {
        state.mode = mode;
        state.initCount = 1;
        return S_OK;
    }
    if (state.mode != mode)
        return RPC_E_CHANGED_MODE;
    ++state.initCount;
    return S_FALSE;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // The count is unsigned, so an unmatched call at 0 would wrap to a huge value and leave the
    // thread looking initialized.
    if (threadState.initCount != 0)
        --threadState.initCount;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (threadState.initCount == 0)
        return CO_E_NOTINITIALIZED;
    // One in-process bit is enough: CLSCTX_ALL (0x17) masks to 0x3 and passes, while
    // CLSCTX_LOCAL_SERVER (0x4) masks to 0.
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0)
        return REGDB_E_CLASSNOTREG;
    ComClassEntry entry{};
    try {
        if (!ClassTable::instance().find(clsid, &entry))
            return REGDB_E_CLASSNOTREG;
        return entry.getClassObject(iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    IClassFactory* factory = nullptr;
    if (const HRESULT found = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        FAILED(found))
        return found;
    HRESULT created = E_UNEXPECTED;
    try {
        created = factory->CreateInstance(outer, iid, out);
    } catch (const std::bad_alloc&) {
        created = E_OUTOFMEMORY;
    } catch (...) {
        created = E_UNEXPECTED;
    }
    // Drops the reference CoGetClassObject gave, whether or not creation succeeded; a created
    // object carries its own.
    factory->Release();
    return created;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (progId == nullptr)
        return E_INVALIDARG;
    *progId = nullptr;
    ComClassEntry entry{};
    // A class registered without a ProgID gets the same answer as an unregistered one.
    if (!ClassTable::instance().find(clsid, &entry) || entry.progId == nullptr)
        return REGDB_E_CLASSNOTREG;
    const size_t length = std::strlen(entry.progId);
    // One extra unit holds the terminator, so a ProgID of 5 characters takes 6. The caller owns
    // the text and frees it with CoTaskMemFree.
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(OLECHAR)));
    if (text == nullptr)
        return E_OUTOFMEMORY;
    // ProgIDs are ASCII by their grammar (letters, digits and points).
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<unsigned char>(entry.progId[i]);
    text[length] = 0;
    *progId = text;
    return S_OK;
}

void* CoTaskMemAlloc(size_t bytes)
{
    // malloc(0) may return null; asking for 1 byte instead makes null mean failure alone.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}

namespace platform::com {

HRESULT RegisterComClass(const ComClassEntry& entry)
{
    if (entry.getClassObject == nullptr)
        return E_INVALIDARG;
    // Growing the table can throw, and the exception must not leave through an HRESULT function.
    try {
        return ClassTable::instance().add(entry);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void UnregisterComClass(REFCLSID clsid)
{
    ClassTable::instance().remove(clsid);
}

} // namespace platform::com
