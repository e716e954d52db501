/*
 * Writes a plain-text log with one line per traced call, putting each thread's gathered arguments
 * on that thread's own line. The add functions turn a value into text and hand it to
 * appendArgument, which collects "name = value" pairs under the calling thread's id; logCall then
 * takes that text, adds time and name, and passes the finished line to LogFile. FunctionLogger's
 * mutex covers the file, the level, the store pointer and the argument map, while LogFile itself
 * takes no lock. Arguments have to be added before logCall and on the same thread, or they miss
 * the line.
 */
#include "transport/FunctionLogger.h"

#include <sstream>

#include <array>
#include <charconv>
#include <system_error>

#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

// Names and texts can come from a module: a control character in them must not start a line of its
// own in the log, so each one is written as "?". A tab stays: it cannot break a line.
void appendPrintable(std::string& out, std::string_view text)
{
    for (const char c : text) {
        // Plain char may be signed: without the cast, bytes from 0x80 up, as in UTF-8 text, would
        // be negative, count as below 0x20 and turn into "?".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back((byte < 0x20 && c != '\t') || byte == 0x7F ? '?' : c);
    }
}

// Used when a logger has no store yet: the texts of the built-in maps are all it needs.
const ErrorStore& builtInMessages()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const ErrorStore store;
    return store;
}

// The returned view points into the caller's buffer and holds only until that buffer is reused or
// goes out of scope. 32 characters are enough for any int64_t, whose longest text,
// "-9223372036854775808", has 20.
template <typename Number>
std::string_view numberText(std::array<char, 32>& buffer, Number value)
{
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// Six significant digits with trailing zeros dropped: 0.5 gives "0.5" and 1234567.0 gives
// "1.23457e+06". The view points into the buffer, as with numberText.
std::string_view doubleText(std::array<char, 32>& buffer, double value)
{
    // to_chars is the %g conversion of the "C" locale, whatever the process locale says.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

void appendTwoDigits(std::string& text, int value)
{
    if (value < 0 || value > 99) {
        text.append("??");
        return;
    }
    text.push_back(static_cast<char>('0' + value / 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

} // namespace

void LogFile::open(const ErrorStore* errors, const std::string& name, std::string_view mode)
{
    // Picked before the checks because every failure below needs a text, even when no store was
    // given.
    const ErrorStore& messages = errors != nullptr ? *errors : builtInMessages();
    if (file.is_open())
        throw InternalException(E_HALQDSA_LOG_FILE_ALREADY_OPEN,
                                messages.formatMessage(E_HALQDSA_LOG_FILE_ALREADY_OPEN));
    if (mode != "w" && mode != "a")
        throw InternalException(E_HALQDSA_INVALID_LOG_FILE_ACCESS_MODE,
                                messages.formatMessage(E_HALQDSA_INVALID_LOG_FILE_ACCESS_MODE));
    // The literal does not fit a positive int32_t; the cast keeps its bits as a negative code.
    constexpr int32_t cannotOpenFile = static_cast<int32_t>(0x80047002U);
    file.open(name, mode == "w" ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
    if (!file.is_open())
        throw InternalException(cannotOpenFile, messages.formatMessage(cannotOpenFile));
    file.clear();
    pending.clear();
}

void LogFile::write(std::string_view text)
{
    if (!file.is_open())
        return;
    pending.assign(text);
    file.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    file.flush();
    pending.clear();
}

void LogFile::flush()
{
    if (!file.is_open())
        return;
    file.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    file.flush();
    pending.clear();
}

void LogFile::close()
{
    if (!file.is_open())
        return;
    // Has to come before file.close(), since flush does nothing once the stream is closed.
    flush();
    file.close();
}

FunctionLogger::FunctionLogger(const ErrorStore* errors) : owner(errors) {}

FunctionLogger::~FunctionLogger()
{
    // Locking the mutex can throw, and an exception leaving a destructor would end the program.
    try {
        close();
    } catch (...) {
    }
}

void FunctionLogger::setErrorStore(const ErrorStore* errors)
{
    // openFile reads the pointer under the same lock. Only the pointer is kept, so the store must
    // outlive its use here.
    std::lock_guard<std::mutex> lock(mutex);
    owner = errors;
}

void FunctionLogger::openFile(const std::string& name, std::string_view mode)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A throw from here skips the store below, so a refused second open leaves the flag true for
    // the log that is still open.
    file.open(owner, name, mode);
    opened.store(true, std::memory_order_release);
}

void FunctionLogger::close()
{
    std::lock_guard<std::mutex> lock(mutex);
    file.close();
    opened.store(false, std::memory_order_release);
}

bool FunctionLogger::isOpen() const { return opened.load(std::memory_order_acquire); }

void FunctionLogger::setLevel(int32_t value)
{
    std::lock_guard<std::mutex> lock(mutex);
    logLevel = value;
}

int32_t FunctionLogger::level() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return logLevel;
}

void FunctionLogger::appendArgument(std::string_view name, std::string_view value)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The first argument of a thread creates its empty entry; as " = " is added each time, an
    // entry that is empty here has no pair yet and needs no separator. Two calls give "range = 5,
    // on = true".
    std::string& text = arguments[std::this_thread::get_id()];
    if (!text.empty())
        text.append(", ");
    appendPrintable(text, name);
    text.append(" = ");
    appendPrintable(text, value);
}

void FunctionLogger::addStringArgument(std::string_view name, std::string_view value)
{
    appendArgument(name, value);
}

void FunctionLogger::addBoolArgument(std::string_view name, bool value)
{
    appendArgument(name, value ? "true" : "false");
}

void FunctionLogger::addIntArgument(std::string_view name, int32_t value)
{
    std::array<char, 32> buffer;
    appendArgument(name, numberText(buffer, value));
}

void FunctionLogger::addLongArgument(std::string_view name, int32_t value)
{
    std::array<char, 32> buffer;
    appendArgument(name, numberText(buffer, value));
}

void FunctionLogger::addInt64Argument(std::string_view name, int64_t value)
{
    std::array<char, 32> buffer;
    appendArgument(name, numberText(buffer, value));
}

void FunctionLogger::addDoubleArgument(std::string_view name, double value)
{
    std::array<char, 32> buffer;
    appendArgument(name, doubleText(buffer, value));
}

void FunctionLogger::addRealArrayArgument(std::string_view name, const std::vector<double>& values)
{
    std::string text;
    std::array<char, 32> buffer;
    for (size_t i = 0; i < values.size(); ++i) {
        text.append(i == 0 ? "[" : ",");
        // The text is copied out before the next round overwrites the shared buffer.
        text.append(doubleText(buffer, values[i]));
    }
    if (!values.empty())
        text.append("]");
    appendArgument(name, text);
}

void FunctionLogger::addPointerArgument(std::string_view name, const void* address)
{
    std::ostringstream text;
    text << address;
    appendArgument(name, text.str());
}

void FunctionLogger::logCall(std::string_view traceName)
{
    // Time and name are put together before the lock is taken, which keeps the locked part short.
    // Threads that compete for the lock can therefore leave lines whose times are slightly out of
    // order.
    std::string line = "Function call:  ";
    line.append(currentTimeText()).append("  ").append(traceName).append("    ");

    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = arguments.find(std::this_thread::get_id()); it != arguments.end()) {
        line.append(it->second);
        // Dropped even when the file is closed and the write does nothing; otherwise old arguments
        // would turn up on this thread's next line.
        arguments.erase(it);
    }
    line.push_back('\n');
    file.write(line);
}

void FunctionLogger::writeLine(std::string_view line)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!file.isOpen())
        return;
    std::string text;
    text.reserve(line.size() + 1);
    // The newline is added after this step, because appendPrintable would turn it into "?".
    appendPrintable(text, line);
    text.push_back('\n');
    file.write(text);
}

void FunctionLogger::flush()
{
    std::lock_guard<std::mutex> lock(mutex);
    file.flush();
}

std::string formatTimeText(const std::tm& time)
{
    static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string text;
    text.reserve(24);
    text.append(time.tm_wday >= 0 && time.tm_wday < 7 ? weekdays[time.tm_wday] : "???");
    text.push_back(' ');
    text.append(time.tm_mon >= 0 && time.tm_mon < 12 ? months[time.tm_mon] : "???");
    text.push_back(' ');
    appendTwoDigits(text, time.tm_mday);
    text.push_back(' ');
    appendTwoDigits(text, time.tm_hour);
    text.push_back(':');
    appendTwoDigits(text, time.tm_min);
    text.push_back(':');
    appendTwoDigits(text, time.tm_sec);
    text.push_back(' ');
    std::array<char, 32> buffer;
    // tm_year counts from 1900, so 126 gives 2026. Widening to 64 bits first keeps the sum from
    // overflowing for extreme years.
    text.append(numberText(buffer, static_cast<int64_t>(time.tm_year) + 1900));
    return text;
}

std::string currentTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads that log at once do not share a
    // result. If it fails, the zeroed tm gives "Sun Jan 00 00:00:00 1900".
    if (localtime_r(&now, &local) == nullptr)
        return formatTimeText(std::tm{});
    return formatTimeText(local);
}
