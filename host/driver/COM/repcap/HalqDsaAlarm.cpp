/*
 * Lists the interfaces each of the three alarm classes answers for and compiles their wrappers in
 * this one place. Each class offers error information plus its own view of the alarm; only the
 * trigger view has a body here.
 */
#include "COM/repcap/HalqDsaAlarm.h"

std::span<const platform::com::ComInterfaceEntry> HalqDsaAlarm::InterfaceMap()
{
    using platform::com::ComEntry;
    // Static because the returned span only points at the array. ISupportErrorInfo stands first,
    // and the first entry serves as the object's identity.
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaAlarm, ISupportErrorInfo>(),
        ComEntry<HalqDsaAlarm, IHalqDsaAlarm>(),
    };
    return map;
}

std::span<const platform::com::ComInterfaceEntry> HalqDsaArmAlarm::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaArmAlarm, ISupportErrorInfo>(),
        ComEntry<HalqDsaArmAlarm, IIviLxiSyncArmAlarm>(),
    };
    return map;
}

std::span<const platform::com::ComInterfaceEntry> HalqDsaTriggerAlarm::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaTriggerAlarm, ISupportErrorInfo>(),
        ComEntry<HalqDsaTriggerAlarm, IIviLxiSyncTriggerAlarm>(),
    };
    return map;
}

HRESULT HalqDsaTriggerAlarm::IIviLxiSyncTriggerAlarm_Configure(double TimeSeconds, double TimeFraction, double Period,
                                                               LONG RepeatCount)
{
    return repcap::Run(*this, [&](const repcap::BodyContext& c) {
        // This interface has no enabled argument while the model's Configure needs one, so the
        // current state is read and passed back: an alarm that was off stays off.
        bool enabled = false;
        repcap::AlarmItem(c.Model(), c.name).Enabled.get(enabled);
        repcap::AlarmItem(c.Model(), c.name).Configure(enabled, TimeSeconds, TimeFraction, Period, RepeatCount);
        return S_OK;
    });
}

// The wrappers of the classes' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaAlarm, IHalqDsaAlarm)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaArmAlarm, IIviLxiSyncArmAlarm)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaTriggerAlarm, IIviLxiSyncTriggerAlarm)
