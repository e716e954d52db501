#include "platform/ivisession/IviSession.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>

namespace {

struct ErrorRecord {
    ViStatus code = VI_SUCCESS;
    std::string text;
};

struct SessionState {
    std::condition_variable released; // waited on with the table's mutex
    bool disposed = false;
    std::thread::id owner;
    unsigned depth = 0;
    unsigned waiting = 0; // threads waiting in Lock
    ViAddr data = nullptr;
    ErrorRecord error;
};

// One mutex guards the table and the fields of every session in it. Every call looks its session
// up under that mutex anyway, so it does its work in the same hold: a call costs one lock, not the
// table's and then the session's. Only a Lock that has to wait holds a reference on the state, so
// that the state outlives a Dispose that comes during the wait.
class SessionTable {
public:
    ViStatus Add(ViSession* session)
    {
        auto state = std::make_shared<SessionState>();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (next_ == 0) // every handle has been given out once
            return kIviSessionOutOfMemory;
        const ViSession handle = next_++;
        sessions_.emplace(handle, std::move(state));
        *session = handle;
        return VI_SUCCESS;
    }

    // Runs `body` on a live session's state with the table held (the held lock is body's second
    // argument, for a wait); kIviSessionInvalidHandle for any other handle.
    template <typename Body>
    ViStatus With(ViSession session, Body body)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto found = sessions_.find(session);
        if (found == sessions_.end())
            return kIviSessionInvalidHandle;
        return body(found->second, lock);
    }

    // Takes the session out of the table and marks it disposed; the waiters still hold it.
    std::shared_ptr<SessionState> Remove(ViSession session)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = sessions_.find(session);
        if (found == sessions_.end())
            return nullptr;
        std::shared_ptr<SessionState> state = std::move(found->second);
        sessions_.erase(found);
        state->disposed = true;
        return state;
    }

private:
    std::mutex mutex_;
    std::unordered_map<ViSession, std::shared_ptr<SessionState>> sessions_;
    ViSession next_ = 1;
};

// Never destroyed: a call during process exit still finds a table.
SessionTable& table()
{
    static SessionTable* const instance = new SessionTable();
    return *instance;
}

ErrorRecord& threadError()
{
    thread_local ErrorRecord record;
    return record;
}

template <typename Body>
ViStatus guarded(Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kIviSessionOutOfMemory;
    } catch (...) {
        return kIviSessionFailure;
    }
}

// Runs `body` on a live session's state, the table held.
template <typename Body>
ViStatus withState(ViSession session, Body body)
{
    return table().With(session, [&](const std::shared_ptr<SessionState>& state, std::unique_lock<std::mutex>&) {
        return body(*state);
    });
}

// Runs `body` on the session's error record, or on the thread's record for session 0.
template <typename Body>
ViStatus withErrorRecord(ViSession session, Body body)
{
    if (session == VI_NULL)
        return body(threadError());
    return withState(session, [&](SessionState& state) { return body(state.error); });
}

} // namespace

extern "C" {

ViStatus IviSession_New(ViSession* session)
{
    if (session == nullptr)
        return kIviSessionNullPointer;
    return guarded([&] { return table().Add(session); });
}

ViStatus IviSession_Dispose(ViSession session)
{
    return guarded([&] {
        const std::shared_ptr<SessionState> state = table().Remove(session);
        if (!state)
            return kIviSessionInvalidHandle;
        state->released.notify_all();
        return VI_SUCCESS;
    });
}

ViStatus IviSession_SetDataPtr(ViSession session, ViAddr dataPtr)
{
    return guarded([&] {
        return withState(session, [&](SessionState& state) {
            state.data = dataPtr;
            return VI_SUCCESS;
        });
    });
}

ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* dataPtr)
{
    return guarded([&] {
        return withState(session, [&](SessionState& state) {
            if (dataPtr == nullptr)
                return kIviSessionNullPointer;
            *dataPtr = state.data;
            return VI_SUCCESS;
        });
    });
}

ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock)
{
    return guarded([&] {
        return table().With(session, [&](const std::shared_ptr<SessionState>& found, std::unique_lock<std::mutex>& lock) {
            if (callerHasLock != nullptr && *callerHasLock != VI_FALSE)
                return VI_SUCCESS;
            const std::thread::id self = std::this_thread::get_id();
            SessionState* state = found.get();
            if (state->depth != 0 && state->owner != self) {
                // The wait lets the table go, and with it the table's entry: this reference keeps
                // the state until the wait ends, a Dispose during it included.
                const std::shared_ptr<SessionState> held = found;
                ++held->waiting;
                held->released.wait(lock, [&] { return held->disposed || held->depth == 0; });
                --held->waiting;
                if (held->disposed)
                    return kIviSessionInvalidHandle;
                state = held.get();
            }
            state->owner = self;
            ++state->depth;
            if (callerHasLock != nullptr)
                *callerHasLock = VI_TRUE;
            return VI_SUCCESS;
        });
    });
}

ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock)
{
    return guarded([&] {
        return withState(session, [&](SessionState& state) {
            if (callerHasLock != nullptr && *callerHasLock == VI_FALSE)
                return VI_SUCCESS;
            if (state.depth == 0 || state.owner != std::this_thread::get_id())
                return kIviSessionNotLocked;
            if (--state.depth == 0) {
                state.owner = std::thread::id();
                if (state.waiting != 0)
                    state.released.notify_all();
            }
            if (callerHasLock != nullptr)
                *callerHasLock = VI_FALSE;
            return VI_SUCCESS;
        });
    });
}

ViStatus IviSession_SetError(ViSession session, ViStatus code, ViConstString description)
{
    return guarded([&] {
        std::string text(description == nullptr ? "" : description); // copied before any lock
        return withErrorRecord(session, [&](ErrorRecord& record) {
            record.code = code;
            record.text.swap(text);
            return VI_SUCCESS;
        });
    });
}

ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* code, ViChar description[])
{
    return guarded([&] {
        return withErrorRecord(session, [&](ErrorRecord& record) -> ViStatus {
            const size_t length = record.text.size();
            const ViStatus needed = static_cast<ViStatus>(length + 1);
            if (code != nullptr)
                *code = record.code;
            if (bufferSize == 0 || description == nullptr)
                return needed;
            ViStatus result = VI_SUCCESS;
            size_t copied = length;
            if (bufferSize > 0 && static_cast<size_t>(bufferSize) <= length) {
                copied = static_cast<size_t>(bufferSize) - 1;
                result = needed;
            }
            std::memcpy(description, record.text.data(), copied);
            description[copied] = '\0';
            // A cut text stays recorded, so that a caller told the size it needs can read it whole.
            if (result == VI_SUCCESS)
                record = ErrorRecord();
            return result;
        });
    });
}

ViStatus IviSession_ClearError(ViSession session)
{
    return guarded([&] {
        return withErrorRecord(session, [](ErrorRecord& record) {
            record = ErrorRecord();
            return VI_SUCCESS;
        });
    });
}

} // extern "C"
