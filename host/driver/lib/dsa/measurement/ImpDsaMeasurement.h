#pragma once

// The session's measurement: starting and stopping an acquisition on the active cards, its state
// and completion wait, the record counters and settings, and reading the records the cards hold
// in their FIFOs. The root makes one ImpDsaMeasurement and deletes it with itself.
//
// Everything runs on the caller's thread under the COM object's lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/KeptReads.h"
#include "dsa/session/ModelTables.h"
#include "platform/OleAuto.h"
#include "transport/ClientManager.h"

class DDSDataReceiver;
class DigitizerClient;
class ImpHalqInherent;

using StreamIdList = std::vector<int32_t>;

// What a Read checks on the cards before it flushes: whether a self-test or a self calibration
// runs, and the smallest FIFO count of the active digitizer cards.
struct ReadStatus {
    bool selfTestRunning = false;
    bool calibrating = false;
    int64_t fifoRecords = 0;
    int32_t enabledStorageDevices = 0;
};

// The host's wait for a Read's flushed records as read_setup leaves it: made there (the DDS road),
// or left to the fetch, which takes the records while they arrive (the data ports), with the
// wait's limit from the end of read_setup and the stops noted before it.
struct FlushedWait {
    bool leftToFetch = false;
    unsigned limitMilliseconds = 0;
    unsigned stopsNoted = 0;
};

// The smallest of the cards' counts, at most 0x7fffffff (ImpDsaMeasurement.cpp).
int64_t SmallestCount(const ValueList& counts);

// "The measurement state." Mixed is never read from a module: the driver reports it when the
// active cards disagree.
enum HalqDsaMeasurementStateEnum : int32_t {
    HalqDsaMeasurementStateIdle = 1000,
    HalqDsaMeasurementStateSettling = 1001,
    HalqDsaMeasurementStateWaitingForStart = 1002,
    HalqDsaMeasurementStateWaitingForArm = 1003,
    HalqDsaMeasurementStateWaitingForTrigger = 1004,
    HalqDsaMeasurementStatePretriggerSamples = 1005,
    HalqDsaMeasurementStateMeasuring = 1006,
    HalqDsaMeasurementStateTriggerHoldoff = 1007,
    HalqDsaMeasurementStateMixed = 1008,
};

enum HalqDsaFifoModeEnum : int32_t {
    HalqDsaFifoModeWait = 1000,
    HalqDsaFifoModeOverwrite = 1001,
    HalqDsaFifoModeStop = 1002,
};

enum HalqDsaDataFormatEnum : int32_t {
    HalqDsaDataFormatEUFixedPoint32 = 1000,
    HalqDsaDataFormatEUReal64 = 1001,
    HalqDsaDataFormatEUReal32 = 1002,
    HalqDsaDataFormatRawInt32 = 1100,
    HalqDsaDataFormatRawInt16 = 1101,
    HalqDsaDataFormatVReal64 = 1102,
    HalqDsaDataFormatVReal32 = 1103,
};

// Read times in milliseconds.
constexpr int32_t HalqDsaTimeOutImmediate = 0;
constexpr int32_t HalqDsaTimeOutInfinite = -1;

// The measurement's members in slot order; every body is written by hand. Read reads up to
// numRecords records (-1: what the FIFOs hold now): data holds the samples of every record in
// order, channel the channel names joined with ",", one time stamp per data packet.
#define HALQ_MEASUREMENT_MEMBERS(METHOD, PROPERTY, C)                                                              \
    METHOD(C, Abort, , OWN, ())                                                                                    \
    METHOD(C, Initiate, , OWN, ())                                                                                 \
    METHOD(C, Read,                                                                                                \
           ((int32_t, maxTimeMilliseconds))((int32_t, numRecords))((uint32_t&, actualRecords))(                    \
               (std::string&, channel))((std::vector<double>&, data))((std::vector<double>&, timeSeconds))(       \
               (std::vector<double>&, timeFraction))((std::string&, additionalData)),                              \
           OWN, ())                                                                                                \
    METHOD(C, WaitForMeasurementComplete, ((int32_t, maxTimeMilliseconds)), OWN, ())                               \
    PROPERTY(C, State, int32_t, int32_t, RO, OWN, ())                                                              \
    PROPERTY(C, NumFIFORecords, int64_t, int64_t, RO, OWN, ())                                                     \
    PROPERTY(C, NumAcquiredRecords, int64_t, int64_t, RO, OWN, ())                                                 \
    PROPERTY(C, NumRecordsPerTrigger, int64_t, int64_t, RW, OWN, ())                                               \
    PROPERTY(C, FIFOMode, int32_t, int32_t, RW, OWN, ())                                                           \
    PROPERTY(C, DataFormat, int32_t, int32_t, RW, OWN, ())

// The measurement as the COM measurement interface reaches it. Every operation returns 0 or
// throws Corvane::HalqException.
class LibDsaMeasurement {
public:
    LibDsaMeasurement() = default;
    virtual ~LibDsaMeasurement() = default;
    LibDsaMeasurement(const LibDsaMeasurement&) = delete;
    LibDsaMeasurement& operator=(const LibDsaMeasurement&) = delete;

    HALQ_MODEL_PURE(HALQ_MEASUREMENT_MEMBERS, DSA)
};

// The generic digitizer view of the measurement: the same fourteen entries.
class LibDigitizerMeasurement {
public:
    LibDigitizerMeasurement() = default;
    virtual ~LibDigitizerMeasurement() = default;
    LibDigitizerMeasurement(const LibDigitizerMeasurement&) = delete;
    LibDigitizerMeasurement& operator=(const LibDigitizerMeasurement&) = delete;

    HALQ_MODEL_PURE(HALQ_MEASUREMENT_MEMBERS, DIGITIZER)
};

// The generic digitizer measurement, embedded in ImpDsaMeasurement. Its hooks are virtual so
// that the session's measurement can replace them; the ones it does not replace run here.
class ImpDigitizerMeasurement : public LibDigitizerMeasurement {
public:
    explicit ImpDigitizerMeasurement(ImpHalqInherent* session);
    // Releases the DDS data receiver and the data client.
    ~ImpDigitizerMeasurement() override;

    // ---- The digitizer interface's own bodies ----

    // Abort, Initiate and WaitForMeasurementComplete never run for the session's measurement
    // (ImpDsaMeasurement has its own); Read is the vector form of the read path
    // (ImpDsaMeasurementRead.cpp); get_State traces "ImpDigitizerMeasurement::get_State", then
    // QueryState; NumRecordsPerTrigger is on the digitizer group; after a write of DataFormat
    // the cards took, rawData = (value is 1100 or 1101).
    HALQ_MODEL_OVERRIDES(HALQ_MEASUREMENT_MEMBERS, DIGITIZER)

    // ---- Hooks, in table order ----

    // The array form of the read path, used by the COM Read (ImpDsaMeasurementRead.cpp).
    virtual int32_t Read(int32_t maxTimeMilliseconds, int32_t numRecords, int32_t& actualRecords, BSTR* channel,
                         SAFEARRAY** data, SAFEARRAY** timeSeconds, SAFEARRAY** timeFraction, BSTR* additionalData);
    // The state of the active digitizer cards (as ReadState, on the active digitizer group).
    virtual void QueryState(int32_t& state);
    // Nothing without DataReaderEnabled; with DDSData a reference to the session's receiver;
    // otherwise a new client queue, then UpdateClientStreamIds.
    virtual void CreateDataClient();
    virtual void SetCardsChanged();
    // "flush_packets" to the multi-function group, then "flush_records" to the active digitizer
    // group (ImpDsaMeasurementRead.cpp).
    virtual void SetFlushRecords(int32_t n);
    // The data client (when there is one) takes the ids of GetClientStreamIds.
    virtual void UpdateClientStreamIds();
    // Requires a data client.
    virtual void ClearClientStreamIds();
    // Channel name with card prefix -> packets waiting (ImpDsaMeasurementRead.cpp).
    virtual std::map<std::string, int64_t> GetQueueInfo();
    virtual void PrintQueueInfo();
    virtual StreamIdList GetClientStreamIds();
    // Checks, FIFO wait, stream set-up, flush and, on the DDS road, the host wait of a Read; the
    // count to fetch, and in `wait` the host wait the fetch makes (ImpDsaMeasurementRead.cpp).
    virtual int32_t read_setup(int32_t maxTimeMilliseconds, int32_t numRecords, FlushedWait& wait);
    virtual void ReadCleanup(int32_t fetched, int32_t count);
    // The Read's status reads and FIFO count in one exchange; nullopt where that cannot be had,
    // and read_setup then reads them one after the other (ImpDsaMeasurementRead.cpp).
    virtual std::optional<ReadStatus> ReadStatusTogether();
    // Smallest "num_fifo_records" / "num_acquired_records" over the active digitizer cards, at
    // most 0x7fffffff; 0 without an active digitizer card.
    virtual int64_t GetFifoRecordCount();
    virtual int64_t GetAcquiredRecordCount();
    // The same FIFO count over every card a Read's flush drains (FlushedCardsGroup): what a Read
    // waits for, since a card told to send more records than its FIFO holds sends only those.
    // The digitizer measurement flushes its active digitizer cards alone.
    virtual int64_t GetFlushedFifoRecordCount();
    int32_t FlushedCardsGroup() const { return flushedCardsGroup >= 0 ? flushedCardsGroup : activeDigitizerGroup; }
    virtual bool IsIdle();
    virtual bool IsStreamingEnabled();
    virtual int32_t NumEnabledStorageDevices();
    virtual int32_t NumEnabledChannels();
    virtual int32_t NumChannels();
    // Coordination set-up before a start; the lead card paths.
    virtual TextList PrepareSync();
    virtual bool IsCalibrating();
    virtual bool IsSelfTestRunning();
    virtual StreamIdList GetEnabledDataStreamIds();
    virtual TextList GetActiveCards();
    virtual void WriteStreamingFileAttributes();
    // Rebuilds the active digitizer group and the start group when the cards changed.
    virtual void UpdateGroups();
    virtual void UpdateCardNumbers();
    virtual bool UsesLanCoordination();
    virtual bool UsesLineCoordination();
    virtual bool UsesMixedCoordination();
    virtual void CheckStartConditions();
    // The next entry of the error query: code and message.
    virtual void GetNextError(int32_t& code, std::string& message);
    virtual void ConnectDataStreams();
    virtual void EnableDataStreams();
    virtual void DisableDataStreams();
    virtual void SubscribeDdsData();
    // Writes "wait_for_measurement_complete"; false when the module's wait ran out.
    virtual bool WaitForModuleComplete(const std::string& path, int32_t maxTimeMilliseconds);
    // Polls IsIdle every 10 ms within the budget; 0x80042002 when it runs out.
    virtual void WaitForIdle(int32_t maxTimeMilliseconds);
    // "wait_for_records" {timeout, count} on one card's measurement path; false when the card's
    // wait ran out (ImpDsaMeasurementRead.cpp).
    virtual bool WaitForCardRecords(const std::string& path, int64_t timeoutMilliseconds, int32_t count);
    virtual void WaitForFifoRecords(int32_t maxTimeMilliseconds, int32_t count);
    // True as soon as one URL reads a state above Settling; false after 100 polls.
    virtual bool WaitForFiltersSettled(const TextList& urls, double intervalSeconds);

    // ---- State ----

    // Address groups of the client manager; -1 = none.
    int32_t digitizerGroup = -1;
    int32_t activeDigitizerGroup = -1;
    // Raised by channel calls on any thread (session/StaleFlag.h).
    std::atomic<bool> cardsChanged{true};
    // DataFormat last written as one of the raw formats; Initiate hands it to the pipeline.
    bool rawData = false;
    ImpHalqInherent* root;
    boost::intrusive_ptr<DigitizerClient> dataClient;
    boost::intrusive_ptr<DDSDataReceiver> ddsReceiver;
    int32_t allCardsGroup = -1;
    int32_t startGroup = -1;
    int32_t multifunctionGroup = -1;
    // The active digitizer and multi-function cards' measurement paths: the cards a Read's flush
    // drains ("flush_records", "flush_packets"), whose records all make up the records read. -1
    // (the active digitizer group stands for it) until the session's measurement builds it.
    int32_t flushedCardsGroup = -1;
    // The session's WaitWithLockLetGo, for the measurement's waits.
    void WaitWithLockLetGo(const std::function<void()>& wait);
    // An interruptible sleep through WaitWithLockLetGo.
    void PauseBetweenReads(std::chrono::milliseconds pause);
    // The session's count of the stops that end a wait which let the lock go (Abort and the
    // instrument reset).
    std::atomic<unsigned>& stops;
    bool StoppedSince(unsigned noted) const { return stops.load() != noted; }

protected:
    // Writes a module-side wait to `url`: true when the module answered in time, false when its
    // own wait or the transfer's time ran out. Every other failure raises; an exchange given up
    // for a stop ends the caller's wait as its time running out.
    bool PutModuleWait(const std::string& url, const zure::Object& value);
};

// Gives the model interface's get_State a name of its own, so that the digitizer view keeps
// ImpDigitizerMeasurement::get_State.
class LibDsaMeasurementStateEntry : public LibDsaMeasurement {
public:
    int32_t get_State(int32_t& state) final { return GetDsaState(state); }

protected:
    virtual int32_t GetDsaState(int32_t& state) = 0;
};

// The session's measurement.
class ImpDsaMeasurement : public LibDsaMeasurementStateEntry, public ImpDigitizerMeasurement {
public:
    // Creates the sampling object; a failure there passes on.
    explicit ImpDsaMeasurement(ImpHalqInherent* session);
    // Deletes the sampling object (a failure there is swallowed), then the embedded part.
    ~ImpDsaMeasurement() override;

    // Bodies for both interfaces (ImpDsaMeasurementStart.cpp for Initiate and Abort).
    int32_t Abort() override;
    int32_t Initiate() override;
    int32_t Read(int32_t maxTimeMilliseconds, int32_t numRecords, uint32_t& actualRecords, std::string& channel,
                 std::vector<double>& data, std::vector<double>& timeSeconds, std::vector<double>& timeFraction,
                 std::string& additionalData) override;
    using ImpDigitizerMeasurement::Read;
    int32_t WaitForMeasurementComplete(int32_t maxTimeMilliseconds) override;
    using LibDsaMeasurementStateEntry::get_State;
    int32_t get_NumFIFORecords(int64_t& value) override;
    int32_t get_NumAcquiredRecords(int64_t& value) override;
    // On the all-cards group.
    int32_t get_NumRecordsPerTrigger(int64_t& value) override;
    int32_t put_NumRecordsPerTrigger(int64_t value) override;
    // Forward to the embedded part; a getter copies to the caller only when that returned 0.
    int32_t get_FIFOMode(int32_t& value) override;
    int32_t put_FIFOMode(int32_t value) override;
    int32_t get_DataFormat(int32_t& value) override;
    int32_t put_DataFormat(int32_t value) override;
    // The state of the active cards: Idle without one, Mixed when they disagree.
    virtual int32_t ReadState(int32_t& state);

    // Replaced hooks.
    void SetFlushRecords(int32_t n) override;
    std::optional<ReadStatus> ReadStatusTogether() override;
    void UpdateClientStreamIds() override;
    StreamIdList GetClientStreamIds() override;
    bool IsIdle() override;
    bool IsStreamingEnabled() override;
    int32_t NumEnabledStorageDevices() override;
    int32_t NumEnabledChannels() override;
    int32_t NumChannels() override;
    TextList PrepareSync() override;
    bool IsCalibrating() override;
    bool IsSelfTestRunning() override;
    StreamIdList GetEnabledDataStreamIds() override;
    TextList GetActiveCards() override;
    void WriteStreamingFileAttributes() override;
    void UpdateGroups() override;
    int64_t GetFlushedFifoRecordCount() override;
    void UpdateCardNumbers() override;
    bool UsesLanCoordination() override;
    bool UsesLineCoordination() override;
    bool UsesMixedCoordination() override;
    void CheckStartConditions() override;
    void GetNextError(int32_t& code, std::string& message) override;
    void ConnectDataStreams() override;
    void EnableDataStreams() override;
    void DisableDataStreams() override;
    void SubscribeDdsData() override;

    // Measurement streams: "stream_id" of every multi-function card (group order), then of every
    // digitizer card that answers (group order).
    StreamIdList GetStreamIds();
    // As GetStreamIds, but a digitizer card's id only when one of `given` lies on that card.
    StreamIdList GetEnabledStreamIds(StreamIdList given);
    // The digitizer cards' measurement streams alone.
    StreamIdList GetDigitizerStreamIds();

    // While one lives, its thread reads the ids once that a call asks for at two of its steps:
    // the client ids (GetClientStreamIds, the measurement's client and the streaming data reader
    // as the session opens) and the digitizer cards' measurement ids (the enabled streams and the
    // secondary streams of a start). Nothing between those steps writes an id.
    struct StreamIdsKept : KeptReads::Scope {
        explicit StreamIdsKept(ImpDsaMeasurement& measurement) : KeptReads::Scope(measurement.streamIdReads) {}
    };

    std::unique_ptr<ImpDsaMeasurementSampling> sampling;

    HALQ_MODEL_DELEGATES(HALQ_MEASUREMENT_MEMBERS, DSA, LibDsaMeasurement)

protected:
    int32_t GetDsaState(int32_t& state) override;

private:
    KeptReads streamIdReads;
    KeptReads::Value<StreamIdList> keptClientIds;
    KeptReads::Value<ValueList> keptDigitizerIds;
};
