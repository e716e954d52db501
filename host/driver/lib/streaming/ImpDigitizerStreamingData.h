#pragma once

// The work of the streaming-data object: which destinations the streamed records reach (the
// memory client read by MemoryRead, the disk writer, callback clients), the memory reads and
// counts, the memory limit and channel list, the file-name pattern and the custom attributes.
//
// The root-facing hooks (self-test and calibration checks, the stream-id lists, the card-stream
// switches, the measurement's client) are left to the driver's object, ImpDsaStreamingData, which
// reaches them on its root.
//
// Threads: everything runs on the caller's thread under the COM object's lock, except
// MemoryReadToArrays, which the IVI-C layer calls without it. That read takes its own reference
// to the memory client (or the DDS receiver) under readerLock, and streamingEnabled is atomic, so
// a concurrent stop or re-creation of the data reader frees nothing under the read. A registered
// callback runs on a thread of its own, started with each streaming period and stopped with it;
// that thread touches only its registration, its client queue and the error store.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/thread/thread.hpp>

#include "common/ClientQueue.h"
#include "common/DDSDataReceiver.h"
#include "platform/OleAuto.h"
#include "streaming/ImpDsaCallbackThread.h"
#include "streaming/LibDsaStreamingData.h"

class ImpHalqInherent;

using StreamIdList = std::vector<int32_t>;

class ImpDigitizerStreamingData : public LibDigitizerStreamingData {
public:
    explicit ImpDigitizerStreamingData(ImpHalqInherent* session);
    ~ImpDigitizerStreamingData() override;

    int32_t EnableStreaming() override;
    int32_t DisableStreaming() override;
    int32_t MemoryRead(int32_t numRecords, int32_t& actualRecords, std::string& channel, std::vector<double>& data,
                       std::vector<double>& timeSeconds, std::vector<double>& timeFraction,
                       std::string& additionalData) override;
    int32_t SetCustomAttribute(std::string name, std::string value) override;
    int32_t GetCustomAttributes(std::string& attributes) override;
    int32_t RemoveCustomAttribute(std::string name) override;
    int32_t RemoveAllCustomAttributes() override;
    int32_t UpdateDataReader() override;
    int32_t get_NumStreamedRecords(int64_t& value) override;
    int32_t get_NumMemoryRecords(int64_t& value) override;
    int32_t get_MemoryChannelList(std::string& value) override;
    int32_t put_MemoryChannelList(std::string value) override;
    int32_t get_MemoryLimit(int32_t& value) override;
    int32_t put_MemoryLimit(int32_t value) override;
    int32_t get_MemoryLimitEx(int64_t& value) override;
    int32_t put_MemoryLimitEx(int64_t value) override;
    int32_t get_Filename(std::string& value) override;
    int32_t put_Filename(std::string value) override;
    int32_t get_FileCount(int32_t& value) override;
    int32_t put_FileCount(int32_t value) override;
    int32_t get_FileMaxSize(int32_t& value) override;
    int32_t put_FileMaxSize(int32_t value) override;
    int32_t get_FileRotate(bool& value) override;
    int32_t put_FileRotate(bool value) override;

    // ---- The further operations ----

    // The COM form: the caller's arrays are reused and sized to what was taken; null ones are
    // created. Nothing queued: empty arrays and texts.
    virtual int32_t MemoryReadToSafeArrays(int32_t numRecords, int32_t& actualRecords, BSTR* channel,
                                           SAFEARRAY** data, SAFEARRAY** timeSeconds, SAFEARRAY** timeFraction,
                                           BSTR* additionalData);
    // The caller-buffer form (IVI-C): each size is the buffer's capacity on entry (bytes for the
    // texts, elements for the arrays) and what was written on return. Whole records are taken while
    // their samples, timestamps and texts fit; the rest stays queued. When not even the first
    // record fits, nothing is taken, the result is 0x80044006 and the sizes hold what that record
    // needs (the texts' with the NUL; 0 for a text of size 0, which asks for none; over DDS also
    // while an array is too small). Both text buffers are zeroed first (nothing for a null buffer
    // or size 0). numRecords -1 is refused.
    virtual int32_t MemoryReadToArrays(int32_t numRecords, int32_t& actualRecords, char* channel, uint64_t& channelSize,
                                       double* data, uint64_t& dataSize, double* timeSeconds,
                                       uint64_t& timeSecondsSize, double* timeFraction, uint64_t& timeFractionSize,
                                       char* additionalData, uint64_t& additionalDataSize);
    virtual int32_t get_FileMaxRecords(int32_t& value);
    virtual int32_t put_FileMaxRecords(int32_t value);

    // ---- Hooks, in table order ----

    // The memory client (or the DDS receiver) of the session, after the path prefixes.
    virtual void CreateDataReader();
    virtual void ResetStreamingState();
    // The work of EnableStreaming. A failure once the pipeline is being changed (memory limit,
    // measurement streams, disk, callbacks, memory routing) is undone before it is raised, since
    // streamingEnabled stays false and DisableStreaming would not undo it.
    virtual void StartStreaming();
    // The work of DisableStreaming; streamingEnabled is cleared first, and a module that refuses
    // a write does not keep the host side from stopping. The disk writer writes what is queued
    // before it is stopped, for as long as it keeps appending (see diskDrainLimit).
    virtual void StopStreaming();
    virtual std::map<std::string, uint64_t> GetPacketQueueInfo();
    virtual void LogPacketQueueInfo();
    virtual bool RequireStreaming();
    virtual int64_t GetNumQueuedMemoryRecords();
    virtual bool IsCalibrationInProgress() = 0;
    virtual bool IsSelfTestInProgress() = 0;
    virtual void UpdateFlushRecords() = 0;
    virtual void UpdateCardNumbers() = 0;
    virtual StreamIdList GetMeasurementStreamIds() = 0;
    virtual StreamIdList GetEnabledStreamIds() = 0;
    // The registrations live in the driver's object, which starts their threads.
    virtual void StartCallbackThreads() {}
    // Interrupts and joins every running callback thread, in start order, then retires their
    // queues. The callback thread itself (a callback that stops streaming from inside Invoke) is
    // interrupted and detached, never joined: it ends when Invoke returns.
    virtual void StopCallbackThreads();
    virtual void RestoreMeasurementStreams() = 0;
    virtual void SuspendMeasurementStreams() = 0;
    virtual int32_t GetNumEnabledChannels() = 0;
    // 2147483647 without a registration.
    virtual int64_t GetMinCallbackRecordCount() { return 2147483647; }
    // Starts a thread running `body`; a seam for the tests of a thread that cannot be created.
    virtual std::shared_ptr<boost::thread> LaunchCallbackThread(std::function<void()> body);
    virtual void ConnectDataStreams() = 0;
    virtual void EnableCardStreams() = 0;
    virtual void DisableCardStreams() = 0;
    virtual StreamIdList GetChannelListStreamIds(const std::string& list) = 0;
    virtual void SubscribeDdsData() = 0;
    virtual bool IsRawDataFormat() = 0;

    static constexpr int64_t memoryLimitQuantum = 1048576;
    // The largest limit that rounds up to a whole quantum within int64.
    static constexpr int64_t largestMemoryLimit = INT64_MAX - memoryLimitQuantum + 1;
    // The longest wait for the disk writer: for its first recording at the start; at the stop, the
    // longest it may append nothing of the queued packets.
    static constexpr std::chrono::milliseconds diskWaitTimeout{2000};
    // The longest wait at the stop for a disk writer that is still appending: a writer that never
    // catches up (a card that goes on sending) cannot hold DisableStreaming for ever.
    static constexpr std::chrono::milliseconds diskDrainLimit{30000};

    std::atomic<bool> streamingEnabled{false};
    std::map<std::string, std::string> customAttributes;
    bool callbacksActive = false;
    ImpHalqInherent* root;
    // Replaced only under readerLock; readers copy them under it.
    boost::intrusive_ptr<DigitizerClient> memoryClient;
    boost::intrusive_ptr<DDSDataReceiver> ddsReceiver;
    bool memoryReadEnabled = false;
    std::string memoryChannelList;
    StreamIdList memoryChannelStreamIds;
    StreamIdList streamIds;
    // Bytes, a whole number of memoryLimitQuantum; 0 = no limit.
    int64_t memoryLimit = 0;
    std::mutex readerLock;

    // One running (or ended) callback thread and the registration it serves.
    struct CallbackThreadEntry {
        std::shared_ptr<boost::thread> thread;
        std::shared_ptr<ImpDsaCallbackThread> registration;
    };
    std::vector<CallbackThreadEntry> callbackThreads;
    // How the stop waits for a callback thread; empty: a plain join (interruptible, no deadline).
    // A caller that holds a lock a callback may take replaces it to release that lock while it
    // waits, or the callback and the stop would wait for each other.
    std::function<void(boost::thread&)> joinCallbackThread;

protected:
    // The settings and flags back to their start values (both variants of the reset).
    void ResetSettings();
    void ResetFlags();
    // The host side of a stop: callbacks, disk writer, the memory client's streams and the cards'
    // queue limits. No module is written.
    void StopPipeline(bool drainDisk);

private:
    struct Readers {
        boost::intrusive_ptr<DigitizerClient> memory;
        boost::intrusive_ptr<DDSDataReceiver> dds;
    };
    // Own references to the data reader, for a read that may run beside a stop; raises 0x80044000
    // when the session has neither.
    Readers TakeReaders();
    // Raise 0x80044000 when the session has no such reader.
    DigitizerClient& RequireMemoryClient();
    DigitizerClient& RequireMemoryClient(const Readers& readers);
    DDSDataReceiver& RequireReceiver(const Readers& readers);
    // Step 4 of the memory reads: numRecords below -1 is refused.
    void CheckRecordCount(int32_t numRecords);
    // Memory routing and the steps that change the pipeline; StartStreaming undoes them on failure.
    void StartPipeline();
};
