#pragma once

// The streaming-data interfaces: switching continuous streaming on and off, memory reads, the
// record counts, the memory limit and channel list, the streaming-file settings and the custom
// file attributes. The driver interface (LibDsaStreamingData) and the generic one
// (LibDigitizerStreamingData) carry the same operations in the same order, so both are one
// template over a tag; only the driver interface has property delegates.
//
// Every operation returns 0 or the thread-error check's status; failures are thrown as
// Corvane::HalqException. A getter delivers through its reference, a setter takes its value.

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/session/PropertyDelegate.h"
#include "streaming/LibDsaStreamingCallback.h"

template <class Tag>
class StreamingDataOperations {
public:
    StreamingDataOperations() = default;
    virtual ~StreamingDataOperations() = default;
    StreamingDataOperations(const StreamingDataOperations&) = delete;
    StreamingDataOperations& operator=(const StreamingDataOperations&) = delete;

    virtual int32_t EnableStreaming() = 0;
    virtual int32_t DisableStreaming() = 0;
    // Never waits: takes at most numRecords whole records queued now (-1: all of them).
    virtual int32_t MemoryRead(int32_t numRecords, int32_t& actualRecords, std::string& channel,
                               std::vector<double>& data, std::vector<double>& timeSeconds,
                               std::vector<double>& timeFraction, std::string& additionalData) = 0;
    // One callback at most, registered and unregistered only while streaming is off; only the
    // empty channel list is accepted.
    virtual int32_t RegisterStreamingCallback(LibDsaStreamingCallback* callback, std::string channelList) = 0;
    virtual int32_t UnregisterStreamingCallback(LibDsaStreamingCallback* callback) = 0;
    virtual int32_t SetCustomAttribute(std::string name, std::string value) = 0;
    virtual int32_t GetCustomAttributes(std::string& attributes) = 0;
    virtual int32_t RemoveCustomAttribute(std::string name) = 0;
    virtual int32_t RemoveAllCustomAttributes() = 0;
    virtual int32_t UpdateDataReader() = 0;
    virtual int32_t get_NumStreamedRecords(int64_t& value) = 0;
    virtual int32_t get_NumMemoryRecords(int64_t& value) = 0;
    virtual int32_t get_MemoryChannelList(std::string& value) = 0;
    virtual int32_t put_MemoryChannelList(std::string value) = 0;
    virtual int32_t get_MemoryLimit(int32_t& value) = 0;
    virtual int32_t put_MemoryLimit(int32_t value) = 0;
    virtual int32_t get_MemoryLimitEx(int64_t& value) = 0;
    virtual int32_t put_MemoryLimitEx(int64_t value) = 0;
    virtual int32_t get_Filename(std::string& value) = 0;
    virtual int32_t put_Filename(std::string value) = 0;
    virtual int32_t get_FileCount(int32_t& value) = 0;
    virtual int32_t put_FileCount(int32_t value) = 0;
    virtual int32_t get_FileMaxSize(int32_t& value) = 0;
    virtual int32_t put_FileMaxSize(int32_t value) = 0;
    virtual int32_t get_FileRotate(bool& value) = 0;
    virtual int32_t put_FileRotate(bool value) = 0;
};

struct DigitizerStreamingTag;
struct DsaStreamingTag;

using LibDigitizerStreamingData = StreamingDataOperations<DigitizerStreamingTag>;

class LibDsaStreamingData : public StreamingDataOperations<DsaStreamingTag> {
public:
    using Operations = StreamingDataOperations<DsaStreamingTag>;

    // Bound by the implementing object's constructor; empty until then.
    PropertyDelegate<Operations, int64_t> NumStreamedRecords;
    PropertyDelegate<Operations, int64_t> NumMemoryRecords;
    PropertyDelegate<Operations, std::string> MemoryChannelList;
    PropertyDelegate<Operations, int32_t> MemoryLimit;
    PropertyDelegate<Operations, int64_t> MemoryLimitEx;
    PropertyDelegate<Operations, std::string> Filename;
    PropertyDelegate<Operations, int32_t> FileCount;
    PropertyDelegate<Operations, int32_t> FileMaxSize;
    PropertyDelegate<Operations, bool> FileRotate;
};
