#pragma once

// The driver-specific capability objects of the model root that later subsystems build out. Each
// class carries what the root and the Utility reach of it: its address groups, the fill, clear
// and shutdown hooks, and the stream-id queries. Until its subsystem lands a collection stays
// empty (Populate fills nothing), so its stream-id queries answer no ids.
//
// Every object keeps the session pointer it was made with and never owns it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

using StreamIdList = std::vector<int32_t>;

// The part every capability object shares: the session and the object's own address group
// (-1 until the root registers it).
class ImpDsaCapability {
public:
    explicit ImpDsaCapability(ImpHalqInherent* session) : root(session) {}
    virtual ~ImpDsaCapability() = default;
    ImpDsaCapability(const ImpDsaCapability&) = delete;
    ImpDsaCapability& operator=(const ImpDsaCapability&) = delete;

    ImpHalqInherent* root;
    int32_t group = -1;
};

// A collection whose items the root fills after each connection and empties at shutdown.
class ImpDsaCollection : public ImpDsaCapability {
public:
    using ImpDsaCapability::ImpDsaCapability;
    // Rebuilds the items from the cards of the collection's group.
    virtual void Populate() {}
    // Deletes every item and empties the item lists.
    virtual void Clear() {}
};

// ---- Measurement control and data reading: ImpDsaMeasurement.h ----

// ---- Analog input channels: ImpDsaChannels.h ----

// ---- Triggering and arming: dsa/trigger/ImpDsaTrigger.h and ImpDsaArm.h ----

class ImpDsaArm;
class ImpDsaTrigger;

// ---- Synchronization, time, alarms and LXI events ----

// Alarms, LXI events, start and time: dsa/sync/ImpDsaAlarms.h, ImpDsaEvents.h, ImpDsaStart.h and
// ImpDsaTime.h.

// The sync object: dsa/sync/ImpDsaSync.h.
class ImpDsaSync;

// ---- Calibration, self-test, configuration storage and storage devices ----

// Configuration storage, board temperature and storage devices: dsa/storage/.

// ---- Streaming data interface and callbacks: streaming/ImpDsaStreamingData.h ----

// ---- Tachometer and digital I/O channels ----

class ImpDsaDioChannel {
public:
    virtual ~ImpDsaDioChannel() = default;
    // -1 when the channel has no valid id.
    virtual int32_t GetStreamId() = 0;
};

class ImpDsaDioChannels : public ImpDsaCollection {
public:
    using ImpDsaCollection::ImpDsaCollection;
    void GetEnabledStreamIds(StreamIdList&) {}
    void GetStreamIds(StreamIdList&) {}
    // The DIO channels with sampling settings; none until the collection lists its channels.
    TextList GetSamplingChannelPaths() const { return {}; }
    // An unknown name fails.
    ImpDsaDioChannel& Item(const std::string& name);
};

class ImpDsaDio : public ImpDsaCapability {
public:
    explicit ImpDsaDio(ImpHalqInherent* session);
    std::unique_ptr<ImpDsaDioChannels> channels;
};

class ImpDsaTachFifo {
public:
    // Stops the FIFO's streaming and withdraws its stream id.
    void DisableStreaming() { streaming = false; }
    bool streaming = false;
};

class ImpDsaTachChannel {
public:
    virtual ~ImpDsaTachChannel() = default;
    ImpDsaTachFifo fifo;
};

class ImpDsaTachChannels : public ImpDsaCollection {
public:
    using ImpDsaCollection::ImpDsaCollection;
    void Clear() override { items.clear(); }
    void GetEnabledStreamIds(StreamIdList&) {}
    void GetStreamIds(StreamIdList&) {}
    std::vector<std::unique_ptr<ImpDsaTachChannel>> items;
};

class ImpDsaTach : public ImpDsaCapability {
public:
    explicit ImpDsaTach(ImpHalqInherent* session);
    std::unique_ptr<ImpDsaTachChannels> channels;
};

// ---- Waveform outputs (DAC) ----

// The arbitrary memory: dac/ImpDsaDacArbitrary.h.
// The DAC root and its channel collection: dac/ImpDsaDac.h.
