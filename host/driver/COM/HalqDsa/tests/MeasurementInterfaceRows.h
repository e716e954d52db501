/*
 * Builds a table that describes seventeen COM interfaces as plain data, one entry per interface
 * and one row per method in declared order. Each entry sets the hand-typed rows beside the
 * interface's IID and its production member table, so the two descriptions of one interface travel
 * together. A row joins a member's name and id with its parameters, its simulated default if it
 * has one, and an Invoke instantiation bound to the real method pointer. Shared parameter
 * constants and one small lambda keep the rows short. The rows hold no state, and Interfaces()
 * needs no earlier call.
 */
#pragma once

// The measurement, sampling, calibration, clock, start and output-root interfaces of the driver
// object as their tables of members read, typed here row by row (never read back from the
// production tables), in the form of the system interfaces' rows.

#include <vector>

#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/iface/Calibration.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"

namespace measurementrows {

using systemrows::Interface;
using systemrows::Invoke;
using systemrows::Parameter;
using systemrows::Simulation;

// Being inline, the function can sit in a header that several test sources include without
// breaking the one-definition rule. Each call builds the full table again and returns it by value,
// so a caller that walks it more than once does better to keep the vector. References into the
// result last only as long as that vector does, so bind it to a variable before taking an entry
// from it.
inline std::vector<Interface> Interfaces()
{
    using K = ParameterKind;
    using S = SimulatedKind;
    // Base of the member ids. Each id is the base plus the zero-based position of the first row
    // that bears it, and a put row repeats the id of its get row while still using up a position.
    // In IHalqDsaMeasurement, get_NumRecordsPerTrigger and put_NumRecordsPerTrigger fill positions
    // 4 and 5 and both carry b + 4, so get_State is b + 6. Ids written in full follow the same
    // count: 0x6001000B is b + 11, and the next free one after that pair is b + 13.
    constexpr LONG b = 0x60010000;
    // In these constants the first flag is true for the Out kinds and false for the In kinds. The
    // second is true only for an output that is the member's return value, and such outputs are
    // named "val" throughout the table. Outputs of ordinary methods, such as Status and Message in
    // GetStatus, have true and then false. This constant serves text results, including the
    // calibration dates, which are strings here and not a date type.
    const Parameter val{K::OutString, "val", true, true};
    // The input partner of the constant above, for put rows that take text. It keeps the name
    // "val" but clears both flags, since nothing comes back through it. The Password of
    // IHalqDsaCalibrationFactory::Replace does not use it: that parameter has its own kind,
    // InSecretString, and writing it as plain InString would lose the distinction.
    const Parameter inText{K::InString, "val", false, false};
    const Parameter outBoolean{K::OutBoolean, "val", true, true};
    // Fits only parameters named "val". The Oversample argument of Configure has the same kind but
    // another name, so its row spells the parameter out in place. Do the same for any new
    // parameter whose name differs, because the name is part of the row.
    const Parameter inBoolean{K::InBoolean, "val", false, false};
    const Parameter outDouble{K::OutDouble, "val", true, true};
    // Used by the put rows of double properties, such as put_SampleRate and put_Span. The
    // Frequency argument of the reference oscillator's Configure and the SampleRate argument of
    // the sampling Configure are also InDouble but are written inline, as they carry their own
    // names.
    const Parameter inDouble{K::InDouble, "val", false, false};
    // Covers enumerated properties as well as counts. FilterType is the clearest case: its
    // simulated kind is Enum, yet its parameter is described as a 32-bit integer. The parameter
    // kind and the simulated kind are therefore chosen separately and need not share a name.
    const Parameter outLong{K::OutInt32, "val", true, true};
    const Parameter inLong{K::InInt32, "val", false, false};
    // Record counts and record sizes held as properties are 64-bit, while NumRecords and
    // ActualRecords in Read are 32-bit. Keep the two apart when editing: a count above
    // 2,147,483,647 fits the property but not the argument of Read, and the kind has to match the
    // method's real signature.
    const Parameter outLongLong{K::OutInt64, "val", true, true};
    const Parameter inLongLong{K::InInt64, "val", false, false};
    // First parameter of get_Name in the three channel collections, followed by val, so the call
    // takes a position and returns a string. The order inside the braces is the order of the
    // method's arguments.
    const Parameter index{K::InInt32, "Index", false, false};
    // First parameter of get_Item, which looks up by string where get_Name looks up by number.
    // Putting index here would describe a different signature.
    const Parameter name{K::InString, "Name", false, false};
    // Result of members that hand out another interface. When it is the sole parameter, as in
    // get_Sampling or get_Channels, the flag after the member id is false; in all other rows that
    // flag is true. get_Item also returns an interface but takes a name first, and it has true, so
    // the flag cannot be derived from the result kind alone.
    const Parameter item{K::OutInterface, "val", true, true};
    const Parameter handle{K::InInt32, "Handle", false, false};
    // Same name as the constant above but the opposite direction: Create gives the handle out,
    // Clear takes one in. It comes last in both Create rows, after the input arrays. It is an
    // output without the return-value mark, so val-style flags would be wrong for it.
    const Parameter handleOut{K::OutInt32, "Handle", true, false};
    // Default-constructed Simulation for rows with no simulated value of their own. Only the
    // DownsamplingFactor, FilterType and GroupDelay pairs of the sampling interface use something
    // else.
    const Simulation none;
    // Describes a property that has a simulated value. The get and put rows of one property must
    // pass the same key, kind and default, since together they describe one stored value: both
    // FilterType rows give the key ending in ".FilterType", S::Enum and 1000. A key changed in one
    // row only would split the pair. The default is a double for every kind; a 32-bit integer such
    // as 1000 converts to it exactly.
    auto store = [](const char* key, SimulatedKind kind, double defaultValue) {
        // The last field is false for each value made here, so a row that needs true there cannot
        // go through this lambda and must build its Simulation directly.
        return Simulation{key, kind, defaultValue, false};
    };
    using MS = IHalqDsaMeasurementSampling;
    // The compiler checks that each method pointer names a real member, but not that it agrees
    // with the text beside it, so a copied row needs its name, id, parameters and pointer all
    // changed. The same holds for the name, IID and table that head an entry. Names of InArray
    // parameters begin with an asterisk, as in "*Data" or "*LoopCount", and it is part of the
    // string; OutArray names have none. Inserting a member moves the position of those below it,
    // and the literal offsets do not follow by themselves.
    return {
        {"IHalqDsaMeasurement",
         IID_IHalqDsaMeasurement,
         kIHalqDsaMeasurementMembers,
         true,
         {
             {"Initiate", b + 0, true, none, {}, &Invoke<&IHalqDsaMeasurement::Initiate>},
             {"Abort", b + 1, true, none, {}, &Invoke<&IHalqDsaMeasurement::Abort>},
             // Six [in,out]: checked in order, traced Out, none cleared.
             {"Read",
              b + 2,
              true,
              none,
              {{K::InInt32, "MaxTimeMilliseconds", false, false},
               {K::InInt32, "NumRecords", false, false},
               {K::OutInt32, "ActualRecords", true, false},
               {K::OutString, "Channel", true, false},
               {K::OutArray, "Data", true, false},
               {K::OutArray, "TimeSeconds", true, false},
               {K::OutArray, "TimeFraction", true, false},
               {K::OutString, "AdditionalData", true, false}},
              &Invoke<&IHalqDsaMeasurement::Read>},
             {"WaitForMeasurementComplete", b + 3, true, none, {{K::InInt32, "MaxTimeMilliseconds", false, false}},
              &Invoke<&IHalqDsaMeasurement::WaitForMeasurementComplete>},
             {"get_NumRecordsPerTrigger", b + 4, true, none, {outLongLong},
              &Invoke<&IHalqDsaMeasurement::get_NumRecordsPerTrigger>},
             {"put_NumRecordsPerTrigger", b + 4, true, none, {inLongLong},
              &Invoke<&IHalqDsaMeasurement::put_NumRecordsPerTrigger>},
             {"get_State", b + 6, true, none, {outLong}, &Invoke<&IHalqDsaMeasurement::get_State>},
             {"get_NumAcquiredRecords", b + 7, true, none, {outLongLong},
              &Invoke<&IHalqDsaMeasurement::get_NumAcquiredRecords>},
             {"get_NumFIFORecords", b + 8, true, none, {outLongLong},
              &Invoke<&IHalqDsaMeasurement::get_NumFIFORecords>},
             {"get_FIFOMode", b + 9, true, none, {outLong}, &Invoke<&IHalqDsaMeasurement::get_FIFOMode>},
             {"put_FIFOMode", b + 9, true, none, {inLong}, &Invoke<&IHalqDsaMeasurement::put_FIFOMode>},
             {"get_DataFormat", 0x6001000B, true, none, {outLong}, &Invoke<&IHalqDsaMeasurement::get_DataFormat>},
             {"put_DataFormat", 0x6001000B, true, none, {inLong}, &Invoke<&IHalqDsaMeasurement::put_DataFormat>},
             {"get_Sampling", b + 13, false, none, {item}, &Invoke<&IHalqDsaMeasurement::get_Sampling>},
         }},
        {"IHalqDsaMeasurementSampling",
         IID_IHalqDsaMeasurementSampling,
         kIHalqDsaMeasurementSamplingMembers,
         true,
         {
             {"Configure",
              b + 0,
              true,
              none,
              {{K::InInt64, "RecordSize", false, false},
               {K::InDouble, "SampleRate", false, false},
               {K::InBoolean, "Oversample", false, false}},
              &Invoke<&MS::Configure>},
             {"GetFilterCoefficients", b + 1, true, none, {{K::OutArray, "FilterCoefficients", true, false}},
              &Invoke<&MS::GetFilterCoefficients>},
             {"SetFilterCoefficients", b + 2, true, none, {{K::InArray, "*FilterCoefficients", false, false}},
              &Invoke<&MS::SetFilterCoefficients>},
             {"get_ClockFrequency", b + 3, true, none, {outDouble}, &Invoke<&MS::get_ClockFrequency>},
             {"put_ClockFrequency", b + 3, true, none, {inDouble}, &Invoke<&MS::put_ClockFrequency>},
             {"get_Oversample", b + 5, true, none, {outBoolean}, &Invoke<&MS::get_Oversample>},
             {"put_Oversample", b + 5, true, none, {inBoolean}, &Invoke<&MS::put_Oversample>},
             {"get_RecordSize", b + 7, true, none, {outLongLong}, &Invoke<&MS::get_RecordSize>},
             {"put_RecordSize", b + 7, true, none, {inLongLong}, &Invoke<&MS::put_RecordSize>},
             {"get_SampleRate", b + 9, true, none, {outDouble}, &Invoke<&MS::get_SampleRate>},
             {"put_SampleRate", b + 9, true, none, {inDouble}, &Invoke<&MS::put_SampleRate>},
             {"get_Span", 0x6001000B, true, none, {outDouble}, &Invoke<&MS::get_Span>},
             {"put_Span", 0x6001000B, true, none, {inDouble}, &Invoke<&MS::put_Span>},
             {"get_Prescaler", b + 13, true, none, {outLong}, &Invoke<&MS::get_Prescaler>},
             {"put_Prescaler", b + 13, true, none, {inLong}, &Invoke<&MS::put_Prescaler>},
             {"get_Multipass", b + 15, true, none, {outBoolean}, &Invoke<&MS::get_Multipass>},
             {"put_Multipass", b + 15, true, none, {inBoolean}, &Invoke<&MS::put_Multipass>},
             {"get_DownsamplingFactor", b + 17, true,
              store("IHalqDsaMeasurementSampling.DownsamplingFactor", S::Int32, 0), {outLong},
              &Invoke<&MS::get_DownsamplingFactor>},
             {"put_DownsamplingFactor", b + 17, true,
              store("IHalqDsaMeasurementSampling.DownsamplingFactor", S::Int32, 0), {inLong},
              &Invoke<&MS::put_DownsamplingFactor>},
             {"get_FilterType", b + 19, true, store("IHalqDsaMeasurementSampling.FilterType", S::Enum, 1000),
              {outLong}, &Invoke<&MS::get_FilterType>},
             {"put_FilterType", b + 19, true, store("IHalqDsaMeasurementSampling.FilterType", S::Enum, 1000),
              {inLong}, &Invoke<&MS::put_FilterType>},
             {"get_GroupDelay", b + 21, true, store("IHalqDsaMeasurementSampling.GroupDelay", S::Double, 0),
              {outDouble}, &Invoke<&MS::get_GroupDelay>},
             {"put_GroupDelay", b + 21, true, store("IHalqDsaMeasurementSampling.GroupDelay", S::Double, 0),
              {inDouble}, &Invoke<&MS::put_GroupDelay>},
         }},
        {"IHalqDsaCalibration",
         IID_IHalqDsaCalibration,
         kIHalqDsaCalibrationMembers,
         true,
         {
             {"get_Factory", b + 0, false, none, {item}, &Invoke<&IHalqDsaCalibration::get_Factory>},
             {"get_Full", b + 1, false, none, {item}, &Invoke<&IHalqDsaCalibration::get_Full>},
             {"get_Self", b + 2, false, none, {item}, &Invoke<&IHalqDsaCalibration::get_Self>},
             {"get_InternalReferences", b + 3, false, none, {item},
              &Invoke<&IHalqDsaCalibration::get_InternalReferences>},
         }},
        {"IHalqDsaCalibrationFactory",
         IID_IHalqDsaCalibrationFactory,
         kIHalqDsaCalibrationFactoryMembers,
         true,
         {
             {"Replace", b + 0, true, none, {{K::InSecretString, "Password", false, false}},
              &Invoke<&IHalqDsaCalibrationFactory::Replace>},
             {"Load", b + 1, true, none, {}, &Invoke<&IHalqDsaCalibrationFactory::Load>},
             {"get_Date", b + 2, true, none, {val}, &Invoke<&IHalqDsaCalibrationFactory::get_Date>},
             {"get_Adjustments", b + 3, true, none, {val}, &Invoke<&IHalqDsaCalibrationFactory::get_Adjustments>},
         }},
        {"IHalqDsaCalibrationFull",
         IID_IHalqDsaCalibrationFull,
         kIHalqDsaCalibrationFullMembers,
         true,
         {
             {"SaveAdjustments", b + 0, true, none, {}, &Invoke<&IHalqDsaCalibrationFull::SaveAdjustments>},
             {"LoadAdjustments", b + 1, true, none, {}, &Invoke<&IHalqDsaCalibrationFull::LoadAdjustments>},
             {"ClearSavedAdjustments", b + 2, true, none, {},
              &Invoke<&IHalqDsaCalibrationFull::ClearSavedAdjustments>},
             {"get_Date", b + 3, true, none, {val}, &Invoke<&IHalqDsaCalibrationFull::get_Date>},
             {"get_Adjustments", b + 4, true, none, {val}, &Invoke<&IHalqDsaCalibrationFull::get_Adjustments>},
             {"put_Adjustments", b + 4, true, none, {inText}, &Invoke<&IHalqDsaCalibrationFull::put_Adjustments>},
             {"get_LoadByDefault", b + 6, true, none, {outBoolean},
              &Invoke<&IHalqDsaCalibrationFull::get_LoadByDefault>},
             {"put_LoadByDefault", b + 6, true, none, {inBoolean},
              &Invoke<&IHalqDsaCalibrationFull::put_LoadByDefault>},
             {"get_SpecialOperations", b + 8, true, none, {val},
              &Invoke<&IHalqDsaCalibrationFull::get_SpecialOperations>},
             {"put_SpecialOperations", b + 8, true, none, {inText},
              &Invoke<&IHalqDsaCalibrationFull::put_SpecialOperations>},
             {"get_IsSaved", 0x6001000a, true, none, {outBoolean}, &Invoke<&IHalqDsaCalibrationFull::get_IsSaved>},
         }},
        {"IHalqDsaCalibrationSelf",
         IID_IHalqDsaCalibrationSelf,
         kIHalqDsaCalibrationSelfMembers,
         true,
         {
             {"Initiate", b + 0, true, none, {}, &Invoke<&IHalqDsaCalibrationSelf::Initiate>},
             {"SaveAdjustments", b + 1, true, none, {}, &Invoke<&IHalqDsaCalibrationSelf::SaveAdjustments>},
             {"ClearSavedAdjustments", b + 2, true, none, {},
              &Invoke<&IHalqDsaCalibrationSelf::ClearSavedAdjustments>},
             {"GetStatus",
              b + 3,
              true,
              none,
              {{K::OutInt32, "Status", true, false}, {K::OutString, "Message", true, false}},
              &Invoke<&IHalqDsaCalibrationSelf::GetStatus>},
             {"LoadAdjustments", b + 4, true, none, {}, &Invoke<&IHalqDsaCalibrationSelf::LoadAdjustments>},
             {"get_Date", b + 5, true, none, {val}, &Invoke<&IHalqDsaCalibrationSelf::get_Date>},
             {"get_Adjustments", b + 6, true, none, {val}, &Invoke<&IHalqDsaCalibrationSelf::get_Adjustments>},
             {"get_Log", b + 7, true, none, {val}, &Invoke<&IHalqDsaCalibrationSelf::get_Log>},
             {"get_Report", b + 8, true, none, {val}, &Invoke<&IHalqDsaCalibrationSelf::get_Report>},
             {"get_Results", b + 9, true, none, {val}, &Invoke<&IHalqDsaCalibrationSelf::get_Results>},
             {"get_IsSaved", 0x6001000a, true, none, {outBoolean}, &Invoke<&IHalqDsaCalibrationSelf::get_IsSaved>},
         }},
        {"IHalqDsaReferenceOscillator",
         IID_IHalqDsaReferenceOscillator,
         kIHalqDsaReferenceOscillatorMembers,
         true,
         {
             {"Configure",
              b + 0,
              true,
              none,
              {{K::InInt32, "Source", false, false}, {K::InDouble, "Frequency", false, false}},
              &Invoke<&IHalqDsaReferenceOscillator::Configure>},
             {"get_ExternalFrequency", b + 1, true, none, {outDouble},
              &Invoke<&IHalqDsaReferenceOscillator::get_ExternalFrequency>},
             {"put_ExternalFrequency", b + 1, true, none, {inDouble},
              &Invoke<&IHalqDsaReferenceOscillator::put_ExternalFrequency>},
             {"get_OutputEnabled", b + 3, true, none, {outBoolean},
              &Invoke<&IHalqDsaReferenceOscillator::get_OutputEnabled>},
             {"put_OutputEnabled", b + 3, true, none, {inBoolean},
              &Invoke<&IHalqDsaReferenceOscillator::put_OutputEnabled>},
             {"get_Source", b + 5, true, none, {outLong}, &Invoke<&IHalqDsaReferenceOscillator::get_Source>},
             {"put_Source", b + 5, true, none, {inLong}, &Invoke<&IHalqDsaReferenceOscillator::put_Source>},
             {"get_TimestampSource", b + 7, true, none, {outLong},
              &Invoke<&IHalqDsaReferenceOscillator::get_TimestampSource>},
             {"put_TimestampSource", b + 7, true, none, {inLong},
              &Invoke<&IHalqDsaReferenceOscillator::put_TimestampSource>},
         }},
        {"IHalqDsaStart",
         IID_IHalqDsaStart,
         kIHalqDsaStartMembers,
         true,
         {
             {"SendSoftwareStart", b + 0, true, none, {}, &Invoke<&IHalqDsaStart::SendSoftwareStart>},
             {"get_Source", b + 1, true, none, {val}, &Invoke<&IHalqDsaStart::get_Source>},
             {"put_Source", b + 1, true, none, {inText}, &Invoke<&IHalqDsaStart::put_Source>},
             {"get_ListOfSources", b + 3, true, none, {val}, &Invoke<&IHalqDsaStart::get_ListOfSources>},
         }},
        {"IHalqDsaDac",
         IID_IHalqDsaDac,
         kIHalqDsaDacMembers,
         true,
         {
             {"get_Channels", b + 0, false, none, {item}, &Invoke<&IHalqDsaDac::get_Channels>},
             {"get_Arbitrary", b + 1, false, none, {item}, &Invoke<&IHalqDsaDac::get_Arbitrary>},
         }},
        {"IHalqDsaDacChannels",
         IID_IHalqDsaDacChannels,
         kIHalqDsaDacChannelsMembers,
         true,
         {
             {"get_Count", b + 0, true, none, {outLong}, &Invoke<&IHalqDsaDacChannels::get_Count>},
             {"get_Name", b + 1, true, none, {index, val}, &Invoke<&IHalqDsaDacChannels::get_Name>},
             {"get_Item", b + 2, true, none, {name, item}, &Invoke<&IHalqDsaDacChannels::get_Item>},
         }},
        {"IHalqDsaTach",
         IID_IHalqDsaTach,
         kIHalqDsaTachMembers,
         true,
         {
             {"get_Channels", b + 0, false, none, {item}, &Invoke<&IHalqDsaTach::get_Channels>},
         }},
        {"IHalqDsaTachChannels",
         IID_IHalqDsaTachChannels,
         kIHalqDsaTachChannelsMembers,
         true,
         {
             {"get_Count", b + 0, true, none, {outLong}, &Invoke<&IHalqDsaTachChannels::get_Count>},
             {"get_Name", b + 1, true, none, {index, val}, &Invoke<&IHalqDsaTachChannels::get_Name>},
             {"get_Item", b + 2, true, none, {name, item}, &Invoke<&IHalqDsaTachChannels::get_Item>},
         }},
        {"IHalqDsaDio",
         IID_IHalqDsaDio,
         kIHalqDsaDioMembers,
         true,
         {
             {"get_Channels", b + 0, false, none, {item}, &Invoke<&IHalqDsaDio::get_Channels>},
         }},
        {"IHalqDsaDioChannels",
         IID_IHalqDsaDioChannels,
         kIHalqDsaDioChannelsMembers,
         true,
         {
             {"get_Count", b + 0, true, none, {outLong}, &Invoke<&IHalqDsaDioChannels::get_Count>},
             {"get_Name", b + 1, true, none, {index, val}, &Invoke<&IHalqDsaDioChannels::get_Name>},
             {"get_Item", b + 2, true, none, {name, item}, &Invoke<&IHalqDsaDioChannels::get_Item>},
         }},
        {"IHalqDsaDacArbitrary",
         IID_IHalqDsaDacArbitrary,
         kIHalqDsaDacArbitraryMembers,
         true,
         {
             {"ClearMemory", b + 0, true, none, {}, &Invoke<&IHalqDsaDacArbitrary::ClearMemory>},
             {"get_Waveform", b + 1, false, none, {item}, &Invoke<&IHalqDsaDacArbitrary::get_Waveform>},
             {"get_Sequence", b + 2, false, none, {item}, &Invoke<&IHalqDsaDacArbitrary::get_Sequence>},
         }},
        {"IHalqDsaDacArbitraryWaveform",
         IID_IHalqDsaDacArbitraryWaveform,
         kIHalqDsaDacArbitraryWaveformMembers,
         true,
         {
             {"Clear", b + 0, true, none, {handle}, &Invoke<&IHalqDsaDacArbitraryWaveform::Clear>},
             {"Create", b + 1, true, none, {{K::InArray, "*Data", false, false}, handleOut},
              &Invoke<&IHalqDsaDacArbitraryWaveform::Create>},
             {"get_NumberWaveformsMax", b + 2, true, none, {outLong},
              &Invoke<&IHalqDsaDacArbitraryWaveform::get_NumberWaveformsMax>},
             {"get_SizeMax", b + 3, true, none, {outLong}, &Invoke<&IHalqDsaDacArbitraryWaveform::get_SizeMax>},
             {"get_SizeMin", b + 4, true, none, {outLong}, &Invoke<&IHalqDsaDacArbitraryWaveform::get_SizeMin>},
             {"get_Quantum", b + 5, true, none, {outLong}, &Invoke<&IHalqDsaDacArbitraryWaveform::get_Quantum>},
         }},
        {"IHalqDsaDacArbitrarySequence",
         IID_IHalqDsaDacArbitrarySequence,
         kIHalqDsaDacArbitrarySequenceMembers,
         true,
         {
             {"Clear", b + 0, true, none, {handle}, &Invoke<&IHalqDsaDacArbitrarySequence::Clear>},
             {"Create",
              b + 1,
              true,
              none,
              {{K::InArray, "*WaveformHandle", false, false}, {K::InArray, "*LoopCount", false, false}, handleOut},
              &Invoke<&IHalqDsaDacArbitrarySequence::Create>},
             {"get_LengthMax", b + 2, true, none, {outLong}, &Invoke<&IHalqDsaDacArbitrarySequence::get_LengthMax>},
             {"get_LengthMin", b + 3, true, none, {outLong}, &Invoke<&IHalqDsaDacArbitrarySequence::get_LengthMin>},
             {"get_LoopCountMax", b + 4, true, none, {outLong},
              &Invoke<&IHalqDsaDacArbitrarySequence::get_LoopCountMax>},
             {"get_NumberSequencesMax", b + 5, true, none, {outLong},
              &Invoke<&IHalqDsaDacArbitrarySequence::get_NumberSequencesMax>},
         }},
    };
}

} // namespace measurementrows
