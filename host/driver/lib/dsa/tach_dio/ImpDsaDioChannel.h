#pragma once

// One digital port of one card, with its sampling settings. The channel registers its own base
// address as an address group of one address, so every request of the channel and of its
// sampling object goes to that port alone. Nothing is cached: each property access is one request.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are
// written only by the constructor.

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/sampling/ImpDsaDioChannelSampling.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/ModelTables.h"

class ImpDsaDioChannel;
class ImpHalqInherent;

// The port's members in slot order, each one request below the port's base address. Configure
// writes "output_mask" and "state" in one exchange; the properties are one value each, whose
// not-supported report names the key, but ReportingEnabled's names the property: its setter marks
// the active cards after an accepted write, every time, so both its bodies are written by hand.
#define HALQ_DIO_CHANNEL_MEMBERS(METHOD, PROPERTY, C)                                                              \
    METHOD(C, Configure, ((int32_t, outputMask))((int32_t, state)), BODY, ())                                      \
    PROPERTY(C, OutputMask, int32_t, int32_t, RW, GROUP, ("output_mask", model::Key))                              \
    PROPERTY(C, State, int32_t, int32_t, RW, GROUP, ("state", model::Key))                                         \
    PROPERTY(C, Width, int32_t, int32_t, RO, GROUP, ("width", model::Key))                                         \
    PROPERTY(C, ReportingEnabled, bool, bool, RW, BODY, ())

// The port's operations as the COM DIO channel class reaches them.
class LibDsaDioChannel {
public:
    LibDsaDioChannel() = default;
    virtual ~LibDsaDioChannel() = default;
    LibDsaDioChannel(const LibDsaDioChannel&) = delete;
    LibDsaDioChannel& operator=(const LibDsaDioChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_DIO_CHANNEL_MEMBERS, DSA)

    // Owned by the implementing channel.
    LibDsaDioChannelSampling* Sampling = nullptr;
    // Empty until the implementing constructor binds them; Width is read-only.
    HALQ_MODEL_DELEGATES(HALQ_DIO_CHANNEL_MEMBERS, DSA, LibDsaDioChannel)
};

// The generic digitizer view of the same port; its pointer and delegates stay empty.
class LibDigitizerDioChannel {
public:
    LibDigitizerDioChannel() = default;
    virtual ~LibDigitizerDioChannel() = default;
    LibDigitizerDioChannel(const LibDigitizerDioChannel&) = delete;
    LibDigitizerDioChannel& operator=(const LibDigitizerDioChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_DIO_CHANNEL_MEMBERS, DIGITIZER)

    LibDigitizerDioChannelSampling* Sampling = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_DIO_CHANNEL_MEMBERS, DIGITIZER, LibDigitizerDioChannel)
};

// The operations, each one request below the port's base address. Exists only as a part of
// ImpDsaDioChannel.
class ImpDigitizerDioChannel : public LibDigitizerDioChannel {
public:
    HALQ_MODEL_OVERRIDES(HALQ_DIO_CHANNEL_MEMBERS, DIGITIZER)

    virtual std::string GetName() const { return name; }
    // No trace and no connection check: a transfer failure, or 0x80044050 from a port whose
    // fanned-out ports disagree, gives -1 (false); any other failure passes. The fan-out port
    // "ALL" gives -1 without a request.
    virtual int32_t GetStreamId();
    virtual bool IsReportingEnabled();
    virtual void InvalidateActiveCards() {}

    // The module's fan-out entry "ALL", which stands for every port of its card at once.
    bool IsFanOut() const;

    int32_t groupIndex = -1;
    ImpHalqInherent* const root;
    const std::string name;

protected:
    ImpDigitizerDioChannel(ImpHalqInherent* session, std::string channelName);
};

// "stream_id" or "reporting_enabled" of several ports, read at once (a fan-out port asks nothing):
// streamId(i) and reportingEnabled(i), once per port, answer as port i's own GetStreamId and
// IsReportingEnabled would, their failures included.
class DioPortReads {
public:
    DioPortReads(ImpHalqInherent& session, const std::vector<ImpDsaDioChannel*>& ports, const std::string& path);
    int32_t streamId(size_t port);
    bool reportingEnabled(size_t port);

private:
    static constexpr size_t kFanOut = static_cast<size_t>(-1);
    // Each port's place among the reads, kFanOut for a fan-out port.
    std::vector<size_t> places;
    AgreedValuesEach reads;
};

class ImpDsaDioChannel : public LibDsaDioChannel, public ImpDigitizerDioChannel {
public:
    // `session` is the ImpDsa root; `baseAddress` the port's full address, ending in "/".
    ImpDsaDioChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress);
    // Deletes the sampling object; nothing escapes.
    ~ImpDsaDioChannel() override;

    // Each forwards to the ImpDigitizerDioChannel operation and answers for both interfaces.
    HALQ_MODEL_FACADE(HALQ_DIO_CHANNEL_MEMBERS, ImpDigitizerDioChannel)

    // The root's active cards and the measurement's and sync object's card groups are rebuilt
    // before their next use.
    void InvalidateActiveCards() override;
};
