/*
 * Builds typed lists of the members expected on each IVI digitizer and scope interface, for the
 * table tests to hold against the descriptors the driver really uses. Each entry pairs an
 * interface's identifier and its production table with hand-written rows, and each row carries a
 * callable as well as its expected text. The tests therefore use one list twice: they compare row
 * i with descriptor i, and they call each member of the driver object's interfaces before
 * Initialize. Position is the only link between a row and its descriptor, so the order of rows and
 * interfaces matters as much as their content. The functions hold no state and build a fresh list
 * on each call.
 */
#pragma once

// The driver object's IVI digitizer and scope class interfaces as their tables of members read,
// typed here row by row (never read back from the production tables): order, connection check,
// parameters as traced, and what serves each member in place of a body of its own.

#include <vector>

#include "COM/HalqDsa/tests/TriggerArmInterfaceRows.h"
#include "COM/iface/IviDigitizer.h"
#include "COM/iface/IviScope.h"
#include "COM/iface/IviScopeDriver.h"

namespace ivirows {

using systemrows::Invoke;
using systemrows::Outcome;
using systemrows::Parameter;
using triggerrows::Interface;
using triggerrows::Member;

// Tallied by text in CompareRows, so the spelling must match both the descriptor's target name and
// the constant the tally uses. In Interfaces() it marks 36 rows: the 24 navigation getters that
// skip the connection check, and 12 that make it, namely the nine sample clock rows,
// QueryMinWaveformMemory and the MaxFirstValidPointValue pair.
inline constexpr const char* kNotImplemented = "ReturnNotImplemented";
// Stands on operations rather than on getters or setters. Interfaces() has six such rows,
// AutoSetup and the Configure members of the reference level and of the glitch, runt, TV and width
// triggers, and ScopeChannelInterfaces() has four more.
inline constexpr const char* kMethod = "ReportMethodNotSupported";
// Stands on get_ and put_ rows only: 63 in Interfaces() and two in ScopeChannelInterfaces(). A
// property need not have it on both sides. The arm's put_OutputEnabled and the scope channel's
// put_Offset carry it, while their getters are plain rows with a body of their own.
inline constexpr const char* kProperty = "ReportPropertyNotSupported";

// A row: member, connection check, parameters, then what replaces the body (if anything).
#define IVIROW(I, m, check, ...) Member{#m, 0, check, __VA_ARGS__, &Invoke<&I::m>}
// The preprocessor does not treat braces as grouping, so a parameter list written in place must be
// wrapped in parentheses here, as in (P{...}); otherwise its commas would split it into extra
// macro arguments. IVIROW needs no parentheses because __VA_ARGS__ puts the pieces back together.
// The one token m gives both the name text and the member pointer, so a misspelt member does not
// compile. For example, get_Holdoff with D becomes Member{"get_Holdoff", 0, true, outDouble,
// &Invoke<&IIviDigitizerTrigger::get_Holdoff>, D, "IHalqDsaTrigger::get_Holdoff"}. The 0 is the
// dispid the tests expect on every descriptor.
#define IVIROW_AS(I, m, check, parameters, kind, target) Member{#m, 0, check, parameters, &Invoke<&I::m>, kind, target}

// Returns 26 interfaces with 197 rows, 173 of which check the connection. The interfaces must
// stand in the same order as the test's own list of tables, because the test compares the two by
// index and expects the same descriptor data at each place. Adding, removing or moving a member
// means changing the row here and the test's fixed counts together. When an interface's row count
// differs from its table's, the comparison reports that and skips its rows, so one missing row
// hides every other difference in that interface.
inline std::vector<Interface> Interfaces()
{
    using K = ParameterKind;
    using T = CellKind;
    using P = std::vector<Parameter>;
    // For members called without arguments, such as Initiate, Abort and SelfCalibrate. The empty
    // list is compared too: the descriptor's parameter count must then be 0.
    const P none{};
    // The two flags after the name say whether the output is checked and whether it is cleared.
    // Outputs in Interfaces() have both set, which is why the test finds 114 rows with one cleared
    // output and none with an output left uncleared. Clearing comes after the connection check: a
    // member refused before Initialize must leave the caller's variable untouched.
    const P outText{{K::OutString, "val", true, true}};
    // Inputs carry false for both flags, as there is nothing to check or clear on the way in. Rows
    // without a checked output, 83 of the 197, are the setters and the operations that hand
    // nothing back.
    const P inText{{K::InString, "val", false, false}};
    // Serves six getters. The seventh Boolean output in the count belongs to
    // IsWaveformElementInvalid, which writes its list in place because a Double comes before it.
    const P outBoolean{{K::OutBoolean, "val", true, true}};
    // Pairs with outBoolean on the same six properties, and no other row in Interfaces() takes a
    // Boolean in, hence the test's count of 6 for this kind.
    const P inBoolean{{K::InBoolean, "val", false, false}};
    // Serves all 21 getters that return a Double. Two of them have no setter beside them,
    // BoardTemperature and the scope acquisition's SampleRate, so this list is used twice more
    // than inDouble.
    const P outDouble{{K::OutDouble, "val", true, true}};
    // Serves 19 setters. The other 19 of the 38 Double inputs counted by the test sit in lists
    // written in place, mostly for the Configure members, where each parameter has a name of its
    // own.
    const P inDouble{{K::InDouble, "val", false, false}};
    // Serves every 32-bit output in Interfaces(), 39 in all. That includes the four acquisition
    // status getters and the Status operation, which is read like a property although its name has
    // no get_ prefix.
    const P outLong{{K::OutInt32, "val", true, true}};
    // For single-value setters only. Index, Operator and the other 32-bit inputs of longer lists
    // are spelled out where they occur, since their names differ from val.
    const P inLong{{K::InInt32, "val", false, false}};
    // Record sizes, record counts and sample counts of the digitizer interfaces are 64-bit. The
    // scope acquisition's RecordLength and NumberOfPointsMin are 32-bit and use outLong, so the
    // two families must not share a list even where the properties look alike.
    const P outLongLong{{K::OutInt64, "val", true, true}};
    // Serves four setters: RecordSize, NumRecordsToAcquire, MaxFirstValidPointValue and
    // PretriggerSamples. Their getters use outLongLong, so changing the width of one side alone
    // would show up as a mismatch in the comparison.
    const P inLongLong{{K::InInt64, "val", false, false}};
    // Used by the 24 navigation getters, all with the connection check off and kNotImplemented as
    // target. Called before Initialize they must return E_NOTIMPL with the caller's pointer
    // cleared and no error information, so here the clearing can be observed even without a
    // connection.
    const P object{{K::OutInterface, "val", true, true}};
    // For the get_Item of the five collection interfaces, which look an entry up by name rather
    // than by number. The input comes first and the output last, and the order counts because
    // parameters are compared by position. These rows check the connection, unlike the navigation
    // getters that also hand out an interface.
    const P item{{K::InString, "Name", false, false}, {K::OutInterface, "val", true, true}};
    // The reverse lookup of item: a 32-bit index in, the entry's name out. It is used by the
    // get_Name of the same five collections, each of which is served by a shared body and not by
    // one of its own.
    const P name{{K::InInt32, "Index", false, false}, {K::OutString, "val", true, true}};
    // Shared by the Configure of the multi-arm and the multi-trigger interface, which take the
    // same two inputs. Operator is a plain 32-bit value here, in line with the outLong and inLong
    // of the SourceOperator property.
    const P multiConfigure{{K::InString, "SourceList", false, false}, {K::InInt32, "Operator", false, false}};
    // Goes with the three constants at the top of the namespace and with no other target. It
    // covers 105 of the 197 rows, namely 36 not implemented, 6 methods and 63 properties not
    // supported.
    const T S = T::Shared;
    // Goes with a target written as Interface::member, the member of the driver's own interface
    // that serves the row. The names on the two sides can differ: the arm's get_Count goes to
    // IHalqDsaArm::get_ArmCount, and the scope acquisition's get_StartTime goes to
    // IHalqDsaTrigger::get_Delay.
    const T D = T::Delegate;
    // Goes with a target written with underscores, such as IHalqDsaChannels_get_Count. One body
    // can serve several interfaces: that one stands behind the Count of the digitizer channels,
    // the scope channels and the scope measurements. The compiler does not check these strings, so
    // a typing error appears only when the tables are compared.
    const T B = T::Body;
    // Rows follow each interface's own member order, which is not uniform. The digitizer
    // interfaces and the scope acquisition put a getter before its setter, while the scope trigger
    // interfaces put the setter first. Tidying them into one pattern would break the match by
    // index. A row written with IVIROW names no target, and that is compared as well: 53 rows are
    // expected to have a body of their own, so giving such a member a shared body calls for
    // changing its row to IVIROW_AS.
    return {
        {"IIviDigitizer",
         IIviDigitizer::kIid,
         kIIviDigitizerMembers,
         {
             IVIROW_AS(IIviDigitizer, get_Acquisition, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_Trigger, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_Channels, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_Calibration, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_Temperature, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_ReferenceOscillator, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_SampleClock, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizer, get_Arm, false, object, S, kNotImplemented),
         }},
        {"IIviDigitizerAcquisition",
         IIviDigitizerAcquisition::kIid,
         kIIviDigitizerAcquisitionMembers,
         {
             IVIROW_AS(IIviDigitizerAcquisition, Initiate, true, none, D, "IHalqDsaMeasurement::Initiate"),
             IVIROW_AS(IIviDigitizerAcquisition, Abort, true, none, D, "IHalqDsaMeasurement::Abort"),
             IVIROW(IIviDigitizerAcquisition, WaitForAcquisitionComplete, true,
                    P{{K::InInt32, "MaxTimeMilliseconds", false, false}}),
             IVIROW(IIviDigitizerAcquisition, ConfigureAcquisition, true,
                    P{{K::InInt64, "NumRecordsToAcquire", false, false},
                      {K::InInt64, "RecordSize", false, false},
                      {K::InDouble, "SampleRate", false, false}}),
             IVIROW_AS(IIviDigitizerAcquisition, QueryMinWaveformMemory, true,
                       (P{{K::InInt32, "DataWidth", false, false},
                          {K::InInt64, "NumRecords", false, false},
                          {K::InInt64, "OffsetWithinRecord", false, false},
                          {K::InInt64, "NumPointsPerRecord", false, false},
                          {K::OutInt64, "val", true, true}}),
                       S, kNotImplemented),
             IVIROW(IIviDigitizerAcquisition, get_MaxSamplesPerChannel, true, outLongLong),
             IVIROW_AS(IIviDigitizerAcquisition, get_NumAcquiredRecords, true, outLongLong, D,
                       "IHalqDsaMeasurement::get_NumAcquiredRecords"),
             IVIROW_AS(IIviDigitizerAcquisition, get_SampleRate, true, outDouble, B,
                       "IHalqDsaMeasurementSampling_get_SampleRate"),
             IVIROW_AS(IIviDigitizerAcquisition, put_SampleRate, true, inDouble, B,
                       "IHalqDsaMeasurementSampling_put_SampleRate"),
             IVIROW_AS(IIviDigitizerAcquisition, get_TimeInterleavedChannelListAuto, true, outBoolean, S, kProperty),
             IVIROW_AS(IIviDigitizerAcquisition, put_TimeInterleavedChannelListAuto, true, inBoolean, S, kProperty),
             IVIROW(IIviDigitizerAcquisition, get_MinRecordSize, true, outLongLong),
             IVIROW_AS(IIviDigitizerAcquisition, get_RecordSize, true, outLongLong, B,
                       "IHalqDsaMeasurementSampling_get_RecordSize"),
             IVIROW_AS(IIviDigitizerAcquisition, put_RecordSize, true, inLongLong, B,
                       "IHalqDsaMeasurementSampling_put_RecordSize"),
             IVIROW_AS(IIviDigitizerAcquisition, get_NumRecordsToAcquire, true, outLongLong, D,
                       "IHalqDsaMeasurement::get_NumRecordsPerTrigger"),
             IVIROW_AS(IIviDigitizerAcquisition, put_NumRecordsToAcquire, true, inLongLong, D,
                       "IHalqDsaMeasurement::put_NumRecordsPerTrigger"),
             IVIROW_AS(IIviDigitizerAcquisition, get_SampleMode, true, outLong, S, kProperty),
             IVIROW_AS(IIviDigitizerAcquisition, put_SampleMode, true, inLong, S, kProperty),
             IVIROW_AS(IIviDigitizerAcquisition, get_Status, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerAcquisition, get_MaxFirstValidPointValue, true, outLongLong, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerAcquisition, put_MaxFirstValidPointValue, true, inLongLong, S, kNotImplemented),
         }},
        {"IIviDigitizerTrigger",
         IIviDigitizerTrigger::kIid,
         kIIviDigitizerTriggerMembers,
         {
             IVIROW_AS(IIviDigitizerTrigger, SendSoftwareTrigger, true, none, D, "IHalqDsaTrigger::SendSoftwareTrigger"),
             IVIROW_AS(IIviDigitizerTrigger, get_ActiveSource, true, outText, S, kProperty),
             IVIROW_AS(IIviDigitizerTrigger, put_ActiveSource, true, inText, S, kProperty),
             IVIROW_AS(IIviDigitizerTrigger, get_MultiTrigger, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerTrigger, get_Sources, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerTrigger, get_Modifier, true, outLong, S, kProperty),
             IVIROW_AS(IIviDigitizerTrigger, put_Modifier, true, inLong, S, kProperty),
             IVIROW(IIviDigitizerTrigger, get_PretriggerSamples, true, outLongLong),
             IVIROW(IIviDigitizerTrigger, put_PretriggerSamples, true, inLongLong),
             IVIROW_AS(IIviDigitizerTrigger, get_Holdoff, true, outDouble, D, "IHalqDsaTrigger::get_Holdoff"),
             IVIROW_AS(IIviDigitizerTrigger, put_Holdoff, true, inDouble, D, "IHalqDsaTrigger::put_Holdoff"),
             IVIROW_AS(IIviDigitizerTrigger, get_Delay, true, outDouble, D, "IHalqDsaTrigger::get_Delay"),
             IVIROW_AS(IIviDigitizerTrigger, put_Delay, true, inDouble, D, "IHalqDsaTrigger::put_Delay"),
             IVIROW_AS(IIviDigitizerTrigger, get_OutputEnabled, true, outBoolean, S, kProperty),
             IVIROW_AS(IIviDigitizerTrigger, put_OutputEnabled, true, inBoolean, S, kProperty),
         }},
        {"IIviDigitizerChannels",
         IIviDigitizerChannels::kIid,
         kIIviDigitizerChannelsMembers,
         {
             IVIROW_AS(IIviDigitizerChannels, get_Count, true, outLong, B, "IHalqDsaChannels_get_Count"),
             IVIROW(IIviDigitizerChannels, get_Item, true, item),
             IVIROW_AS(IIviDigitizerChannels, get_Name, true, name, B, "IHalqDsaChannels_get_Name"),
         }},
        {"IIviDigitizerCalibration",
         IIviDigitizerCalibration::kIid,
         kIIviDigitizerCalibrationMembers,
         {
             IVIROW(IIviDigitizerCalibration, SelfCalibrate, true, none),
         }},
        {"IIviDigitizerTemperature",
         IIviDigitizerTemperature::kIid,
         kIIviDigitizerTemperatureMembers,
         {
             IVIROW_AS(IIviDigitizerTemperature, get_Units, true, outLong, S, kProperty),
             IVIROW_AS(IIviDigitizerTemperature, put_Units, true, inLong, S, kProperty),
             IVIROW_AS(IIviDigitizerTemperature, get_BoardTemperature, true, outDouble, S, kProperty),
         }},
        {"IIviDigitizerReferenceOscillator",
         IIviDigitizerReferenceOscillator::kIid,
         kIIviDigitizerReferenceOscillatorMembers,
         {
             IVIROW(IIviDigitizerReferenceOscillator, Configure, true,
                    P{{K::InInt32, "Source", false, false}, {K::InDouble, "Frequency", false, false}}),
             IVIROW(IIviDigitizerReferenceOscillator, get_Source, true, outLong),
             IVIROW(IIviDigitizerReferenceOscillator, put_Source, true, inLong),
             IVIROW_AS(IIviDigitizerReferenceOscillator, get_ExternalFrequency, true, outDouble, D,
                       "IHalqDsaReferenceOscillator::get_ExternalFrequency"),
             IVIROW_AS(IIviDigitizerReferenceOscillator, put_ExternalFrequency, true, inDouble, D,
                       "IHalqDsaReferenceOscillator::put_ExternalFrequency"),
             IVIROW_AS(IIviDigitizerReferenceOscillator, get_OutputEnabled, true, outBoolean, D,
                       "IHalqDsaReferenceOscillator::get_OutputEnabled"),
             IVIROW_AS(IIviDigitizerReferenceOscillator, put_OutputEnabled, true, inBoolean, D,
                       "IHalqDsaReferenceOscillator::put_OutputEnabled"),
         }},
        {"IIviDigitizerSampleClock",
         IIviDigitizerSampleClock::kIid,
         kIIviDigitizerSampleClockMembers,
         {
             IVIROW_AS(IIviDigitizerSampleClock, Configure, true,
                       (P{{K::InInt32, "Source", false, false},
                          {K::InDouble, "Frequency", false, false},
                          {K::InDouble, "Divider", false, false}}),
                       S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, get_Source, true, outLong, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, put_Source, true, inLong, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, get_ExternalFrequency, true, outDouble, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, put_ExternalFrequency, true, inDouble, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, get_OutputEnabled, true, outBoolean, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, put_OutputEnabled, true, inBoolean, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, get_ExternalDivider, true, outDouble, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerSampleClock, put_ExternalDivider, true, inDouble, S, kNotImplemented),
         }},
        {"IIviDigitizerArm",
         IIviDigitizerArm::kIid,
         kIIviDigitizerArmMembers,
         {
             IVIROW_AS(IIviDigitizerArm, SendSoftwareArm, true, none, D, "IHalqDsaArm::SendSoftwareArm"),
             IVIROW_AS(IIviDigitizerArm, get_ActiveSource, true, outText, S, kProperty),
             IVIROW_AS(IIviDigitizerArm, put_ActiveSource, true, inText, S, kProperty),
             IVIROW_AS(IIviDigitizerArm, get_Count, true, outLong, D, "IHalqDsaArm::get_ArmCount"),
             IVIROW_AS(IIviDigitizerArm, put_Count, true, inLong, D, "IHalqDsaArm::put_ArmCount"),
             IVIROW_AS(IIviDigitizerArm, get_MultiArm, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerArm, get_Sources, false, object, S, kNotImplemented),
             IVIROW_AS(IIviDigitizerArm, get_Delay, true, outDouble, D, "IHalqDsaArm::get_Delay"),
             IVIROW_AS(IIviDigitizerArm, put_Delay, true, inDouble, D, "IHalqDsaArm::put_Delay"),
             IVIROW(IIviDigitizerArm, get_OutputEnabled, true, outBoolean),
             IVIROW_AS(IIviDigitizerArm, put_OutputEnabled, true, inBoolean, S, kProperty),
         }},
        {"IIviDigitizerMultiArm",
         IIviDigitizerMultiArm::kIid,
         kIIviDigitizerMultiArmMembers,
         {
             IVIROW(IIviDigitizerMultiArm, Configure, true, multiConfigure),
             IVIROW(IIviDigitizerMultiArm, get_SourceList, true, outText),
             IVIROW(IIviDigitizerMultiArm, put_SourceList, true, inText),
             IVIROW(IIviDigitizerMultiArm, get_SourceOperator, true, outLong),
             IVIROW(IIviDigitizerMultiArm, put_SourceOperator, true, inLong),
         }},
        {"IIviDigitizerMultiTrigger",
         IIviDigitizerMultiTrigger::kIid,
         kIIviDigitizerMultiTriggerMembers,
         {
             IVIROW(IIviDigitizerMultiTrigger, Configure, true, multiConfigure),
             IVIROW(IIviDigitizerMultiTrigger, get_SourceList, true, outText),
             IVIROW(IIviDigitizerMultiTrigger, put_SourceList, true, inText),
             IVIROW(IIviDigitizerMultiTrigger, get_SourceOperator, true, outLong),
             IVIROW(IIviDigitizerMultiTrigger, put_SourceOperator, true, inLong),
         }},
        {"IIviDigitizerTriggerSources",
         IIviDigitizerTriggerSources::kIid,
         kIIviDigitizerTriggerSourcesMembers,
         {
             IVIROW_AS(IIviDigitizerTriggerSources, get_Count, true, outLong, B, "IHalqDsaTriggerSources_get_Count"),
             IVIROW(IIviDigitizerTriggerSources, get_Item, true, item),
             IVIROW_AS(IIviDigitizerTriggerSources, get_Name, true, name, B, "IHalqDsaTriggerSources_get_Name"),
         }},
        {"IIviDigitizerArmSources",
         IIviDigitizerArmSources::kIid,
         kIIviDigitizerArmSourcesMembers,
         {
             IVIROW_AS(IIviDigitizerArmSources, get_Count, true, outLong, B, "IHalqDsaArmSources_get_Count"),
             IVIROW(IIviDigitizerArmSources, get_Item, true, item),
             IVIROW_AS(IIviDigitizerArmSources, get_Name, true, name, B, "IHalqDsaArmSources_get_Name"),
         }},
        {"IIviDigitizerAcquisitionStatus",
         IIviDigitizerAcquisitionStatus::kIid,
         kIIviDigitizerAcquisitionStatusMembers,
         {
             IVIROW(IIviDigitizerAcquisitionStatus, get_IsIdle, true, outLong),
             IVIROW(IIviDigitizerAcquisitionStatus, get_IsMeasuring, true, outLong),
             IVIROW(IIviDigitizerAcquisitionStatus, get_IsWaitingForArm, true, outLong),
             IVIROW(IIviDigitizerAcquisitionStatus, get_IsWaitingForTrigger, true, outLong),
         }},
        {"IIviScope",
         IIviScope::kIid,
         kIIviScopeMembers,
         {
             IVIROW_AS(IIviScope, get_Acquisition, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScope, get_Channels, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScope, get_Measurements, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScope, get_ReferenceLevel, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScope, get_Trigger, false, object, S, kNotImplemented),
         }},
        {"IIviScopeAcquisition",
         IIviScopeAcquisition::kIid,
         kIIviScopeAcquisitionMembers,
         {
             IVIROW(IIviScopeAcquisition, ConfigureRecord, true,
                    P{{K::InDouble, "TimePerRecord", false, false},
                      {K::InInt32, "MinNumPts", false, false},
                      {K::InDouble, "AcquisitionStartTime", false, false}}),
             IVIROW_AS(IIviScopeAcquisition, get_NumberOfAverages, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeAcquisition, put_NumberOfAverages, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeAcquisition, get_NumberOfEnvelopes, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeAcquisition, put_NumberOfEnvelopes, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeAcquisition, get_Interpolation, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeAcquisition, put_Interpolation, true, inLong, S, kProperty),
             IVIROW(IIviScopeAcquisition, get_RecordLength, true, outLong),
             IVIROW_AS(IIviScopeAcquisition, get_SampleMode, true, outLong, S, kProperty),
             IVIROW(IIviScopeAcquisition, get_SampleRate, true, outDouble),
             IVIROW(IIviScopeAcquisition, get_Type, true, outLong),
             IVIROW(IIviScopeAcquisition, put_Type, true, inLong),
             IVIROW(IIviScopeAcquisition, get_NumberOfPointsMin, true, outLong),
             IVIROW(IIviScopeAcquisition, put_NumberOfPointsMin, true, inLong),
             IVIROW_AS(IIviScopeAcquisition, get_StartTime, true, outDouble, D, "IHalqDsaTrigger::get_Delay"),
             IVIROW_AS(IIviScopeAcquisition, put_StartTime, true, inDouble, D, "IHalqDsaTrigger::put_Delay"),
             IVIROW(IIviScopeAcquisition, get_TimePerRecord, true, outDouble),
             IVIROW(IIviScopeAcquisition, put_TimePerRecord, true, inDouble),
         }},
        {"IIviScopeMeasurements",
         IIviScopeMeasurements::kIid,
         kIIviScopeMeasurementsMembers,
         {
             IVIROW(IIviScopeMeasurements, get_Item, true, item),
             IVIROW_AS(IIviScopeMeasurements, get_Count, true, outLong, B, "IHalqDsaChannels_get_Count"),
             IVIROW_AS(IIviScopeMeasurements, get_Name, true, name, B, "IHalqDsaChannels_get_Name"),
             IVIROW_AS(IIviScopeMeasurements, Initiate, true, none, D, "IHalqDsaMeasurement::Initiate"),
             IVIROW_AS(IIviScopeMeasurements, Abort, true, none, D, "IHalqDsaMeasurement::Abort"),
             IVIROW_AS(IIviScopeMeasurements, AutoSetup, true, none, S, kMethod),
             IVIROW(IIviScopeMeasurements, Status, true, outLong),
             IVIROW(IIviScopeMeasurements, IsWaveformElementInvalid, true,
                    P{{K::InDouble, "Element", false, false}, {K::OutBoolean, "val", true, true}}),
         }},
        {"IIviScopeChannels",
         IIviScopeChannels::kIid,
         kIIviScopeChannelsMembers,
         {
             IVIROW(IIviScopeChannels, get_Item, true, item),
             IVIROW_AS(IIviScopeChannels, get_Count, true, outLong, B, "IHalqDsaChannels_get_Count"),
             IVIROW_AS(IIviScopeChannels, get_Name, true, name, B, "IHalqDsaChannels_get_Name"),
         }},
        {"IIviScopeReferenceLevel",
         IIviScopeReferenceLevel::kIid,
         kIIviScopeReferenceLevelMembers,
         {
             IVIROW_AS(IIviScopeReferenceLevel, Configure, true,
                       (P{{K::InDouble, "Low", false, false},
                          {K::InDouble, "Mid", false, false},
                          {K::InDouble, "High", false, false}}),
                       S, kMethod),
             IVIROW_AS(IIviScopeReferenceLevel, get_High, true, outDouble, S, kProperty),
             IVIROW_AS(IIviScopeReferenceLevel, put_High, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeReferenceLevel, get_Low, true, outDouble, S, kProperty),
             IVIROW_AS(IIviScopeReferenceLevel, put_Low, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeReferenceLevel, get_Mid, true, outDouble, S, kProperty),
             IVIROW_AS(IIviScopeReferenceLevel, put_Mid, true, inDouble, S, kProperty),
         }},
        {"IIviScopeTrigger",
         IIviScopeTrigger::kIid,
         kIIviScopeTriggerMembers,
         {
             IVIROW(IIviScopeTrigger, Configure, true,
                    P{{K::InInt32, "Type", false, false}, {K::InDouble, "Holdoff", false, false}}),
             IVIROW_AS(IIviScopeTrigger, put_Continuous, true, inBoolean, S, kProperty),
             IVIROW_AS(IIviScopeTrigger, get_Continuous, true, outBoolean, S, kProperty),
             IVIROW(IIviScopeTrigger, put_Coupling, true, inLong),
             IVIROW(IIviScopeTrigger, get_Coupling, true, outLong),
             IVIROW(IIviScopeTrigger, put_Level, true, inDouble),
             IVIROW(IIviScopeTrigger, get_Level, true, outDouble),
             IVIROW_AS(IIviScopeTrigger, put_Modifier, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTrigger, get_Modifier, true, outLong, S, kProperty),
             IVIROW(IIviScopeTrigger, put_Source, true, inText),
             IVIROW(IIviScopeTrigger, get_Source, true, outText),
             IVIROW_AS(IIviScopeTrigger, put_Holdoff, true, inDouble, D, "IHalqDsaTrigger::put_Holdoff"),
             IVIROW_AS(IIviScopeTrigger, get_Holdoff, true, outDouble, D, "IHalqDsaTrigger::get_Holdoff"),
             IVIROW(IIviScopeTrigger, put_Type, true, inLong),
             IVIROW(IIviScopeTrigger, get_Type, true, outLong),
             IVIROW_AS(IIviScopeTrigger, get_AcLine, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScopeTrigger, get_Edge, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScopeTrigger, get_Glitch, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScopeTrigger, get_Runt, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScopeTrigger, get_TV, false, object, S, kNotImplemented),
             IVIROW_AS(IIviScopeTrigger, get_Width, false, object, S, kNotImplemented),
         }},
        {"IIviScopeTriggerAcLine",
         IIviScopeTriggerAcLine::kIid,
         kIIviScopeTriggerAcLineMembers,
         {
             IVIROW_AS(IIviScopeTriggerAcLine, put_Slope, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerAcLine, get_Slope, true, outLong, S, kProperty),
         }},
        {"IIviScopeTriggerEdge",
         IIviScopeTriggerEdge::kIid,
         kIIviScopeTriggerEdgeMembers,
         {
             IVIROW(IIviScopeTriggerEdge, Configure, true,
                    P{{K::InString, "Source", false, false},
                      {K::InDouble, "Level", false, false},
                      {K::InInt32, "Slope", false, false}}),
             IVIROW(IIviScopeTriggerEdge, put_Slope, true, inLong),
             IVIROW(IIviScopeTriggerEdge, get_Slope, true, outLong),
         }},
        {"IIviScopeTriggerGlitch",
         IIviScopeTriggerGlitch::kIid,
         kIIviScopeTriggerGlitchMembers,
         {
             IVIROW_AS(IIviScopeTriggerGlitch, Configure, true,
                       (P{{K::InString, "Source", false, false},
                          {K::InDouble, "Level", false, false},
                          {K::InDouble, "Width", false, false},
                          {K::InInt32, "polarity", false, false},
                          {K::InInt32, "condition", false, false}}),
                       S, kMethod),
             IVIROW_AS(IIviScopeTriggerGlitch, put_condition, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerGlitch, get_condition, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerGlitch, put_polarity, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerGlitch, get_polarity, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerGlitch, put_Width, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerGlitch, get_Width, true, outDouble, S, kProperty),
         }},
        {"IIviScopeTriggerRunt",
         IIviScopeTriggerRunt::kIid,
         kIIviScopeTriggerRuntMembers,
         {
             IVIROW_AS(IIviScopeTriggerRunt, Configure, true,
                       (P{{K::InString, "Source", false, false},
                          {K::InDouble, "ThresholdLow", false, false},
                          {K::InDouble, "ThresholdHigh", false, false},
                          {K::InInt32, "polarity", false, false}}),
                       S, kMethod),
             IVIROW_AS(IIviScopeTriggerRunt, put_polarity, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerRunt, get_polarity, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerRunt, put_ThresholdHigh, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerRunt, get_ThresholdHigh, true, outDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerRunt, put_ThresholdLow, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerRunt, get_ThresholdLow, true, outDouble, S, kProperty),
         }},
        {"IIviScopeTriggerTv",
         IIviScopeTriggerTv::kIid,
         kIIviScopeTriggerTvMembers,
         {
             IVIROW_AS(IIviScopeTriggerTv, Configure, true,
                       (P{{K::InString, "Source", false, false},
                          {K::InInt32, "SignalFormat", false, false},
                          {K::InInt32, "Event", false, false},
                          {K::InInt32, "polarity", false, false}}),
                       S, kMethod),
             IVIROW_AS(IIviScopeTriggerTv, put_LineNumber, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, get_LineNumber, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, put_Event, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, get_Event, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, put_polarity, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, get_polarity, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, put_SignalFormat, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerTv, get_SignalFormat, true, outLong, S, kProperty),
         }},
        {"IIviScopeTriggerWidth",
         IIviScopeTriggerWidth::kIid,
         kIIviScopeTriggerWidthMembers,
         {
             IVIROW_AS(IIviScopeTriggerWidth, Configure, true,
                       (P{{K::InString, "Source", false, false},
                          {K::InDouble, "Level", false, false},
                          {K::InDouble, "ThresholdLow", false, false},
                          {K::InDouble, "ThresholdHigh", false, false},
                          {K::InInt32, "polarity", false, false},
                          {K::InInt32, "condition", false, false}}),
                       S, kMethod),
             IVIROW_AS(IIviScopeTriggerWidth, put_condition, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, get_condition, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, put_polarity, true, inLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, get_polarity, true, outLong, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, put_ThresholdLow, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, get_ThresholdLow, true, outDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, put_ThresholdHigh, true, inDouble, S, kProperty),
             IVIROW_AS(IIviScopeTriggerWidth, get_ThresholdHigh, true, outDouble, S, kProperty),
         }},
    };
}

// The scope channel object's two interfaces (its wrappers are the repeated-capability class's).
inline std::vector<Interface> ScopeChannelInterfaces()
{
    using K = ParameterKind;
    using T = CellKind;
    using P = std::vector<Parameter>;
    // Repeats the list of the same name in Interfaces(), since both are local to their function.
    // Here too the single output of a property getter is checked and cleared, unlike the
    // measurement outputs below.
    const P outDouble{{K::OutDouble, "val", true, true}};
    // Serves five setters against six getters, because ProbeSense can only be read. Of the five,
    // put_Offset is the one that ends in the property-not-supported target.
    const P inDouble{{K::InDouble, "val", false, false}};
    // Needed by get_Coupling alone. The Boolean pair for Enabled is written directly in its rows
    // instead.
    const P outLong{{K::OutInt32, "val", true, true}};
    // Needed by put_Coupling alone. Coupling also appears as the third input of Configure, where
    // it is written in place under its own name.
    const P inLong{{K::InInt32, "val", false, false}};
    // Marked checked but not cleared, so a failing call is not expected to have reset the caller's
    // array. Held as a single Parameter rather than a list, because the measurement rows combine
    // the same few parameters in different orders.
    const Parameter waveform{K::OutArray, "WaveformArray", true, false};
    // The first of two arrays in the MinMax rows. It must stay ahead of maximum, as both have the
    // same kind and the same flags and a swap would be told apart by name at most.
    const Parameter minimum{K::OutArray, "MinWaveform", true, false};
    // Always follows minimum, making the MinMax rows the ones with four outputs: two arrays and
    // then the two Doubles.
    const Parameter maximum{K::OutArray, "MaxWaveform", true, false};
    // Comes after the arrays and before the increment in all four rows that return a waveform. It
    // is a Double output like outDouble, but with the cleared flag off, so outDouble cannot stand
    // in for it.
    const Parameter initialX{K::OutDouble, "InitialX", true, false};
    // Closes the list of each row that returns a waveform. ReadWaveform, for instance, reads
    // maxTime, waveform, initialX, increment: one input followed by three outputs that are checked
    // in that order.
    const Parameter increment{K::OutDouble, "XIncrement", true, false};
    // The only output of the two WaveformMeasurement rows. Even as a single output it is not
    // cleared, so having one output does not by itself imply the flags used for property getters.
    const Parameter measurement{K::OutDouble, "Measurement", true, false};
    // Leads both WaveformMeasurement rows, ahead of the time limit in the reading one.
    const Parameter function{K::InInt32, "MeasFunction", false, false};
    // Taken by the three Read members and by none of the Fetch members. Its place varies: it is
    // first in ReadWaveform and ReadWaveformMinMax but second in ReadWaveformMeasurement, after
    // the function.
    const Parameter maxTime{K::InInt32, "MaxTimeMilliseconds", false, false};
    // The one target kind needed here, for four methods and two properties. The other 17 rows name
    // no target, so there are no counterparts to D and B.
    const T S = T::Shared;
    // Gives two interfaces with 6 and 17 rows, 23 in all. The driver object answers E_NOINTERFACE
    // for both identifiers, so the tests only compare these rows and do not call them through it,
    // and they are not part of the 197. Take care with the names: IIviScopeMeasurement and
    // IIviScopeChannel here are the single objects, while the plural IIviScopeMeasurements and
    // IIviScopeChannels in Interfaces() are the collections, with tables of their own.
    return {
        {"IIviScopeMeasurement",
         IIviScopeMeasurement::kIid,
         kIIviScopeMeasurementMembers,
         {
             IVIROW(IIviScopeMeasurement, FetchWaveform, true, P{waveform, initialX, increment}),
             IVIROW_AS(IIviScopeMeasurement, FetchWaveformMeasurement, true, (P{function, measurement}), S, kMethod),
             IVIROW_AS(IIviScopeMeasurement, FetchWaveformMinMax, true, (P{minimum, maximum, initialX, increment}), S,
                       kMethod),
             IVIROW(IIviScopeMeasurement, ReadWaveform, true, P{maxTime, waveform, initialX, increment}),
             IVIROW_AS(IIviScopeMeasurement, ReadWaveformMeasurement, true, (P{function, maxTime, measurement}), S,
                       kMethod),
             IVIROW_AS(IIviScopeMeasurement, ReadWaveformMinMax, true,
                       (P{maxTime, minimum, maximum, initialX, increment}), S, kMethod),
         }},
        {"IIviScopeChannel",
         IIviScopeChannel::kIid,
         kIIviScopeChannelMembers,
         {
             IVIROW(IIviScopeChannel, Configure, true,
                    P{{K::InDouble, "Range", false, false},
                      {K::InDouble, "Offset", false, false},
                      {K::InInt32, "Coupling", false, false},
                      {K::InDouble, "ProbeAttenuation", false, false},
                      {K::InBoolean, "Enabled", false, false}}),
             IVIROW(IIviScopeChannel, ConfigureCharacteristics, true,
                    P{{K::InDouble, "InputImpedance", false, false}, {K::InDouble, "InputFrequencyMax", false, false}}),
             IVIROW_AS(IIviScopeChannel, get_ProbeSense, true, outDouble, S, kProperty),
             IVIROW(IIviScopeChannel, get_Coupling, true, outLong),
             IVIROW(IIviScopeChannel, put_Coupling, true, inLong),
             IVIROW(IIviScopeChannel, get_Enabled, true, P{{K::OutBoolean, "val", true, true}}),
             IVIROW(IIviScopeChannel, put_Enabled, true, P{{K::InBoolean, "val", false, false}}),
             IVIROW(IIviScopeChannel, get_InputFrequencyMax, true, outDouble),
             IVIROW(IIviScopeChannel, put_InputFrequencyMax, true, inDouble),
             IVIROW(IIviScopeChannel, get_InputImpedance, true, outDouble),
             IVIROW(IIviScopeChannel, put_InputImpedance, true, inDouble),
             IVIROW(IIviScopeChannel, get_Offset, true, outDouble),
             IVIROW_AS(IIviScopeChannel, put_Offset, true, inDouble, S, kProperty),
             IVIROW(IIviScopeChannel, get_ProbeAttenuation, true, outDouble),
             IVIROW(IIviScopeChannel, put_ProbeAttenuation, true, inDouble),
             IVIROW(IIviScopeChannel, get_Range, true, outDouble),
             IVIROW(IIviScopeChannel, put_Range, true, inDouble),
         }},
    };
}

#undef IVIROW
#undef IVIROW_AS

} // namespace ivirows
