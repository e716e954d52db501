// The measurement's read path: make the cards' FIFOs hold the records, have the cards send them
// over their data streams ("flush"), wait for whole records on the host, copy them out and put the
// streams back to rest.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ClientQueue.h"
#include "common/DDSDataReceiver.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/calibration/ImpDsaCalibration.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ModelOperation.h"
#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"
#include "transport/ExchangeDeadline.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_MAX_TIME_EXCEEDED = static_cast<int32_t>(0x80042002U);
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
// The modules record every record to an enabled storage device, flushing as they go, so none stays
// for a Read to wait for.
constexpr int32_t E_HALQDSA_STORAGE_DEVICE_ENABLED = static_cast<int32_t>(0x8004401CU);
constexpr int32_t E_IVI_OUT_OF_MEMORY = static_cast<int32_t>(0x80047056U);
// The longest single "wait_for_records" a card is asked for. The card holds its other requests
// while it waits, and the driver object's lock is let go only between two card waits, so an
// Abort or Close from another thread gets in after at most this long.
constexpr int64_t kCardWaitChunkMs = 250;
// Pause after a card wait that reported "not yet" before its time was up, so that a card which
// answers at once cannot turn the FIFO wait into a busy loop of requests.
constexpr int64_t kEarlyAnswerPauseMs = 100;
// The least pause between two card waits: time for a call waiting for the lock to take it.
constexpr int64_t kLeastPauseMs = 10;
// The longest slice of the host's wait for flushed records: a stop from another thread ends the
// wait after at most this long.
constexpr int64_t kHostWaitSliceMs = 100;
constexpr std::string_view kReadTrace = "ImpDigitizerMeasurement::Read";

using SteadyClock = std::chrono::steady_clock;

InternalException Failure(const ErrorStore& errors, int32_t code, std::string_view argument = {})
{
    return InternalException(code, errors.formatMessage(code, argument));
}

// The host-side limit of the wait for the flushed records: 200 ms per record, or the caller's time
// when that is longer, and at least 1 s; an infinite caller time does not make it infinite. A
// Read given a time (the calling thread's ExchangeDeadline) ends the wait by its deadline, so that
// only the clean-up comes after it. Computed in 64 bits and clamped, so a large count cannot wrap
// into a short or negative limit.
unsigned HostWaitMilliseconds(int32_t maxTimeMilliseconds, int32_t count)
{
    int64_t limit = 200 * static_cast<int64_t>(count);
    if (maxTimeMilliseconds != HalqDsaTimeOutInfinite && maxTimeMilliseconds >= limit)
        limit = maxTimeMilliseconds;
    if (limit <= 1000)
        limit = 1000;
    if (const std::optional<std::chrono::milliseconds> left = ExchangeDeadline::remaining())
        limit = std::clamp<int64_t>(left->count(), 0, limit);
    return static_cast<unsigned>(std::min<int64_t>(limit, std::numeric_limits<int32_t>::max()));
}

void WriteFlushCount(ClientManager& clients, int32_t group, const char* key, int32_t n)
{
    if (group >= 0)
        clients.putGroup(group, key, zure::Object(static_cast<long long>(n)));
}

// The measurement paths of the cards a Read's flush drains.
TextList FlushedCards(const ImpDigitizerMeasurement& measurement)
{
    const int32_t group = measurement.FlushedCardsGroup();
    return group < 0 ? TextList{} : measurement.root->clientManager->getAddressGroup(group);
}

DigitizerClient& RequireClient(const ImpDigitizerMeasurement& measurement)
{
    if (!measurement.dataClient)
        throw Failure(measurement.root->errorStore, E_HALQDSA_INTERNAL, "The measurement has no data client");
    return *measurement.dataClient;
}

DDSDataReceiver& RequireReceiver(const ImpDigitizerMeasurement& measurement)
{
    if (!measurement.ddsReceiver)
        throw Failure(measurement.root->errorStore, E_HALQDSA_INTERNAL, "The measurement has no DDS data receiver");
    return *measurement.ddsReceiver;
}

int64_t ElapsedNanoseconds(SteadyClock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - since).count();
}

// After a card wait that answered false: the measurement's pause for what is left of the wait's
// own time, at most kEarlyAnswerPauseMs and never beyond `remainingNs`, but at least
// kLeastPauseMs, so that the driver object's lock is let go between any two card waits.
void PauseAfterEarlyAnswer(ImpDigitizerMeasurement& measurement, int64_t waitMs, int64_t tookNs,
                           int64_t remainingNs)
{
    int64_t pauseNs = std::min(waitMs * 1000000 - tookNs, kEarlyAnswerPauseMs * 1000000);
    pauseNs = std::min(pauseNs, remainingNs);
    measurement.PauseBetweenReads(std::chrono::milliseconds(std::max(kLeastPauseMs, (pauseNs + 999999) / 1000000)));
}

// After a card wait that answered false and its pause: a measurement that no longer runs (an
// Abort or a Reset meanwhile, or one that ended with fewer records) sends no more records, so the
// FIFO wait ends: true when the FIFOs hold the records after all, else it fails as a wait whose
// time ran out. False while the measurement runs.
bool FifoWaitEnded(ImpDigitizerMeasurement& measurement, int32_t count)
{
    if (!measurement.IsIdle())
        return false;
    if (measurement.GetFlushedFifoRecordCount() >= count)
        return true;
    throw Failure(measurement.root->errorStore, E_MAX_TIME_EXCEEDED);
}

// The wait on the host for the flushed records, in slices with the driver object's lock let go,
// so that an Abort, Close or Reset from another thread gets in: a stop after `stopsNoted` ends it
// as its time running out would, a Close through the measurement's hook. A data path that failed
// (`lost`, when given: a card's connection broke) ends it too, as no record can come through it.
// The queue is held for the wait, since a Close or Reset meanwhile may drop the measurement's own
// reference.
template <class Queue>
bool WaitForFlushedRecords(ImpDigitizerMeasurement& measurement, Queue& queue, std::size_t wanted,
                           unsigned limitMilliseconds, unsigned stopsNoted, StreamManager* lost = nullptr)
{
    const boost::intrusive_ptr<Queue> held(&queue);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMilliseconds);
    for (;;) {
        const auto sliceEnd = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(kHostWaitSliceMs));
        const auto sliceMs = std::chrono::ceil<std::chrono::milliseconds>(sliceEnd - SteadyClock::now()).count();
        bool arrived = false;
        measurement.WaitWithLockLetGo(
            [&] { arrived = held->waitForRecords(wanted, static_cast<unsigned>(std::max<int64_t>(sliceMs, 0))); });
        // A wait that answers false before its slice ran out has a queue that no longer fills.
        if (arrived || SteadyClock::now() < sliceEnd || SteadyClock::now() >= deadline ||
            measurement.StoppedSince(stopsNoted) || (lost != nullptr && lost->streamFailure().code != 0))
            return arrived;
    }
}

// A host wait that ended short of the Read's records: the flush count back to 0 and the streams
// off, then the failure of a card's data path (`lost`, when given: the records did not come because
// its connection broke, and the Read fails naming the module, not as a wait whose time ran out),
// the max-time error when no record came at all, or the timeout warning beside the records that
// are in.
void EndShortWait(ImpDigitizerMeasurement& measurement, std::size_t available, const StreamManager* lost)
{
    {
        ExchangeDeadline::CleanUp cleanUp;
        measurement.SetFlushRecords(0);
        measurement.DisableDataStreams();
    }
    const ErrorStore& errors = measurement.root->errorStore;
    if (lost != nullptr) {
        if (const ErrorEntry failure = lost->streamFailure(); failure.code != 0)
            throw Failure(errors, failure.code, failure.text);
    }
    if (available == 0)
        throw Failure(errors, E_MAX_TIME_EXCEEDED);
    measurement.root->errorStore.queueError(S_HALQDSA_READ_TIMEOUT);
}

// The host's wait for the flushed records that the data-port fetch makes while it takes those
// that are in (RecordArrival): the slices of WaitForFlushedRecords up to the deadline set at the
// end of read_setup. A wait that ends short ends the Read as read_setup's own wait does
// (EndShortWait). A Read that fails delivers none: the fetch puts back what it took, and the failure is thrown once the fetch
// has ended (rethrow).
class ArrivingRecords final : public RecordArrival {
public:
    ArrivingRecords(ImpDigitizerMeasurement& measurement, DigitizerClient& client, std::size_t count,
                    const FlushedWait& wait)
        : measurement(measurement), client(&client), count(count),
          deadline(SteadyClock::now() + std::chrono::milliseconds(wait.limitMilliseconds)),
          stopsNoted(wait.stopsNoted)
    {
    }

    Outcome await(std::size_t taken, std::size_t batch) override
    {
        try {
            return waitFor(taken, batch);
        } catch (...) {
            failure = std::current_exception();
            return Outcome::PutBack;
        }
    }

    void rethrow() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    Outcome waitFor(std::size_t taken, std::size_t batch)
    {
        const std::size_t left = count > taken ? count - taken : 0;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (WaitForFlushedRecords(measurement, *client, std::min(left, batch),
                                  static_cast<unsigned>(std::max<int64_t>(remaining, 0)), stopsNoted,
                                  measurement.root->streamManager.get()))
            return Outcome::Arrived;
        const std::size_t available = taken + client->size();
        if (available >= count)
            return Outcome::TakeWhatIsQueued;
        EndShortWait(measurement, available, measurement.root->streamManager.get());
        // A closed client hands out nothing.
        return client->isOpen() ? Outcome::TakeWhatIsQueued : Outcome::PutBack;
    }

    ImpDigitizerMeasurement& measurement;
    // Held for the fetch, as a Close or Reset meanwhile may drop the measurement's own reference.
    const boost::intrusive_ptr<DigitizerClient> client;
    const std::size_t count;
    const SteadyClock::time_point deadline;
    const unsigned stopsNoted;
    std::exception_ptr failure;
};

// Both forms of Read after their arguments are gathered: the frame, the set-up, the fetch and the
// clean-up. `clearOutputs` runs after the connection check; `fetch` (count, arrival) returns the
// records fetched, taking them while they arrive where read_setup left the host wait to it (an
// arrival is given then); `deliver` (fetched) stores them as the caller's ActualRecords.
template <class ClearOutputs, class Fetch, class Deliver>
int32_t RunRead(ImpDigitizerMeasurement& measurement, int32_t maxTimeMilliseconds, int32_t numRecords,
                std::initializer_list<TraceArgument> trace, ClearOutputs&& clearOutputs, Fetch&& fetch,
                Deliver&& deliver)
{
    ImpHalqInherent& session = *measurement.root;
    OperationFrame frame{Ladder::M, kReadTrace, "Read"};
    frame.takesRecords = true;
    return RunModelOperation(session, frame, trace, [&] {
        clearOutputs();
        // The caller's time covers every exchange of the Read but its clean-up.
        const ExchangeDeadline::CallerTime limit(maxTimeMilliseconds);
        FlushedWait wait;
        const int32_t count = measurement.read_setup(maxTimeMilliseconds, numRecords, wait);
        std::optional<ArrivingRecords> arrival;
        if (wait.leftToFetch)
            arrival.emplace(measurement, RequireClient(measurement), static_cast<std::size_t>(count), wait);
        int32_t fetched = 0;
        try {
            fetched = fetch(count, arrival ? &*arrival : nullptr);
        } catch (const std::bad_alloc&) {
            session.errorStore.queueError(E_IVI_OUT_OF_MEMORY);
            fetched = 0;
        }
        // A failed wait made the clean-up already.
        if (arrival)
            arrival->rethrow();
        {
            ExchangeDeadline::CleanUp cleanUp;
            measurement.ReadCleanup(fetched, count);
        }
        deliver(fetched);
    });
}

} // namespace

// ---- Read ----

int32_t ImpDigitizerMeasurement::Read(int32_t maxTimeMilliseconds, int32_t numRecords, uint32_t& actualRecords,
                                      std::string& channel, std::vector<double>& data,
                                      std::vector<double>& timeSeconds, std::vector<double>& timeFraction,
                                      std::string& additionalData)
{
    return RunRead(
        *this, maxTimeMilliseconds, numRecords, {{"max_time_ms", maxTimeMilliseconds}, {"num_records", numRecords}},
        [&] {
            actualRecords = 0;
            channel.clear();
            additionalData.clear();
        },
        [&](int32_t count, RecordArrival* arrival) -> int32_t {
            if (root->ddsDataReceiver)
                return root->ddsDataReceiver->fetchRecords(count, channel, data, timeSeconds, timeFraction,
                                                           additionalData);
            return static_cast<int32_t>(RequireClient(*this).fetchRecords(
                static_cast<std::size_t>(count), channel, data, timeSeconds, timeFraction, additionalData, arrival));
        },
        [&](int32_t fetched) { actualRecords = static_cast<uint32_t>(fetched); });
}

int32_t ImpDigitizerMeasurement::Read(int32_t maxTimeMilliseconds, int32_t numRecords, int32_t& actualRecords,
                                      BSTR* channel, SAFEARRAY** data, SAFEARRAY** timeSeconds,
                                      SAFEARRAY** timeFraction, BSTR* additionalData)
{
    root->functionLogger.addLongArgument("MaxTimeMilliseconds", maxTimeMilliseconds);
    root->functionLogger.addLongArgument("NumRecords", numRecords);
    return RunRead(
        *this, maxTimeMilliseconds, numRecords, {}, [] {},
        [&](int32_t count, RecordArrival* arrival) -> int32_t {
            if (root->ddsDataReceiver)
                return root->ddsDataReceiver->fetchRecordsToSafeArrays(count, channel, data, timeSeconds,
                                                                       timeFraction, additionalData);
            return RequireClient(*this).fetchRecordsToSafeArrays(count, channel, data, timeSeconds, timeFraction,
                                                                 additionalData, arrival);
        },
        [&](int32_t fetched) { actualRecords = fetched; });
}

int32_t ImpDigitizerMeasurement::read_setup(int32_t maxTimeMilliseconds, int32_t numRecords, FlushedWait& wait)
{
    const ErrorStore& errors = root->errorStore;
    const std::optional<ReadStatus> together = ReadStatusTogether();
    if (together ? together->selfTestRunning : IsSelfTestRunning())
        throw Failure(errors, E_HALQDSA_INTERNAL, "Self-test is currently in progress.");
    if (together ? together->calibrating : IsCalibrating())
        throw Failure(errors, E_HALQDSA_OPERATION_INVALID_WHILE_CALIBRATION_RUNNING);
    if (IsStreamingEnabled())
        throw Failure(errors, E_HALQDSA_ALREADY_STREAMING);
    if ((together ? together->enabledStorageDevices : NumEnabledStorageDevices()) > 0)
        throw Failure(errors, E_HALQDSA_STORAGE_DEVICE_ENABLED, "Measurement.Read");
    // -1 asks for what the FIFOs hold; 0 and anything below -1 ask for nothing sensible.
    if (numRecords == 0 || numRecords < -1)
        throw InternalException(E_IVI_INVALID_VALUE,
                                errors.formatMessage(E_IVI_INVALID_VALUE, std::to_string(numRecords),
                                                     "ImpDigitizerMeasurement::read_setup", "num_records"));
    if (!root->options.dataReaderEnabled)
        throw Failure(errors, E_HALQDSA_DATA_READER_DISABLED, "Measurement.Read");

    // Returns at once when the enabled channels did not change since the last call, and follows
    // them when they did.
    UpdateGroups();
    const bool dds = root->options.ddsData;
    // The records of a Read that ended short stay queued, and those still on their way arrive
    // after it: they count towards this Read, and the cards are asked only for the rest, which
    // their FIFOs must hold.
    const std::size_t readyOrOnTheWay = dds   ? (ddsReceiver ? ddsReceiver->recordsReadyOrOnTheWay() : 0)
                                        : dataClient ? dataClient->recordsReadyOrOnTheWay()
                                                     : 0;
    const int64_t onHost = static_cast<int64_t>(std::min<std::size_t>(readyOrOnTheWay, INT32_MAX));
    const int64_t fifo = together ? together->fifoRecords : GetFlushedFifoRecordCount();
    int32_t count = numRecords;
    int32_t flush = 0;
    if (numRecords == -1) {
        // A card reporting a negative count holds nothing to read; a negative flush count would
        // ask the cards for something else entirely.
        flush = fifo < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(fifo, INT32_MAX - onHost));
        count = static_cast<int32_t>(onHost) + flush;
    } else {
        flush = static_cast<int32_t>(std::max<int64_t>(0, count - onHost));
        if (fifo < flush) {
            if (maxTimeMilliseconds == HalqDsaTimeOutImmediate)
                throw Failure(errors, E_MAX_TIME_EXCEEDED);
            WaitForFifoRecords(maxTimeMilliseconds, flush);
        }
    }

    if (dds) {
        // The hosts' readers, and the card numbers read back with them, as the measurement's start
        // left them: over the data ports too a Read reads the numbers only to connect again. Where
        // no start subscribed (a Read of what the FIFOs hold after an open), they are made here.
        if (!root->ddsDataReceiver || !root->ddsDataReceiver->subscribed(root->clientManager->hosts))
            SubscribeDdsData();
        // An Abort switched the DDS stream off: the records still in the FIFOs leave through it.
        if (root->ddsDataReceiver && !root->cardStreamsMayBeOn)
            root->EnableCardStreams();
    }
    else if (!root->streamManager->isInitialized())
        ConnectDataStreams();
    else if (!root->streamManager->isConnected()) {
        UpdateCardNumbers();
        root->streamManager->connect();
    }
    // The packets an earlier Read let go on the worker give their receive buffers back before the
    // cards send into them again.
    if (!dds && dataClient)
        dataClient->awaitRelease();
    // Once the streams may be enabled, a Read whose time runs out puts them back to rest.
    try {
        EnableDataStreams();
        SetFlushRecords(flush);
        if (dds && ddsReceiver)
            ddsReceiver->noteFlushed(static_cast<std::size_t>(flush));
        else if (!dds && dataClient)
            dataClient->noteFlushed(static_cast<std::size_t>(flush));
    } catch (const zure::DeadlineSpent&) {
        ExchangeDeadline::CleanUp cleanUp;
        SetFlushRecords(0);
        DisableDataStreams();
        throw;
    }

    const unsigned limit = HostWaitMilliseconds(maxTimeMilliseconds, count);
    const auto wanted = static_cast<std::size_t>(count);
    const unsigned stopsNoted = stops.load();
    // Over the data ports the fetch converts the records that are in while the others arrive.
    if (!dds) {
        RequireClient(*this);
        wait = {true, limit, stopsNoted};
        return count;
    }
    const bool arrived = WaitForFlushedRecords(*this, RequireReceiver(*this), wanted, limit, stopsNoted);
    const std::size_t available = arrived ? wanted : RequireReceiver(*this).availableRecords();
    // A wait left no time (the caller's spent) answers false however many records are queued.
    if (available < wanted)
        EndShortWait(*this, available, nullptr);
    return count;
}

std::optional<ReadStatus> ImpDigitizerMeasurement::ReadStatusTogether() { return std::nullopt; }

void ImpDigitizerMeasurement::ReadCleanup(int32_t /*fetched*/, int32_t /*count*/)
{
    // What the cards sent beyond the delivered records stays queued, whole records and the
    // packets of those still on their way alike: the next Read counts them and takes them first.
    SetFlushRecords(0);
    DisableDataStreams();
}

void ImpDigitizerMeasurement::SetFlushRecords(int32_t n)
{
    WriteFlushCount(*root->clientManager, activeDigitizerGroup, "flush_records", n);
}

// ---- Module-side waits ----

bool ImpDigitizerMeasurement::WaitForCardRecords(const std::string& path, int64_t timeoutMilliseconds,
                                                 int32_t count)
{
    zure::Object request;
    request["timeout"] = zure::Object(static_cast<double>(timeoutMilliseconds) / 1000.0);
    request["count"] = zure::Object(static_cast<long long>(count));
    return PutModuleWait(path + "wait_for_records", request);
}

void ImpDigitizerMeasurement::WaitForFifoRecords(int32_t maxTimeMilliseconds, int32_t count)
{
    const TextList cards = FlushedCards(*this);

    if (maxTimeMilliseconds == HalqDsaTimeOutInfinite) {
        for (const std::string& card : cards) {
            for (;;) {
                const auto start = SteadyClock::now();
                if (WaitForCardRecords(card, kCardWaitChunkMs, count))
                    break;
                PauseAfterEarlyAnswer(*this, kCardWaitChunkMs, ElapsedNanoseconds(start),
                                      std::numeric_limits<int64_t>::max());
                if (FifoWaitEnded(*this, count))
                    return;
            }
            // The count is the smallest over the cards: once it is reached, every later card
            // holds the records too.
            if (GetFlushedFifoRecordCount() >= count)
                return;
        }
        return;
    }

    if (cards.empty())
        throw Failure(root->errorStore, E_MAX_TIME_EXCEEDED);
    int64_t remainingNs = static_cast<int64_t>(maxTimeMilliseconds) * 1000000;
    int64_t chunkMs = kCardWaitChunkMs;
    bool lastWaitDone = false;
    for (const std::string& card : cards) {
        if (remainingNs <= 0)
            break;
        if (GetFlushedFifoRecordCount() >= count)
            return;
        for (;;) {
            chunkMs = std::min(chunkMs, remainingNs / 1000000);
            if (chunkMs < 1)
                break;
            const auto start = SteadyClock::now();
            lastWaitDone = WaitForCardRecords(card, chunkMs, count);
            const int64_t tookNs = ElapsedNanoseconds(start);
            remainingNs -= tookNs;
            if (lastWaitDone || remainingNs <= 0)
                break;
            const auto pauseStart = SteadyClock::now();
            PauseAfterEarlyAnswer(*this, chunkMs, tookNs, remainingNs);
            remainingNs -= ElapsedNanoseconds(pauseStart);
            if (FifoWaitEnded(*this, count))
                return;
        }
    }
    if (!lastWaitDone)
        throw Failure(root->errorStore, E_MAX_TIME_EXCEEDED);
}

// ---- Diagnostics of the client queue ----

std::map<std::string, int64_t> ImpDigitizerMeasurement::GetQueueInfo()
{
    std::map<std::string, int64_t> info;
    // Over DDS there is no client queue to report on.
    if (!dataClient)
        return info;
    for (const auto& [id, packets] : dataClient->getQueueInfo())
        info[StreamIdToChannelName(id, true)] = static_cast<int64_t>(packets);
    return info;
}

void ImpDigitizerMeasurement::PrintQueueInfo()
{
    std::vector<std::string> lines{"Packet Queue Info: "};
    if (dataClient)
        for (const auto& [id, packets] : dataClient->getQueueInfo())
            lines.push_back(StreamIdToChannelName(id, true) + ":   " + std::to_string(packets));
    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    std::cerr << text << std::endl;
    // One log line per text line: the log writes a line break inside a line as '?'.
    for (const std::string& line : lines)
        root->functionLogger.writeLine(line);
}

// ---- Data-stream hooks: the session's measurement replaces all four ----

void ImpDigitizerMeasurement::ConnectDataStreams() {}
void ImpDigitizerMeasurement::EnableDataStreams() {}
void ImpDigitizerMeasurement::DisableDataStreams() {}
void ImpDigitizerMeasurement::SubscribeDdsData() {}

// ---- ImpDsaMeasurement ----

int32_t ImpDsaMeasurement::Read(int32_t maxTimeMilliseconds, int32_t numRecords, uint32_t& actualRecords,
                                std::string& channel, std::vector<double>& data, std::vector<double>& timeSeconds,
                                std::vector<double>& timeFraction, std::string& additionalData)
{
    return ImpDigitizerMeasurement::Read(maxTimeMilliseconds, numRecords, actualRecords, channel, data, timeSeconds,
                                         timeFraction, additionalData);
}

std::optional<ReadStatus> ImpDsaMeasurement::ReadStatusTogether()
{
    ImpDsa& dsa = *static_cast<ImpDsa*>(root);
    if (dsa.selfTest == nullptr || dsa.calibration == nullptr || !dsa.calibration->Self || !dsa.storage ||
        !dsa.storage->Devices)
        return std::nullopt;
    const ImpDsaSelfTest& selfTest = *dsa.selfTest;
    const ImpDsaCalibrationSelf& calibration = *dsa.calibration->Self;
    if (selfTest.group < 0 || calibration.group < 0)
        return std::nullopt;
    // The FIFO count follows the enabled channels, as GetFlushedFifoRecordCount's does.
    UpdateGroups();
    ClientManager& clients = *root->clientManager;
    const TextList fifoCards = FlushedCards(*this);
    TextList urls;
    for (const std::string& card : clients.getAddressGroup(selfTest.group))
        urls.push_back(card + "status");
    const size_t selfTestEnd = urls.size();
    for (const std::string& card : clients.getAddressGroup(calibration.group))
        urls.push_back(card + "status");
    const size_t calibrationEnd = urls.size();
    for (const std::string& card : fifoCards)
        urls.push_back(card + "num_fifo_records");
    const size_t fifoEnd = urls.size();
    // The storage devices' flags go with the status reads: a card has its next read in progress
    // as soon as one of its handles is free, where a read of their own waited for every card's
    // status answers first.
    const ImpDsaStorageDevices& devices = *dsa.storage->Devices;
    for (std::string& url : devices.EnabledUrls())
        urls.push_back(std::move(url));
    // Any failure, a self-test that a module does not have among them, leaves the reads to the
    // one-by-one path, which gives each its own handling and the failures their order.
    try {
        ValueList values;
        clients.getUrls(urls, values);
        if (values.size() != urls.size())
            return std::nullopt;
        const auto slice = [&](size_t from, size_t to) {
            return ValueList(values.begin() + static_cast<std::ptrdiff_t>(from),
                             values.begin() + static_cast<std::ptrdiff_t>(to));
        };
        ReadStatus status;
        status.selfTestRunning = selfTest.RunningIn(slice(0, selfTestEnd));
        status.calibrating = calibration.RunningIn(slice(selfTestEnd, calibrationEnd));
        status.fifoRecords = fifoCards.empty() ? 0 : SmallestCount(slice(calibrationEnd, fifoEnd));
        status.enabledStorageDevices = ImpDsaStorageDevices::CountEnabled(slice(fifoEnd, urls.size()));
        return status;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ImpDsaMeasurement::SetFlushRecords(int32_t n)
{
    ClientManager& clients = *root->clientManager;
    WriteFlushCount(clients, multifunctionGroup, "flush_packets", n);
    WriteFlushCount(clients, activeDigitizerGroup, "flush_records", n);
}

void ImpDsaMeasurement::ConnectDataStreams() { static_cast<ImpDsa*>(root)->ConnectDataStreams(); }
void ImpDsaMeasurement::EnableDataStreams() { static_cast<ImpDsa*>(root)->EnableDigitizerStreams(); }
void ImpDsaMeasurement::DisableDataStreams() { static_cast<ImpDsa*>(root)->DisableDigitizerStreams(); }
void ImpDsaMeasurement::SubscribeDdsData() { static_cast<ImpDsa*>(root)->SubscribeDdsData(); }
