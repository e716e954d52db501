/*
 * Holds the expected rows for two families of interfaces: the IHalqDsa ones, whose members run
 * their own bodies, and the IIviLxiSync ones, many of whose members are served by something else.
 * Each row therefore carries, besides id, connection check and parameters, the kind and name of
 * what runs in place of the body. Calls go through the Invoke, Slot and Outcome machinery of
 * systemrows, so null masks and junk work the same way here. Interfaces returns a new table at
 * each call, with rows in the order of the production descriptors they stand beside.
 */
#pragma once

// The driver object's arm, trigger, event and LXI sync interfaces as their tables of members read,
// typed here row by row (never read back from the production tables), with what replaces a
// member's own body and a way to call each member as a client does.

#include <vector>

#include "COM/HalqDsa/tests/ParameterRows.h"
#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/iface/Events.h"
#include "COM/iface/LxiSync.h"
#include "COM/iface/TriggerArm.h"

namespace triggerrows {

using systemrows::Invoke;
using systemrows::Invoker;
using systemrows::Outcome;
using systemrows::Parameter;

// A separate type from systemrows::Member: it has no simulation row but adds a target. It cannot
// be handed to ExpectDescriptorsAsTyped, which takes the other type and expects every target to be
// None.
struct Member {
    // The member's name with its get_ or put_ prefix, which is what tells apart the two rows of a
    // property that share an id.
    const char* name;
    // In the IHalqDsa interfaces this is the first id plus the row's index, with a put_ row
    // reusing the id of its get_ row: get_Delay and put_Delay of IHalqDsaTrigger are rows 2 and 3,
    // both with offset 2, and get_Holdoff follows with 4. Every IIviLxiSync row has 0, so an id
    // does not identify a member there.
    LONG dispid;
    // False only for getters that hand out another object, such as get_Sources, get_Alarms and the
    // five members of IIviLxiSync. They can be navigated without a connection. The reverse does
    // not hold: get_Item also returns an object, but it checks. Every row with a target other than
    // None has true.
    bool checksConnection;
    // Listed in call order, so entry N goes with bit N of the null mask. In get_Name the index is
    // entry 0 and the text is entry 1, so mask 2 passes a null text pointer, while mask 1 changes
    // nothing because the index is a value.
    std::vector<Parameter> parameters;
    // Always the row's own member, even where a target is set, so a call enters through the
    // interface a client would use and reaches the target from there.
    Invoker call;
    // The default lets a row for a member with its own body end after the call pointer. The field
    // has to stay behind call, since the rows are filled by position.
    CellKind target = CellKind::None; // what runs instead of the member's own body
    // The spelling follows the kind. Delegate names a member as "IHalqDsaArm::get_Delay", Body
    // names a function with an underscore as in "IHalqDsaEvents_get_Count", and Shared uses one of
    // the two kReport constants, for methods or for properties. It stays empty when target is
    // None.
    const char* targetName = "";
};

// Has no onDriver flag, unlike systemrows::Interface, because the interfaces listed here are those
// of the driver object itself.
struct Interface {
    const char* name;
    IID iid;
    // Only a view of the production array, which must outlive this object. It is the side to be
    // checked, so the members below must not be filled from it.
    std::span<const MemberDescriptor> descriptors;
    // One row per descriptor and in the same order, so that the two can be walked with a single
    // index.
    std::vector<Member> members;
};

// To add a row, place it where its descriptor stands in the production table, and give it a target
// only if something other than its own body runs. When an IHalqDsa member changes its parameters,
// look for the IIviLxiSync rows that name it as their target, because they type the same
// parameters again.
inline std::vector<Interface> Interfaces()
{
    using namespace parameterrows;
    using K = ParameterKind;
    using T = CellKind;
    // Used by the five IHalqDsa interfaces, each counting from offset 0 again. The IIviLxiSync
    // rows write a plain 0 instead.
    constexpr LONG b = kFirstDispid;
    // Shared by Add and Remove in both event interfaces. Pulse takes a parameter named
    // ListOfEvents, so its row types that one in place.
    const Parameter eventName{K::InString, "EventName", false, false};
    // For Add and Remove of the arm and the trigger sources in the IIviLxiSync family; the
    // IHalqDsa source collections have neither member.
    const Parameter sourceName{K::InString, "SourceName", false, false};
    // For Add and Remove of the arm and the trigger alarms, all four of which end in the shared
    // "method not supported" report.
    const Parameter alarmName{K::InString, "AlarmName", false, false};
    // The same two entries, in the same order, as the GetSystemTime row of IHalqDsaTime in
    // systemrows, the member this list's only user delegates to. The flags true and false mean
    // that a null pointer is noticed and the caller's value is not cleared first.
    const std::vector<Parameter> time{{K::OutDouble, "TimeSeconds", true, false},
                                      {K::OutDouble, "TimeFractional", true, false}};
    // As an example, get_ArmCount of IIviLxiSyncArm has id 0, checks the connection, takes one
    // LONG output and delegates to IHalqDsaArm::get_ArmCount, whose own row has offset 2 and no
    // target. Within one collection the targets can differ: the IIviLxiSync sources take get_Count
    // and get_Name from the IHalqDsa bodies, but get_Item has its own body in every collection.
    // DisableAll of the trigger alarms runs the body of the arm alarms, while their get_Count,
    // get_Item and get_Name run their own.
    return {
        {"IHalqDsaArm",
         IID_IHalqDsaArm,
         kIHalqDsaArmMembers,
         {
             {"SendSoftwareArm", b + 0, true, {}, &Invoke<&IHalqDsaArm::SendSoftwareArm>},
             {"get_Sources", b + 1, false, {kOutObject}, &Invoke<&IHalqDsaArm::get_Sources>},
             {"get_ArmCount", b + 2, true, {kOutLong}, &Invoke<&IHalqDsaArm::get_ArmCount>},
             {"put_ArmCount", b + 2, true, {kInLong}, &Invoke<&IHalqDsaArm::put_ArmCount>},
             {"get_Delay", b + 4, true, {kOutDouble}, &Invoke<&IHalqDsaArm::get_Delay>},
             {"put_Delay", b + 4, true, {kInDouble}, &Invoke<&IHalqDsaArm::put_Delay>},
             {"get_SourceOperator", b + 6, true, {kOutLong}, &Invoke<&IHalqDsaArm::get_SourceOperator>},
             {"put_SourceOperator", b + 6, true, {kInLong}, &Invoke<&IHalqDsaArm::put_SourceOperator>},
         }},
        {"IHalqDsaArmSources",
         IID_IHalqDsaArmSources,
         kIHalqDsaArmSourcesMembers,
         {
             {"DisableAll", b + 0, true, {}, &Invoke<&IHalqDsaArmSources::DisableAll>},
             {"get_Count", b + 1, true, {kOutLong}, &Invoke<&IHalqDsaArmSources::get_Count>},
             {"get_Item", b + 2, true, {kName, kOutObject}, &Invoke<&IHalqDsaArmSources::get_Item>},
             {"get_Name", b + 3, true, {kIndex, kOutText}, &Invoke<&IHalqDsaArmSources::get_Name>},
         }},
        {"IHalqDsaTrigger",
         IID_IHalqDsaTrigger,
         kIHalqDsaTriggerMembers,
         {
             {"SendSoftwareTrigger", b + 0, true, {}, &Invoke<&IHalqDsaTrigger::SendSoftwareTrigger>},
             {"get_Sources", b + 1, false, {kOutObject}, &Invoke<&IHalqDsaTrigger::get_Sources>},
             {"get_Delay", b + 2, true, {kOutDouble}, &Invoke<&IHalqDsaTrigger::get_Delay>},
             {"put_Delay", b + 2, true, {kInDouble}, &Invoke<&IHalqDsaTrigger::put_Delay>},
             {"get_Holdoff", b + 4, true, {kOutDouble}, &Invoke<&IHalqDsaTrigger::get_Holdoff>},
             {"put_Holdoff", b + 4, true, {kInDouble}, &Invoke<&IHalqDsaTrigger::put_Holdoff>},
             {"get_SourceOperator", b + 6, true, {kOutLong}, &Invoke<&IHalqDsaTrigger::get_SourceOperator>},
             {"put_SourceOperator", b + 6, true, {kInLong}, &Invoke<&IHalqDsaTrigger::put_SourceOperator>},
             {"get_TriggerCount", b + 8, true, {kOutLong}, &Invoke<&IHalqDsaTrigger::get_TriggerCount>},
             {"put_TriggerCount", b + 8, true, {kInLong}, &Invoke<&IHalqDsaTrigger::put_TriggerCount>},
             {"get_MaxQueueSize", b + 10, true, {kOutLong}, &Invoke<&IHalqDsaTrigger::get_MaxQueueSize>},
             {"put_MaxQueueSize", b + 10, true, {kInLong}, &Invoke<&IHalqDsaTrigger::put_MaxQueueSize>},
             {"get_QueueEnabled", b + 12, true, {kOutBoolean}, &Invoke<&IHalqDsaTrigger::get_QueueEnabled>},
             {"put_QueueEnabled", b + 12, true, {kInBoolean}, &Invoke<&IHalqDsaTrigger::put_QueueEnabled>},
         }},
        {"IHalqDsaTriggerSources",
         IID_IHalqDsaTriggerSources,
         kIHalqDsaTriggerSourcesMembers,
         {
             {"DisableAll", b + 0, true, {}, &Invoke<&IHalqDsaTriggerSources::DisableAll>},
             {"get_Count", b + 1, true, {kOutLong}, &Invoke<&IHalqDsaTriggerSources::get_Count>},
             {"get_Item", b + 2, true, {kName, kOutObject}, &Invoke<&IHalqDsaTriggerSources::get_Item>},
             {"get_Name", b + 3, true, {kIndex, kOutText}, &Invoke<&IHalqDsaTriggerSources::get_Name>},
         }},
        {"IHalqDsaEvents",
         IID_IHalqDsaEvents,
         kIHalqDsaEventsMembers,
         {
             {"Add", b + 0, true, {eventName}, &Invoke<&IHalqDsaEvents::Add>},
             {"DisableAll", b + 1, true, {}, &Invoke<&IHalqDsaEvents::DisableAll>},
             {"Remove", b + 2, true, {eventName}, &Invoke<&IHalqDsaEvents::Remove>},
             {"Pulse", b + 3, true, {{K::InString, "ListOfEvents", false, false}}, &Invoke<&IHalqDsaEvents::Pulse>},
             {"get_Count", b + 4, true, {kOutLong}, &Invoke<&IHalqDsaEvents::get_Count>},
             {"get_Item", b + 5, true, {kName, kOutObject}, &Invoke<&IHalqDsaEvents::get_Item>},
             {"get_Name", b + 6, true, {kIndex, kOutText}, &Invoke<&IHalqDsaEvents::get_Name>},
             {"get_ListOfSources", b + 7, true, {kOutText}, &Invoke<&IHalqDsaEvents::get_ListOfSources>},
             {"get_WiredOrBiasMode", b + 8, true, {kOutLong}, &Invoke<&IHalqDsaEvents::get_WiredOrBiasMode>},
             {"put_WiredOrBiasMode", b + 8, true, {kInLong}, &Invoke<&IHalqDsaEvents::put_WiredOrBiasMode>},
         }},
        {"IIviLxiSync",
         IID_IIviLxiSync,
         kIIviLxiSyncMembers,
         {
             {"get_Arm", 0, false, {kOutObject}, &Invoke<&IIviLxiSync::get_Arm>},
             {"get_EventLog", 0, false, {kOutObject}, &Invoke<&IIviLxiSync::get_EventLog>},
             {"get_Events", 0, false, {kOutObject}, &Invoke<&IIviLxiSync::get_Events>},
             {"get_Time", 0, false, {kOutObject}, &Invoke<&IIviLxiSync::get_Time>},
             {"get_Trigger", 0, false, {kOutObject}, &Invoke<&IIviLxiSync::get_Trigger>},
         }},
        {"IIviLxiSyncArm",
         IID_IIviLxiSyncArm,
         kIIviLxiSyncArmMembers,
         {
             {"get_Sources", 0, false, {kOutObject}, &Invoke<&IIviLxiSyncArm::get_Sources>},
             {"get_ArmCount", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncArm::get_ArmCount>, T::Delegate,
              "IHalqDsaArm::get_ArmCount"},
             {"put_ArmCount", 0, true, {kInLong}, &Invoke<&IIviLxiSyncArm::put_ArmCount>, T::Delegate,
              "IHalqDsaArm::put_ArmCount"},
             {"get_Delay", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncArm::get_Delay>, T::Delegate,
              "IHalqDsaArm::get_Delay"},
             {"put_Delay", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncArm::put_Delay>, T::Delegate,
              "IHalqDsaArm::put_Delay"},
             {"get_Alarms", 0, false, {kOutObject}, &Invoke<&IIviLxiSyncArm::get_Alarms>},
         }},
        {"IIviLxiSyncArmSources",
         IID_IIviLxiSyncArmSources,
         kIIviLxiSyncArmSourcesMembers,
         {
             {"Add", 0, true, {sourceName}, &Invoke<&IIviLxiSyncArmSources::Add>, T::Shared, kReportMethodNotSupported},
             {"Remove", 0, true, {sourceName}, &Invoke<&IIviLxiSyncArmSources::Remove>, T::Shared,
              kReportMethodNotSupported},
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncArmSources::DisableAll>, T::Body,
              "IHalqDsaArmSources_DisableAll"},
             {"RemoveAllCustomArmSources", 0, true, {}, &Invoke<&IIviLxiSyncArmSources::RemoveAllCustomArmSources>,
              T::Shared, kReportMethodNotSupported},
             {"get_Count", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncArmSources::get_Count>, T::Body,
              "IHalqDsaArmSources_get_Count"},
             {"get_Item", 0, true, {kName, kOutObject}, &Invoke<&IIviLxiSyncArmSources::get_Item>},
             {"get_Name", 0, true, {kIndex, kOutText}, &Invoke<&IIviLxiSyncArmSources::get_Name>, T::Body,
              "IHalqDsaArmSources_get_Name"},
             {"get_OrEnabled", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncArmSources::get_OrEnabled>},
             {"put_OrEnabled", 0, true, {kInBoolean}, &Invoke<&IIviLxiSyncArmSources::put_OrEnabled>},
         }},
        {"IIviLxiSyncArmAlarms",
         IID_IIviLxiSyncArmAlarms,
         kIIviLxiSyncArmAlarmsMembers,
         {
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncArmAlarms::DisableAll>},
             {"Add", 0, true, {alarmName}, &Invoke<&IIviLxiSyncArmAlarms::Add>, T::Shared, kReportMethodNotSupported},
             {"Remove", 0, true, {alarmName}, &Invoke<&IIviLxiSyncArmAlarms::Remove>, T::Shared,
              kReportMethodNotSupported},
             {"RemoveAllCustomArmAlarms", 0, true, {}, &Invoke<&IIviLxiSyncArmAlarms::RemoveAllCustomArmAlarms>,
              T::Shared, kReportMethodNotSupported},
             {"get_Count", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncArmAlarms::get_Count>},
             {"get_Item", 0, true, {kName, kOutObject}, &Invoke<&IIviLxiSyncArmAlarms::get_Item>},
             {"get_Name", 0, true, {kIndex, kOutText}, &Invoke<&IIviLxiSyncArmAlarms::get_Name>},
         }},
        {"IIviLxiSyncEventLog",
         IID_IIviLxiSyncEventLog,
         kIIviLxiSyncEventLogMembers,
         {
             {"Clear", 0, true, {}, &Invoke<&IIviLxiSyncEventLog::Clear>, T::Shared, kReportMethodNotSupported},
             {"GetNextEntry", 0, true, {kOutText}, &Invoke<&IIviLxiSyncEventLog::GetNextEntry>, T::Shared,
              kReportMethodNotSupported},
             {"get_EntryCount", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncEventLog::get_EntryCount>, T::Shared,
              kReportPropertyNotSupported},
             {"get_Enabled", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncEventLog::get_Enabled>, T::Shared,
              kReportPropertyNotSupported},
             {"put_Enabled", 0, true, {kInBoolean}, &Invoke<&IIviLxiSyncEventLog::put_Enabled>, T::Shared,
              kReportPropertyNotSupported},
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
             {"get_Count", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncEvents::get_Count>, T::Body,
              "IHalqDsaEvents_get_Count"},
             {"get_Item", 0, true, {kName, kOutObject}, &Invoke<&IIviLxiSyncEvents::get_Item>},
             {"get_Name", 0, true, {kIndex, kOutText}, &Invoke<&IIviLxiSyncEvents::get_Name>, T::Body,
              "IHalqDsaEvents_get_Name"},
             {"get_WiredOrBiasMode", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncEvents::get_WiredOrBiasMode>,
              T::Delegate, "IHalqDsaEvents::get_WiredOrBiasMode"},
             {"put_WiredOrBiasMode", 0, true, {kInLong}, &Invoke<&IIviLxiSyncEvents::put_WiredOrBiasMode>,
              T::Delegate, "IHalqDsaEvents::put_WiredOrBiasMode"},
         }},
        {"IIviLxiSyncTime",
         IID_IIviLxiSyncTime,
         kIIviLxiSyncTimeMembers,
         {
             // Both [out] doubles are checked, TimeSeconds first, and neither is cleared.
             {"GetSystemTime", 0, true, time, &Invoke<&IIviLxiSyncTime::GetSystemTime>, T::Delegate,
              "IHalqDsaTime::GetSystemTime"},
             {"get_IsMaster", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncTime::get_IsMaster>, T::Delegate,
              "IHalqDsaTime::get_IsMaster"},
             {"get_IsSynchronized", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncTime::get_IsSynchronized>,
              T::Delegate, "IHalqDsaTime::get_IsSynchronized"},
         }},
        {"IIviLxiSyncTrigger",
         IID_IIviLxiSyncTrigger,
         kIIviLxiSyncTriggerMembers,
         {
             {"get_Sources", 0, false, {kOutObject}, &Invoke<&IIviLxiSyncTrigger::get_Sources>},
             {"get_TriggerCount", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncTrigger::get_TriggerCount>, T::Delegate,
              "IHalqDsaTrigger::get_TriggerCount"},
             {"put_TriggerCount", 0, true, {kInLong}, &Invoke<&IIviLxiSyncTrigger::put_TriggerCount>, T::Delegate,
              "IHalqDsaTrigger::put_TriggerCount"},
             {"get_Alarms", 0, false, {kOutObject}, &Invoke<&IIviLxiSyncTrigger::get_Alarms>},
             {"get_TriggerSource", 0, true, {kOutText}, &Invoke<&IIviLxiSyncTrigger::get_TriggerSource>},
             {"put_TriggerSource", 0, true, {kInText}, &Invoke<&IIviLxiSyncTrigger::put_TriggerSource>},
         }},
        {"IIviLxiSyncTriggerSources",
         IID_IIviLxiSyncTriggerSources,
         kIIviLxiSyncTriggerSourcesMembers,
         {
             {"Add", 0, true, {sourceName}, &Invoke<&IIviLxiSyncTriggerSources::Add>, T::Shared,
              kReportMethodNotSupported},
             {"Remove", 0, true, {sourceName}, &Invoke<&IIviLxiSyncTriggerSources::Remove>, T::Shared,
              kReportMethodNotSupported},
             {"RemoveAllCustomTriggerSources", 0, true, {},
              &Invoke<&IIviLxiSyncTriggerSources::RemoveAllCustomTriggerSources>, T::Shared, kReportMethodNotSupported},
             {"get_Count", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncTriggerSources::get_Count>, T::Body,
              "IHalqDsaTriggerSources_get_Count"},
             {"get_Item", 0, true, {kName, kOutObject}, &Invoke<&IIviLxiSyncTriggerSources::get_Item>},
             {"get_Name", 0, true, {kIndex, kOutText}, &Invoke<&IIviLxiSyncTriggerSources::get_Name>, T::Body,
              "IHalqDsaTriggerSources_get_Name"},
         }},
        {"IIviLxiSyncTriggerAlarms",
         IID_IIviLxiSyncTriggerAlarms,
         kIIviLxiSyncTriggerAlarmsMembers,
         {
             {"Add", 0, true, {alarmName}, &Invoke<&IIviLxiSyncTriggerAlarms::Add>, T::Shared,
              kReportMethodNotSupported},
             {"DisableAll", 0, true, {}, &Invoke<&IIviLxiSyncTriggerAlarms::DisableAll>, T::Body,
              "IIviLxiSyncArmAlarms_DisableAll"},
             {"Remove", 0, true, {alarmName}, &Invoke<&IIviLxiSyncTriggerAlarms::Remove>, T::Shared,
              kReportMethodNotSupported},
             {"RemoveAllTriggerAlarms", 0, true, {}, &Invoke<&IIviLxiSyncTriggerAlarms::RemoveAllTriggerAlarms>,
              T::Shared, kReportMethodNotSupported},
             {"get_Count", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Count>},
             {"get_Item", 0, true, {kName, kOutObject}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Item>},
             {"get_Name", 0, true, {kIndex, kOutText}, &Invoke<&IIviLxiSyncTriggerAlarms::get_Name>},
         }},
    };
}

} // namespace triggerrows
