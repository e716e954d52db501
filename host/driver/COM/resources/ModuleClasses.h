#pragma once

// The driver's 16 COM classes as the server registers them: class id, class name, ProgIDs,
// description and registration script. The one table both the server's registration and the
// repeated-capability classes' traits read, so a class's ProgID is written once.

#include <iterator>
#include <string_view>

#include "COM/resources/HalqDsaIds.h"

struct ModuleClass {
    const CLSID* clsid;
    const char* coclass;         // "HalqDsaChannel"
    const char* progIdStem;      // "HalqDsa.Channel"
    const char* versionedProgId; // "HalqDsa.Channel.1"
    const char* description;     // "HalqDsaChannel Class"
    int resource;                // the registration script's resource id
};

// In the order of the object map.
inline constexpr ModuleClass kModuleClasses[] = {
    {&CLSID_HalqDsaDevice, "HalqDsaDevice", "HalqDsa.Device", "HalqDsa.Device.1", "HalqDsaDevice Class", 118},
    {&CLSID_HalqDsaAlarm, "HalqDsaAlarm", "HalqDsa.Alarm", "HalqDsa.Alarm.1", "HalqDsaAlarm Class", 117},
    {&CLSID_HalqDsaInternalReference, "HalqDsaInternalReference", "HalqDsa.InternalReference",
     "HalqDsa.InternalReference.1", "HalqDsaInternalReference Class", 116},
    {&CLSID_HalqDsaDioChannel, "HalqDsaDioChannel", "HalqDsa.DioChannel", "HalqDsa.DioChannel.1",
     "HalqDsaDioChannel Class", 115},
    {&CLSID_HalqDsaTachChannel, "HalqDsaTachChannel", "HalqDsa.TachChannel", "HalqDsa.TachChannel.1",
     "HalqDsaTachChannel Class", 114},
    {&CLSID_HalqDsaDacChannel, "HalqDsaDacChannel", "HalqDsa.DacChannel", "HalqDsa.DacChannel.1",
     "HalqDsaDacChannel Class", 113},
    {&CLSID_HalqDsaIviScopeChannel, "HalqDsaIviScopeChannel", "HalqDsa.IviScopeChannel", "HalqDsa.IviScopeChannel.1",
     "HalqDsaIviScopeChannel Class", 111},
    {&CLSID_HalqDsaIviDigitizerArmSource, "HalqDsaIviDigitizerArmSource", "HalqDsa.IviDigitizerArmSource",
     "HalqDsa.IviDigitizerArmSource.1", "HalqDsaIviDigitizerArmSource Class", 110},
    {&CLSID_HalqDsaIviDigitizerTriggerSource, "HalqDsaIviDigitizerTriggerSource", "HalqDsa.IviDigitizerTriggerSource",
     "HalqDsa.IviDigitizerTriggerSource.1", "HalqDsaIviDigitizerTriggerSource Class", 109},
    {&CLSID_HalqDsaChannel, "HalqDsaChannel", "HalqDsa.Channel", "HalqDsa.Channel.1", "HalqDsaChannel Class", 108},
    {&CLSID_HalqDsaEvent, "HalqDsaEvent", "HalqDsa.Event", "HalqDsa.Event.1", "HalqDsaEvent Class", 107},
    {&CLSID_HalqDsaTriggerSource, "HalqDsaTriggerSource", "HalqDsa.TriggerSource", "HalqDsa.TriggerSource.1",
     "HalqDsaTriggerSource Class", 106},
    {&CLSID_HalqDsaTriggerAlarm, "HalqDsaTriggerAlarm", "HalqDsa.TriggerAlarm", "HalqDsa.TriggerAlarm.1",
     "HalqDsaTriggerAlarm Class", 105},
    {&CLSID_HalqDsaArmSource, "HalqDsaArmSource", "HalqDsa.ArmSource", "HalqDsa.ArmSource.1",
     "HalqDsaArmSource Class", 104},
    {&CLSID_HalqDsaArmAlarm, "HalqDsaArmAlarm", "HalqDsa.ArmAlarm", "HalqDsa.ArmAlarm.1", "HalqDsaArmAlarm Class",
     103},
    {&CLSID_HalqDsa, "HalqDsa", "HalqDsa.HalqDsa", "HalqDsa.HalqDsa.1", "HalqDsa Class", 102},
};
static_assert(std::size(kModuleClasses) == 16);

// The row of a class name; a name without one does not compile where it is a constant.
constexpr const ModuleClass& ModuleClassOf(std::string_view coclass)
{
    for (const ModuleClass& c : kModuleClasses)
        if (coclass == c.coclass)
            return c;
    throw "no such class in the module's class table";
}
