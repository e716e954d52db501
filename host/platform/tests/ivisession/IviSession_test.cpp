/*
 * Exercises the session functions through their C interface: handle lifetime, the data pointer,
 * the reentrant lock and the error record. Each test makes its own sessions, except the one on
 * session 0, whose error record belongs to the calling thread. Lock tests need a second thread,
 * because the owner can lock again without blocking; LockProbe supplies it and reports whether its
 * Lock has returned. Outputs are preset to values that the call should not produce, so an
 * untouched output can be told from a written one.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/ivisession/IviSession.h"

namespace {

// Uses EXPECT because the fatal ASSERT macros need a function that returns void; a failed creation
// is recorded and the caller goes on with the handle it got.
ViSession newSession()
{
    ViSession session = 0;
    EXPECT_EQ(IviSession_New(&session), VI_SUCCESS);
    EXPECT_NE(session, VI_NULL);
    return session;
}

// Waits (generously) until `done` is set; false only when the deadline passes.
bool waitFor(const std::atomic<bool>& done)
{
    // The steady clock keeps a change of the system time from shortening or stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read once more, so a flag set just as the deadline passes still counts.
    return done.load();
}

TEST(IviSession, HandlesIncreaseAndDeadOnesFailEverywhere)
{
    const ViSession first = newSession();
    const ViSession second = newSession();
    EXPECT_GT(second, first);
    ASSERT_EQ(IviSession_Dispose(first), VI_SUCCESS);
    const ViSession third = newSession();
    EXPECT_GT(third, second); // the disposed handle is not given out again

    // One handle that was disposed, one that was not given out by this test, and the null handle;
    // each must fail in the same way.
    for (const ViSession dead : {first, third + 1000, ViSession{VI_NULL}}) {
        SCOPED_TRACE(dead);
        // Marker value: a failed GetDataPtr must leave it as it is.
        ViAddr data = reinterpret_cast<ViAddr>(0x1234);
        ViBoolean flag = VI_FALSE;
        EXPECT_EQ(IviSession_GetDataPtr(dead, &data), kIviSessionInvalidHandle);
        EXPECT_EQ(data, reinterpret_cast<ViAddr>(0x1234));
        EXPECT_EQ(IviSession_SetDataPtr(dead, &data), kIviSessionInvalidHandle);
        // A dead handle must fail at once here rather than block.
        EXPECT_EQ(IviSession_Lock(dead, nullptr), kIviSessionInvalidHandle);
        EXPECT_EQ(IviSession_Lock(dead, &flag), kIviSessionInvalidHandle);
        EXPECT_EQ(flag, VI_FALSE);
        EXPECT_EQ(IviSession_Unlock(dead, nullptr), kIviSessionInvalidHandle);
        EXPECT_EQ(IviSession_Dispose(dead), kIviSessionInvalidHandle);
        if (dead != VI_NULL) { // session 0 has an error slot of its own
            ViStatus code = 1;
            char text[8] = "junk";
            EXPECT_EQ(IviSession_SetError(dead, -1, "x"), kIviSessionInvalidHandle);
            EXPECT_EQ(IviSession_GetError(dead, sizeof text, &code, text), kIviSessionInvalidHandle);
            EXPECT_EQ(IviSession_ClearError(dead), kIviSessionInvalidHandle);
            EXPECT_EQ(code, 1);
        }
    }
    EXPECT_EQ(IviSession_New(nullptr), kIviSessionNullPointer);
    IviSession_Dispose(second);
    IviSession_Dispose(third);
}

TEST(IviSession, DataPointerRoundTrips)
{
    const ViSession session = newSession();
    // A non-null start value shows that the null read next was really written by the call.
    ViAddr data = reinterpret_cast<ViAddr>(0x1);
    ASSERT_EQ(IviSession_GetDataPtr(session, &data), VI_SUCCESS);
    EXPECT_EQ(data, nullptr);
    // The value is no real object; it only has to come back unchanged.
    ASSERT_EQ(IviSession_SetDataPtr(session, reinterpret_cast<ViAddr>(0xCAFE0001)), VI_SUCCESS);
    ASSERT_EQ(IviSession_GetDataPtr(session, &data), VI_SUCCESS);
    EXPECT_EQ(data, reinterpret_cast<ViAddr>(0xCAFE0001));
    EXPECT_EQ(IviSession_GetDataPtr(session, nullptr), kIviSessionNullPointer);
    IviSession_Dispose(session);
}

// Another thread's Lock succeeds only once the main thread has given back every level it holds.
class LockProbe {
public:
    // Starts the thread at once. It gives the lock back itself after a successful Lock, so a probe
    // leaves no level behind.
    explicit LockProbe(ViSession session)
        : thread_([this, session] {
              status_ = IviSession_Lock(session, nullptr);
              // Set after status_, so whoever sees true can also read the status. It is set on
              // failure too: it means that Lock returned, not that it succeeded.
              acquired_ = true;
              if (status_ == VI_SUCCESS)
                  IviSession_Unlock(session, nullptr);
          })
    {
    }
    // Blocks until Lock has returned, so the level must be given back or the session disposed
    // before the probe leaves its scope.
    ~LockProbe() { thread_.join(); }
    // For checking that Lock is still blocked: it waits a fixed 50 ms, as there is no event to
    // wait for. False can also mean that the thread has not reached Lock yet.
    bool acquiredAfterAWhile()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return acquired_.load();
    }
    bool acquired() { return waitFor(acquired_); }
    // Not atomic: read it only after acquired() has returned true.
    ViStatus status() const { return status_; }

private:
    std::atomic<bool> acquired_{false};
    ViStatus status_ = 0;
    // Declared last, so that the members its function uses are initialised before the thread
    // starts.
    std::thread thread_;
};

TEST(IviSession, LockIsReentrantAndTheFlagTakesOneLevel)
{
    const ViSession session = newSession();
    {
        // Without a flag every Lock is a level.
        ASSERT_EQ(IviSession_Lock(session, nullptr), VI_SUCCESS);
        ASSERT_EQ(IviSession_Lock(session, nullptr), VI_SUCCESS);
        LockProbe probe(session);
        // Two levels become one, so the probe has to stay blocked until the second Unlock.
        ASSERT_EQ(IviSession_Unlock(session, nullptr), VI_SUCCESS);
        EXPECT_FALSE(probe.acquiredAfterAWhile()); // one level is still held
        ASSERT_EQ(IviSession_Unlock(session, nullptr), VI_SUCCESS);
        EXPECT_TRUE(probe.acquired());
        EXPECT_EQ(probe.status(), VI_SUCCESS);
    }
    {
        // With the flag: a second Lock is no level, a second Unlock gives back nothing.
        ViBoolean hasLock = VI_FALSE;
        ASSERT_EQ(IviSession_Lock(session, &hasLock), VI_SUCCESS);
        EXPECT_EQ(hasLock, VI_TRUE);
        ASSERT_EQ(IviSession_Lock(session, &hasLock), VI_SUCCESS);
        // Levels held are now 1 from the flagged Lock + 0 from its repeat + 1 from this one = 2.
        ASSERT_EQ(IviSession_Lock(session, nullptr), VI_SUCCESS); // a nested plain level
        LockProbe probe(session);
        // Gives back one of the two levels and clears the flag, which turns the next flagged
        // Unlock into a no-op.
        ASSERT_EQ(IviSession_Unlock(session, &hasLock), VI_SUCCESS);
        EXPECT_EQ(hasLock, VI_FALSE);
        ASSERT_EQ(IviSession_Unlock(session, &hasLock), VI_SUCCESS); // flag false: nothing happens
        EXPECT_FALSE(probe.acquiredAfterAWhile());
        // The last level goes here. Had the no-op above counted as a level, the probe would have
        // got through earlier.
        ASSERT_EQ(IviSession_Unlock(session, nullptr), VI_SUCCESS);
        EXPECT_TRUE(probe.acquired());
    }
    // Unlock by a thread that holds nothing.
    EXPECT_EQ(IviSession_Unlock(session, nullptr), kIviSessionNotLocked);
    ASSERT_EQ(IviSession_Lock(session, nullptr), VI_SUCCESS);
    ViStatus other = 0;
    // The lock is held, but by the main thread; another thread can't give back a level it does not
    // own.
    std::thread([&] { other = IviSession_Unlock(session, nullptr); }).join();
    EXPECT_EQ(other, kIviSessionNotLocked);
    // Success shows that the refused Unlock left the owner's level in place.
    EXPECT_EQ(IviSession_Unlock(session, nullptr), VI_SUCCESS);
    IviSession_Dispose(session);
}

TEST(IviSession, DisposeWakesWaitersWhoFail)
{
    const ViSession session = newSession();
    ASSERT_EQ(IviSession_SetDataPtr(session, reinterpret_cast<ViAddr>(0x10)), VI_SUCCESS);
    ASSERT_EQ(IviSession_Lock(session, nullptr), VI_SUCCESS);
    {
        LockProbe waiter(session);
        EXPECT_FALSE(waiter.acquiredAfterAWhile());
        // Disposed while this thread still holds a level and the probe is waiting for it.
        ASSERT_EQ(IviSession_Dispose(session), VI_SUCCESS);
        ASSERT_TRUE(waiter.acquired()); // woken, not left waiting for an Unlock that cannot come
        EXPECT_EQ(waiter.status(), kIviSessionInvalidHandle);
    }
    // The level held before Dispose went with the session, so there is nothing left to unlock.
    EXPECT_EQ(IviSession_Unlock(session, nullptr), kIviSessionInvalidHandle);
    ViAddr data = nullptr;
    EXPECT_EQ(IviSession_GetDataPtr(session, &data), kIviSessionInvalidHandle);
}

TEST(IviSession, SessionZeroErrorsArePerThread)
{
    ASSERT_EQ(IviSession_SetError(VI_NULL, -11, "main thread"), VI_SUCCESS);
    ViStatus otherCode = 0;
    char otherText[32] = "junk";
    // Sets and reads its record while the main thread's is pending; the join lets the plain
    // variables be read afterwards.
    std::thread([&] {
        IviSession_SetError(VI_NULL, -22, "other thread");
        IviSession_GetError(VI_NULL, sizeof otherText, &otherCode, otherText);
    }).join();
    EXPECT_EQ(otherCode, -22);
    EXPECT_STREQ(otherText, "other thread");
    ViStatus code = 0;
    char text[32] = "junk";
    // Still the main thread's own record, not the one set later by the other thread.
    ASSERT_EQ(IviSession_GetError(VI_NULL, sizeof text, &code, text), VI_SUCCESS);
    EXPECT_EQ(code, -11);
    EXPECT_STREQ(text, "main thread");
    // Read once, the record is gone.
    ASSERT_EQ(IviSession_GetError(VI_NULL, sizeof text, &code, text), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "");
}

TEST(IviSession, GetErrorCopiesByTheBufferRule)
{
    // The text is 10 bytes long, so it needs 11.
    struct Row {
        // Buffer size in bytes including the NUL; a negative size means no limit, so the caller
        // must provide enough room.
        ViInt32 size;
        bool nullBuffer;
        ViStatus result;
        const char* written; // null: the buffer is untouched
        bool cleared;
    };
    // A short buffer returns the needed size, 11, and keeps the record. Size 10 takes 9 characters
    // and the NUL, size 1 only the NUL, size 0 or a null buffer nothing. From 11 up, or with -1,
    // the whole text is copied, the result is 0 and the record is cleared.
    const Row rows[] = {
        {0, false, 11, nullptr, false},      {5, true, 11, nullptr, false},
        {1, false, 11, "", false},           {10, false, 11, "012345678", false},
        {11, false, 0, "0123456789", true},  {64, false, 0, "0123456789", true},
        {-1, false, 0, "0123456789", true},
    };
    const ViSession session = newSession();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " size " + std::to_string(row.size));
        // Set anew for every row, as the previous row's final read has cleared it.
        ASSERT_EQ(IviSession_SetError(session, -5, "0123456789"), VI_SUCCESS);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        ViStatus code = 0;
        EXPECT_EQ(IviSession_GetError(session, row.size, &code, row.nullBuffer ? nullptr : buffer), row.result);
        // The code is delivered even when the text does not fit.
        EXPECT_EQ(code, -5);
        if (row.written == nullptr) {
            EXPECT_EQ(buffer[0], '#');
        } else {
            const std::string expected = row.written;
            EXPECT_EQ(std::string(buffer), expected);
            EXPECT_EQ(buffer[expected.size() + 1], '#'); // nothing written past the NUL
        }
        // What is left: the whole record, or nothing.
        char rest[64] = "junk";
        // Starts at 1 so that a cleared record, which reads as 0, is seen to be written.
        ViStatus restCode = 1;
        ASSERT_EQ(IviSession_GetError(session, sizeof rest, &restCode, rest), VI_SUCCESS);
        EXPECT_EQ(restCode, row.cleared ? 0 : -5);
        EXPECT_STREQ(rest, row.cleared ? "" : "0123456789");
    }
    // A null text records the empty text; ClearError forgets the record.
    ASSERT_EQ(IviSession_SetError(session, -6, nullptr), VI_SUCCESS);
    // The empty text needs one byte for its NUL. The code pointer may be null, and this size query
    // leaves the record in place.
    EXPECT_EQ(IviSession_GetError(session, 0, nullptr, nullptr), 1);
    ASSERT_EQ(IviSession_ClearError(session), VI_SUCCESS);
    ViStatus code = 1;
    // The size is 1 with or without a record, so only the code shows that it is gone.
    EXPECT_EQ(IviSession_GetError(session, 0, &code, nullptr), 1);
    EXPECT_EQ(code, 0);
    IviSession_Dispose(session);
}

} // namespace
