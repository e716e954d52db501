#pragma once

// One digital port of one card, with its sampling settings. The channel registers its own base
// address as an address group of one address, so every request of the channel and of its
// sampling object goes to that port alone. Nothing is cached: each property access is one request.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are
// written only by the constructor.

#include <cstdint>
#include <string>

#include "dsa/sampling/ImpDsaDioChannelSampling.h"
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The port's operations as the COM DIO channel class reaches them.
class LibDsaDioChannel {
public:
    LibDsaDioChannel() = default;
    virtual ~LibDsaDioChannel() = default;
    LibDsaDioChannel(const LibDsaDioChannel&) = delete;
    LibDsaDioChannel& operator=(const LibDsaDioChannel&) = delete;

    virtual int32_t Configure(int32_t outputMask, int32_t state) = 0;
    virtual int32_t get_OutputMask(int32_t& value) = 0;
    virtual int32_t put_OutputMask(int32_t value) = 0;
    virtual int32_t get_State(int32_t& value) = 0;
    virtual int32_t put_State(int32_t value) = 0;
    virtual int32_t get_Width(int32_t& value) = 0;
    virtual int32_t get_ReportingEnabled(bool& value) = 0;
    virtual int32_t put_ReportingEnabled(bool value) = 0;

    // Owned by the implementing channel.
    LibDsaDioChannelSampling* Sampling = nullptr;
    // Empty until the implementing constructor binds them; Width is read-only.
    PropertyDelegate<LibDsaDioChannel, int32_t> OutputMask;
    PropertyDelegate<LibDsaDioChannel, int32_t> State;
    PropertyDelegate<LibDsaDioChannel, int32_t> Width;
    PropertyDelegate<LibDsaDioChannel, bool> ReportingEnabled;
};

// The generic digitizer view of the same port; its pointer and delegates stay empty.
class LibDigitizerDioChannel {
public:
    LibDigitizerDioChannel() = default;
    virtual ~LibDigitizerDioChannel() = default;
    LibDigitizerDioChannel(const LibDigitizerDioChannel&) = delete;
    LibDigitizerDioChannel& operator=(const LibDigitizerDioChannel&) = delete;

    virtual int32_t Configure(int32_t outputMask, int32_t state) = 0;
    virtual int32_t get_OutputMask(int32_t& value) = 0;
    virtual int32_t put_OutputMask(int32_t value) = 0;
    virtual int32_t get_State(int32_t& value) = 0;
    virtual int32_t put_State(int32_t value) = 0;
    virtual int32_t get_Width(int32_t& value) = 0;
    virtual int32_t get_ReportingEnabled(bool& value) = 0;
    virtual int32_t put_ReportingEnabled(bool value) = 0;

    LibDigitizerDioChannelSampling* Sampling = nullptr;
    PropertyDelegate<LibDigitizerDioChannel, int32_t> OutputMask;
    PropertyDelegate<LibDigitizerDioChannel, int32_t> State;
    PropertyDelegate<LibDigitizerDioChannel, int32_t> Width;
    PropertyDelegate<LibDigitizerDioChannel, bool> ReportingEnabled;
};

// The operations, each one request below the port's base address. Exists only as a part of
// ImpDsaDioChannel.
class ImpDigitizerDioChannel : public LibDigitizerDioChannel {
public:
    // "output_mask" and "state" written in one exchange.
    int32_t Configure(int32_t outputMask, int32_t state) override;
    int32_t get_OutputMask(int32_t& value) override;
    int32_t put_OutputMask(int32_t value) override;
    int32_t get_State(int32_t& value) override;
    int32_t put_State(int32_t value) override;
    int32_t get_Width(int32_t& value) override;
    int32_t get_ReportingEnabled(bool& value) override;
    // Marks the active cards after an accepted write, every time.
    int32_t put_ReportingEnabled(bool value) override;

    virtual std::string GetName() const { return name; }
    // No trace and no connection check: a transfer failure, or 0x80044050 from a port whose
    // fanned-out ports disagree, gives -1 (false); any other failure passes. The fan-out port
    // "ALL" gives -1 without a request.
    virtual int32_t GetStreamId();
    virtual bool IsReportingEnabled();
    virtual void InvalidateActiveCards() {}

    int32_t groupIndex = -1;
    ImpHalqInherent* const root;
    const std::string name;

protected:
    ImpDigitizerDioChannel(ImpHalqInherent* session, std::string channelName);

private:
    // The module's fan-out entry "ALL", which stands for every port of its card at once.
    bool IsFanOut() const;
};

class ImpDsaDioChannel : public LibDsaDioChannel, public ImpDigitizerDioChannel {
public:
    // `session` is the ImpDsa root; `baseAddress` the port's full address, ending in "/".
    ImpDsaDioChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress);
    // Deletes the sampling object; nothing escapes.
    ~ImpDsaDioChannel() override;

    // Each forwards to the ImpDigitizerDioChannel operation and answers for both interfaces.
    int32_t Configure(int32_t outputMask, int32_t state) override;
    int32_t get_OutputMask(int32_t& value) override;
    int32_t put_OutputMask(int32_t value) override;
    int32_t get_State(int32_t& value) override;
    int32_t put_State(int32_t value) override;
    int32_t get_Width(int32_t& value) override;
    int32_t get_ReportingEnabled(bool& value) override;
    int32_t put_ReportingEnabled(bool value) override;

    // The root's active cards and the measurement's and sync object's card groups are rebuilt
    // before their next use.
    void InvalidateActiveCards() override;
};
