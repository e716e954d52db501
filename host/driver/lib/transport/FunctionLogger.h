#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ErrorStore;

// One optional text log file: the part the function log and the self-test log share. Not
// synchronized; each logger guards its LogFile with its own lock.
class LogFile {
public:
    // mode "w" truncates or creates, "a" appends or creates (exactly these, case matters). Throws
    // InternalException with texts formatted by `errors` (the built-in texts when null); on failure
    // the file keeps its previous state.
    void open(const ErrorStore* errors, const std::string& name, std::string_view mode);
    bool isOpen() const { return file.is_open(); }
    // Writes the text and flushes, so it reaches the file before the call returns. Dropped when
    // closed; a failed write is not reported.
    void write(std::string_view text);
    void flush();
    void close();

private:
    std::ofstream file;
    std::string pending;
};

// The session's function log: one line per call of a model operation, plus the error and warning
// lines of ErrorStore::throwError and diagnostic dumps.
//
// The logger is shared by every caller thread of a session; its lock serializes file access.
// Arguments are gathered per calling thread, so the pairs one thread adds before its logCall never
// end up on another thread's line. The lock is a leaf: nothing else is locked while it is held.
// isOpen reads a flag that openFile and close store under the lock, so the many calls that find
// the log closed skip their trace line without taking it.
class FunctionLogger {
public:
    // `errors` formats the logger's own failures; it may be null (the built-in texts are used).
    explicit FunctionLogger(const ErrorStore* errors = nullptr);
    ~FunctionLogger();
    FunctionLogger(const FunctionLogger&) = delete;
    FunctionLogger& operator=(const FunctionLogger&) = delete;

    void setErrorStore(const ErrorStore* errors);

    void openFile(const std::string& name, std::string_view mode);
    void close();
    bool isOpen() const;

    // Stored with the open log; it does not change what is written.
    void setLevel(int32_t value);
    int32_t level() const;

    void addStringArgument(std::string_view name, std::string_view value);
    void addBoolArgument(std::string_view name, bool value);
    void addIntArgument(std::string_view name, int32_t value);
    // A 32-bit long, as the instrument interfaces define it.
    void addLongArgument(std::string_view name, int32_t value);
    void addInt64Argument(std::string_view name, int64_t value);
    // printf's %g form: six significant digits.
    void addDoubleArgument(std::string_view name, double value);
    // "[a,b,c]", each element as addDoubleArgument writes it; nothing after " = " when empty.
    void addRealArrayArgument(std::string_view name, const std::vector<double>& values);
    // The address as an ostream writes a const void*.
    void addPointerArgument(std::string_view name, const void* address);

    // Writes "Function call:  <time>  <traceName>    <arguments>" and forgets this thread's
    // gathered arguments, whether or not the log is open.
    void logCall(std::string_view traceName);
    void writeLine(std::string_view line);
    void flush();

private:
    void appendArgument(std::string_view name, std::string_view value);

    mutable std::mutex mutex;
    const ErrorStore* owner;
    LogFile file;
    // file.isOpen(), stored under `mutex` (release) and read without it (acquire).
    std::atomic<bool> opened{false};
    int32_t logLevel = 0;
    std::map<std::thread::id, std::string> arguments;
};

// The current local time in asctime's form without the newline, with a two-digit day of month:
// "Mon Dec 07 09:05:41 2026".
std::string currentTimeText();
// The same form for a broken-down time; built without the C locale or the C library's formatter.
std::string formatTimeText(const std::tm& time);
