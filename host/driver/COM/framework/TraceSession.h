#pragma once

// The driver's XML trace file. When tracing is enabled (DriverSetup "Trace"), Initialize opens the
// file and every COM call on the driver's objects adds one "Method" record to it.
//
// Records of concurrent calls never interleave: each thread builds its outermost record (with the
// records of the calls nested in it) in its own buffer, and the session appends whole records
// under its mutex, followed by the flush and size check. No trace listener is ever created.
//
// The file is opened with O_NOFOLLOW and O_CLOEXEC, must be a regular file (a FIFO or a device is
// refused), is truncated, and is created with mode 0644 under the umask.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/OleAuto.h"
#include "platform/win/SystemTime.h"

// The clocks and thread id a record reads; tests replace them for golden files.
struct TraceClock {
    int64_t (*calendarSeconds)();
    platform::win::LocalTime (*localTime)();
    int64_t (*counter)();
    int64_t (*counterFrequency)();
    uint32_t (*threadId)();
};

const TraceClock& SystemTraceClock();

class CTraceSession {
public:
    enum class State { Running = 0, Stopped = 1, Paused = 2 };

    CTraceSession();
    // Closes a file still open without writing the root's end.
    ~CTraceSession();
    CTraceSession(const CTraceSession&) = delete;
    CTraceSession& operator=(const CTraceSession&) = delete;

    // Settings from DriverSetup.
    std::string traceName;
    std::string traceTransform; // the resolved stylesheet path once the file is open
    bool trace = false;
    LONG traceSizeMax = 1000000;
    bool traceArray = false;
    LONG traceArraySizeMax = 10;
    LONG traceSaveInterval = 1;

    // Keeps the identifier and, when Trace is set, opens the file.
    HRESULT StartTrace(const std::string& identifier);
    HRESULT FindTraceListeners() { return S_OK; }
    HRESULT OpenTraceFile();
    HRESULT CreateTraceFile(const std::string& path);
    // Flush and size check: at most once per TraceSaveInterval whole minutes. Caller holds the lock.
    HRESULT CheckTraceFile();
    // Ends the root element, closes the file and stops the session.
    void CloseTraceFile();
    // DriverSetup "Trace" false on a running or paused session: stopped, file closed.
    void StopTrace();

    // One outermost record, whole: appended under the session's mutex, then checked; when that
    // succeeds and a close is pending, the file is closed.
    void AppendRecord(const std::string& record);
    // A close is pending and no record of this thread carries it out: close now.
    void CloseIfPending();

    State state() const { return state_.load(); }
    bool IsRunning() const { return state_.load() == State::Running; }
    void SetClosePending() { closePending_ = true; }
    bool closePending() const { return closePending_; }
    const std::string& identifier() const { return identifier_; }
    const std::string& path() const { return path_; }
    const TraceClock& clock() const { return *clock_; }
    void SetClock(const TraceClock* clock) { clock_ = clock; }
    // The folder the stylesheet is looked up in, or empty: the IVI root from the registry,
    // "Components", then the company name or "Larkspur Tools".
    std::string StylesheetFolder() const;

private:
    void CloseLocked();

    std::string identifier_;
    std::string path_;
    std::atomic<bool> closePending_{false};
    int64_t openTime_ = 0;
    int64_t lastFlushTime_ = 0;
    uint32_t processId_ = 0;
    std::atomic<State> state_{State::Stopped};
    bool rootStartTagOpen_ = false;
    bool rootHasChildren_ = false;
    std::FILE* file_ = nullptr;
    const TraceClock* clock_;
    std::mutex mutex_;
};
