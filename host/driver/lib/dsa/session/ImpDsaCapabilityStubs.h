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

// The DIO capability and its channels: dsa/tach_dio/ImpDsaDioChannels.h.
class ImpDsaDio;

// The tach capability and its channels: dsa/tach_dio/ImpDsaTachChannels.h.
class ImpDsaTach;

// ---- Waveform outputs (DAC) ----

// The arbitrary memory: dac/ImpDsaDacArbitrary.h.
// The DAC root and its channel collection: dac/ImpDsaDac.h.
