#pragma once

// The driver object's arm, trigger, event and LXI sync interfaces as their tables of members read,
// typed here row by row (never read back from the production tables), with what replaces a
// member's own body and a way to call each member as a client does.

#include <vector>

#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/iface/Events.h"
#include "COM/iface/LxiSync.h"
#include "COM/iface/TriggerArm.h"

namespace triggerrows {

using systemrows::Invoke;
using systemrows::Invoker;
using systemrows::Outcome;
using systemrows::Parameter;

struct Member {
    const char* name;
    LONG dispid;
    bool checksConnection;
    std::vector<Parameter> parameters;
    Invoker call;
    CellKind target = CellKind::None; // what runs instead of the member's own body
    const char* targetName = "";
};

struct Interface {
    const char* name;
    IID iid;
    std::span<const MemberDescriptor> descriptors;
    std::vector<Member> members;
};

inline std::vector<Interface> Interfaces()
{
    using K = ParameterKind;
    using T = CellKind;
    constexpr LONG b = 0x60010000;
    const Parameter outText{K::OutString, "val", true, true};
    const Parameter inText{K::InString, "val", false, false};
    const Parameter outBoolean{K::OutBoolean, "val", true, true};
    const Parameter inBoolean{K::InBoolean, "val", false, false};
    const Parameter outDouble{K::OutDouble, "val", true, true};
    const Parameter inDouble{K::InDouble, "val", false, false};
    const Parameter outLong{K::OutInt32, "val", true, true};
    const Parameter inLong{K::InInt32, "val", false, false};
    const Parameter index{K::InInt32, "Index", false, false};
    const Parameter name{K::InString, "Name", false, false};
    const Parameter object{K::OutInterface, "val", true, true};
    const Parameter eventName{K::InString, "EventName", false, false};
    const Parameter sourceName{K::InString, "SourceName", false, false};
    const Parameter alarmName{K::InString, "AlarmName", false, false};
    const std::vector<Parameter> time{{K::OutDouble, "TimeSeconds", true, false},
                                      {K::OutDouble, "TimeFractional", true, false}};
    const char* method = "ReportMethodNotSupported";
    const char* property = "ReportPropertyNotSupported";
    return {
        {"IHalqDsaArm",
         IID_IHalqDsaArm,
         kIHalqDsaArmMembers,
         {
             {"SendSoftwareArm", b + 0, true, {}, &Invoke<&IHalqDsaArm::SendSoftwareArm>},
             {"get_Sources", b + 1, false, {object}, &Invoke<&IHalqDsaArm::get_Sources>},
             {"get_ArmCount", b + 2, true, {outLong}, &Invoke<&IHalqDsaArm::get_ArmCount>},
             {"put_ArmCount", b + 2, true, {inLong}, &Invoke<&IHalqDsaArm::put_ArmCount>},
             {"get_Delay", b + 4, true, {outDouble}, &Invoke<&IHalqDsaArm::get_Delay>},
             {"put_Delay", b + 4, true, {inDouble}, &Invoke<&IHalqDsaArm::put_Delay>},
             {"get_SourceOperator", b + 6, true, {outLong}, &Invoke<&IHalqDsaArm::get_SourceOperator>},
             {"put_SourceOperator", b + 6, true, {inLong}, &Invoke<&IHalqDsaArm::put_SourceOperator>},
         }},
        {"IHalqDsaArmSources",
         IID_IHalqDsaArmSources,
         kIHalqDsaArmSourcesMembers,
         {
             {"DisableAll", b + 0, true, {}, &Invoke<&IHalqDsaArmSources::DisableAll>},
             {"get_Count", b + 1, true, {outLong}, &Invoke<&IHalqDsaArmSources::get_Count>},
             {"get_Item", b + 2, true, {name, object}, &Invoke<&IHalqDsaArmSources::get_Item>},
             {"get_Name", b + 3, true, {index, outText}, &Invoke<&IHalqDsaArmSources::get_Name>},
         }},
        {"IHalqDsaTrigger",
         IID_IHalqDsaTrigger,
         kIHalqDsaTriggerMembers,
         {
             {"SendSoftwareTrigger", b + 0, true, {}, &Invoke<&IHalqDsaTrigger::SendSoftwareTrigger>},
             {"get_Sources", b + 1, false, {object}, &Invoke<&IHalqDsaTrigger::get_Sources>},
             {"get_Delay", b + 2, true, {outDouble}, &Invoke<&IHalqDsaTrigger::get_Delay>},
             {"put_Delay", b + 2, true, {inDouble}, &Invoke<&IHalqDsaTrigger::put_Delay>},
             {"get_Holdoff", b + 4, true, {outDouble}, &Invoke<&IHalqDsaTrigger::get_Holdoff>},
             {"put_Holdoff", b + 4, true, {inDouble}, &Invoke<&IHalqDsaTrigger::put_Holdoff>},
             {"get_SourceOperator", b + 6, true, {outLong}, &Invoke<&IHalqDsaTrigger::get_SourceOperator>},
             {"put_SourceOperator", b + 6, true, {inLong}, &Invoke<&IHalqDsaTrigger::put_SourceOperator>},
             {"get_TriggerCount", b + 8, true, {outLong}, &Invoke<&IHalqDsaTrigger::get_TriggerCount>},
             {"put_TriggerCount", b + 8, true, {inLong}, &Invoke<&IHalqDsaTrigger::put_TriggerCount>},
             {"get_MaxQueueSize", b + 10, true, {outLong}, &Invoke<&IHalqDsaTrigger::get_MaxQueueSize>},
             {"put_MaxQueueSize", b + 10, true, {inLong}, &Invoke<&IHalqDsaTrigger::put_MaxQueueSize>},
             {"get_QueueEnabled", b + 12, true, {outBoolean}, &Invoke<&IHalqDsaTrigger::get_QueueEnabled>},
             {"put_QueueEnabled", b + 12, true, {inBoolean}, &Invoke<&IHalqDsaTrigger::put_QueueEnabled>},
         }},
        {"IHalqDsaTriggerSources",
         IID_IHalqDsaTriggerSources,
         kIHalqDsaTriggerSourcesMembers,
         {
             {"DisableAll", b + 0, true, {}, &Invoke<&IHalqDsaTriggerSources::DisableAll>},
             {"get_Count", b + 1, true, {outLong}, &Invoke<&IHalqDsaTriggerSources::get_Count>},
             {"get_Item", b + 2, true, {name, object}, &Invoke<&IHalqDsaTriggerSources::get_Item>},
             {"get_Name", b + 3, true, {index, outText}, &Invoke<&IHalqDsaTriggerSources::get_Name>},
         }},
        {"IHalqDsaEvents",
         IID_IHalqDsaEvents,
         kIHalqDsaEventsMembers,
         {
             {"Add", b + 0, true, {eventName}, &Invoke<&IHalqDsaEvents::Add>},
             {"DisableAll", b + 1, true, {}, &Invoke<&IHalqDsaEvents::DisableAll>},
             {"Remove", b + 2, true, {eventName}, &Invoke<&IHalqDsaEvents::Remove>},
             {"Pulse", b + 3, true, {{K::InString, "ListOfEvents", false, false}}, &Invoke<&IHalqDsaEvents::Pulse>},
             {"get_Count", b + 4, true, {outLong}, &Invoke<&IHalqDsaEvents::get_Count>},
             {"get_Item", b + 5, true, {name, object}, &Invoke<&IHalqDsaEvents::get_Item>},
             {"get_Name", b + 6, true, {index, outText}, &Invoke<&IHalqDsaEvents::get_Name>},
             {"get_ListOfSources", b + 7, true, {outText}, &Invoke<&IHalqDsaEvents::get_ListOfSources>},
             {"get_WiredOrBiasMode", b + 8, true, {outLong}, &Invoke<&IHalqDsaEvents::get_WiredOrBiasMode>},
             {"put_WiredOrBiasMode", b + 8, true, {inLong}, &Invoke<&IHalqDsaEvents::put_WiredOrBiasMode>},
         }},
        {"IIviLxiSync",
         IID_IIviLxiSync,
         kIIviLxiSyncMembers,
         {
             {"get_Arm", 0, false, {object}, &Invoke<&IIviLxiSync::get_Arm>},
             {"get_EventLog", 0, false, {object}, &Invoke<&IIviLxiSync::get_EventLog>},
             {"get_Events", 0, false, {object}, &Invoke<&IIviLxiSync::get_Events>},
             {"get_Time", 0, false, {object}, &Invoke<&IIviLxiSync::get_Time>},
             {"get_Trigger", 0, false, {object}, &Invoke<&IIviLxiSync::get_Trigger>},
         }},
        {"IIviLxiSyncArm",
         IID_IIviLxiSyncArm,
         kIIviLxiSyncArmMembers,
         {
             {"get_Sources", 0, false, {object}, &Invoke<&IIviLxiSyncArm::get_Sources>},
             {"get_ArmCount", 0, true, {outLong}, &Invoke<&IIviLxiSyncArm::get_ArmCount>, T::Delegate,
              "IHalqDsaArm::get_ArmCount"},
             {"put_ArmCount", 0, true, {inLong}, &Invoke<&IIviLxiSyncArm::put_ArmCount>, T::Delegate,
              "IHalqDsaArm::put_ArmCount"},
             {"get_Delay", 0, true, {outDouble}, &Invoke<&IIviLxiSyncArm::get_Delay>, T::Delegate,
              "IHalqDsaArm::get_Delay"},
             {"put_Delay", 0, true, {inDouble}, &Invoke<&IIviLxiSyncArm::put_Delay>, T::Delegate,
              "IHalqDsaArm::put_Delay"},
             {"get_Alarms", 0, false, {object}, &Invoke<&IIviLxiSyncArm::get_Alarms>},
         }},
        {"IIviLxiSyncArmSources",
         IID_IIviLxiSyncArmSources,
         kIIviLxiSyncArmSourcesMembers,
         {
             {"Add", 0, true, {sourceName}, &Invoke<&IIviLxiSyncArmSources::Add>, T::Shared, method},
             {"Remove", 0, true, {sourceName}, &Invoke<&IIviLxiSyncArmSources::Remove>, T::Shared, method},
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncArmSources::DisableAll>, T::Body,
              "IHalqDsaArmSources_DisableAll"},
             {"RemoveAllCustomArmSources", 0, true, {}, &Invoke<&IIviLxiSyncArmSources::RemoveAllCustomArmSources>,
              T::Shared, method},
             {"get_Count", 0, true, {outLong}, &Invoke<&IIviLxiSyncArmSources::get_Count>, T::Body,
              "IHalqDsaArmSources_get_Count"},
             {"get_Item", 0, true, {name, object}, &Invoke<&IIviLxiSyncArmSources::get_Item>},
             {"get_Name", 0, true, {index, outText}, &Invoke<&IIviLxiSyncArmSources::get_Name>, T::Body,
              "IHalqDsaArmSources_get_Name"},
             {"get_OrEnabled", 0, true, {outBoolean}, &Invoke<&IIviLxiSyncArmSources::get_OrEnabled>},
             {"put_OrEnabled", 0, true, {inBoolean}, &Invoke<&IIviLxiSyncArmSources::put_OrEnabled>},
         }},
        {"IIviLxiSyncArmAlarms",
         IID_IIviLxiSyncArmAlarms,
         kIIviLxiSyncArmAlarmsMembers,
         {
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncArmAlarms::DisableAll>},
             {"Add", 0, true, {alarmName}, &Invoke<&IIviLxiSyncArmAlarms::Add>, T::Shared, method},
             {"Remove", 0, true, {alarmName}, &Invoke<&IIviLxiSyncArmAlarms::Remove>, T::Shared, method},
             {"RemoveAllCustomArmAlarms", 0, true, {}, &Invoke<&IIviLxiSyncArmAlarms::RemoveAllCustomArmAlarms>,
              T::Shared, method},
             {"get_Count", 0, true, {outLong}, &Invoke<&IIviLxiSyncArmAlarms::get_Count>},
             {"get_Item", 0, true, {name, object}, &Invoke<&IIviLxiSyncArmAlarms::get_Item>},
             {"get_Name", 0, true, {index, outText}, &Invoke<&IIviLxiSyncArmAlarms::get_Name>},
         }},
        {"IIviLxiSyncEventLog",
         IID_IIviLxiSyncEventLog,
         kIIviLxiSyncEventLogMembers,
         {
             {"Clear", 0, true, {}, &Invoke<&IIviLxiSyncEventLog::Clear>, T::Shared, method},
             {"GetNextEntry", 0, true, {outText}, &Invoke<&IIviLxiSyncEventLog::GetNextEntry>, T::Shared, method},
             {"get_EntryCount", 0, true, {outLong}, &Invoke<&IIviLxiSyncEventLog::get_EntryCount>, T::Shared,
              property},
             {"get_Enabled", 0, true, {outBoolean}, &Invoke<&IIviLxiSyncEventLog::get_Enabled>, T::Shared, property},
             {"put_Enabled", 0, true, {inBoolean}, &Invoke<&IIviLxiSyncEventLog::put_Enabled>, T::Shared, property},
         }},
        {"IIviLxiSyncEvents",
         IID_IIviLxiSyncEvents,
         kIIviLxiSyncEventsMembers,
         {
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncEvents::DisableAll>, T::Delegate,
              "IHalqDsaEvents::DisableAll"},
             {"Add", 0, true, {eventName}, &Invoke<&IIviLxiSyncEvents::Add>, T::Delegate, "IHalqDsaEvents::Add"},
             {"Remove", 0, true, {eventName}, &Invoke<&IIviLxiSyncEvents::Remove>, T::Delegate,
              "IHalqDsaEvents::Remove"},
             {"RemoveAllCustomEvents", 0, true, {}, &Invoke<&IIviLxiSyncEvents::RemoveAllCustomEvents>},
             {"get_Count", 0, true, {outLong}, &Invoke<&IIviLxiSyncEvents::get_Count>, T::Body,
              "IHalqDsaEvents_get_Count"},
             {"get_Item", 0, true, {name, object}, &Invoke<&IIviLxiSyncEvents::get_Item>},
             {"get_Name", 0, true, {index, outText}, &Invoke<&IIviLxiSyncEvents::get_Name>, T::Body,
              "IHalqDsaEvents_get_Name"},
             {"get_WiredOrBiasMode", 0, true, {outLong}, &Invoke<&IIviLxiSyncEvents::get_WiredOrBiasMode>,
              T::Delegate, "IHalqDsaEvents::get_WiredOrBiasMode"},
             {"put_WiredOrBiasMode", 0, true, {inLong}, &Invoke<&IIviLxiSyncEvents::put_WiredOrBiasMode>,
              T::Delegate, "IHalqDsaEvents::put_WiredOrBiasMode"},
         }},
        {"IIviLxiSyncTime",
         IID_IIviLxiSyncTime,
         kIIviLxiSyncTimeMembers,
         {
             // Both [out] doubles are checked, TimeSeconds first, and neither is cleared.
             {"GetSystemTime", 0, true, time, &Invoke<&IIviLxiSyncTime::GetSystemTime>, T::Delegate,
              "IHalqDsaTime::GetSystemTime"},
             {"get_IsMaster", 0, true, {outBoolean}, &Invoke<&IIviLxiSyncTime::get_IsMaster>, T::Delegate,
              "IHalqDsaTime::get_IsMaster"},
             {"get_IsSynchronized", 0, true, {outBoolean}, &Invoke<&IIviLxiSyncTime::get_IsSynchronized>,
              T::Delegate, "IHalqDsaTime::get_IsSynchronized"},
         }},
        {"IIviLxiSyncTrigger",
         IID_IIviLxiSyncTrigger,
         kIIviLxiSyncTriggerMembers,
         {
             {"get_Sources", 0, false, {object}, &Invoke<&IIviLxiSyncTrigger::get_Sources>},
             {"get_TriggerCount", 0, true, {outLong}, &Invoke<&IIviLxiSyncTrigger::get_TriggerCount>, T::Delegate,
              "IHalqDsaTrigger::get_TriggerCount"},
             {"put_TriggerCount", 0, true, {inLong}, &Invoke<&IIviLxiSyncTrigger::put_TriggerCount>, T::Delegate,
              "IHalqDsaTrigger::put_TriggerCount"},
             {"get_Alarms", 0, false, {object}, &Invoke<&IIviLxiSyncTrigger::get_Alarms>},
             {"get_TriggerSource", 0, true, {outText}, &Invoke<&IIviLxiSyncTrigger::get_TriggerSource>},
             {"put_TriggerSource", 0, true, {inText}, &Invoke<&IIviLxiSyncTrigger::put_TriggerSource>},
         }},
        {"IIviLxiSyncTriggerSources",
         IID_IIviLxiSyncTriggerSources,
         kIIviLxiSyncTriggerSourcesMembers,
         {
             {"Add", 0, true, {sourceName}, &Invoke<&IIviLxiSyncTriggerSources::Add>, T::Shared, method},
             {"Remove", 0, true, {sourceName}, &Invoke<&IIviLxiSyncTriggerSources::Remove>, T::Shared, method},
             {"RemoveAllCustomTriggerSources", 0, true, {},
              &Invoke<&IIviLxiSyncTriggerSources::RemoveAllCustomTriggerSources>, T::Shared, method},
             {"get_Count", 0, true, {outLong}, &Invoke<&IIviLxiSyncTriggerSources::get_Count>, T::Body,
              "IHalqDsaTriggerSources_get_Count"},
             {"get_Item", 0, true, {name, object}, &Invoke<&IIviLxiSyncTriggerSources::get_Item>},
             {"get_Name", 0, true, {index, outText}, &Invoke<&IIviLxiSyncTriggerSources::get_Name>, T::Body,
              "IHalqDsaTriggerSources_get_Name"},
         }},
        {"IIviLxiSyncTriggerAlarms",
         IID_IIviLxiSyncTriggerAlarms,
         kIIviLxiSyncTriggerAlarmsMembers,
         {
             {"Add", 0, true, {alarmName}, &Invoke<&IIviLxiSyncTriggerAlarms::Add>, T::Shared, method},
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncTriggerAlarms::DisableAll>, T::Body,
              "IIviLxiSyncArmAlarms_DisableAll"},
             {"Remove", 0, true, {alarmName}, &Invoke<&IIviLxiSyncTriggerAlarms::Remove>, T::Shared, method},
             {"RemoveAllTriggerAlarms", 0, true, {}, &Invoke<&IIviLxiSyncTriggerAlarms::RemoveAllTriggerAlarms>,
              T::Shared, method},
             {"get_Count", 0, true, {outLong}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Count>},
             {"get_Item", 0, true, {name, object}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Item>},
             {"get_Name", 0, true, {index, outText}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Name>},
         }},
    };
}

} // namespace triggerrows
