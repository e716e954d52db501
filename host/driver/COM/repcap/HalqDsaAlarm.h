#pragma once

// The three objects of one alarm name: the driver's alarm (IHalqDsaAlarm), the arm alarm and the
// trigger alarm (the IVI LXI sync views). All three reach the same model alarm, looked up by the
// object's name on every call, through one set of bodies: a value written through one view reads
// back through the others.

#include "COM/iface/AlarmViews.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/repcap/SourceLookups.h"

// The driver alarm's bodies, for each class of the three that serves them (X, the final class).
template <class X>
class AlarmBodies {
public:
    HRESULT IHalqDsaAlarm_Configure(VARIANT_BOOL Enabled, double TimeSeconds, double TimeFraction, double Period,
                                    LONG RepeatCount)
    {
        return repcap::CallModel<repcap::AlarmItem>(self(), [&](LibDsaAlarm& alarm) {
            alarm.Configure(Enabled != VARIANT_FALSE, TimeSeconds, TimeFraction, Period, RepeatCount);
        });
    }
#define HALQ_ALARM_PROPERTY(P, Com)                                                                          \
    HRESULT IHalqDsaAlarm_get_##P(Com* val)                                                                  \
    {                                                                                                        \
        return repcap::GetProperty<repcap::AlarmItem, repcap::Whole<LibDsaAlarm>, &LibDsaAlarm::P>(self(), val); \
    }                                                                                                        \
    HRESULT IHalqDsaAlarm_put_##P(Com val)                                                                   \
    {                                                                                                        \
        return repcap::PutProperty<repcap::AlarmItem, repcap::Whole<LibDsaAlarm>, &LibDsaAlarm::P>(self(), val); \
    }
    HALQ_ALARM_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_ALARM_PROPERTY(Period, double)
    HALQ_ALARM_PROPERTY(RepeatCount, LONG)
    HALQ_ALARM_PROPERTY(TimeFraction, double)
    HALQ_ALARM_PROPERTY(TimeSeconds, double)
#undef HALQ_ALARM_PROPERTY

protected:
    AlarmBodies() = default;
    ~AlarmBodies() = default;

private:
    X& self() { return static_cast<X&>(*this); }
};

class HalqDsaAlarm : public _RepCap<HalqDsaAlarm>,
                     public AlarmBodies<HalqDsaAlarm>,
                     public Wrappers_IHalqDsaAlarm<HalqDsaAlarm> {
public:
    HALQDSA_REPCAP_TRAITS(Alarm)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();
};

class HalqDsaArmAlarm : public _RepCap<HalqDsaArmAlarm>,
                        public AlarmBodies<HalqDsaArmAlarm>,
                        public Wrappers_IIviLxiSyncArmAlarm<HalqDsaArmAlarm> {
public:
    HALQDSA_REPCAP_TRAITS(ArmAlarm)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();
};

class HalqDsaTriggerAlarm : public _RepCap<HalqDsaTriggerAlarm>,
                            public AlarmBodies<HalqDsaTriggerAlarm>,
                            public Wrappers_IIviLxiSyncTriggerAlarm<HalqDsaTriggerAlarm> {
public:
    HALQDSA_REPCAP_TRAITS(TriggerAlarm)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // Reads the alarm's enabled state, then writes it back with the four values: two lookups, two
    // requests, nothing holds the alarm between them. A failed read writes nothing.
    HRESULT IIviLxiSyncTriggerAlarm_Configure(double TimeSeconds, double TimeFraction, double Period,
                                              LONG RepeatCount);
};
