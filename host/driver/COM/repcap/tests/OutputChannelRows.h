#pragma once

// The DAC, tach and DIO channel objects' eleven interfaces as their tables of members read, typed
// here row by row (never read back from the production tables), in the form of the driver object's
// interface rows: each member with its id, connection check, store row, traced parameters and a way
// to call it on an object.

#include <vector>

#include "COM/HalqDsa/tests/SystemInterfaceRows.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/DioChannel.h"
#include "COM/iface/TachChannel.h"

namespace outputrows {

using systemrows::Interface;
using systemrows::Invoke;
using systemrows::Member;
using systemrows::Parameter;
using systemrows::Simulation;

// The DAC and DIO sampling twins: the same rows under each interface's name and store key.
template <class I>
std::vector<Member> OutputSamplingRows(const char* prescalerKey)
{
    using K = ParameterKind;
    constexpr LONG b = 0x60010000;
    const Parameter outDouble{K::OutDouble, "val", true, true};
    const Parameter inDouble{K::InDouble, "val", false, false};
    const Parameter outLong{K::OutInt32, "val", true, true};
    const Parameter inLong{K::InInt32, "val", false, false};
    const Parameter outLongLong{K::OutInt64, "val", true, true};
    const Parameter inLongLong{K::InInt64, "val", false, false};
    const Simulation none;
    const Simulation prescaler{prescalerKey, SimulatedKind::Int32, 0, false};
    return {
        {"Configure", b + 0, true, none,
         {{K::InInt64, "RecordSize", false, false}, {K::InDouble, "SampleRate", false, false}},
         &Invoke<&I::Configure>},
        {"get_RecordSize", b + 1, true, none, {outLongLong}, &Invoke<&I::get_RecordSize>},
        {"put_RecordSize", b + 1, true, none, {inLongLong}, &Invoke<&I::put_RecordSize>},
        {"get_SampleRate", b + 3, true, none, {outDouble}, &Invoke<&I::get_SampleRate>},
        {"put_SampleRate", b + 3, true, none, {inDouble}, &Invoke<&I::put_SampleRate>},
        {"get_Span", b + 5, true, none, {outDouble}, &Invoke<&I::get_Span>},
        {"put_Span", b + 5, true, none, {inDouble}, &Invoke<&I::put_Span>},
        {"get_ClockFrequency", b + 7, true, none, {outDouble}, &Invoke<&I::get_ClockFrequency>},
        {"put_ClockFrequency", b + 7, true, none, {inDouble}, &Invoke<&I::put_ClockFrequency>},
        {"get_Prescaler", b + 9, true, prescaler, {outLong}, &Invoke<&I::get_Prescaler>},
        {"put_Prescaler", b + 9, true, prescaler, {inLong}, &Invoke<&I::put_Prescaler>},
    };
}

inline std::vector<Interface> Interfaces()
{
    using K = ParameterKind;
    using S = SimulatedKind;
    constexpr LONG b = 0x60010000;
    const Parameter outBoolean{K::OutBoolean, "val", true, true};
    const Parameter inBoolean{K::InBoolean, "val", false, false};
    const Parameter outDouble{K::OutDouble, "val", true, true};
    const Parameter inDouble{K::InDouble, "val", false, false};
    const Parameter outLong{K::OutInt32, "val", true, true};
    const Parameter inLong{K::InInt32, "val", false, false};
    const Parameter item{K::OutInterface, "val", true, true};
    const Parameter handle{K::InInt32, "Handle", false, false};
    const Parameter gain{K::InDouble, "Gain", false, false};
    const Parameter offset{K::InDouble, "Offset", false, false};
    const Simulation none;
    auto store = [](const char* key, SimulatedKind kind, double defaultValue) {
        return Simulation{key, kind, defaultValue, false};
    };
    using D = IHalqDsaDacChannel;
    using A = IHalqDsaDacChannelArbitrary;
    using W = IHalqDsaDacChannelStandardWaveform;
    using R = IHalqDsaDacChannelStandardWaveformRandom;
    using C = IHalqDsaDacChannelStandardWaveformChirp;
    using T = IHalqDsaTachChannel;
    using P = IHalqDsaTachChannelPulses;
    using F = IHalqDsaTachChannelFIFO;
    using O = IHalqDsaDioChannel;
    const Simulation shutdown = store("IHalqDsaDacChannel.ShutdownRampRate", S::Enum, 1000);
    const Simulation streaming = store("IHalqDsaTachChannelFIFO.StreamingEnabled", S::Boolean, VARIANT_TRUE);
    const Simulation reporting = store("IHalqDsaDioChannel.ReportingEnabled", S::Boolean, VARIANT_TRUE);
    return {
        {"IHalqDsaDacChannel",
         IID_IHalqDsaDacChannel,
         kIHalqDsaDacChannelMembers,
         false,
         {
             {"Configure", b + 0, true, none,
              {{K::InBoolean, "Enabled", false, false},
               {K::InInt32, "OperationMode", false, false},
               {K::InInt32, "OutputMode", false, false},
               {K::InDouble, "BurstDutyCycle", false, false},
               {K::InDouble, "RampRate", false, false}},
              &Invoke<&D::Configure>},
             {"ClearShutdown", b + 1, true, none, {}, &Invoke<&D::ClearShutdown>},
             {"get_Enabled", b + 2, true, none, {outBoolean}, &Invoke<&D::get_Enabled>},
             {"put_Enabled", b + 2, true, none, {inBoolean}, &Invoke<&D::put_Enabled>},
             {"get_OperationMode", b + 4, true, none, {outLong}, &Invoke<&D::get_OperationMode>},
             {"put_OperationMode", b + 4, true, none, {inLong}, &Invoke<&D::put_OperationMode>},
             {"get_Impedance", b + 6, true, none, {outDouble}, &Invoke<&D::get_Impedance>},
             {"get_RampRate", b + 7, true, none, {outDouble}, &Invoke<&D::get_RampRate>},
             {"put_RampRate", b + 7, true, none, {inDouble}, &Invoke<&D::put_RampRate>},
             {"get_OutputMode", b + 9, true, none, {outLong}, &Invoke<&D::get_OutputMode>},
             {"put_OutputMode", b + 9, true, none, {inLong}, &Invoke<&D::put_OutputMode>},
             {"get_SummerEnabled", 0x6001000B, true, none, {outBoolean}, &Invoke<&D::get_SummerEnabled>},
             {"put_SummerEnabled", 0x6001000B, true, none, {inBoolean}, &Invoke<&D::put_SummerEnabled>},
             {"get_Range", b + 13, true, none, {outDouble}, &Invoke<&D::get_Range>},
             {"put_Range", b + 13, true, none, {inDouble}, &Invoke<&D::put_Range>},
             {"get_Arbitrary", b + 15, false, none, {item}, &Invoke<&D::get_Arbitrary>},
             {"get_BurstDutyCycle", b + 16, true, none, {outDouble}, &Invoke<&D::get_BurstDutyCycle>},
             {"put_BurstDutyCycle", b + 16, true, none, {inDouble}, &Invoke<&D::put_BurstDutyCycle>},
             {"get_Sampling", b + 18, false, none, {item}, &Invoke<&D::get_Sampling>},
             {"get_StandardWaveform", b + 19, false, none, {item}, &Invoke<&D::get_StandardWaveform>},
             {"get_State", b + 20, true, none, {outLong}, &Invoke<&D::get_State>},
             {"get_Status", b + 21, true, none, {outLong}, &Invoke<&D::get_Status>},
             {"get_ShutdownRampRate", b + 22, true, shutdown, {outLong}, &Invoke<&D::get_ShutdownRampRate>},
             {"put_ShutdownRampRate", b + 22, true, shutdown, {inLong}, &Invoke<&D::put_ShutdownRampRate>},
         }},
        {"IHalqDsaDacChannelArbitrary",
         IID_IHalqDsaDacChannelArbitrary,
         kIHalqDsaDacChannelArbitraryMembers,
         false,
         {
             {"Clear", b + 0, true, none, {}, &Invoke<&A::Clear>},
             // The time limit's record is spelled with a capital S; the samples are an [in] array.
             {"Write", b + 1, true, none,
              {{K::InInt32, "MaxTimeMilliSeconds", false, false},
               {K::InArray, "*Data", false, false},
               {K::OutInt32, "ActualSamples", true, false}},
              &Invoke<&A::Write>},
             {"GetStatus", b + 2, true, none,
              {{K::InInt32, "ArbStatusMask", false, false}, {K::OutInt32, "Status", true, false}},
              &Invoke<&A::GetStatus>},
             {"ConfigureWaveform", b + 3, true, none, {handle, gain, offset}, &Invoke<&A::ConfigureWaveform>},
             {"ConfigureSequence", b + 4, true, none, {handle, gain, offset}, &Invoke<&A::ConfigureSequence>},
             {"get_Gain", b + 5, true, none, {outDouble}, &Invoke<&A::get_Gain>},
             {"put_Gain", b + 5, true, none, {inDouble}, &Invoke<&A::put_Gain>},
             {"get_Offset", b + 7, true, none, {outDouble}, &Invoke<&A::get_Offset>},
             {"put_Offset", b + 7, true, none, {inDouble}, &Invoke<&A::put_Offset>},
             {"get_AsyncAdvanceSequence", b + 9, true, none, {outBoolean}, &Invoke<&A::get_AsyncAdvanceSequence>},
             {"put_AsyncAdvanceSequence", b + 9, true, none, {inBoolean}, &Invoke<&A::put_AsyncAdvanceSequence>},
             {"get_WriteSize", 0x6001000B, true, none, {outLong}, &Invoke<&A::get_WriteSize>},
             {"put_WriteSize", 0x6001000B, true, none, {inLong}, &Invoke<&A::put_WriteSize>},
         }},
        {"IHalqDsaDacChannelSampling", IID_IHalqDsaDacChannelSampling, kIHalqDsaDacChannelSamplingMembers, false,
         OutputSamplingRows<IHalqDsaDacChannelSampling>("IHalqDsaDacChannelSampling.Prescaler")},
        {"IHalqDsaDacChannelStandardWaveform",
         IID_IHalqDsaDacChannelStandardWaveform,
         kIHalqDsaDacChannelStandardWaveformMembers,
         false,
         {
             {"Configure", b + 0, true, none,
              {{K::InInt32, "Waveform", false, false},
               {K::InDouble, "Amplitude", false, false},
               {K::InDouble, "DCOffset", false, false},
               {K::InDouble, "Frequency", false, false},
               {K::InDouble, "StartPhase", false, false},
               {K::InInt32, "UpdateMode", false, false}},
              &Invoke<&W::Configure>},
             {"SendSoftwareUpdate", b + 1, true, none, {}, &Invoke<&W::SendSoftwareUpdate>},
             {"get_Amplitude", b + 2, true, none, {outDouble}, &Invoke<&W::get_Amplitude>},
             {"put_Amplitude", b + 2, true, none, {inDouble}, &Invoke<&W::put_Amplitude>},
             {"get_DCOffset", b + 4, true, none, {outDouble}, &Invoke<&W::get_DCOffset>},
             {"put_DCOffset", b + 4, true, none, {inDouble}, &Invoke<&W::put_DCOffset>},
             {"get_Frequency", b + 6, true, none, {outDouble}, &Invoke<&W::get_Frequency>},
             {"put_Frequency", b + 6, true, none, {inDouble}, &Invoke<&W::put_Frequency>},
             {"get_StartPhase", b + 8, true, none, {outDouble}, &Invoke<&W::get_StartPhase>},
             {"put_StartPhase", b + 8, true, none, {inDouble}, &Invoke<&W::put_StartPhase>},
             {"get_UpdateMode", 0x6001000a, true, none, {outLong}, &Invoke<&W::get_UpdateMode>},
             {"put_UpdateMode", 0x6001000a, true, none, {inLong}, &Invoke<&W::put_UpdateMode>},
             {"get_Waveform", b + 12, true, none, {outLong}, &Invoke<&W::get_Waveform>},
             {"put_Waveform", b + 12, true, none, {inLong}, &Invoke<&W::put_Waveform>},
             {"get_DutyCycleHigh", b + 14, true, none, {outDouble}, &Invoke<&W::get_DutyCycleHigh>},
             {"put_DutyCycleHigh", b + 14, true, none, {inDouble}, &Invoke<&W::put_DutyCycleHigh>},
             {"get_Random", b + 16, false, none, {item}, &Invoke<&W::get_Random>},
             {"get_Chirp", b + 17, false, none, {item}, &Invoke<&W::get_Chirp>},
         }},
        {"IHalqDsaDacChannelStandardWaveformRandom",
         IID_IHalqDsaDacChannelStandardWaveformRandom,
         kIHalqDsaDacChannelStandardWaveformRandomMembers,
         false,
         {
             {"get_Seed", b + 0, true, none, {outLong}, &Invoke<&R::get_Seed>},
             {"put_Seed", b + 0, true, none, {inLong}, &Invoke<&R::put_Seed>},
             {"get_Type", b + 2, true, none, {outLong}, &Invoke<&R::get_Type>},
             {"put_Type", b + 2, true, none, {inLong}, &Invoke<&R::put_Type>},
             {"get_DownConversionEnabled", b + 4, true, none, {outBoolean}, &Invoke<&R::get_DownConversionEnabled>},
             {"put_DownConversionEnabled", b + 4, true, none, {inBoolean}, &Invoke<&R::put_DownConversionEnabled>},
             {"get_CenterFrequency", b + 6, true, none, {outDouble}, &Invoke<&R::get_CenterFrequency>},
             {"put_CenterFrequency", b + 6, true, none, {inDouble}, &Invoke<&R::put_CenterFrequency>},
         }},
        {"IHalqDsaDacChannelStandardWaveformChirp",
         IID_IHalqDsaDacChannelStandardWaveformChirp,
         kIHalqDsaDacChannelStandardWaveformChirpMembers,
         false,
         {
             {"get_MinFrequency", b + 0, true, none, {outDouble}, &Invoke<&C::get_MinFrequency>},
             {"put_MinFrequency", b + 0, true, none, {inDouble}, &Invoke<&C::put_MinFrequency>},
             {"get_MaxFrequency", b + 2, true, none, {outDouble}, &Invoke<&C::get_MaxFrequency>},
             {"put_MaxFrequency", b + 2, true, none, {inDouble}, &Invoke<&C::put_MaxFrequency>},
             {"get_Type", b + 4, true, none, {outLong}, &Invoke<&C::get_Type>},
             {"put_Type", b + 4, true, none, {inLong}, &Invoke<&C::put_Type>},
             {"get_Direction", b + 6, true, none, {outLong}, &Invoke<&C::get_Direction>},
             {"put_Direction", b + 6, true, none, {inLong}, &Invoke<&C::put_Direction>},
             {"get_Time", b + 8, true, none, {outDouble}, &Invoke<&C::get_Time>},
             {"put_Time", b + 8, true, none, {inDouble}, &Invoke<&C::put_Time>},
             {"get_Mode", 0x6001000a, true, none, {outLong}, &Invoke<&C::get_Mode>},
             {"put_Mode", 0x6001000a, true, none, {inLong}, &Invoke<&C::put_Mode>},
         }},
        {"IHalqDsaTachChannel",
         IID_IHalqDsaTachChannel,
         kIHalqDsaTachChannelMembers,
         false,
         {
             {"Configure", b + 0, true, none,
              {{K::InBoolean, "Enabled", false, false},
               {K::InDouble, "Range", false, false},
               {K::InInt32, "Coupling", false, false},
               {K::InDouble, "Level", false, false},
               {K::InInt32, "Slope", false, false},
               {K::InDouble, "Hysteresis", false, false},
               {K::InDouble, "MaxFrequency", false, false},
               {K::InDouble, "MinFrequency", false, false},
               {K::InDouble, "PulsesPerRevolution", false, false}},
              &Invoke<&T::Configure>},
             {"get_Pulses", b + 1, false, none, {item}, &Invoke<&T::get_Pulses>},
             {"get_FIFO", b + 2, false, none, {item}, &Invoke<&T::get_FIFO>},
             {"get_Coupling", b + 3, true, none, {outLong}, &Invoke<&T::get_Coupling>},
             {"put_Coupling", b + 3, true, none, {inLong}, &Invoke<&T::put_Coupling>},
             {"get_Enabled", b + 5, true, none, {outBoolean}, &Invoke<&T::get_Enabled>},
             {"put_Enabled", b + 5, true, none, {inBoolean}, &Invoke<&T::put_Enabled>},
             {"get_Impedance", b + 7, true, none, {outDouble}, &Invoke<&T::get_Impedance>},
             {"get_Level", b + 8, true, none, {outDouble}, &Invoke<&T::get_Level>},
             {"put_Level", b + 8, true, none, {inDouble}, &Invoke<&T::put_Level>},
             {"get_Hysteresis", 0x6001000a, true, none, {outDouble}, &Invoke<&T::get_Hysteresis>},
             {"put_Hysteresis", 0x6001000a, true, none, {inDouble}, &Invoke<&T::put_Hysteresis>},
             {"get_Slope", b + 12, true, none, {outLong}, &Invoke<&T::get_Slope>},
             {"put_Slope", b + 12, true, none, {inLong}, &Invoke<&T::put_Slope>},
             {"get_MaxFrequency", b + 14, true, none, {outDouble}, &Invoke<&T::get_MaxFrequency>},
             {"put_MaxFrequency", b + 14, true, none, {inDouble}, &Invoke<&T::put_MaxFrequency>},
             {"get_MinFrequency", b + 16, true, none, {outDouble}, &Invoke<&T::get_MinFrequency>},
             {"put_MinFrequency", b + 16, true, none, {inDouble}, &Invoke<&T::put_MinFrequency>},
             {"get_Range", b + 18, true, none, {outDouble}, &Invoke<&T::get_Range>},
             {"put_Range", b + 18, true, none, {inDouble}, &Invoke<&T::put_Range>},
             {"get_PulsesPerRevolution", b + 20, true, none, {outDouble}, &Invoke<&T::get_PulsesPerRevolution>},
             {"put_PulsesPerRevolution", b + 20, true, none, {inDouble}, &Invoke<&T::put_PulsesPerRevolution>},
             {"get_RPM", b + 22, true, none, {outDouble}, &Invoke<&T::get_RPM>},
         }},
        {"IHalqDsaTachChannelPulses",
         IID_IHalqDsaTachChannelPulses,
         kIHalqDsaTachChannelPulsesMembers,
         false,
         {
             {"get_Multiplier", b + 0, true, none, {outLong}, &Invoke<&P::get_Multiplier>},
             {"put_Multiplier", b + 0, true, none, {inLong}, &Invoke<&P::put_Multiplier>},
             {"get_Divider", b + 2, true, none, {outLong}, &Invoke<&P::get_Divider>},
             {"put_Divider", b + 2, true, none, {inLong}, &Invoke<&P::put_Divider>},
         }},
        {"IHalqDsaTachChannelFIFO",
         IID_IHalqDsaTachChannelFIFO,
         kIHalqDsaTachChannelFIFOMembers,
         false,
         {
             // Three [in,out]: checked in order, traced Out, none cleared.
             {"Read", b + 0, true, none,
              {{K::InInt32, "MaxTimeMilliseconds", false, false},
               {K::InInt32, "NumCounts", false, false},
               {K::OutInt32, "ActualCounts", true, false},
               {K::OutArray, "TimeSeconds", true, false},
               {K::OutArray, "TimeFraction", true, false}},
              &Invoke<&F::Read>},
             {"Clear", b + 1, true, none, {}, &Invoke<&F::Clear>},
             {"get_Count", b + 2, true, none, {outLong}, &Invoke<&F::get_Count>},
             {"get_StreamingEnabled", b + 3, true, streaming, {outBoolean}, &Invoke<&F::get_StreamingEnabled>},
             {"put_StreamingEnabled", b + 3, true, streaming, {inBoolean}, &Invoke<&F::put_StreamingEnabled>},
         }},
        {"IHalqDsaDioChannel",
         IID_IHalqDsaDioChannel,
         kIHalqDsaDioChannelMembers,
         false,
         {
             {"Configure", b + 0, true, none,
              {{K::InInt32, "OutputMask", false, false}, {K::InInt32, "State", false, false}},
              &Invoke<&O::Configure>},
             {"get_OutputMask", b + 1, true, none, {outLong}, &Invoke<&O::get_OutputMask>},
             {"put_OutputMask", b + 1, true, none, {inLong}, &Invoke<&O::put_OutputMask>},
             {"get_State", b + 3, true, none, {outLong}, &Invoke<&O::get_State>},
             {"put_State", b + 3, true, none, {inLong}, &Invoke<&O::put_State>},
             {"get_Width", b + 5, true, none, {outLong}, &Invoke<&O::get_Width>},
             {"get_ReportingEnabled", b + 6, true, reporting, {outBoolean}, &Invoke<&O::get_ReportingEnabled>},
             {"put_ReportingEnabled", b + 6, true, reporting, {inBoolean}, &Invoke<&O::put_ReportingEnabled>},
             {"get_Sampling", b + 8, false, none, {item}, &Invoke<&O::get_Sampling>},
         }},
        {"IHalqDsaDioChannelSampling", IID_IHalqDsaDioChannelSampling, kIHalqDsaDioChannelSamplingMembers, false,
         OutputSamplingRows<IHalqDsaDioChannelSampling>("IHalqDsaDioChannelSampling.Prescaler")},
    };
}

} // namespace outputrows
