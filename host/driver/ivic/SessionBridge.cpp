#include "ivic/SessionBridge.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "COM/resources/HalqDsaIds.h"
#include "ivic/Marshalling.h"
#include "ivic/StatusCodes.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/ivi/IviInterfaces.h"
#include "platform/ivisession/IviSession.h"

namespace halq::ivic {
namespace {

using platform::com::ComPtr;

constexpr char kNoGit[] = "Could not access global interface table.";
constexpr char kNoRegister[] = "Could not register IVI-COM driver pointer in global interface table.";
constexpr char kNoComInit[] = "Could not initialize COM.";
constexpr char kNoFetch[] = "Could not retrieve pointer to IVI-COM driver from global interface table.";
constexpr char kNoRevoke[] = "Could not remove IVI-COM driver pointer from global interface table.";

// True once this library has initialized COM on the thread; never uninitialized.
thread_local bool tComInitialized = false;

HRESULT GlobalInterfaceTable(ComPtr<IGlobalInterfaceTable>& git)
{
    return CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                            git.putVoid());
}

DWORD CookieOf(ViAddr data) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(data)); }

// The session lock for the length of a fetch, given back however the fetch ends.
class SessionLock {
public:
    explicit SessionLock(ViSession session) : session_(session)
    {
        if (session_ != VI_NULL)
            IviSession_Lock(session_, nullptr);
    }
    ~SessionLock()
    {
        if (session_ != VI_NULL)
            IviSession_Unlock(session_, nullptr);
    }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    ViSession session_;
};

// Allocates the session and registers the object; a registration whose cookie could not be stored
// is revoked again, so no object stays in the table for a session that cannot reach it.
ViStatus RegisterSession(IIviDriver* driver, ViSession* session)
{
    *session = VI_NULL;
    const ViStatus created = IviSession_New(session);
    if (created != VI_SUCCESS)
        return created;
    ComPtr<IGlobalInterfaceTable> git;
    if (FAILED(GlobalInterfaceTable(git)) || !git)
        return SetSessionError(*session, kStatusFailure, kNoGit);
    DWORD cookie = 0;
    if (FAILED(git->RegisterInterfaceInGlobal(driver, IID_IUnknown, &cookie)))
        return SetSessionError(*session, kStatusFailure, kNoRegister);
    const ViStatus stored = IviSession_SetDataPtr(*session, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
    if (stored != VI_SUCCESS)
        git->RevokeInterfaceFromGlobal(cookie);
    return stored;
}

// The sessions this library opened, each with its end: one lock, held from the start to the end
// of the session's close, and the mark that it has ended. The program's close (from any thread, at
// any point of the process's exit) and the library's own teardown as the process exits
// (SessionTeardown) each end a session under its lock: whichever comes second finds it ended and
// returns. Never destroyed: a close from an atexit handler or a destructor function, which may run
// after every static of the library is gone, still finds it.
class SessionEnds {
public:
    struct End {
        std::mutex lock;
        bool ended = false;
        // Ended by the teardown: a close that comes later has nothing left to do.
        bool atExit = false;
    };

    static SessionEnds& instance()
    {
        static SessionEnds* const ends = new SessionEnds();
        return *ends;
    }

    void opened(ViSession session)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        ends_[session] = std::make_shared<End>();
    }
    std::shared_ptr<End> find(ViSession session)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const auto found = ends_.find(session);
        return found == ends_.end() ? nullptr : found->second;
    }
    void forget(ViSession session)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        ends_.erase(session);
    }
    std::vector<std::pair<ViSession, std::shared_ptr<End>>> all()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return {ends_.begin(), ends_.end()};
    }

private:
    std::mutex lock_;
    std::map<ViSession, std::shared_ptr<End>> ends_;
};

ViStatus CloseOpenSession(ViSession session);

// The library's own end of the sessions still open as the process exits, before the statics they
// use go: made once the first session has opened, so it goes before what that open made (the
// Global Interface Table, the driver's method records, the DDS participants' teardown). A session
// that a close on another thread is ending is waited for; the sessions stay known as ended, for a
// close that comes later.
class SessionTeardown {
public:
    static void ensure() { static const SessionTeardown teardown; }

    ~SessionTeardown()
    {
        for (const auto& [session, end] : SessionEnds::instance().all()) {
            const std::lock_guard<std::mutex> guard(end->lock);
            if (end->ended)
                continue;
            CloseOpenSession(session);
            end->ended = true;
            end->atExit = true;
        }
    }

private:
    SessionTeardown() = default;
};

ViStatus UnregisterSession(ViSession session)
{
    ViAddr data = nullptr;
    const ViStatus found = IviSession_GetDataPtr(session, &data);
    if (found != VI_SUCCESS)
        return found;
    ViStatus result = VI_SUCCESS;
    ComPtr<IGlobalInterfaceTable> git;
    if (FAILED(GlobalInterfaceTable(git)) || !git)
        result = SetSessionError(session, kStatusFailure, kNoGit);
    else if (FAILED(git->RevokeInterfaceFromGlobal(CookieOf(data))))
        result = SetSessionError(session, kStatusFailure, kNoRevoke);
    const ViStatus disposed = IviSession_Dispose(session);
    return result != VI_SUCCESS ? result : disposed;
}

} // namespace

HRESULT InitializeComForThread()
{
    if (tComInitialized)
        return S_OK;
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (result == RPC_E_CHANGED_MODE)
        return S_OK;
    if (result == S_FALSE) {
        CoUninitialize(); // the client's own initialization stays as it counted it
        return S_OK;
    }
    if (FAILED(result))
        return result;
    tComInitialized = true;
    return S_OK;
}

HRESULT CreateDriverInstance(IUnknown** out)
{
    *out = nullptr;
    const HRESULT initialized = InitializeComForThread();
    if (FAILED(initialized))
        return initialized;
    return CoCreateInstance(CLSID_HalqDsa, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(out));
}

ViStatus InitSession(ViConstString resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                     ViSession* session)
{
    if (session == nullptr)
        return SetSessionError(VI_NULL, kStatusNullPointer, "Parameter Vi is VI_NULL.");
    *session = VI_NULL;
    ComPtr<IUnknown> object;
    if (FAILED(CreateDriverInstance(object.put())) || !object)
        return kStatusUnmapped;
    ComPtr<IIviDriver> driver;
    if (FAILED(object->QueryInterface(IID_IIviDriver, driver.putVoid())) || !driver)
        return kStatusUnmapped;
    const ScopedBstr resource = AnsiToBstr(resourceName);
    const ScopedBstr options = AnsiToBstr(optionString);
    const HRESULT initialized = driver->Initialize(resource.get(), ToVariantBool(idQuery), ToVariantBool(reset),
                                                   options.get());
    if (FAILED(initialized))
        return MapHResultToStatus(VI_NULL, initialized);
    const ViStatus registered = RegisterSession(driver.get(), session);
    if (registered != VI_SUCCESS) {
        // The object's node tree holds references on the object itself: only Close lets it go.
        driver->Close();
        SetErrorInfo(0, nullptr);
        return registered;
    }
    SessionEnds::instance().opened(*session);
    SessionTeardown::ensure();
    return MapHResultToStatus(*session, initialized);
}

ViStatus CloseSession(ViSession session)
{
    SessionEnds& ends = SessionEnds::instance();
    const std::shared_ptr<SessionEnds::End> end = ends.find(session);
    // Not one this library opened, or closed already: the session table answers.
    if (!end)
        return CloseOpenSession(session);
    const std::lock_guard<std::mutex> guard(end->lock);
    // A close that another close of the program's came before answers as the session table does.
    const ViStatus closed = end->atExit ? VI_SUCCESS : CloseOpenSession(session);
    end->ended = true;
    ends.forget(session);
    return closed;
}

namespace {

ViStatus CloseOpenSession(ViSession session)
{
    ComPtr<IUnknown> object;
    const ViStatus fetched = GetDriverUnknown(session, object.put());
    if (fetched != VI_SUCCESS)
        return fetched;
    ComPtr<IIviDriver> driver;
    if (FAILED(object->QueryInterface(IID_IIviDriver, driver.putVoid())) || !driver)
        return VI_SUCCESS;
    // What this thread's earlier calls left unread goes with the session; the close's own failure
    // is kept for the thread past the disposal.
    ForgetSessionError(session);
    const ViStatus closed = MapHResultToStatus(session, driver->Close());
    const ViStatus unregistered = UnregisterSession(session);
    return closed != VI_SUCCESS ? closed : unregistered;
}

} // namespace

namespace {

// The fetch of the object's interface `iid` under the session lock. With `report` each failure
// records its text in the session and a fetch fails only when the table refuses it; without, it
// records nothing and fails for any answer but S_OK.
ViStatus FetchDriverObject(ViSession session, REFIID iid, void** out, bool report)
{
    *out = nullptr;
    const SessionLock lock(session);
    const auto fail = [&](const char* text) {
        return report ? SetSessionError(session, kStatusFailure, text) : kStatusFailure;
    };
    if (FAILED(InitializeComForThread()))
        return fail(kNoComInit);
    ViAddr data = nullptr;
    const ViStatus found = IviSession_GetDataPtr(session, &data);
    if (found != VI_SUCCESS)
        return found;
    ComPtr<IGlobalInterfaceTable> git;
    if (FAILED(GlobalInterfaceTable(git)) || !git)
        return fail(kNoGit);
    const HRESULT fetched = git->GetInterfaceFromGlobal(CookieOf(data), iid, out);
    if (report ? FAILED(fetched) : fetched != S_OK) {
        if (!report && SUCCEEDED(fetched) && *out != nullptr)
            static_cast<IUnknown*>(*out)->Release();
        *out = nullptr;
        return fail(kNoFetch);
    }
    return VI_SUCCESS;
}

} // namespace

ViStatus GetDriverUnknown(ViSession session, IUnknown** out)
{
    return FetchDriverObject(session, IID_IUnknown, reinterpret_cast<void**>(out), true);
}

bool TryGetDriverInterface(ViSession session, REFIID iid, void** out)
{
    return FetchDriverObject(session, iid, out, false) == VI_SUCCESS;
}

} // namespace halq::ivic
