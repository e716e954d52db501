#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "transport/InternalException.h"

class FunctionLogger;

// Names of the driver's own status codes (negative: error, positive: warning).
enum HalqDsaErrorCodesEnum : int32_t {
    E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT = static_cast<int32_t>(0x80044050U),
    E_HALQDSA_NO_MODULES_INITIALIZED = static_cast<int32_t>(0x80044051U),
    E_HALQDSA_LOG_FILE_ALREADY_OPEN = static_cast<int32_t>(0x80044052U),
    E_HALQDSA_INVALID_LOG_FILE_ACCESS_MODE = static_cast<int32_t>(0x80044053U),
    E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT = static_cast<int32_t>(0x80044054U),
    E_HALQDSA_INTERNAL = static_cast<int32_t>(0x80044000U),
    E_HALQDSA_NET_ERROR = static_cast<int32_t>(0x80044001U),
    E_HALQDSA_REPEATED_CAPABILITY_IDENTIFIER_EXISTS = static_cast<int32_t>(0x80044002U),
    E_HALQDSA_TIMEOUT = static_cast<int32_t>(0x80044003U),
    E_HALQDSA_UPGRADE_FAILED = static_cast<int32_t>(0x80044004U),
    E_HALQDSA_ERROR_QUEUE_EMPTY = static_cast<int32_t>(0x80044005U),
    E_HALQDSA_MAX_SIZE_EXCEEDED = static_cast<int32_t>(0x80044006U),
    E_HALQDSA_INCONSISTENT_FILE_STATE = static_cast<int32_t>(0x80044007U),
    E_HALQDSA_FLASH = static_cast<int32_t>(0x80044008U),
    E_HALQDSA_OPERATION_INVALID_WHILE_CALIBRATION_RUNNING = static_cast<int32_t>(0x80044009U),
    E_HALQDSA_OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE = static_cast<int32_t>(0x8004400AU),
    E_HALQDSA_TEDS = static_cast<int32_t>(0x8004400BU),
    E_HALQDSA_START_SOURCE_NOT_SOFTWARE = static_cast<int32_t>(0x8004400CU),
    E_HALQDSA_FIFO_OVERFLOW = static_cast<int32_t>(0x8004400DU),
    E_HALQDSA_INVALID_VRT_DATA = static_cast<int32_t>(0x8004400EU),
    E_HALQDSA_START_REQUIRED = static_cast<int32_t>(0x8004400FU),
    E_HALQDSA_ALREADY_STREAMING = static_cast<int32_t>(0x80044010U),
    E_HALQDSA_ASYNC_ERROR = static_cast<int32_t>(0x80044011U),
    E_HALQDSA_SYNC_SOURCE_NOT_SOFTWARE = static_cast<int32_t>(0x80044012U),
    E_HALQDSA_MODEL_NOT_SUPPORTED = static_cast<int32_t>(0x80044013U),
    E_HALQDSA_NOT_STREAMING = static_cast<int32_t>(0x80044014U),
    E_HALQDSA_INVALID_CALIBRATION = static_cast<int32_t>(0x80044015U),
    E_HALQDSA_OPERATION_INVALID_WITH_MULTIPLE_MODULES = static_cast<int32_t>(0x80044016U),
    E_HALQDSA_CONFIGURATION_CONFLICT = static_cast<int32_t>(0x80044017U),
    E_HALQDSA_CONFIGURATION_BEYOND_INSTRUMENT_CAPABILITIES = static_cast<int32_t>(0x80044018U),
    E_HALQDSA_SYNCHRONIZATION_ERROR = static_cast<int32_t>(0x80044019U),
    E_HALQDSA_FILE_WRITE = static_cast<int32_t>(0x8004401AU),
    E_HALQDSA_DATA_READER_DISABLED = static_cast<int32_t>(0x8004401BU),
    S_HALQDSA_FIFO_OVERFLOW_OCCURRED = static_cast<int32_t>(0x00044000U),
    S_HALQDSA_NEWER_REVISION_DETECTED = static_cast<int32_t>(0x00044001U),
    S_HALQDSA_PCIE_NOT_AVAILABLE = static_cast<int32_t>(0x00044002U),
    S_HALQDSA_READ_TIMEOUT = static_cast<int32_t>(0x00044003U),
    E_HALQDSA_CANNOT_OVERSAMPLE_AT_CURRENT_SAMPLE_RATE = static_cast<int32_t>(0x80044101U),
    E_HALQDSA_SOURCE_CONFLICT = static_cast<int32_t>(0x80044102U),
    E_HALQDSA_CALLBACK_ALREADY_REGISTERED = static_cast<int32_t>(0x80044103U),
    E_HALQDSA_ALARM_ALREADY_ENABLED = static_cast<int32_t>(0x80044104U),
    E_HALQDSA_CANNOT_SYNC_UNLESS_IDLE = static_cast<int32_t>(0x80044105U),
    E_HALQDSA_NOT_SYNCHRONIZED = static_cast<int32_t>(0x80044106U),
    E_HALQDSA_CANNOT_ENABLE_TEDS_WITH_ACTIVE_INPUTS = static_cast<int32_t>(0x80044107U),
    E_HALQDSA_CANNOT_MEASURE_WITH_TEDS_ENABLED = static_cast<int32_t>(0x80044108U),
    E_HALQDSA_CANNOT_ENABLE_ANALOG_AND_DIGITAL_TRIGGERS_TOGETHER = static_cast<int32_t>(0x80044109U),
    E_HALQDSA_NO_WFMS_AVAILABLE = static_cast<int32_t>(0x80044201U),
    E_HALQDSA_WFM_IN_USE = static_cast<int32_t>(0x80044202U),
    E_HALQDSA_NO_SEQS_AVAILABLE = static_cast<int32_t>(0x80044203U),
    E_HALQDSA_SEQ_IN_USE = static_cast<int32_t>(0x80044204U),
    E_HALQDSA_INVALID_WFM_CHANNEL = static_cast<int32_t>(0x80044205U),
    E_HALQDSA_WFM_FAILED = static_cast<int32_t>(0x80044206U),
    E_HALQDSA_CANNOT_ENABLE_DURING_SHUTDOWN = static_cast<int32_t>(0x80044207U),
};

struct ErrorEntry {
    int32_t code = 0;
    std::string text;
};

// The session's status-code texts and its two bounded error queues.
//
// Lock order: `mutex` guards only the queues and is a leaf lock; nothing else is taken while it is
// held (in particular not the function logger's lock). Every call of an operation checks the
// thread-error queue, which is nearly always empty: a flag written under `mutex` with each change
// of that queue lets the check return without the lock then. The message maps are written only by the
// constructor and by addMessage, which runs at the start of Initialize before any driver thread
// exists, so lookups and formatting read them without a lock.
class ErrorStore {
public:
    static constexpr std::size_t maxQueuedErrors = 1000;

    // `logger` receives the "Error:  "/"Warning:  " lines of throwError; it may be null (nothing is
    // logged then). The store does not own it.
    explicit ErrorStore(FunctionLogger* logger = nullptr);
    ~ErrorStore();
    ErrorStore(const ErrorStore&) = delete;
    ErrorStore& operator=(const ErrorStore&) = delete;

    void setFunctionLogger(FunctionLogger* logger) { owner = logger; }

    // Empties both queues.
    void clear();
    // Adds a template for a code that has none yet; an existing entry is never replaced.
    void addMessage(int32_t code, std::string_view messageTemplate);
    // The template of a code: instrument-class texts first, then the driver's own, then the static
    // catalogues. The view stays valid for the life of the store.
    std::string_view lookupMessage(int32_t code) const;
    // The template of `code` with its "%s" placeholders replaced by a1..a5 in order. Arguments are
    // copied verbatim: a '%' inside an argument or the template is never interpreted.
    std::string formatMessage(int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                              std::string_view a3 = {}, std::string_view a4 = {},
                              std::string_view a5 = {}) const;

    // Logs the failure to the function log and throws it as Corvane::HalqException.
    [[noreturn]] void throwError(const InternalException& error) const;
    [[noreturn]] void throwFormattedError(int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                                          std::string_view a3 = {}, std::string_view a4 = {},
                                          std::string_view a5 = {}) const;

    // For the driver's background threads, which never throw to a caller.
    void queueThreadError(int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                          std::string_view a3 = {}, std::string_view a4 = {}, std::string_view a5 = {});
    // For warnings and failures an operation reports without failing itself.
    void queueError(int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                    std::string_view a3 = {}, std::string_view a4 = {}, std::string_view a5 = {});
    // A full queue keeps its oldest entries and drops the new one silently.
    void pushThreadError(ErrorEntry entry);
    void pushError(ErrorEntry entry);

    // 0 when no background thread has queued an error; otherwise throws E_HALQDSA_ASYNC_ERROR and
    // keeps the entries, so every later call fails the same way until they are popped or cleared.
    int32_t checkThreadErrors();
    // The oldest entry of the error queue, else of the thread-error queue, else 0 and "Success".
    void popError(int32_t& code, std::string& text);

private:
    std::mutex mutex;
    std::deque<ErrorEntry> threadErrorQueue;
    // !threadErrorQueue.empty(), stored under `mutex` (release) and read without it (acquire).
    std::atomic<bool> threadErrorsQueued{false};
    std::deque<ErrorEntry> errorQueue;
    FunctionLogger* owner;
    std::map<int32_t, std::string> iviMessages;
    std::map<int32_t, std::string> driverMessages;
};
