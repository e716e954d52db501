/*
 * Turns numeric codes into message text and carries the results either to the caller as exceptions
 * or into two bounded queues that are read later. Text comes from two maps filled at construction,
 * with constant catalogues behind them, and formatMessage puts the arguments into the template
 * found. The throw functions write to the function log, if there is one, and then throw. The queue
 * functions store the finished text; popError takes it out again, and checkThreadErrors tells a
 * caller that errors wait in the thread queue. One mutex guards both queues, and an atomic flag
 * mirrors whether the thread queue holds entries.
 */
#include "transport/ErrorStore.h"

#include <array>
#include <utility>

#include "transport/ErrorCatalogue.h"
#include "transport/FunctionLogger.h"
#include "transport/HalqException.h"

namespace {

using MessageRow = CatalogueRow;

// The array size must equal the number of rows. One row too many does not compile, but one too few
// leaves a zeroed row whose null text insertRows would pass to std::string. Codes written as hex
// have the top bit set, so the cast makes them negative: 0x80044301 becomes -2147204351, which
// throwError logs as an error and not as a warning. Where "%s" follows a word without a space, as
// in "slot%s.", an argument has to bring its own separator, and an empty one leaves "slot.".
constexpr std::array<MessageRow, 95> driverMessageRows = {{
    {E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT, "Virtual instrument not consistent across slots."},
    {E_HALQDSA_NO_MODULES_INITIALIZED, "No modules initialized."},
    {E_HALQDSA_LOG_FILE_ALREADY_OPEN, "Log file already open."},
    {E_HALQDSA_INVALID_LOG_FILE_ACCESS_MODE, "Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append."},
    {E_HALQDSA_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT, "The specified module does not exist at the specified slot%s."},
    {E_HALQDSA_INTERNAL, "An internal error has occurred: %s."},
    {E_HALQDSA_NET_ERROR, "A network error has occurred: %s."},
    {E_HALQDSA_REPEATED_CAPABILITY_IDENTIFIER_EXISTS, "The repeated capability identifier %s already exists."},
    {E_HALQDSA_TIMEOUT, "Timeout exceeded."},
    {E_HALQDSA_UPGRADE_FAILED, "Upgrade failed."},
    {E_HALQDSA_ERROR_QUEUE_EMPTY, "No items in error queue."},
    {E_HALQDSA_MAX_SIZE_EXCEEDED, "Maximum size exceeded."},
    {E_HALQDSA_INCONSISTENT_FILE_STATE, "Inconsistent file state."},
    {E_HALQDSA_FLASH, "Error while accessing nonvolatile storage."},
    {E_HALQDSA_OPERATION_INVALID_WHILE_CALIBRATION_RUNNING, "Calibration is currently in progress."},
    {E_HALQDSA_OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE, "Operation cannot be completed while an acquisition is in progress."},
    {E_HALQDSA_TEDS, "I/O error writing to TEDS one-wire device controller: %s."},
    {E_HALQDSA_START_SOURCE_NOT_SOFTWARE, "SendSoftStart can only be used when the Start source is software."},
    {E_HALQDSA_FIFO_OVERFLOW, "The fifo experienced an overflow condition and acquisition has been halted%s."},
    {E_HALQDSA_INVALID_VRT_DATA, "The device returned an invalid VRT data frame: %s"},
    {E_HALQDSA_START_REQUIRED, "Start is required to gather data but has not occurred."},
    {E_HALQDSA_ALREADY_STREAMING, "Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable."},
    {E_HALQDSA_ASYNC_ERROR, "One or more errors have occurred in a separate driver thread. Check your error queue for details."},
    {E_HALQDSA_SYNC_SOURCE_NOT_SOFTWARE, "SendSoftSync can only be used when the Sync source is software."},
    {E_HALQDSA_MODEL_NOT_SUPPORTED, "The device at the specified slot (%s) is not a model supported by this driver."},
    {E_HALQDSA_NOT_STREAMING, "The operation is only valid when streaming is enabled."},
    {E_HALQDSA_INVALID_CALIBRATION, "The currently loaded calibration is invalid: %s."},
    {E_HALQDSA_OPERATION_INVALID_WITH_MULTIPLE_MODULES, "This operation cannot be completed when connected to multiple plug-in modules."},
    {E_HALQDSA_CONFIGURATION_CONFLICT, "The value of %s (%s) conflicts with the value of %s (%s)."},
    {E_HALQDSA_CONFIGURATION_BEYOND_INSTRUMENT_CAPABILITIES, "The current device configuration is beyond the capabilities of the instrument: %s"},
    {E_HALQDSA_SYNCHRONIZATION_ERROR, "An error has occurred during synchronization: %s"},
    {E_HALQDSA_FILE_WRITE, "Error writing file: %s"},
    {E_HALQDSA_DATA_READER_DISABLED, "Operation not allowed when DataReaderEnabled is set to False: %s"},
    {static_cast<int32_t>(0x8004401CU), "Operation not allowed while a storage device is enabled: %s"},
    {S_HALQDSA_FIFO_OVERFLOW_OCCURRED, "The fifo experienced an overflow condition, and some data has been lost."},
    {S_HALQDSA_NEWER_REVISION_DETECTED, "A newer revision of the %s has been detected - it is advisable to upgrade this product"},
    {S_HALQDSA_PCIE_NOT_AVAILABLE, "A direct PCIe connection is not available for the card in slot %s. A socket connection will be used instead."},
    {S_HALQDSA_READ_TIMEOUT, "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost."},
    {E_HALQDSA_CANNOT_OVERSAMPLE_AT_CURRENT_SAMPLE_RATE, "This span is not available when oversampling is enabled."},
    {E_HALQDSA_SOURCE_CONFLICT, "The Immediate source cannot be included when performing logical-OR or logical-AND operations with other sources."},
    {E_HALQDSA_CALLBACK_ALREADY_REGISTERED, "This callback has already been registered. A callback may only be registered once."},
    {E_HALQDSA_ALARM_ALREADY_ENABLED, "This operation cannot be performed while the alarm is enabled"},
    {E_HALQDSA_CANNOT_SYNC_UNLESS_IDLE, "Measurement State must be Idle to synchronize"},
    {E_HALQDSA_NOT_SYNCHRONIZED, "This operation cannot be performed while unsynchronized"},
    {E_HALQDSA_CANNOT_ENABLE_TEDS_WITH_ACTIVE_INPUTS, "TEDS cannot be enabled while the channel's input is being actively driven"},
    {E_HALQDSA_CANNOT_MEASURE_WITH_TEDS_ENABLED, "Measurements may not be initiated while TEDS is enabled on any channels"},
    {E_HALQDSA_CANNOT_ENABLE_ANALOG_AND_DIGITAL_TRIGGERS_TOGETHER, "Analog channel trigger sources cannot be enabled at the same time as other trigger source types."},
    {E_HALQDSA_NO_WFMS_AVAILABLE, "No waveforms available."},
    {E_HALQDSA_WFM_IN_USE, "Waveform in use."},
    {E_HALQDSA_NO_SEQS_AVAILABLE, "No sequences available."},
    {E_HALQDSA_SEQ_IN_USE, "Sequence in use."},
    {E_HALQDSA_INVALID_WFM_CHANNEL, "Invalid Waveform Channel. Waveform was created on channel %s and is being configured on channel %s."},
    {E_HALQDSA_WFM_FAILED, "Failed to program arbitrary waveform: %s"},
    {E_HALQDSA_CANNOT_ENABLE_DURING_SHUTDOWN, "Cannot enable while in shutdown."},
    {static_cast<int32_t>(0x80044301U), "A conflicting route already exists"},
    {static_cast<int32_t>(0x80044302U), "Trigger line already reserved"},
    {static_cast<int32_t>(0x80044303U), "Trigger line is not reserved"},
    {static_cast<int32_t>(0x80044304U), "The route from %s, %s to %s, %s is not a valid route."},
    {static_cast<int32_t>(0x80044451U), "Self Test has detected faulty relays."},
    {static_cast<int32_t>(0x80044452U), "Self Test cannot be performed due to unknown errors."},
    {static_cast<int32_t>(0x80044401U), "The specified channels are from different plug-in modules."},
    {static_cast<int32_t>(0x80044402U), "The specified setPath string is discontinuous."},
    {static_cast<int32_t>(0x80044403U), "Unknown slot number."},
    {static_cast<int32_t>(0x80044404U), "Internal error occurred while processing scanlist."},
    {static_cast<int32_t>(0x80044405U), "The specified channel is not a source."},
    {static_cast<int32_t>(0x80044406U), "Unknown channel specified for channel one."},
    {static_cast<int32_t>(0x80044407U), "Unknown channel specified for channel two."},
    {static_cast<int32_t>(0x80044408U), "Relay(s) currently in use."},
    {static_cast<int32_t>(0x80044409U), "Cannot disconnect a channel or relay from itself"},
    {static_cast<int32_t>(0x8004440AU), "Invalid coil value."},
    {static_cast<int32_t>(0x8004440CU), "Unknown exclude list."},
    {static_cast<int32_t>(0x8004440DU), "Duplicate exclude list name. Another exclude list entry is identified by the specified name."},
    {static_cast<int32_t>(0x8004440EU), "Exclude list violated."},
    {static_cast<int32_t>(0x80044410U), "Internal driver data structure corruption."},
    {static_cast<int32_t>(0x80044411U), "Resource conflict exists."},
    {static_cast<int32_t>(0x80044412U), "Invalid switch path."},
    {static_cast<int32_t>(0x80044413U), "Invalid boolean value."},
    {static_cast<int32_t>(0x80044414U), "Communication error."},
    {static_cast<int32_t>(0x80044415U), "Error occurred while parsing the switch path string."},
    {static_cast<int32_t>(0x80044416U), "Channel wire modes do not match."},
    {static_cast<int32_t>(0x80044417U), "Unknown relay name."},
    {static_cast<int32_t>(0x80044418U), "Source channels list violated."},
    {static_cast<int32_t>(0x80044419U), "Cannot toggle relay."},
    {static_cast<int32_t>(0x8004441AU), "FPGA commanded drive state does not match with confidence readback."},
    {static_cast<int32_t>(0x8004441BU), "Unknown bit pattern set."},
    {static_cast<int32_t>(0x8004441CU), "Cannot query relay state."},
    {static_cast<int32_t>(0x8004441DU), "Cannot query odometer of a relay that is controlled by multiple coils."},
    {static_cast<int32_t>(0x8004441EU), "Cannot execute scanlist because a relay in the scanlist cannot perform MBB."},
    {static_cast<int32_t>(0x80044420U), "Interface not available in this mode."},
    {static_cast<int32_t>(0x80044421U), "Internal driver null pointer detected."},
    {static_cast<int32_t>(0x80044422U), "Device configuration file malformed. %s"},
    {static_cast<int32_t>(0x80044423U), "Device configuration file not available."},
    {static_cast<int32_t>(0x80044424U), "Must specify slot number(s) when simulating."},
    {static_cast<int32_t>(0x80044425U), "Simulation environment variable not found."},
    {static_cast<int32_t>(0x80044426U), "Unknown module type. Must specify module name when simulating."},
}};

// Has to match the five arguments a1 to a5 of formatMessage. A smaller value fails to compile
// there, and a larger one only adds empty arguments.
constexpr std::size_t maxPlaceholders = 5;

// The array length is deduced, so tables of different sizes share this function.
template <std::size_t N>
void insertRows(std::map<int32_t, std::string>& map, const std::array<MessageRow, N>& rows)
{
    // emplace leaves an existing key alone: of two rows with the same code, the earlier one keeps
    // its text.
    for (const MessageRow& row : rows)
        map.emplace(row.code, row.text);
}

// Both queues are filled through here, and the caller must already hold the store's mutex.
void pushBounded(std::deque<ErrorEntry>& queue, ErrorEntry&& entry)
{
    // A full queue drops the new entry and keeps the old ones, so the first errors of a burst
    // survive and memory stays bounded. The caller is not told of the drop.
    if (queue.size() < ErrorStore::maxQueuedErrors)
        queue.push_back(std::move(entry));
}

} // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run. It
// shows the built-in rows only; texts given to addMessage do not appear in it.
std::span<const CatalogueRow> driverMessageCatalogue() { return driverMessageRows; }

// The logger may be null; throwError then throws without writing a log line.
ErrorStore::ErrorStore(FunctionLogger* logger) : owner(logger)
{
    // Sets the flag to false along with the empty queues, so the two agree from the start.
    clear();
    // These rows go into the map that lookupMessage searches first and addMessage extends. A code
    // found in both tables is therefore answered with this table's text, whichever insert runs
    // first.
    insertRows(iviMessages, iviMessageCatalogue);
    insertRows(driverMessages, driverMessageRows);
}

ErrorStore::~ErrorStore()
{
    // Locking a std::mutex can throw, and an exception leaving a destructor ends the program, so
    // it is swallowed here.
    try {
        clear();
    } catch (...) {
    }
}

// Drops the queued errors of both kinds but keeps the message maps, including texts added through
// addMessage.
void ErrorStore::clear()
{
    // The queues and the flag change under one lock. Otherwise an entry pushed between emptying
    // the queue and storing false would sit there unnoticed by checkThreadErrors.
    std::lock_guard<std::mutex> lock(mutex);
    threadErrorQueue.clear();
    errorQueue.clear();
    threadErrorsQueued.store(false, std::memory_order_release);
}

// The first text for a code stays: adding the same code again changes nothing, so repeated calls
// with the same rows are harmless. A code held only by the driver map can still be overridden,
// because this map is searched before that one.
void ErrorStore::addMessage(int32_t code, std::string_view messageTemplate)
{
    iviMessages.try_emplace(code, messageTemplate);
}

// Searches the added and IVI texts, then the driver's own, then the constant catalogues. The view
// points into a map's string or constant data, not into a copy, so it must not be used after the
// store is gone. Adding other codes does not move it, since std::map nodes stay in place.
std::string_view ErrorStore::lookupMessage(int32_t code) const
{
    // An empty text counts as not found, so the search goes on to the next source instead of
    // answering with a blank message.
    if (auto it = iviMessages.find(code); it != iviMessages.end() && !it->second.empty())
        return it->second;
    if (auto it = driverMessages.find(code); it != driverMessages.end() && !it->second.empty())
        return it->second;
    // Reached by codes that neither map can answer; the catalogue lookup supplies "(undefined
    // error)" for unknown ones.
    return lookupCatalogueText(code);
}

// Replaces each "%s" in turn with the next argument. With "1", "2", "3" and "4", the template "The
// route from %s, %s to %s, %s is not a valid route." becomes "The route from 1, 2 to 3, 4 is not a
// valid route."
std::string ErrorStore::formatMessage(int32_t code, std::string_view a1, std::string_view a2,
                                      std::string_view a3, std::string_view a4, std::string_view a5) const
{
    // Substituted here rather than through printf: module texts and arguments come from outside and
    // may hold '%'. A placeholder past the fifth is replaced by nothing.
    const std::string_view messageTemplate = lookupMessage(code);
    const std::array<std::string_view, maxPlaceholders> args = {a1, a2, a3, a4, a5};

    std::string text;
    // An upper bound on the result, as each argument is used at most once, so the appends below
    // need no further allocation.
    text.reserve(messageTemplate.size() + a1.size() + a2.size() + a3.size() + a4.size() + a5.size());
    std::size_t next = 0;
    std::size_t pos = 0;
    // Only the template is scanned. Text taken from an argument is never searched again, so an
    // argument that itself contains "%s" is copied literally and uses up no later argument.
    while (pos < messageTemplate.size()) {
        const std::size_t mark = messageTemplate.find("%s", pos);
        if (mark == std::string_view::npos) {
            text.append(messageTemplate.substr(pos));
            break;
        }
        text.append(messageTemplate.substr(pos, mark - pos));
        if (next < args.size())
            text.append(args[next]);
        ++next;
        // Steps over the two characters of "%s"; a '%' followed by anything else is ordinary text.
        pos = mark + 2;
    }
    return text;
}

// Does not return. Warnings are thrown too: the sign of the code only selects the prefix of the
// log line, with zero and positive codes logged as "Warning:".
void ErrorStore::throwError(const InternalException& error) const
{
    Corvane::HalqException raised(error.code, error.message);
    // Logging has to come before the throw, which ends the function.
    if (owner != nullptr) {
        owner->writeLine((raised.code < 0 ? "Error:  " : "Warning:  ") + raised.message);
        owner->flush();
    }
    throw raised;
}

void ErrorStore::throwFormattedError(int32_t code, std::string_view a1, std::string_view a2,
                                     std::string_view a3, std::string_view a4, std::string_view a5) const
{
    throwError(InternalException(code, formatMessage(code, a1, a2, a3, a4, a5)));
}

void ErrorStore::queueThreadError(int32_t code, std::string_view a1, std::string_view a2,
                                  std::string_view a3, std::string_view a4, std::string_view a5)
{
    // The text is built before pushThreadError takes the mutex, so the lock covers only the push.
    pushThreadError(ErrorEntry{code, formatMessage(code, a1, a2, a3, a4, a5)});
}

void ErrorStore::queueError(int32_t code, std::string_view a1, std::string_view a2, std::string_view a3,
                            std::string_view a4, std::string_view a5)
{
    pushError(ErrorEntry{code, formatMessage(code, a1, a2, a3, a4, a5)});
}

// For errors that checkThreadErrors must report; pushError leaves the flag alone, so its entries
// wait for popError without causing a throw.
void ErrorStore::pushThreadError(ErrorEntry entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    pushBounded(threadErrorQueue, std::move(entry));
    // Stays correct when the entry was dropped, because a full queue is not empty.
    threadErrorsQueued.store(true, std::memory_order_release);
}

void ErrorStore::pushError(ErrorEntry entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    pushBounded(errorQueue, std::move(entry));
}

// Returns 0 or throws. It removes nothing, so each call throws again until popError or clear has
// emptied the thread queue. The flag lets the usual case, no errors, pass without the mutex.
int32_t ErrorStore::checkThreadErrors()
{
    // An error queued before this call began is seen: its push stored the flag after the entry.
    if (!threadErrorsQueued.load(std::memory_order_acquire))
        return 0;
    {
        // The flag may be out of date by now, as another thread can pop or clear after it was
        // read; the queue itself decides.
        std::lock_guard<std::mutex> lock(mutex);
        if (threadErrorQueue.empty())
            return 0;
    }
    // Deliberately not written to the function log: the queued entries carry the details.
    throw Corvane::HalqException(E_HALQDSA_ASYNC_ERROR, formatMessage(E_HALQDSA_ASYNC_ERROR));
}

// Entries of errorQueue go first, whatever the order of arrival. If A is pushed as a thread error
// and then B as a plain error, the calls give B, then A, then code 0.
void ErrorStore::popError(int32_t& code, std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::deque<ErrorEntry>* queue = !errorQueue.empty()         ? &errorQueue
                                        : !threadErrorQueue.empty() ? &threadErrorQueue
                                                                    : nullptr;
        if (queue != nullptr) {
            code = queue->front().code;
            // The text is moved out before pop_front destroys the entry.
            text = std::move(queue->front().text);
            queue->pop_front();
            // Recomputed under the lock, so taking the last thread error stops checkThreadErrors
            // from throwing, while remaining ones keep the flag set.
            threadErrorsQueued.store(!threadErrorQueue.empty(), std::memory_order_release);
            return;
        }
    }
    // Empty queues are not a failure here: the caller gets code 0 and its text, formatted after
    // the lock is released.
    code = 0;
    text = formatMessage(0);
}
