/*
 * Builds a hand-typed model of the COM interfaces on the alarm, source and event objects, against
 * which a test can hold the production descriptor tables. Each entry puts a view of one production
 * table next to the rows expected of it, and each row also carries an invoker, so the same list
 * can drive real calls on an object of the named class. Rows of LXI interfaces may further name
 * the driver body or driver entry that serves them. Interfaces() is the single way in; it keeps no
 * state and builds the list afresh on each call. A change to an interface has to be made here as
 * well as in its production table.
 */
#pragma once

// The interfaces of the alarm, arm-source, trigger-source and event objects as their tables of
// members read, typed here row by row (never read back from the production tables), with what
// replaces a member's own body and a way to call each member as a client does.

#include <span>
#include <vector>

#include "COM/HalqDsa/tests/ParameterRows.h"
#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/HalqDsa/tests/TriggerArmInterfaceRows.h"
#include "COM/repcap/RepCapClasses.h"

namespace syncobjectrows {

using systemrows::Invoke;
using systemrows::Invoker;
using systemrows::Outcome;
using systemrows::Parameter;

// A member row as the driver object's tables type it.
using triggerrows::Member;

// One interface under test: the expected side is typed in by hand, and the production side is only
// referred to. Copies are cheap to reason about, since the names point at string literals that
// live as long as the program, the span is a view, and only the member rows are owned.
struct Interface {
    const char* name;
    // The identifier to query for on an object of className to reach this interface.
    IID iid;
    // Several entries can name the same class. HalqDsaArmSource appears three times, for its
    // driver interface, its RPM interface and its LXI interface, so this is not a unique key; name
    // is.
    const char* className; // the class whose objects carry it
    // A view of the production table, not a copy. It stays valid only as long as that table does,
    // and it shows the production side of the comparison while members holds the expected side.
    std::span<const MemberDescriptor> descriptors;
    // The expected rows. A property that can be read and written takes two of them, a get_ row
    // directly followed by its put_ row, while a method such as Configure takes one.
    std::vector<Member> members;
};

// Returns the list by value, so a caller should keep it in a variable before looping over the
// members of one entry; a reference into a temporary list would dangle. The function is inline
// because the header may be included by several test files. The using-directive sits inside the
// body to keep the short row constants out of those files. A driver interface is listed before the
// LXI interfaces whose rows refer to it.
inline std::vector<Interface> Interfaces()
{
    using namespace parameterrows;
    using K = ParameterKind;
    using T = CellKind;
    // Base of the dispatch ids on the driver's own interfaces. The offset added to it equals the
    // position of the row in its table, and a put_ row repeats the id of its get_ row, as COM
    // properties do. In IHalqDsaAlarm, Enabled takes b + 1 for rows 1 and 2, so Period follows at
    // b + 3. Inserting a property pair therefore moves each later id in that table by two. The LXI
    // rows carry 0 instead of an id.
    constexpr LONG b = kFirstDispid;
    // Shared by the Configure rows of the alarms and sources that take an enabled flag, and by
    // ConfigureAnalog. Changing its name or kind here changes the expectation for all of them at
    // once.
    const Parameter enabled{K::InBoolean, "Enabled", false, false};
    // Used by the driver and the LXI Configure rows of both sources. It comes second in each of
    // them, after Enabled or, on the LXI trigger source, after Delay.
    const Parameter detection{K::InInt32, "Detection", false, false};
    // Enabled must stay first. The LXI trigger alarm's Configure takes no such argument, and its
    // row is built from begin() + 1 to the end: the five parameters here become four there,
    // TimeSeconds, TimeFraction, Period and RepeatCount. The driver alarm and the LXI arm alarm
    // use the whole list. A parameter put in front of Enabled would shift the trigger alarm's
    // expectation without any compile error.
    const std::vector<Parameter> alarmConfigure{enabled,
                                                {K::InDouble, "TimeSeconds", false, false},
                                                {K::InDouble, "TimeFraction", false, false},
                                                {K::InDouble, "Period", false, false},
                                                {K::InInt32, "RepeatCount", false, false}};
    // The driver event and the LXI event declare the same four parameters in the same order, so
    // both Configure rows use this one list. If one of the interfaces changes, it needs a list of
    // its own.
    const std::vector<Parameter> eventConfigure{{K::InInt32, "DriveMode", false, false},
                                                {K::InString, "Source", false, false},
                                                {K::InString, "DestinationPath", false, false},
                                                {K::InInt32, "Slope", false, false}};
    // Marks an LXI row served directly by a body of the driver alarm. The text after it names that
    // body with an underscore, as in IHalqDsaAlarm_get_Period. No driver entry runs in between,
    // which is why the records test expects a single record for the arm alarm's get_Period. The
    // trigger alarm's Configure is the one LXI alarm row without this mark: it has to supply the
    // enabled state that its caller does not pass.
    const T body = T::Body;
    // Marks an LXI row that does nothing but run a driver entry, named with a double colon, as in
    // IHalqDsaArmSource::get_Filter. Such a call leaves two trace records, the LXI member's and
    // the entry's. A row without a mark can still run an entry from within its own body: the LXI
    // arm source's Configure has none, yet the records test expects IHalqDsaArmSource.Configure
    // inside it. So a missing mark means only that the member has a body of its own.
    const T nested = T::Delegate;
    // Cells run in the order name, dispatch id, a flag, parameters and invoker, then the optional
    // mark and its target. The flag is false only for get_RPM, the one row that returns an object.
    // In the LXI source and event tables the text and Boolean properties are nested, while
    // Detection, Slope, DriveMode and Delay have bodies of their own; the records test shows
    // put_Detection(7) refused there before any driver entry runs. Each invoker names a real
    // member, so renaming one stops the build, but the quoted names are plain text that the
    // compiler does not check.
    return {
        {"IHalqDsaAlarm",
         IID_IHalqDsaAlarm,
         "HalqDsaAlarm",
         kIHalqDsaAlarmMembers,
         {
             {"Configure", b + 0, true, alarmConfigure, &Invoke<&IHalqDsaAlarm::Configure>},
             {"get_Enabled", b + 1, true, {kOutBoolean}, &Invoke<&IHalqDsaAlarm::get_Enabled>},
             {"put_Enabled", b + 1, true, {kInBoolean}, &Invoke<&IHalqDsaAlarm::put_Enabled>},
             {"get_Period", b + 3, true, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_Period>},
             {"put_Period", b + 3, true, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_Period>},
             {"get_RepeatCount", b + 5, true, {kOutLong}, &Invoke<&IHalqDsaAlarm::get_RepeatCount>},
             {"put_RepeatCount", b + 5, true, {kInLong}, &Invoke<&IHalqDsaAlarm::put_RepeatCount>},
             {"get_TimeFraction", b + 7, true, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_TimeFraction>},
             {"put_TimeFraction", b + 7, true, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_TimeFraction>},
             {"get_TimeSeconds", b + 9, true, {kOutDouble}, &Invoke<&IHalqDsaAlarm::get_TimeSeconds>},
             {"put_TimeSeconds", b + 9, true, {kInDouble}, &Invoke<&IHalqDsaAlarm::put_TimeSeconds>},
         }},
        {"IIviLxiSyncArmAlarm",
         IID_IIviLxiSyncArmAlarm,
         "HalqDsaArmAlarm",
         kIIviLxiSyncArmAlarmMembers,
         {
             {"Configure", 0, true, alarmConfigure, &Invoke<&IIviLxiSyncArmAlarm::Configure>, body,
              "IHalqDsaAlarm_Configure"},
             {"get_TimeSeconds", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncArmAlarm::get_TimeSeconds>, body,
              "IHalqDsaAlarm_get_TimeSeconds"},
             {"put_TimeSeconds", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncArmAlarm::put_TimeSeconds>, body,
              "IHalqDsaAlarm_put_TimeSeconds"},
             {"get_TimeFraction", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncArmAlarm::get_TimeFraction>, body,
              "IHalqDsaAlarm_get_TimeFraction"},
             {"put_TimeFraction", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncArmAlarm::put_TimeFraction>, body,
              "IHalqDsaAlarm_put_TimeFraction"},
             {"get_Period", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncArmAlarm::get_Period>, body,
              "IHalqDsaAlarm_get_Period"},
             {"put_Period", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncArmAlarm::put_Period>, body,
              "IHalqDsaAlarm_put_Period"},
             {"get_RepeatCount", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncArmAlarm::get_RepeatCount>, body,
              "IHalqDsaAlarm_get_RepeatCount"},
             {"put_RepeatCount", 0, true, {kInLong}, &Invoke<&IIviLxiSyncArmAlarm::put_RepeatCount>, body,
              "IHalqDsaAlarm_put_RepeatCount"},
             {"get_Enabled", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncArmAlarm::get_Enabled>, body,
              "IHalqDsaAlarm_get_Enabled"},
             {"put_Enabled", 0, true, {kInBoolean}, &Invoke<&IIviLxiSyncArmAlarm::put_Enabled>, body,
              "IHalqDsaAlarm_put_Enabled"},
         }},
        {"IIviLxiSyncTriggerAlarm",
         IID_IIviLxiSyncTriggerAlarm,
         "HalqDsaTriggerAlarm",
         kIIviLxiSyncTriggerAlarmMembers,
         {
             {"Configure",
              0,
              true,
              {alarmConfigure.begin() + 1, alarmConfigure.end()},
              &Invoke<&IIviLxiSyncTriggerAlarm::Configure>},
             {"get_Period", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::get_Period>, body,
              "IHalqDsaAlarm_get_Period"},
             {"put_Period", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::put_Period>, body,
              "IHalqDsaAlarm_put_Period"},
             {"get_RepeatCount", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncTriggerAlarm::get_RepeatCount>, body,
              "IHalqDsaAlarm_get_RepeatCount"},
             {"put_RepeatCount", 0, true, {kInLong}, &Invoke<&IIviLxiSyncTriggerAlarm::put_RepeatCount>, body,
              "IHalqDsaAlarm_put_RepeatCount"},
             {"get_TimeFraction", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::get_TimeFraction>, body,
              "IHalqDsaAlarm_get_TimeFraction"},
             {"put_TimeFraction", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::put_TimeFraction>, body,
              "IHalqDsaAlarm_put_TimeFraction"},
             {"get_TimeSeconds", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::get_TimeSeconds>, body,
              "IHalqDsaAlarm_get_TimeSeconds"},
             {"put_TimeSeconds", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncTriggerAlarm::put_TimeSeconds>, body,
              "IHalqDsaAlarm_put_TimeSeconds"},
             {"get_Enabled", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncTriggerAlarm::get_Enabled>, body,
              "IHalqDsaAlarm_get_Enabled"},
             {"put_Enabled", 0, true, {kInBoolean}, &Invoke<&IIviLxiSyncTriggerAlarm::put_Enabled>, body,
              "IHalqDsaAlarm_put_Enabled"},
         }},
        {"IHalqDsaArmSource",
         IID_IHalqDsaArmSource,
         "HalqDsaArmSource",
         kIHalqDsaArmSourceMembers,
         {
             {"Configure", b + 0, true, {enabled, detection}, &Invoke<&IHalqDsaArmSource::Configure>},
             {"get_Detection", b + 1, true, {kOutLong}, &Invoke<&IHalqDsaArmSource::get_Detection>},
             {"put_Detection", b + 1, true, {kInLong}, &Invoke<&IHalqDsaArmSource::put_Detection>},
             {"get_Enabled", b + 3, true, {kOutBoolean}, &Invoke<&IHalqDsaArmSource::get_Enabled>},
             {"put_Enabled", b + 3, true, {kInBoolean}, &Invoke<&IHalqDsaArmSource::put_Enabled>},
             {"get_EventId", b + 5, true, {kOutText}, &Invoke<&IHalqDsaArmSource::get_EventId>},
             {"put_EventId", b + 5, true, {kInText}, &Invoke<&IHalqDsaArmSource::put_EventId>},
             {"get_Filter", b + 7, true, {kOutText}, &Invoke<&IHalqDsaArmSource::get_Filter>},
             {"put_Filter", b + 7, true, {kInText}, &Invoke<&IHalqDsaArmSource::put_Filter>},
             {"get_RPM", b + 9, false, {kOutObject}, &Invoke<&IHalqDsaArmSource::get_RPM>},
             {"get_Pattern", b + 10, true, {kOutLong}, &Invoke<&IHalqDsaArmSource::get_Pattern>},
             {"put_Pattern", b + 10, true, {kInLong}, &Invoke<&IHalqDsaArmSource::put_Pattern>},
         }},
        {"IHalqDsaArmSourceRPM",
         IID_IHalqDsaArmSourceRPM,
         "HalqDsaArmSource",
         kIHalqDsaArmSourceRPMMembers,
         {
             {"get_Minimum", b + 0, true, {kOutDouble}, &Invoke<&IHalqDsaArmSourceRPM::get_Minimum>},
             {"put_Minimum", b + 0, true, {kInDouble}, &Invoke<&IHalqDsaArmSourceRPM::put_Minimum>},
             {"get_Maximum", b + 2, true, {kOutDouble}, &Invoke<&IHalqDsaArmSourceRPM::get_Maximum>},
             {"put_Maximum", b + 2, true, {kInDouble}, &Invoke<&IHalqDsaArmSourceRPM::put_Maximum>},
             {"get_Interval", b + 4, true, {kOutDouble}, &Invoke<&IHalqDsaArmSourceRPM::get_Interval>},
             {"put_Interval", b + 4, true, {kInDouble}, &Invoke<&IHalqDsaArmSourceRPM::put_Interval>},
         }},
        {"IIviLxiSyncArmSource",
         IID_IIviLxiSyncArmSource,
         "HalqDsaArmSource",
         kIIviLxiSyncArmSourceMembers,
         {
             {"Configure", 0, true, {enabled, detection}, &Invoke<&IIviLxiSyncArmSource::Configure>},
             {"get_Enabled", 0, true, {kOutBoolean}, &Invoke<&IIviLxiSyncArmSource::get_Enabled>, nested,
              "IHalqDsaArmSource::get_Enabled"},
             {"put_Enabled", 0, true, {kInBoolean}, &Invoke<&IIviLxiSyncArmSource::put_Enabled>, nested,
              "IHalqDsaArmSource::put_Enabled"},
             {"get_Detection", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncArmSource::get_Detection>},
             {"put_Detection", 0, true, {kInLong}, &Invoke<&IIviLxiSyncArmSource::put_Detection>},
             {"get_Filter", 0, true, {kOutText}, &Invoke<&IIviLxiSyncArmSource::get_Filter>, nested,
              "IHalqDsaArmSource::get_Filter"},
             {"put_Filter", 0, true, {kInText}, &Invoke<&IIviLxiSyncArmSource::put_Filter>, nested,
              "IHalqDsaArmSource::put_Filter"},
             {"get_EventId", 0, true, {kOutText}, &Invoke<&IIviLxiSyncArmSource::get_EventId>, nested,
              "IHalqDsaArmSource::get_EventId"},
             {"put_EventId", 0, true, {kInText}, &Invoke<&IIviLxiSyncArmSource::put_EventId>, nested,
              "IHalqDsaArmSource::put_EventId"},
         }},
        {"IHalqDsaTriggerSource",
         IID_IHalqDsaTriggerSource,
         "HalqDsaTriggerSource",
         kIHalqDsaTriggerSourceMembers,
         {
             {"Configure", b + 0, true, {enabled, detection}, &Invoke<&IHalqDsaTriggerSource::Configure>},
             {"ConfigureAnalog",
              b + 1,
              true,
              {enabled, detection, {K::InDouble, "Level", false, false}, {K::InDouble, "Hysteresis", false, false}},
              &Invoke<&IHalqDsaTriggerSource::ConfigureAnalog>},
             {"get_Detection", b + 2, true, {kOutLong}, &Invoke<&IHalqDsaTriggerSource::get_Detection>},
             {"put_Detection", b + 2, true, {kInLong}, &Invoke<&IHalqDsaTriggerSource::put_Detection>},
             {"get_Enabled", b + 4, true, {kOutBoolean}, &Invoke<&IHalqDsaTriggerSource::get_Enabled>},
             {"put_Enabled", b + 4, true, {kInBoolean}, &Invoke<&IHalqDsaTriggerSource::put_Enabled>},
             {"get_EventId", b + 6, true, {kOutText}, &Invoke<&IHalqDsaTriggerSource::get_EventId>},
             {"put_EventId", b + 6, true, {kInText}, &Invoke<&IHalqDsaTriggerSource::put_EventId>},
             {"get_Filter", b + 8, true, {kOutText}, &Invoke<&IHalqDsaTriggerSource::get_Filter>},
             {"put_Filter", b + 8, true, {kInText}, &Invoke<&IHalqDsaTriggerSource::put_Filter>},
             {"get_Hysteresis", b + 10, true, {kOutDouble}, &Invoke<&IHalqDsaTriggerSource::get_Hysteresis>},
             {"put_Hysteresis", b + 10, true, {kInDouble}, &Invoke<&IHalqDsaTriggerSource::put_Hysteresis>},
             {"get_Level", b + 12, true, {kOutDouble}, &Invoke<&IHalqDsaTriggerSource::get_Level>},
             {"put_Level", b + 12, true, {kInDouble}, &Invoke<&IHalqDsaTriggerSource::put_Level>},
         }},
        {"IIviLxiSyncTriggerSource",
         IID_IIviLxiSyncTriggerSource,
         "HalqDsaTriggerSource",
         kIIviLxiSyncTriggerSourceMembers,
         {
             {"Configure",
              0,
              true,
              {{K::InDouble, "Delay", false, false}, detection},
              &Invoke<&IIviLxiSyncTriggerSource::Configure>},
             {"get_Delay", 0, true, {kOutDouble}, &Invoke<&IIviLxiSyncTriggerSource::get_Delay>},
             {"put_Delay", 0, true, {kInDouble}, &Invoke<&IIviLxiSyncTriggerSource::put_Delay>},
             {"get_Detection", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncTriggerSource::get_Detection>},
             {"put_Detection", 0, true, {kInLong}, &Invoke<&IIviLxiSyncTriggerSource::put_Detection>},
             {"get_EventId", 0, true, {kOutText}, &Invoke<&IIviLxiSyncTriggerSource::get_EventId>, nested,
              "IHalqDsaTriggerSource::get_EventId"},
             {"put_EventId", 0, true, {kInText}, &Invoke<&IIviLxiSyncTriggerSource::put_EventId>, nested,
              "IHalqDsaTriggerSource::put_EventId"},
             {"get_Filter", 0, true, {kOutText}, &Invoke<&IIviLxiSyncTriggerSource::get_Filter>, nested,
              "IHalqDsaTriggerSource::get_Filter"},
             {"put_Filter", 0, true, {kInText}, &Invoke<&IIviLxiSyncTriggerSource::put_Filter>, nested,
              "IHalqDsaTriggerSource::put_Filter"},
         }},
        {"IHalqDsaEvent",
         IID_IHalqDsaEvent,
         "HalqDsaEvent",
         kIHalqDsaEventMembers,
         {
             {"Configure", b + 0, true, eventConfigure, &Invoke<&IHalqDsaEvent::Configure>},
             {"get_DestinationPath", b + 1, true, {kOutText}, &Invoke<&IHalqDsaEvent::get_DestinationPath>},
             {"put_DestinationPath", b + 1, true, {kInText}, &Invoke<&IHalqDsaEvent::put_DestinationPath>},
             {"get_DriveMode", b + 3, true, {kOutLong}, &Invoke<&IHalqDsaEvent::get_DriveMode>},
             {"put_DriveMode", b + 3, true, {kInLong}, &Invoke<&IHalqDsaEvent::put_DriveMode>},
             {"get_Slope", b + 5, true, {kOutLong}, &Invoke<&IHalqDsaEvent::get_Slope>},
             {"put_Slope", b + 5, true, {kInLong}, &Invoke<&IHalqDsaEvent::put_Slope>},
             {"get_Source", b + 7, true, {kOutText}, &Invoke<&IHalqDsaEvent::get_Source>},
             {"put_Source", b + 7, true, {kInText}, &Invoke<&IHalqDsaEvent::put_Source>},
         }},
        {"IIviLxiSyncEvent",
         IID_IIviLxiSyncEvent,
         "HalqDsaEvent",
         kIIviLxiSyncEventMembers,
         {
             {"Configure", 0, true, eventConfigure, &Invoke<&IIviLxiSyncEvent::Configure>},
             {"get_Source", 0, true, {kOutText}, &Invoke<&IIviLxiSyncEvent::get_Source>, nested,
              "IHalqDsaEvent::get_Source"},
             {"put_Source", 0, true, {kInText}, &Invoke<&IIviLxiSyncEvent::put_Source>, nested,
              "IHalqDsaEvent::put_Source"},
             {"get_DestinationPath", 0, true, {kOutText}, &Invoke<&IIviLxiSyncEvent::get_DestinationPath>, nested,
              "IHalqDsaEvent::get_DestinationPath"},
             {"put_DestinationPath", 0, true, {kInText}, &Invoke<&IIviLxiSyncEvent::put_DestinationPath>, nested,
              "IHalqDsaEvent::put_DestinationPath"},
             {"get_Slope", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncEvent::get_Slope>},
             {"put_Slope", 0, true, {kInLong}, &Invoke<&IIviLxiSyncEvent::put_Slope>},
             {"get_DriveMode", 0, true, {kOutLong}, &Invoke<&IIviLxiSyncEvent::get_DriveMode>},
             {"put_DriveMode", 0, true, {kInLong}, &Invoke<&IIviLxiSyncEvent::put_DriveMode>},
         }},
    };
}

} // namespace syncobjectrows
