#pragma once

// What the IVI digitizer trigger-source and arm-source objects share: the slope and coupling maps
// and the bodies both classes run. They find their model sources as the driver's own source objects
// do (SourceLookups.h), so an unknown name is refused with the same code and text from either view.
// An arm source has no level or hysteresis of its own: they are those of the trigger source of the
// same name, so the arm-source class runs the trigger-source bodies for them (and 0x80047067 comes
// back when no trigger source bears its name). Coupling is the analog channel's when the source's
// name is exactly a channel's name, else not supported.

#include <cstdint>
#include <optional>
#include <string>

#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/SourceLookups.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace ivisource {

// The IVI slope against the model's detection, the same numbers for trigger and arm sources: 1 is a
// rising edge (detection 0), 0 a falling one (detection 1). High, Low and the RPM detections have
// no slope.
inline constexpr repcap::ValuePair kSlopePairs[] = {{1, 0}, {0, 1}};
inline constexpr repcap::ValueMap kSlope{kSlopePairs};

// The IVI trigger coupling knows AC and DC, the channel's 0 and 1; Gnd has no counterpart.
inline constexpr repcap::ValuePair kCouplingPairs[] = {{0, 0}, {1, 1}};
inline constexpr repcap::ValueMap kCoupling{kCouplingPairs};

// Whether an analog channel bears exactly the source's name, letter case included. The collection's
// own lookup ignores case, so the names are read position by position and compared here.
inline bool IsChannelName(const repcap::BodyContext& c)
{
    LibDsaChannels& channels = Channels(c.Model());
    int32_t count = 0;
    channels.Count.get(count);
    for (int32_t i = 1; i <= count; ++i)
        if (channels.Name.get(i) == c.name)
            return true;
    return false;
}

// The body rows both source classes run, above the repeated-capability base of class X.
template <class X>
class SourceBodies : public _RepCap<X> {
public:
    // Level and hysteresis: the trigger source of the object's name, for either class.
    HALQ_REPCAP_PROPERTY(IIviDigitizerTriggerSource, Level, double, repcap::TriggerSourceItem,
                         repcap::Whole<LibDsaTriggerSource>, &LibDsaTriggerSource::Level)
    HALQ_REPCAP_PROPERTY(IIviDigitizerTriggerSource, Hysteresis, double, repcap::TriggerSourceItem,
                         repcap::Whole<LibDsaTriggerSource>, &LibDsaTriggerSource::Hysteresis)

    // A source that is no channel is message 10 before its value is looked at; on a channel,
    // Gnd (or any value outside the map) is message 8, the caller's variable untouched.
    HRESULT IIviDigitizerTriggerSource_get_Coupling(LONG* val)
    {
        bool noChannel = false;
        std::optional<LONG> refused;
        const HRESULT result = repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
            if (!IsChannelName(c)) {
                noChannel = true;
                return S_FALSE;
            }
            HalqDsaCouplingEnum coupling{};
            repcap::ChannelItem(c.Model(), c.name).Coupling.get(coupling);
            const std::optional<LONG> mapped = repcap::MapOut(kCoupling, coupling);
            if (!mapped) {
                refused = coupling;
                return S_FALSE;
            }
            *val = *mapped;
            return S_OK;
        });
        return Refusal(result, noChannel, refused);
    }
    // The channel search comes first: on a source that is no channel every value is message 10.
    HRESULT IIviDigitizerTriggerSource_put_Coupling(LONG val)
    {
        bool noChannel = false;
        std::optional<LONG> refused;
        const HRESULT result = repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
            if (!IsChannelName(c)) {
                noChannel = true;
                return S_FALSE;
            }
            const std::optional<LONG> mapped = repcap::MapIn(kCoupling, val);
            if (!mapped) {
                refused = val;
                return S_FALSE;
            }
            repcap::ChannelItem(c.Model(), c.name).Coupling.put(static_cast<HalqDsaCouplingEnum>(*mapped));
            return S_OK;
        });
        return Refusal(result, noChannel, refused);
    }

    // Type: the edge type 1, the only one, read without the model; writing 1 changes nothing and
    // any other value is message 8. Named after the driver object's bodies of the same behaviour.
    HALQ_REPCAP_FIXED(IIviLxiSyncTriggerAlarms, Count, LONG, 1)
    HRESULT IIviScopeAcquisition_put_NumberOfPointsMin(LONG val)
    {
        return val == 1 ? S_OK : repcap::RefuseValue(*this, val);
    }

protected:
    // Edge Configure: the entry put_Level of interface Source on this object, then, when it
    // succeeded, the entry put_Slope of Edge; each a whole entry nested in this one. A level
    // written stays written when the slope is refused.
    template <class Source, class Edge>
    HRESULT ConfigureEdge(double Level, LONG Slope)
    {
        X& self = static_cast<X&>(*this);
        const HRESULT level = static_cast<Source&>(self).put_Level(Level);
        return FAILED(level) ? level : static_cast<Edge&>(self).put_Slope(Slope);
    }

private:
    // The reports are made once the model items are let go, as the mapped cells do.
    HRESULT Refusal(HRESULT result, bool noChannel, const std::optional<LONG>& refused)
    {
        if (noChannel)
            return this->ReportPropertyNotSupported();
        return refused ? repcap::RefuseValue(*this, *refused) : result;
    }
};

} // namespace ivisource
