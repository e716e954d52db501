#pragma once

// One analog input of the instrument model: a physical channel of one card, or a named group of
// channels ("ALL", one group per card model, the user's channel groups). The object keeps no
// setting: every operation reads or writes one key under every base address of its address group,
// and a read succeeds only when every address answers alike.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are written
// only by the constructor.

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/channels/ImpDsaChannelMeasurement.h"
#include "dsa/channels/ImpDsaChannelOverload.h"
#include "dsa/sampling/ImpDsaChannelSampling.h"
#include "dsa/session/Coupling.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/strain/ImpDsaStrain.h"
#include "dsa/temperature/ImpDsaTEDS.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/temperature/ImpDsaTransducer.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

using StreamIdList = std::vector<int32_t>;

enum HalqDsaWeightingEnum : int32_t {
    HalqDsaWeightingNone = 1000,
    HalqDsaWeightingA = 1001,
    HalqDsaWeightingB = 1002,
    HalqDsaWeightingC = 1003,
    HalqDsaWeightingIntegration = 1004,
};

enum HalqDsaChannelModeEnum : int32_t {
    HalqDsaChannelModeDifferential = 1000,
    HalqDsaChannelModeSingleEnded = 1001,
    HalqDsaChannelModePseudoDifferential = 1002,
};

enum HalqDsaChannelFunctionEnum : int32_t {
    HalqDsaChannelFunctionVoltage = 1000,
    HalqDsaChannelFunctionIEPE = 1001,
    HalqDsaChannelFunctionCharge = 1002,
    HalqDsaChannelFunctionTemperature = 1003,
    HalqDsaChannelFunctionStrain = 1004,
    HalqDsaChannelFunctionMic = 1005,
    HalqDsaChannelFunctionMic200 = 1006,
    HalqDsaChannelFunctionCal = 1007,
    HalqDsaChannelFunctionResistance = 1008,
};

enum HalqDsaAutoRangeModeEnum : int32_t {
    HalqDsaAutoRangeModeOn = 1000,
    HalqDsaAutoRangeModeOff = 1001,
    HalqDsaAutoRangeModeOnce = 1002,
};

enum HalqDsaAutoRangeDirectionEnum : int32_t {
    HalqDsaAutoRangeDirectionBoth = 1000,
    HalqDsaAutoRangeDirectionUp = 1001,
    HalqDsaAutoRangeDirectionDown = 1002,
};

// The digitizer layer's values of the six enumerations: plain 32-bit numbers.
using DigitizerCoupling = int32_t;
using DigitizerWeighting = int32_t;
using DigitizerChannelMode = int32_t;
using DigitizerChannelFunction = int32_t;
using DigitizerAutoRangeMode = int32_t;
using DigitizerAutoRangeDirection = int32_t;

// ---- The channel ----

// The channel's members in slot order. Configure writes one record {"enabled", "coupling",
// "range", "mode", "function"} to "configure"; AutoRangeOnce, AutoCal and AutoZero each write an
// undefined value to their key ("auto_range_once", "auto_cal", "auto_zero"), which the modules
// take as the command. get_Members makes no transfer, but is refused like every other operation
// while not connected. put_Enabled writes the boolean and makes the owners of the lists of
// enabled channels rebuild them. Each other property is one value under the channel's base
// addresses; its not-supported report names the key, except Coupling's, which names the property.
#define HALQ_CHANNEL_MEMBERS(METHOD, PROPERTY, C)                                                                  \
    METHOD(C, Configure,                                                                                           \
           ((bool, enabled))((HalqDsaCouplingEnum, DigitizerCoupling, coupling))((double, range))(                 \
               (HalqDsaChannelModeEnum, DigitizerChannelMode, mode))(                                              \
               (HalqDsaChannelFunctionEnum, DigitizerChannelFunction, function)),                                  \
           BODY, ())                                                                                               \
    METHOD(C, AutoRangeOnce, , BODY, ())                                                       \
    METHOD(C, AutoCal, , BODY, ())                                                             \
    METHOD(C, AutoZero, , BODY, ())                                                            \
    PROPERTY(C, Members, std::string, std::string, RO, BODY, ())                                                   \
    PROPERTY(C, Coupling, HalqDsaCouplingEnum, DigitizerCoupling, RW, GROUP, ("coupling", model::Member))          \
    PROPERTY(C, Enabled, bool, bool, RW, BODY, ())                                                                 \
    PROPERTY(C, Impedance, double, double, RW, GROUP, ("impedance", model::Key))                                   \
    PROPERTY(C, Range, double, double, RW, GROUP, ("range", model::Key))                                           \
    PROPERTY(C, Weighting, HalqDsaWeightingEnum, DigitizerWeighting, RW, GROUP, ("weighting", model::Key))         \
    PROPERTY(C, Mode, HalqDsaChannelModeEnum, DigitizerChannelMode, RW, GROUP, ("mode", model::Key))               \
    PROPERTY(C, Function, HalqDsaChannelFunctionEnum, DigitizerChannelFunction, RW, GROUP,                         \
             ("function", model::Key))                                                                             \
    PROPERTY(C, IEPECurrent, double, double, RW, GROUP, ("iepe_current", model::Key))                              \
    PROPERTY(C, Offset, double, double, RW, GROUP, ("offset", model::Key))                                         \
    PROPERTY(C, AutoRangeMode, HalqDsaAutoRangeModeEnum, DigitizerAutoRangeMode, RW, GROUP,                        \
             ("auto_range_mode", model::Key))                                                                      \
    PROPERTY(C, AutoRangeDirection, HalqDsaAutoRangeDirectionEnum, DigitizerAutoRangeDirection, RW, GROUP,         \
             ("auto_range_direction", model::Key))

// The generic digitizer channel. Its sub-object pointers and delegates stay empty in every object
// this driver makes: ImpDsaChannel fills those of LibDsaChannel instead.
class LibDigitizerChannel {
public:
    LibDigitizerChannel() = default;
    virtual ~LibDigitizerChannel() = default;
    LibDigitizerChannel(const LibDigitizerChannel&) = delete;
    LibDigitizerChannel& operator=(const LibDigitizerChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_MEMBERS, DIGITIZER)

    LibDsaTemperature* Temperature = nullptr;
    LibDsaStrain* Strain = nullptr;
    LibDigitizerOverload* Overload = nullptr;
    LibDigitizerFilter* Filter = nullptr;
    LibDsaChannelMeasurement* Measurement = nullptr;
    LibDsaTEDS* TEDS = nullptr;
    LibDsaTransducer* Transducer = nullptr;
    LibDigitizerSampling* Sampling = nullptr;

    HALQ_MODEL_DELEGATES(HALQ_CHANNEL_MEMBERS, DIGITIZER, LibDigitizerChannel)
};

// The channel as the COM channel class reaches it: methods as virtual calls, properties through
// the delegates (Members has no setter), sub-objects through the pointers.
class LibDsaChannel {
public:
    LibDsaChannel() = default;
    virtual ~LibDsaChannel() = default;
    LibDsaChannel(const LibDsaChannel&) = delete;
    LibDsaChannel& operator=(const LibDsaChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_MEMBERS, DSA)

    // Owned by the implementing object.
    LibDsaTemperature* Temperature = nullptr;
    LibDsaStrain* Strain = nullptr;
    LibDsaOverload* Overload = nullptr;
    LibDsaFilter* Filter = nullptr;
    LibDsaChannelMeasurement* Measurement = nullptr;
    LibDsaTEDS* TEDS = nullptr;
    LibDsaTransducer* Transducer = nullptr;
    LibDsaSampling* Sampling = nullptr;

    HALQ_MODEL_DELEGATES(HALQ_CHANNEL_MEMBERS, DSA, LibDsaChannel)
};

// The operations: every one but get_Members is one transfer on the address group. Exists only as
// the second base of ImpDsaChannel.
class ImpDigitizerChannel : public LibDigitizerChannel {
public:
    ImpDigitizerChannel() = default;
    // Deletes what its own sub-object pointers hold (nothing, inside an ImpDsaChannel).
    ~ImpDigitizerChannel() override;

    HALQ_MODEL_OVERRIDES(HALQ_CHANNEL_MEMBERS, DIGITIZER)

    // ---- Hooks other model objects call: no trace, no connection check, no translation; their
    // failures reach the caller as thrown. ----

    virtual std::string GetName();
    // The channel's "stream_id"; -1 for a group, without any transfer.
    virtual int32_t GetStreamId();
    // One id for a physical channel; one per member name for a group, in member order.
    virtual StreamIdList GetStreamIds();
    // The quiet form of get_Enabled: all addresses must agree.
    virtual bool IsEnabled();
    virtual void ClearInstrumentErrors();
    // Makes the owners of lists that depend on the enabled channels rebuild them; sends nothing.
    virtual void NotifyEnabledChanged();

    // The list form the root's stream-id lookups take.
    void GetStreamIds(StreamIdList& ids) { ids = GetStreamIds(); }

    bool singleChannel = false;
    bool userGroup = false;
    int32_t groupIndex = -1;
    ImpHalqInherent* root = nullptr;
    // "<card>!<channel>" for a physical channel; "ALL", a model text or the user's name for a group.
    std::string name;
    // Comma-separated; equal to name for a physical channel.
    std::string members;
    // members split at every ","; empty items are kept, nothing is trimmed.
    std::vector<std::string> memberNames;
};

// The channel object the collection makes: it registers its address group, owns its eight
// sub-objects and forwards every LibDsaChannel operation to its ImpDigitizerChannel part.
class ImpDsaChannel : public LibDsaChannel, public ImpDigitizerChannel {
public:
    // `root` is the ImpDsa root (the client manager must exist). `baseAddresses` end in "/"; a
    // single channel is exactly one address and a member text equal to the name (case-sensitive).
    // Every object registers a new address group, also for a list another object has.
    ImpDsaChannel(ImpHalqInherent* root, const std::string& name, const std::string& members,
                  const TextList& baseAddresses, bool userGroup);
    // Deletes every sub-object in the order Temperature, Overload, Measurement, Filter, Strain,
    // TEDS, Transducer, Sampling. The address group stays until the client manager is reset.
    ~ImpDsaChannel() override;

    // The forwarders with the same argument types answer for both interfaces; the enum getters
    // copy into the caller's variable only when the operation returned 0.
    HALQ_MODEL_FACADE(HALQ_CHANNEL_MEMBERS, ImpDigitizerChannel)

    // A group looks every member up through the root's channel collection (one traced lookup per
    // member): an unknown member name fails with 0x80047065.
    StreamIdList GetStreamIds() override;
    using ImpDigitizerChannel::GetStreamIds;
    // The root's error query until it answers code 0.
    void ClearInstrumentErrors() override;
    // The root's active cards, then the card groups of its measurement and sync objects.
    void NotifyEnabledChanged() override;

    // The sub-object pointers and delegates of both interfaces share names; these are the ones
    // the constructor fills.
    using LibDsaChannel::Temperature;
    using LibDsaChannel::Strain;
    using LibDsaChannel::Overload;
    using LibDsaChannel::Filter;
    using LibDsaChannel::Measurement;
    using LibDsaChannel::TEDS;
    using LibDsaChannel::Transducer;
    using LibDsaChannel::Sampling;
    using LibDsaChannel::Members;
    using LibDsaChannel::Coupling;
    using LibDsaChannel::Enabled;
    using LibDsaChannel::Impedance;
    using LibDsaChannel::Range;
    using LibDsaChannel::Weighting;
    using LibDsaChannel::Mode;
    using LibDsaChannel::Function;
    using LibDsaChannel::IEPECurrent;
    using LibDsaChannel::Offset;
    using LibDsaChannel::AutoRangeMode;
    using LibDsaChannel::AutoRangeDirection;

private:
    void DeleteSubObjects() noexcept;
};
