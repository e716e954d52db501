/*
 * Starts, stops, waits for and reports on a measurement that runs on groups of cards. Public calls
 * run their work inside RunModelOperation or the group property helpers, and the inner functions
 * signal failure by throwing. ImpDigitizerMeasurement works on the digitizer cards and has neutral
 * defaults for whatever depends on the session; ImpDsaMeasurement answers those questions from the
 * ImpDsa root and adds the multi-function cards. Group indexes below zero mean that no group
 * exists yet. State and record counts first call UpdateGroups, which brings the groups of active
 * cards up to date after SetCardsChanged.
 */
#include "dsa/measurement/ImpDsaMeasurement.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "common/ClientQueue.h"
#include "common/DDSDataReceiver.h"
#include "common/StreamManager.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModulePoll.h"
#include "dsa/session/StaleFlag.h"
#include "dsa/session/StreamingFileAttributes.h"
#include "transport/ExchangeDeadline.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

// The smallest count is the number of records that every card has reached. The search starts at
// 2147483647, so counts of 5 and 3000000000 give 5, a lone 3000000000 gives 2147483647, and so
// does an empty list. Callers that want 0 for no cards must test for that first.
int64_t SmallestCount(const ValueList& counts)
{
    int64_t smallest = std::numeric_limits<int32_t>::max();
    for (const zure::Object& value : counts) {
        const int64_t count = value.toInt64();
        if (count < smallest)
            smallest = count;
    }
    return smallest;
}

namespace {

// The hexadecimal literals are too large for a signed 32-bit integer, so the cast turns them into
// the negative codes that results and exceptions carry.
constexpr int32_t E_MAX_TIME_EXCEEDED = static_cast<int32_t>(0x80042002U);
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
// The pause between two state reads of a completion wait.
constexpr std::chrono::milliseconds kStatePollInterval{10};

// The cast is unchecked: it holds as long as the session given to the constructor really is an
// ImpDsa.
ImpDsa& DsaRoot(ImpHalqInherent* session) { return *static_cast<ImpDsa*>(session); }

[[noreturn]] void RaiseMaxTimeExceeded(ImpHalqInherent& session)
{
    throw InternalException(E_MAX_TIME_EXCEEDED, session.errorStore.formatMessage(E_MAX_TIME_EXCEEDED));
}

// The lowest integer of `key` over the cards of `group`, capped at the largest 32-bit value.
int64_t SmallestGroupCount(ImpHalqInherent& session, int32_t group, const std::string& key)
{
    ValueList values;
    session.clientManager->getGroup(group, key, values);
    return SmallestCount(values);
}

// The digitizer cards that answer, the values of their "stream_id" in group order; a card whose id
// cannot be read is left out. Values are kept as read, so a non-integer fails at its use.
ValueList DigitizerIdsDelivered(ValueList& read, const ReadFailures& failures)
{
    // Both lists run in parallel, one failure slot for each value read. Delivered values are moved
    // out, so the caller's list must not be used for them afterwards.
    ValueList values;
    for (size_t i = 0; i < read.size(); ++i)
        if (ReadDelivered(failures[i]))
            values.push_back(std::move(read[i]));
    return values;
}

// Addresses in the group end with a slash, so the key is simply appended. Without a group the list
// is empty and no digitizer is read.
TextList DigitizerIdUrls(ClientManager& clients, int32_t digitizerGroup)
{
    TextList urls;
    if (digitizerGroup >= 0)
        for (const std::string& address : clients.getAddressGroup(digitizerGroup))
            urls.push_back(address + "stream_id");
    return urls;
}

// The readers' step 2: every digitizer card's measurement stream id (DigitizerIdsDelivered).
ValueList ReadDigitizerStreamIdValues(ClientManager& clients, int32_t digitizerGroup)
{
    ValueList read;
    ReadFailures failures;
    // Failures are collected for each address instead of thrown, so one silent card does not cost
    // the ids of the others.
    GetUrlsEach(clients, DigitizerIdUrls(clients, digitizerGroup), read, failures);
    return DigitizerIdsDelivered(read, failures);
}

// The measurement stream ids of every multi-function card (group order) into `ids`, read in one
// round with the digitizer cards' (returned as ReadDigitizerStreamIdValues gives them). A
// multi-function card's failure is thrown before anything of the digitizers is looked at.
ValueList ReadMeasurementStreamIds(ClientManager& clients, int32_t multifunctionGroup, int32_t digitizerGroup,
                                   StreamIdList& ids)
{
    // The list stays empty when there is no multi-function group, and then the round below reads
    // the digitizers alone.
    std::vector<int32_t> groups;
    if (multifunctionGroup >= 0)
        groups.push_back(multifunctionGroup);
    TextList urls;
    // A failure to list the digitizer addresses is held back here. Thrown at once, it would come
    // before a multi-function card's failure and hide it.
    std::exception_ptr listed;
    try {
        urls = DigitizerIdUrls(clients, digitizerGroup);
    } catch (...) {
        listed = std::current_exception();
    }
    std::vector<ValueList> multifunction;
    ReadFailures multifunctionFailures;
    ValueList read;
    ReadFailures failures;
    GetGroupsAndUrlsEach(clients, groups, "stream_id", multifunction, multifunctionFailures, urls, read, failures);
    // Results exist for a group that was asked for; calling front() on the empty lists would be
    // undefined.
    if (!groups.empty()) {
        if (multifunctionFailures.front())
            std::rethrow_exception(multifunctionFailures.front());
        // The ids are appended, so whatever the caller already has in the list stays in front.
        for (const zure::Object& value : multifunction.front())
            ids.push_back(static_cast<int32_t>(value.toInt64()));
    }
    // The multi-function ids are complete by now, so the held failure may surface.
    if (listed)
        std::rethrow_exception(listed);
    return DigitizerIdsDelivered(read, failures);
}

// Two bytes of the id name the card: bits 16 to 23 count hundreds and bits 8 to 15 are added. The
// id 0x00020105 gives 2 * 100 + 1 = 201. The lowest and the highest byte play no part, so ids that
// differ just there belong to the same card.
int32_t CardKeyOfStreamId(int32_t id)
{
    // The shifts work on unsigned bits, so a negative id brings no sign bits along.
    const uint32_t bits = static_cast<uint32_t>(id);
    return static_cast<int32_t>(((bits >> 16) & 0xffU) * 100U + ((bits >> 8) & 0xffU));
}

// Both descriptions of this property use the same key and differ in their trace names. This one is
// used with the group of all cards, the next one with the digitizer group.
constexpr GroupProperty<int64_t> dsaRecordsPerTrigger{"ImpDsaMeasurement::get_NumRecordsPerTrigger",
                                                      "ImpDsaMeasurement::put_NumRecordsPerTrigger",
                                                      "num_records_per_trigger", "num_records_per_trigger"};
constexpr GroupProperty<int64_t> digitizerRecordsPerTrigger{"ImpDigitizerMeasurement::get_NumRecordsPerTrigger",
                                                            "ImpDigitizerMeasurement::put_NumRecordsPerTrigger",
                                                            "num_records_per_trigger", "num_records_per_trigger"};
constexpr GroupProperty<int32_t> fifoMode{"ImpDigitizerMeasurement::get_FIFOMode",
                                          "ImpDigitizerMeasurement::put_FIFOMode", "fifo_mode", "fifo_mode"};
constexpr GroupProperty<int32_t> dataFormat{"ImpDigitizerMeasurement::get_DataFormat",
                                            "ImpDigitizerMeasurement::put_DataFormat", "data_format", "data_format"};

// The state reads run under their own ladder: an empty transfer is "Operation Not Supported" and
// every failed transfer, 404 and 405 included, is a network error.
constexpr OperationFrame stateFrame{Ladder::I, "", ""};

// The common "state" of the cards of `group`, Mixed when they disagree. Idle without an active
// card (nothing is read then) and when the group holds none of them.
int32_t ReadCardsState(ImpDigitizerMeasurement& measurement, int32_t group)
{
    // The active cards are asked for before the group is read, so a session with every channel
    // disabled costs no request and cannot fail on one.
    if (measurement.GetActiveCards().empty())
        return HalqDsaMeasurementStateIdle;
    ValueList values;
    if (group >= 0)
        measurement.root->clientManager->getGroup(group, "state", values);
    if (values.empty())
        return HalqDsaMeasurementStateIdle;
    // One value unlike the first is enough: Idle, Idle gives Idle, while two different states give
    // Mixed whatever they are.
    for (const zure::Object& value : values)
        if (!(value == values.front()))
            return HalqDsaMeasurementStateMixed;
    // Conversion comes after the comparison, so the value is interpreted once all cards agree on
    // it.
    return static_cast<int32_t>(values.front().toInt64());
}

} // namespace

// ---- ImpDigitizerMeasurement ----

ImpDigitizerMeasurement::ImpDigitizerMeasurement(ImpHalqInherent* session) : root(session), stops(session->stops) {}

ImpDigitizerMeasurement::~ImpDigitizerMeasurement() = default;

int32_t ImpDigitizerMeasurement::Abort()
{
    // The abort goes to the whole digitizer group and not to the active one, so a card whose
    // channels were disabled after the start is stopped as well.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerMeasurement::Abort", "Abort",
                             [&] { root->clientManager->putGroup(digitizerGroup, "abort", zure::Object()); });
}

int32_t ImpDigitizerMeasurement::Initiate()
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerMeasurement::Initiate", "Initiate", [&] {
        // The groups must be current before the start, or cards enabled since the last rebuild
        // would be left out.
        UpdateGroups();
        // With no active digitizer group nothing is sent, and the call still succeeds.
        if (activeDigitizerGroup >= 0)
            root->clientManager->putGroup(activeDigitizerGroup, "initiate", zure::Object(true));
    });
}

int32_t ImpDigitizerMeasurement::WaitForMeasurementComplete(int32_t maxTimeMilliseconds)
{
    // The time is passed on as a plain number of milliseconds. The named immediate and infinite
    // times get their meaning in ImpDsaMeasurement's own version of this method.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerMeasurement::WaitForMeasurementComplete",
                             "WaitForMeasurementComplete", {{"max_time_milliseconds", maxTimeMilliseconds}},
                             [&] { WaitForIdle(maxTimeMilliseconds); });
}

int32_t ImpDigitizerMeasurement::get_State(int32_t& state)
{
    // The frame used for state reads has empty names, so the trace entry is written separately
    // here.
    TraceOperation(root->functionLogger, "ImpDigitizerMeasurement::get_State", {});
    return RunModelOperation(*root, stateFrame, {}, [&] { QueryState(state); });
}

int32_t ImpDigitizerMeasurement::get_NumFIFORecords(int64_t& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerMeasurement::get_NumFIFORecords", "num_fifo_records",
                             [&] { value = GetFifoRecordCount(); });
}

int32_t ImpDigitizerMeasurement::get_NumAcquiredRecords(int64_t& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerMeasurement::get_NumAcquiredRecords",
                             "num_acquired_records", [&] { value = GetAcquiredRecordCount(); });
}

int32_t ImpDigitizerMeasurement::get_NumRecordsPerTrigger(int64_t& value)
{
    return ReadGroupProperty(*root, digitizerGroup, digitizerRecordsPerTrigger, value);
}

int32_t ImpDigitizerMeasurement::put_NumRecordsPerTrigger(int64_t value)
{
    return WriteGroupProperty(*root, digitizerGroup, digitizerRecordsPerTrigger, value);
}

int32_t ImpDigitizerMeasurement::get_FIFOMode(int32_t& value)
{
    return ReadGroupProperty(*root, digitizerGroup, fifoMode, value);
}

int32_t ImpDigitizerMeasurement::put_FIFOMode(int32_t value)
{
    return WriteGroupProperty(*root, digitizerGroup, fifoMode, value);
}

int32_t ImpDigitizerMeasurement::get_DataFormat(int32_t& value)
{
    return ReadGroupProperty(*root, digitizerGroup, dataFormat, value);
}

int32_t ImpDigitizerMeasurement::put_DataFormat(int32_t value)
{
    // The write is spelled out instead of going through WriteGroupProperty because rawData has to
    // follow the format, and it may do so after a successful write alone.
    return RunModelOperation(*root, Ladder::P, dataFormat.putTrace, dataFormat.notSupportedName, {{"val", value}},
                             [&] {
                                 root->WriteGroupInt32(digitizerGroup, std::string(dataFormat.path), value);
                                 // Only a write the cards took moves the flag; a thread error
                                 // reported after it does not undo the write.
                                 rawData = value == HalqDsaDataFormatRawInt32 || value == HalqDsaDataFormatRawInt16;
                             });
}

void ImpDigitizerMeasurement::QueryState(int32_t& state)
{
    // The rebuild may replace activeDigitizerGroup, so it must come before the index is passed on.
    UpdateGroups();
    state = ReadCardsState(*this, activeDigitizerGroup);
}

void ImpDigitizerMeasurement::CreateDataClient()
{
    // The session's receiver, or none: a receiver of an earlier Initialize is not read from.
    ddsReceiver = root->options.dataReaderEnabled && root->options.ddsData ? root->ddsDataReceiver
                                                                           : boost::intrusive_ptr<DDSDataReceiver>();
    // Each of the three early returns leaves dataClient as it was. The receiver is assigned ahead
    // of them, so it is cleared even when the data reader is off.
    if (!root->options.dataReaderEnabled)
        return;
    if (root->options.ddsData)
        return;
    if (!root->streamManager)
        return;
    dataClient = root->streamManager->createDigitizerClient();
    // A new client gets its ids at once instead of waiting for the next change of channels.
    UpdateClientStreamIds();
}

// Marking is cheap and sends nothing; the groups are rebuilt when UpdateGroups next runs, so
// several changes in a row cost one rebuild.
void ImpDigitizerMeasurement::SetCardsChanged() { cardsChanged = true; }

void ImpDigitizerMeasurement::UpdateClientStreamIds()
{
    if (dataClient)
        dataClient->setStreamIds(GetClientStreamIds());
}

void ImpDigitizerMeasurement::ClearClientStreamIds()
{
    // Only the data reader's users call this; without a client there is nothing to clear.
    if (dataClient)
        dataClient->setStreamIds({});
}

StreamIdList ImpDigitizerMeasurement::GetClientStreamIds() { return {}; }

int64_t ImpDigitizerMeasurement::GetFifoRecordCount()
{
    // Every count follows the current set of enabled channels; the rebuild returns at once when
    // nothing changed.
    UpdateGroups();
    // No active card has to mean 0 here. Reading an empty group would leave SmallestCount at its
    // start value and report 2147483647 records.
    if (activeDigitizerGroup < 0 || root->clientManager->getAddressGroup(activeDigitizerGroup).empty())
        return 0;
    return SmallestGroupCount(*root, activeDigitizerGroup, "num_fifo_records");
}

// With digitizer cards alone the two counts are the same; ImpDsaMeasurement has its own version
// that includes multi-function cards.
int64_t ImpDigitizerMeasurement::GetFlushedFifoRecordCount() { return GetFifoRecordCount(); }

int64_t ImpDigitizerMeasurement::GetAcquiredRecordCount()
{
    // Every count follows the current set of enabled channels; the rebuild returns at once when
    // nothing changed.
    UpdateGroups();
    if (activeDigitizerGroup < 0 || root->clientManager->getAddressGroup(activeDigitizerGroup).empty())
        return 0;
    return SmallestGroupCount(*root, activeDigitizerGroup, "num_acquired_records");
}

bool ImpDigitizerMeasurement::IsIdle()
{
    // Without a group nothing can be running, so a wait ends at its first look.
    if (digitizerGroup < 0)
        return true;
    ValueList values;
    root->clientManager->getGroup(digitizerGroup, "state", values);
    // Every state other than Idle counts as busy, and one busy card keeps the whole measurement
    // from being idle.
    for (const zure::Object& value : values)
        if (value.toInt64() != HalqDsaMeasurementStateIdle)
            return false;
    return true;
}

// From here on the base class gives neutral answers: nothing enabled, nothing running, no cards
// and no ids. With no active cards the state reads as Idle and no request is made.
bool ImpDigitizerMeasurement::IsStreamingEnabled() { return false; }
int32_t ImpDigitizerMeasurement::NumEnabledStorageDevices() { return 0; }
int32_t ImpDigitizerMeasurement::NumEnabledChannels() { return 0; }
int32_t ImpDigitizerMeasurement::NumChannels() { return 0; }
TextList ImpDigitizerMeasurement::PrepareSync() { return GetActiveCards(); }
bool ImpDigitizerMeasurement::IsCalibrating() { return false; }
bool ImpDigitizerMeasurement::IsSelfTestRunning() { return false; }
StreamIdList ImpDigitizerMeasurement::GetEnabledDataStreamIds() { return {}; }
TextList ImpDigitizerMeasurement::GetActiveCards() { return {}; }
void ImpDigitizerMeasurement::WriteStreamingFileAttributes() {}
// The base has no channel list to build groups from, so it just takes back the mark and leaves
// activeDigitizerGroup alone.
void ImpDigitizerMeasurement::UpdateGroups() { cardsChanged = false; }
void ImpDigitizerMeasurement::UpdateCardNumbers() {}
bool ImpDigitizerMeasurement::UsesLanCoordination() { return false; }
bool ImpDigitizerMeasurement::UsesLineCoordination() { return false; }
bool ImpDigitizerMeasurement::UsesMixedCoordination() { return false; }
void ImpDigitizerMeasurement::CheckStartConditions() {}

// A code of 0 means that no error was queued, and PutModuleWait depends on that meaning.
void ImpDigitizerMeasurement::GetNextError(int32_t& code, std::string& message)
{
    code = 0;
    message.clear();
}

// True means the module finished its wait and false means the time ran out; any other outcome is
// thrown. Running out can show itself in three ways: as the module's queued error, as a timed-out
// transfer, or as an InternalException with the same code.
bool ImpDigitizerMeasurement::PutModuleWait(const std::string& url, const zure::Object& value)
{
    try {
        root->clientManager->putUrl(url, value);
        return true;
    } catch (const zure::CheckTransfer&) {
        // The module's error reply: its queued error says whether its wait ran out.
        int32_t code = 0;
        std::string message;
        GetNextError(code, message);
        if (code == E_MAX_TIME_EXCEEDED)
            return false;
        if (code == 0) {
            // The module refused but queued nothing to say why: still a failure, never success.
            code = E_IVI_INSTRUMENT_STATUS;
            message = root->errorStore.formatMessage(E_IVI_INSTRUMENT_STATUS);
        }
        // An exception thrown inside a handler is not caught by the other handlers of the same try
        // block, so this one goes straight to the caller.
        throw InternalException(code, message);
    } catch (const zure::Abandoned& e) {
        // Given up for a stop of another thread: the wait ends now with the stop's result,
        // instead of pausing for the driver object's lock, which the stop then holds for its own
        // exchanges with a module that may not answer.
        throw StopResult(root->errorStore, e.closing);
    } catch (const zure::BadTransfer& failure) {
        // A transfer that timed out is treated like a wait that ran out, while other transfer
        // failures become network errors with the transfer's own text.
        if (IsTransferTimeOut(failure))
            return false;
        throw InternalException(E_HALQDSA_NET_ERROR,
                                root->errorStore.formatMessage(E_HALQDSA_NET_ERROR, failure.what()));
    } catch (const InternalException& failure) {
        // Just this code is translated into a result; the bare throw below passes other exceptions
        // on unchanged.
        if (failure.code == E_MAX_TIME_EXCEEDED)
            return false;
        throw;
    }
}

bool ImpDigitizerMeasurement::WaitForModuleComplete(const std::string& path, int32_t maxTimeMilliseconds)
{
    // The module is given seconds, so 1500 becomes 1.5. The cast comes before the division, since
    // 250 / 1000 in integers would be 0.
    return PutModuleWait(path + "wait_for_measurement_complete",
                         zure::Object(static_cast<double>(maxTimeMilliseconds) / 1000.0));
}

void ImpDigitizerMeasurement::WaitWithLockLetGo(const std::function<void()>& wait) { root->WaitWithLockLetGo(wait); }

void ImpDigitizerMeasurement::PauseBetweenReads(std::chrono::milliseconds pause)
{
    // The sleep is handed to the root's wait function so that the driver object's lock is not held
    // through it, and another thread can get in between two state reads.
    WaitWithLockLetGo([&] { SleepForMilliseconds(pause.count()); });
}

// Looks at the state about every 10 ms until the cards are idle or the time is used up. With 25 ms
// and instant answers the passes end near 10, 20 and 30 ms, so there are three looks before the
// time-out is raised. Slow answers use up the same budget and make the looks fewer.
void ImpDigitizerMeasurement::WaitForIdle(int32_t maxTimeMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    // The first look comes one pause in, whatever the wait's time: the state reads keep to that
    // time counted from there, and the first of them gets at least a live module's answer time
    // however late the pause ended, so that even the shortest wait looks once.
    const Clock::time_point firstLook = Clock::now() + kStatePollInterval;
    // The budget is in nanoseconds and widened before multiplying: 3000 ms is already 3000000000,
    // more than 32 bits hold, whereas the largest 32-bit time fits easily into 64 bits.
    const int64_t budget = static_cast<int64_t>(maxTimeMilliseconds) * 1000000;
    int64_t spent = 0;
    Clock::duration lookAtLeast = ExchangeDeadline::kFirstLook;
    // The test stands at the end so that a time of 0 still gets one pause and one look.
    do {
        // The clock is read before the pause, so both the pause and the state read are charged to
        // the budget.
        const Clock::time_point noted = Clock::now();
        PauseBetweenReads(kStatePollInterval);
        // The limit object lives until the end of the pass and so covers the state read after it.
        // The exchange hands the minimum answer time to the first pass and leaves zero for later
        // ones.
        const ExchangeDeadline::CallerTime limit(maxTimeMilliseconds, firstLook, std::exchange(lookAtLeast, {}));
        if (IsIdle())
            return;
        spent += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - noted).count();
    } while (budget >= spent);
    // This point is reached when the budget is spent without an idle look; success returns from
    // inside the loop.
    RaiseMaxTimeExceeded(*root);
}

// Reads the state addresses up to 100 times and pauses after each unsuccessful try. An interval of
// 0.1 therefore bounds the pauses at about 10 seconds, with the time of the reads on top. False
// means that the tries ran out, which the caller has to handle; a failed read is not reported that
// way.
bool ImpDigitizerMeasurement::WaitForFiltersSettled(const TextList& urls, double intervalSeconds)
{
    // With no address there is no filter to wait for, so the answer is true without a request.
    if (urls.empty())
        return true;
    // One poll object serves all tries, so its reads and pauses belong to a single wait.
    ModulePoll poll(*root);
    for (int tries = 0; tries < 100; ++tries) {
        ValueList values;
        poll.Ask([&] { root->clientManager->getUrls(urls, values); });
        bool settled = false;
        for (const zure::Object& value : values) {
            // The low 32 bits are taken as a signed number, so 4294967295 is compared as -1.
            const int32_t state = static_cast<int32_t>(static_cast<uint32_t>(value.toInt64()));
            if (state > HalqDsaMeasurementStateSettling)
                settled = true;
        }
        if (settled)
            return true;
        poll.Pause(ModulePoll::Seconds(intervalSeconds));
    }
    return false;
}

// ---- ImpDsaMeasurement ----

ImpDsaMeasurement::ImpDsaMeasurement(ImpHalqInherent* session)
    : ImpDigitizerMeasurement(session), sampling(std::make_unique<ImpDsaMeasurementSampling>(session))
{
    // The properties are bound to the interface type because their getters and setters are
    // pointers to its members. They keep the plain address of this object, so they are valid for
    // as long as it stays where it is. A null setter makes a property read-only.
    LibDsaMeasurement* self = this;
    State = {self, &LibDsaMeasurement::get_State, nullptr};
    NumFIFORecords = {self, &LibDsaMeasurement::get_NumFIFORecords, nullptr};
    NumAcquiredRecords = {self, &LibDsaMeasurement::get_NumAcquiredRecords, nullptr};
    NumRecordsPerTrigger = {self, &LibDsaMeasurement::get_NumRecordsPerTrigger,
                            &LibDsaMeasurement::put_NumRecordsPerTrigger};
    FIFOMode = {self, &LibDsaMeasurement::get_FIFOMode, &LibDsaMeasurement::put_FIFOMode};
    DataFormat = {self, &LibDsaMeasurement::get_DataFormat, &LibDsaMeasurement::put_DataFormat};
}

ImpDsaMeasurement::~ImpDsaMeasurement()
{
    try {
        sampling.reset();
    } catch (...) {
    }
}

int32_t ImpDsaMeasurement::WaitForMeasurementComplete(int32_t maxTimeMilliseconds)
{
    return RunModelOperation(
        *root, Ladder::M, "ImpDsaMeasurement::WaitForMeasurementComplete", "WaitForMeasurementComplete",
        {{"max_time_milliseconds", maxTimeMilliseconds}}, [&] {
            // The two named times are compared before the range check, so a named time that is
            // itself negative would not be refused as invalid. Immediate takes one look without a
            // pause.
            if (maxTimeMilliseconds == HalqDsaTimeOutImmediate) {
                if (!IsIdle())
                    RaiseMaxTimeExceeded(*root);
            } else if (maxTimeMilliseconds == HalqDsaTimeOutInfinite) {
                // This loop has no deadline: it ends when the cards are idle or when a read or
                // pause throws.
                while (!IsIdle())
                    PauseBetweenReads(kStatePollInterval);
            } else if (maxTimeMilliseconds < 0) {
                throw InternalException(E_IVI_INVALID_VALUE,
                                        root->errorStore.formatMessage(E_IVI_INVALID_VALUE,
                                                                       std::to_string(maxTimeMilliseconds),
                                                                       "ImpDsaMeasurement::WaitForMeasurementComplete",
                                                                       "max_time_milliseconds"));
            } else {
                // Zero and all larger unnamed times arrive here, including times too short for a
                // second look.
                WaitForIdle(maxTimeMilliseconds);
            }
        });
}

// Tracing is kept apart from the read, so ReadState can be used where no trace entry is wanted.
int32_t ImpDsaMeasurement::GetDsaState(int32_t& state)
{
    TraceOperation(root->functionLogger, "ImpDsaMeasurement::get_State", {});
    return ReadState(state);
}

int32_t ImpDsaMeasurement::ReadState(int32_t& state)
{
    return RunModelOperation(*root, stateFrame, {}, [&] {
        // A simulated session has no cards to ask, so the state is reported as Idle without
        // touching the groups.
        if (root->clientManager->simulate) {
            state = HalqDsaMeasurementStateIdle;
            return;
        }
        // Every read follows the current set of enabled channels; the rebuild returns at once
        // when nothing changed.
        UpdateGroups();
        // The start group holds every active card, so multi-function cards count here too; the
        // base version looks at the active digitizers alone.
        state = ReadCardsState(*this, startGroup);
    });
}

int32_t ImpDsaMeasurement::get_NumFIFORecords(int64_t& value)
{
    return ImpDigitizerMeasurement::get_NumFIFORecords(value);
}

int32_t ImpDsaMeasurement::get_NumAcquiredRecords(int64_t& value)
{
    return ImpDigitizerMeasurement::get_NumAcquiredRecords(value);
}

int32_t ImpDsaMeasurement::get_NumRecordsPerTrigger(int64_t& value)
{
    // This reads the group of all cards, where the base version stops at the digitizers, and the
    // setter below writes to the same group.
    return ReadGroupProperty(*root, allCardsGroup, dsaRecordsPerTrigger, value);
}

int32_t ImpDsaMeasurement::put_NumRecordsPerTrigger(int64_t value)
{
    return WriteGroupProperty(*root, allCardsGroup, dsaRecordsPerTrigger, value);
}

int32_t ImpDsaMeasurement::get_FIFOMode(int32_t& value)
{
    // The generic lambda takes whatever variable ReadConverted hands it, which leaves the choice
    // of the intermediate type to that helper.
    return ReadConverted<int32_t>(value, [this](auto& read) { return ImpDigitizerMeasurement::get_FIFOMode(read); });
}

int32_t ImpDsaMeasurement::put_FIFOMode(int32_t value) { return ImpDigitizerMeasurement::put_FIFOMode(value); }

int32_t ImpDsaMeasurement::get_DataFormat(int32_t& value)
{
    return ReadConverted<int32_t>(value, [this](auto& read) { return ImpDigitizerMeasurement::get_DataFormat(read); });
}

int32_t ImpDsaMeasurement::put_DataFormat(int32_t value) { return ImpDigitizerMeasurement::put_DataFormat(value); }

void ImpDsaMeasurement::UpdateClientStreamIds()
{
    if (dataClient)
        dataClient->setStreamIds(GetClientStreamIds());
}

StreamIdList ImpDsaMeasurement::GetClientStreamIds()
{
    // The list is obtained through keptClientIds, and the function given here builds it in a fixed
    // order: channel ids, then those of the digital channels, then the measurement ids.
    return streamIdReads.Get(keptClientIds, [&] {
        ImpDsa& dsa = DsaRoot(root);
        StreamIdList ids;
        dsa.channels->GetStreamIds(ids);
        StreamIdList dioIds;
        dsa.dio->channels->GetStreamIds(dioIds);
        ids.insert(ids.end(), dioIds.begin(), dioIds.end());
        const StreamIdList measurementIds = GetStreamIds();
        ids.insert(ids.end(), measurementIds.begin(), measurementIds.end());
        return ids;
    });
}

bool ImpDsaMeasurement::IsIdle()
{
    // Being idle in simulation lets the immediate and infinite waits return at once, without a
    // read.
    if (root->clientManager->simulate)
        return true;
    ValueList values;
    // All cards are read, including inactive ones, so a completion wait also covers a card that no
    // longer has an enabled channel.
    root->clientManager->getGroup(allCardsGroup, "state", values);
    for (const zure::Object& value : values)
        if (value.toInt64() != HalqDsaMeasurementStateIdle)
            return false;
    return true;
}

bool ImpDsaMeasurement::IsStreamingEnabled() { return DsaRoot(root).streamingData->streamingEnabled.load(); }

int32_t ImpDsaMeasurement::NumEnabledStorageDevices() { return DsaRoot(root).storage->Devices->NumEnabled(); }

int32_t ImpDsaMeasurement::NumEnabledChannels() { return DsaRoot(root).channels->GetNumEnabledChannels(); }

int32_t ImpDsaMeasurement::NumChannels()
{
    // The count starts at 0, so the result is defined even if the getter leaves it untouched.
    int32_t count = 0;
    DsaRoot(root).channels->NumChannels.get(count);
    return count;
}

bool ImpDsaMeasurement::IsCalibrating() { return DsaRoot(root).calibration->Self->IsRunning(); }

bool ImpDsaMeasurement::IsSelfTestRunning() { return DsaRoot(root).selfTest->IsRunning(); }

StreamIdList ImpDsaMeasurement::GetEnabledDataStreamIds() { return DsaRoot(root).GetEnabledStreamIds(); }

TextList ImpDsaMeasurement::GetActiveCards() { return DsaRoot(root).GetActiveCards(); }

// The leading colons select the free function. Without them the name would find this member
// itself, which takes no argument.
void ImpDsaMeasurement::WriteStreamingFileAttributes() { ::WriteStreamingFileAttributes(DsaRoot(root)); }

// Derives three groups from the active cards: the digitizers among them, all of them for start and
// state, and those whose records can be counted. The old address lists are fetched first so that
// each group can be compared and replaced on its own.
void ImpDsaMeasurement::UpdateGroups()
{
    // A rebuild also runs while there is no active digitizer group, so the first use works without
    // a preceding SetCardsChanged.
    RebuildIfStale(cardsChanged, activeDigitizerGroup < 0, [&] {
        ClientManager& clients = *root->clientManager;
        const TextList active = GetActiveCards();
        // A missing group is read as an empty list. An empty new list then equals it, and no group
        // is created for nothing.
        const TextList digitizerPaths = digitizerGroup >= 0 ? clients.getAddressGroup(digitizerGroup) : TextList();
        const TextList currentDigitizer =
            activeDigitizerGroup >= 0 ? clients.getAddressGroup(activeDigitizerGroup) : TextList();
        const TextList currentStart = startGroup >= 0 ? clients.getAddressGroup(startGroup) : TextList();
        const TextList multifunctionPaths =
            multifunctionGroup >= 0 ? clients.getAddressGroup(multifunctionGroup) : TextList();
        const TextList currentFlushed =
            flushedCardsGroup >= 0 ? clients.getAddressGroup(flushedCardsGroup) : TextList();

        TextList newDigitizer;
        TextList newStart;
        TextList newFlushed;
        for (const std::string& card : active) {
            std::string path = card + "measurement/";
            // Cards are matched by their exact address text, so the group's addresses must be
            // formed the same way: card address, then "measurement/".
            const bool digitizer = std::find(digitizerPaths.begin(), digitizerPaths.end(), path) != digitizerPaths.end();
            if (digitizer)
                newDigitizer.push_back(path);
            // A card in neither group is left out of the record counts but still joins the start
            // group below.
            if (digitizer ||
                std::find(multifunctionPaths.begin(), multifunctionPaths.end(), path) != multifunctionPaths.end())
                newFlushed.push_back(path);
            // The path is moved from here, so this has to remain its last use in the pass.
            newStart.push_back(std::move(path));
        }
        // A group is added when the list differs and is kept otherwise, so its index stays valid
        // across rebuilds that change nothing. The comparison includes the order: the same cards
        // in another order make a new group.
        if (newDigitizer != currentDigitizer)
            activeDigitizerGroup = clients.addAddressGroup(newDigitizer);
        if (newStart != currentStart)
            startGroup = clients.addAddressGroup(newStart);
        if (newFlushed != currentFlushed)
            flushedCardsGroup = clients.addAddressGroup(newFlushed);
    });
}

int64_t ImpDsaMeasurement::GetFlushedFifoRecordCount()
{
    UpdateGroups();
    // As in the base class, an empty group must give 0 before the smallest count is looked for.
    if (flushedCardsGroup < 0 || root->clientManager->getAddressGroup(flushedCardsGroup).empty())
        return 0;
    return SmallestGroupCount(*root, flushedCardsGroup, "num_fifo_records");
}

void ImpDsaMeasurement::UpdateCardNumbers() { DsaRoot(root).UpdateCardNumbers(); }

void ImpDsaMeasurement::GetNextError(int32_t& code, std::string& message)
{
    DsaRoot(root).utility->QueryNextError(code, message);
}

StreamIdList ImpDsaMeasurement::GetStreamIds()
{
    ClientManager& clients = *root->clientManager;
    StreamIdList ids;
    // The call fills the list with the multi-function ids before the loop starts, so they stand
    // ahead of the digitizer ids added here.
    for (const zure::Object& value : ReadMeasurementStreamIds(clients, multifunctionGroup, digitizerGroup, ids))
        ids.push_back(static_cast<int32_t>(value.toInt64()));
    return ids;
}

// Multi-function ids are taken without a filter, and a digitizer's id is taken if one of the given
// ids lies on the same card. For example, a given 0x00010203 has card key 102 and selects the
// digitizer id 0x00010200, whose key is also 102.
StreamIdList ImpDsaMeasurement::GetEnabledStreamIds(StreamIdList given)
{
    ClientManager& clients = *root->clientManager;
    StreamIdList ids;
    const ValueList digitizerIds = ReadMeasurementStreamIds(clients, multifunctionGroup, digitizerGroup, ids);
    // The ids just read go into the slot that GetDigitizerStreamIds asks for. They are stored
    // before the filter, so that method gets the ids of all digitizers that answered.
    streamIdReads.Keep(keptDigitizerIds, digitizerIds);
    for (const zure::Object& value : digitizerIds) {
        for (int32_t id : given) {
            // The conversion sits in the inner loop, so with no given ids a value that is no
            // integer does no harm.
            const int32_t cardId = static_cast<int32_t>(value.toInt64());
            if (CardKeyOfStreamId(id) == CardKeyOfStreamId(cardId)) {
                ids.push_back(cardId);
                // Several given ids can lie on one card; stopping at the first match keeps the
                // card's id from being added twice.
                break;
            }
        }
    }
    return ids;
}

StreamIdList ImpDsaMeasurement::GetDigitizerStreamIds()
{
    StreamIdList ids;
    // The kept values are as read, and conversion happens on each call, so a value that is no
    // integer fails here and not while the cards are being read.
    const ValueList values = streamIdReads.Get(
        keptDigitizerIds, [&] { return ReadDigitizerStreamIdValues(*root->clientManager, digitizerGroup); });
    for (const zure::Object& value : values)
        ids.push_back(static_cast<int32_t>(value.toInt64()));
    return ids;
}
