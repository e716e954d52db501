#pragma once

// How the alarm, arm-source, trigger-source and event objects, and the IVI digitizer views of the
// sources, find their model item: by the object's physical name in the model's collection, again
// on every call. The collections refuse an unknown name themselves (0x80047067 for alarms and
// sources, 0x80047065 for events); a null entry is refused the same way.

#include <cstdint>
#include <string>

#include "COM/HalqDsa/ModelParts.h"
#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "transport/HalqException.h"

namespace repcap {

[[noreturn]] inline void RefuseUnknownPhysicalName()
{
    throw Corvane::HalqException(static_cast<int32_t>(0x80047067U), "Unknown physical repeated capability selector.");
}

inline LibDsaAlarm& AlarmItem(LibDsa& m, const std::string& name)
{
    LibDsaAlarm* alarm = Alarms(m).Item.get(name);
    if (alarm == nullptr)
        RefuseUnknownPhysicalName();
    return *alarm;
}

inline LibDsaArmSource& ArmSourceItem(LibDsa& m, const std::string& name)
{
    LibDsaArmSource* source = Arm(m).Sources->Item.get(name);
    if (source == nullptr)
        RefuseUnknownPhysicalName();
    return *source;
}

inline LibDsaTriggerSource& TriggerSourceItem(LibDsa& m, const std::string& name)
{
    LibDsaTriggerSource* source = Trigger(m).Sources->Item.get(name);
    if (source == nullptr)
        RefuseUnknownPhysicalName();
    return *source;
}

inline LibDsaEvent& EventItem(LibDsa& m, const std::string& name)
{
    LibDsaEvent* event = Events(m).Item.get(name);
    if (event == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *event;
}

// The RPM part the arm source owns.
inline LibDsaArmSourceRpm& RpmPart(LibDsaArmSource& source)
{
    if (source.Rpm == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80044000U),
                                     "An internal error has occurred: the arm source has no RPM settings.");
    return *source.Rpm;
}

} // namespace repcap
