#pragma once

// The session's streaming-data object: the driver interface over the generic work, with the
// root-facing hooks answered by the ImpDsa root. The root creates it (after the storage object)
// and deletes it; the object borrows the root.

#include <map>
#include <memory>

#include "streaming/ImpDigitizerStreamingData.h"

class ImpDsa;

class ImpDsaStreamingData : public LibDsaStreamingData, public ImpDigitizerStreamingData {
public:
    // Binds the nine property delegates and runs this class's reset.
    explicit ImpDsaStreamingData(ImpHalqInherent* session);
    // Runs StopForTeardown before any member goes.
    ~ImpDsaStreamingData() override;

    // Joins every callback thread and, while streaming, stops the pipeline side of it (disk
    // writer, memory routing); nothing is sent to the modules and nothing escapes. The root runs
    // it before it tears down any other capability, since a sink may be calling into them.
    void StopForTeardown() noexcept;

    // One forwarder per operation: each overrides the slot of both interfaces.
    int32_t EnableStreaming() override { return ImpDigitizerStreamingData::EnableStreaming(); }
    int32_t DisableStreaming() override { return ImpDigitizerStreamingData::DisableStreaming(); }
    int32_t MemoryRead(int32_t numRecords, int32_t& actualRecords, std::string& channel, std::vector<double>& data,
                       std::vector<double>& timeSeconds, std::vector<double>& timeFraction,
                       std::string& additionalData) override
    {
        return ImpDigitizerStreamingData::MemoryRead(numRecords, actualRecords, channel, data, timeSeconds,
                                                     timeFraction, additionalData);
    }
    int32_t RegisterStreamingCallback(LibDsaStreamingCallback* callback, std::string channelList) override;
    int32_t UnregisterStreamingCallback(LibDsaStreamingCallback* callback) override;
    int32_t SetCustomAttribute(std::string name, std::string value) override
    {
        return ImpDigitizerStreamingData::SetCustomAttribute(std::move(name), std::move(value));
    }
    int32_t GetCustomAttributes(std::string& attributes) override
    {
        return ImpDigitizerStreamingData::GetCustomAttributes(attributes);
    }
    int32_t RemoveCustomAttribute(std::string name) override
    {
        return ImpDigitizerStreamingData::RemoveCustomAttribute(std::move(name));
    }
    int32_t RemoveAllCustomAttributes() override { return ImpDigitizerStreamingData::RemoveAllCustomAttributes(); }
    int32_t UpdateDataReader() override { return ImpDigitizerStreamingData::UpdateDataReader(); }
    int32_t get_NumStreamedRecords(int64_t& value) override
    {
        return ImpDigitizerStreamingData::get_NumStreamedRecords(value);
    }
    int32_t get_NumMemoryRecords(int64_t& value) override
    {
        return ImpDigitizerStreamingData::get_NumMemoryRecords(value);
    }
    int32_t get_MemoryChannelList(std::string& value) override
    {
        return ImpDigitizerStreamingData::get_MemoryChannelList(value);
    }
    int32_t put_MemoryChannelList(std::string value) override
    {
        return ImpDigitizerStreamingData::put_MemoryChannelList(std::move(value));
    }
    int32_t get_MemoryLimit(int32_t& value) override { return ImpDigitizerStreamingData::get_MemoryLimit(value); }
    int32_t put_MemoryLimit(int32_t value) override { return ImpDigitizerStreamingData::put_MemoryLimit(value); }
    int32_t get_MemoryLimitEx(int64_t& value) override { return ImpDigitizerStreamingData::get_MemoryLimitEx(value); }
    int32_t put_MemoryLimitEx(int64_t value) override { return ImpDigitizerStreamingData::put_MemoryLimitEx(value); }
    int32_t get_Filename(std::string& value) override { return ImpDigitizerStreamingData::get_Filename(value); }
    int32_t put_Filename(std::string value) override
    {
        return ImpDigitizerStreamingData::put_Filename(std::move(value));
    }
    int32_t get_FileCount(int32_t& value) override { return ImpDigitizerStreamingData::get_FileCount(value); }
    int32_t put_FileCount(int32_t value) override { return ImpDigitizerStreamingData::put_FileCount(value); }
    int32_t get_FileMaxSize(int32_t& value) override { return ImpDigitizerStreamingData::get_FileMaxSize(value); }
    int32_t put_FileMaxSize(int32_t value) override { return ImpDigitizerStreamingData::put_FileMaxSize(value); }
    int32_t get_FileRotate(bool& value) override { return ImpDigitizerStreamingData::get_FileRotate(value); }
    int32_t put_FileRotate(bool value) override { return ImpDigitizerStreamingData::put_FileRotate(value); }

    // The root-facing hooks, on the ImpDsa root.
    void ResetStreamingState() override;
    void StartCallbackThreads() override;
    int64_t GetMinCallbackRecordCount() override;
    bool IsCalibrationInProgress() override;
    bool IsSelfTestInProgress() override;
    void UpdateFlushRecords() override;
    void UpdateCardNumbers() override;
    StreamIdList GetMeasurementStreamIds() override;
    StreamIdList GetEnabledStreamIds() override;
    void RestoreMeasurementStreams() override;
    void SuspendMeasurementStreams() override;
    int32_t GetNumEnabledChannels() override;
    void ConnectDataStreams() override;
    void EnableCardStreams() override;
    void DisableCardStreams() override;
    StreamIdList GetChannelListStreamIds(const std::string& list) override;
    void SubscribeDdsData() override;
    bool IsRawDataFormat() override;

    // At most one entry, keyed by the callback's address.
    std::map<LibDsaStreamingCallback*, std::shared_ptr<ImpDsaCallbackThread>> dsaCallbacks;

private:
    ImpDsa& dsa();
};
