/*
 * Holds the expected shape of eleven COM interfaces as plain data, which one test compares with
 * the generated descriptors and another uses to call the members on live objects. A row carries an
 * Invoke instantiation besides its descriptive columns, so a loop can call a member without
 * knowing its signature. The DAC and DIO sampling interfaces come from one template, and the other
 * nine are spelled out. Row order carries meaning, because member ids follow position and a
 * parameter's index selects its bit in the null mask handed to the call. Calling Interfaces builds
 * a fresh set of tables, so tests share no state through them.
 */
#pragma once

// The DAC, tach and DIO channel objects' eleven interfaces as their tables of members read, typed
// here row by row (never read back from the production tables), in the form of the driver object's
// interface rows: each member with its id, connection check, store row, traced parameters and a way
// to call it on an object.

#include <vector>

#include "COM/HalqDsa/tests/ParameterRows.h"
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
    using namespace parameterrows;
    using K = ParameterKind;
    // Ids follow position in the table, and a put takes the id of the get before it while still
    // using up a position. RecordSize sits at positions 1 and 2 and both rows say b + 1, so
    // SampleRate goes on at b + 3. A pair inserted in the middle therefore moves the later ids by
    // two. Since the rows name &I::member for the template argument, an interface lacking one of
    // these eleven members, or spelling it differently, stops the build instead of failing a test.
    constexpr LONG b = kFirstDispid;
    // A default Simulation means the member has no store row. Nine of the eleven rows here use it,
    // Configure and the four pairs before Prescaler, so their values are not expected to come from
    // the simulation store.
    const Simulation none;
    // The getter and the setter share this one entry, so what put_Prescaler stores under the key
    // is what get_Prescaler reads back, and 0 is the answer before a put. The key is a parameter
    // because the two interfaces must not share a value: the callers pass
    // "IHalqDsaDacChannelSampling.Prescaler" and "IHalqDsaDioChannelSampling.Prescaler", both
    // string literals, which live as long as the program.
    const Simulation prescaler = Stored(prescalerKey, SimulatedKind::Int32, 0);
    return {
        {"Configure", b + 0, true, none,
         {{K::InInt64, "RecordSize", false, false}, {K::InDouble, "SampleRate", false, false}},
         &Invoke<&I::Configure>},
        {"get_RecordSize", b + 1, true, none, {kOutLongLong}, &Invoke<&I::get_RecordSize>},
        {"put_RecordSize", b + 1, true, none, {kInLongLong}, &Invoke<&I::put_RecordSize>},
        {"get_SampleRate", b + 3, true, none, {kOutDouble}, &Invoke<&I::get_SampleRate>},
        {"put_SampleRate", b + 3, true, none, {kInDouble}, &Invoke<&I::put_SampleRate>},
        {"get_Span", b + 5, true, none, {kOutDouble}, &Invoke<&I::get_Span>},
        {"put_Span", b + 5, true, none, {kInDouble}, &Invoke<&I::put_Span>},
        {"get_ClockFrequency", b + 7, true, none, {kOutDouble}, &Invoke<&I::get_ClockFrequency>},
        {"put_ClockFrequency", b + 7, true, none, {kInDouble}, &Invoke<&I::put_ClockFrequency>},
        {"get_Prescaler", b + 9, true, prescaler, {kOutLong}, &Invoke<&I::get_Prescaler>},
        {"put_Prescaler", b + 9, true, prescaler, {kInLong}, &Invoke<&I::put_Prescaler>},
    };
}

// Returns the tables by value, six for the DAC, three for the tach and two for the DIO. Their
// members add up to 24 + 13 + 11 + 18 + 8 + 12 for the DAC, 23 + 4 + 5 for the tach and 9 + 11 for
// the DIO, which is 138. The descriptor test and the sweep after Close both expect that total, and
// the descriptor test also expects eleven tables, so adding or removing a row means changing those
// numbers too.
inline std::vector<Interface> Interfaces()
{
    using namespace parameterrows;
    using K = ParameterKind;
    using S = SimulatedKind;
    // The same counting as in the sampling rows, restarted for each interface. In the DAC channel,
    // get_OutputMode and put_OutputMode hold positions 9 and 10, so SummerEnabled stands at
    // position 11 and its id is written 0x6001000B, after which Range goes on at b + 13. The ids
    // written out in hex fit the b-based ones around them as long as kFirstDispid is 0x60010000.
    // Changing that constant would move the b-based rows and leave the five spelled-out pairs
    // behind.
    constexpr LONG b = kFirstDispid;
    // Shared by ConfigureWaveform and ConfigureSequence, which both take a handle, then the gain,
    // then the offset. The order in the list has to match the signature, since the sweep turns a
    // parameter's index into the bit for the pointer to null. A double passed by value has no
    // pointer to check, so both flags are false and the sweep passes over it.
    const Parameter gain{K::InDouble, "Gain", false, false};
    // The name is data as well as a label: parameter names are compared with the descriptors, and
    // for checked pointers they also appear in the expected error text. A spelling changed here
    // changes what the tests demand of the driver.
    const Parameter offset{K::InDouble, "Offset", false, false};
    // Marks members without a store row. While simulating, such a member still goes to the module,
    // as the end-to-end test shows with get_Range, so giving this value to a row that does have a
    // store entry would make the descriptor comparison disagree.
    const Simulation none;
    using D = IHalqDsaDacChannel;
    using A = IHalqDsaDacChannelArbitrary;
    using W = IHalqDsaDacChannelStandardWaveform;
    using R = IHalqDsaDacChannelStandardWaveformRandom;
    using C = IHalqDsaDacChannelStandardWaveformChirp;
    using T = IHalqDsaTachChannel;
    using P = IHalqDsaTachChannelPulses;
    using F = IHalqDsaTachChannelFIFO;
    using O = IHalqDsaDioChannel;
    // The default is the plain number 1000, held as an enumeration. The store does not limit it to
    // known members: the end-to-end test puts 7 while simulating and expects 7 back, then 1000
    // again after the attributes are invalidated.
    const Simulation shutdown = Stored("IHalqDsaDacChannel.ShutdownRampRate", S::Enum, 1000);
    // The default is given as VARIANT_TRUE, which is -1 and not 1, because the simulated getter's
    // result is compared as a number once it has been widened to LONG. A default of 1 would mean
    // true as well, yet would not equal the expected -1.
    const Simulation streaming = Stored("IHalqDsaTachChannelFIFO.StreamingEnabled", S::Boolean, VARIANT_TRUE);
    // Unlike a value that travels to a module, a simulated flag keeps the number it was given. A
    // put of 1 reads back as 1 from the store, while a put of 1 sent to the module goes out as
    // true. The default, before a put or after invalidation, is VARIANT_TRUE.
    const Simulation reporting = Stored("IHalqDsaDioChannel.ReportingEnabled", S::Boolean, VARIANT_TRUE);
    // The boolean after the id is the connection check, and it is false for the eight getters that
    // hand out another interface: Arbitrary, Sampling, StandardWaveform, Random, Chirp, Pulses,
    // FIFO and the DIO's Sampling. That does not mean they work on a closed driver, as the sweep
    // expects kNotConnected from them after Close like the rest. In a parameter entry the first
    // flag marks a pointer that is checked for null. It is true for the outputs written out here
    // and false for "*Data", whose null case the sweep handles apart.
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
             {"get_Enabled", b + 2, true, none, {kOutBoolean}, &Invoke<&D::get_Enabled>},
             {"put_Enabled", b + 2, true, none, {kInBoolean}, &Invoke<&D::put_Enabled>},
             {"get_OperationMode", b + 4, true, none, {kOutLong}, &Invoke<&D::get_OperationMode>},
             {"put_OperationMode", b + 4, true, none, {kInLong}, &Invoke<&D::put_OperationMode>},
             {"get_Impedance", b + 6, true, none, {kOutDouble}, &Invoke<&D::get_Impedance>},
             {"get_RampRate", b + 7, true, none, {kOutDouble}, &Invoke<&D::get_RampRate>},
             {"put_RampRate", b + 7, true, none, {kInDouble}, &Invoke<&D::put_RampRate>},
             {"get_OutputMode", b + 9, true, none, {kOutLong}, &Invoke<&D::get_OutputMode>},
             {"put_OutputMode", b + 9, true, none, {kInLong}, &Invoke<&D::put_OutputMode>},
             {"get_SummerEnabled", 0x6001000B, true, none, {kOutBoolean}, &Invoke<&D::get_SummerEnabled>},
             {"put_SummerEnabled", 0x6001000B, true, none, {kInBoolean}, &Invoke<&D::put_SummerEnabled>},
             {"get_Range", b + 13, true, none, {kOutDouble}, &Invoke<&D::get_Range>},
             {"put_Range", b + 13, true, none, {kInDouble}, &Invoke<&D::put_Range>},
             {"get_Arbitrary", b + 15, false, none, {kOutObject}, &Invoke<&D::get_Arbitrary>},
             {"get_BurstDutyCycle", b + 16, true, none, {kOutDouble}, &Invoke<&D::get_BurstDutyCycle>},
             {"put_BurstDutyCycle", b + 16, true, none, {kInDouble}, &Invoke<&D::put_BurstDutyCycle>},
             {"get_Sampling", b + 18, false, none, {kOutObject}, &Invoke<&D::get_Sampling>},
             {"get_StandardWaveform", b + 19, false, none, {kOutObject}, &Invoke<&D::get_StandardWaveform>},
             {"get_State", b + 20, true, none, {kOutLong}, &Invoke<&D::get_State>},
             {"get_Status", b + 21, true, none, {kOutLong}, &Invoke<&D::get_Status>},
             {"get_ShutdownRampRate", b + 22, true, shutdown, {kOutLong}, &Invoke<&D::get_ShutdownRampRate>},
             {"put_ShutdownRampRate", b + 22, true, shutdown, {kInLong}, &Invoke<&D::put_ShutdownRampRate>},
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
             {"ConfigureWaveform", b + 3, true, none, {kHandle, gain, offset}, &Invoke<&A::ConfigureWaveform>},
             {"ConfigureSequence", b + 4, true, none, {kHandle, gain, offset}, &Invoke<&A::ConfigureSequence>},
             {"get_Gain", b + 5, true, none, {kOutDouble}, &Invoke<&A::get_Gain>},
             {"put_Gain", b + 5, true, none, {kInDouble}, &Invoke<&A::put_Gain>},
             {"get_Offset", b + 7, true, none, {kOutDouble}, &Invoke<&A::get_Offset>},
             {"put_Offset", b + 7, true, none, {kInDouble}, &Invoke<&A::put_Offset>},
             {"get_AsyncAdvanceSequence", b + 9, true, none, {kOutBoolean}, &Invoke<&A::get_AsyncAdvanceSequence>},
             {"put_AsyncAdvanceSequence", b + 9, true, none, {kInBoolean}, &Invoke<&A::put_AsyncAdvanceSequence>},
             {"get_WriteSize", 0x6001000B, true, none, {kOutLong}, &Invoke<&A::get_WriteSize>},
             {"put_WriteSize", 0x6001000B, true, none, {kInLong}, &Invoke<&A::put_WriteSize>},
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
             {"get_Amplitude", b + 2, true, none, {kOutDouble}, &Invoke<&W::get_Amplitude>},
             {"put_Amplitude", b + 2, true, none, {kInDouble}, &Invoke<&W::put_Amplitude>},
             {"get_DCOffset", b + 4, true, none, {kOutDouble}, &Invoke<&W::get_DCOffset>},
             {"put_DCOffset", b + 4, true, none, {kInDouble}, &Invoke<&W::put_DCOffset>},
             {"get_Frequency", b + 6, true, none, {kOutDouble}, &Invoke<&W::get_Frequency>},
             {"put_Frequency", b + 6, true, none, {kInDouble}, &Invoke<&W::put_Frequency>},
             {"get_StartPhase", b + 8, true, none, {kOutDouble}, &Invoke<&W::get_StartPhase>},
             {"put_StartPhase", b + 8, true, none, {kInDouble}, &Invoke<&W::put_StartPhase>},
             {"get_UpdateMode", 0x6001000a, true, none, {kOutLong}, &Invoke<&W::get_UpdateMode>},
             {"put_UpdateMode", 0x6001000a, true, none, {kInLong}, &Invoke<&W::put_UpdateMode>},
             {"get_Waveform", b + 12, true, none, {kOutLong}, &Invoke<&W::get_Waveform>},
             {"put_Waveform", b + 12, true, none, {kInLong}, &Invoke<&W::put_Waveform>},
             {"get_DutyCycleHigh", b + 14, true, none, {kOutDouble}, &Invoke<&W::get_DutyCycleHigh>},
             {"put_DutyCycleHigh", b + 14, true, none, {kInDouble}, &Invoke<&W::put_DutyCycleHigh>},
             {"get_Random", b + 16, false, none, {kOutObject}, &Invoke<&W::get_Random>},
             {"get_Chirp", b + 17, false, none, {kOutObject}, &Invoke<&W::get_Chirp>},
         }},
        {"IHalqDsaDacChannelStandardWaveformRandom",
         IID_IHalqDsaDacChannelStandardWaveformRandom,
         kIHalqDsaDacChannelStandardWaveformRandomMembers,
         false,
         {
             {"get_Seed", b + 0, true, none, {kOutLong}, &Invoke<&R::get_Seed>},
             {"put_Seed", b + 0, true, none, {kInLong}, &Invoke<&R::put_Seed>},
             {"get_Type", b + 2, true, none, {kOutLong}, &Invoke<&R::get_Type>},
             {"put_Type", b + 2, true, none, {kInLong}, &Invoke<&R::put_Type>},
             {"get_DownConversionEnabled", b + 4, true, none, {kOutBoolean}, &Invoke<&R::get_DownConversionEnabled>},
             {"put_DownConversionEnabled", b + 4, true, none, {kInBoolean}, &Invoke<&R::put_DownConversionEnabled>},
             {"get_CenterFrequency", b + 6, true, none, {kOutDouble}, &Invoke<&R::get_CenterFrequency>},
             {"put_CenterFrequency", b + 6, true, none, {kInDouble}, &Invoke<&R::put_CenterFrequency>},
         }},
        {"IHalqDsaDacChannelStandardWaveformChirp",
         IID_IHalqDsaDacChannelStandardWaveformChirp,
         kIHalqDsaDacChannelStandardWaveformChirpMembers,
         false,
         {
             {"get_MinFrequency", b + 0, true, none, {kOutDouble}, &Invoke<&C::get_MinFrequency>},
             {"put_MinFrequency", b + 0, true, none, {kInDouble}, &Invoke<&C::put_MinFrequency>},
             {"get_MaxFrequency", b + 2, true, none, {kOutDouble}, &Invoke<&C::get_MaxFrequency>},
             {"put_MaxFrequency", b + 2, true, none, {kInDouble}, &Invoke<&C::put_MaxFrequency>},
             {"get_Type", b + 4, true, none, {kOutLong}, &Invoke<&C::get_Type>},
             {"put_Type", b + 4, true, none, {kInLong}, &Invoke<&C::put_Type>},
             {"get_Direction", b + 6, true, none, {kOutLong}, &Invoke<&C::get_Direction>},
             {"put_Direction", b + 6, true, none, {kInLong}, &Invoke<&C::put_Direction>},
             {"get_Time", b + 8, true, none, {kOutDouble}, &Invoke<&C::get_Time>},
             {"put_Time", b + 8, true, none, {kInDouble}, &Invoke<&C::put_Time>},
             {"get_Mode", 0x6001000a, true, none, {kOutLong}, &Invoke<&C::get_Mode>},
             {"put_Mode", 0x6001000a, true, none, {kInLong}, &Invoke<&C::put_Mode>},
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
             {"get_Pulses", b + 1, false, none, {kOutObject}, &Invoke<&T::get_Pulses>},
             {"get_FIFO", b + 2, false, none, {kOutObject}, &Invoke<&T::get_FIFO>},
             {"get_Coupling", b + 3, true, none, {kOutLong}, &Invoke<&T::get_Coupling>},
             {"put_Coupling", b + 3, true, none, {kInLong}, &Invoke<&T::put_Coupling>},
             {"get_Enabled", b + 5, true, none, {kOutBoolean}, &Invoke<&T::get_Enabled>},
             {"put_Enabled", b + 5, true, none, {kInBoolean}, &Invoke<&T::put_Enabled>},
             {"get_Impedance", b + 7, true, none, {kOutDouble}, &Invoke<&T::get_Impedance>},
             {"get_Level", b + 8, true, none, {kOutDouble}, &Invoke<&T::get_Level>},
             {"put_Level", b + 8, true, none, {kInDouble}, &Invoke<&T::put_Level>},
             {"get_Hysteresis", 0x6001000a, true, none, {kOutDouble}, &Invoke<&T::get_Hysteresis>},
             {"put_Hysteresis", 0x6001000a, true, none, {kInDouble}, &Invoke<&T::put_Hysteresis>},
             {"get_Slope", b + 12, true, none, {kOutLong}, &Invoke<&T::get_Slope>},
             {"put_Slope", b + 12, true, none, {kInLong}, &Invoke<&T::put_Slope>},
             {"get_MaxFrequency", b + 14, true, none, {kOutDouble}, &Invoke<&T::get_MaxFrequency>},
             {"put_MaxFrequency", b + 14, true, none, {kInDouble}, &Invoke<&T::put_MaxFrequency>},
             {"get_MinFrequency", b + 16, true, none, {kOutDouble}, &Invoke<&T::get_MinFrequency>},
             {"put_MinFrequency", b + 16, true, none, {kInDouble}, &Invoke<&T::put_MinFrequency>},
             {"get_Range", b + 18, true, none, {kOutDouble}, &Invoke<&T::get_Range>},
             {"put_Range", b + 18, true, none, {kInDouble}, &Invoke<&T::put_Range>},
             {"get_PulsesPerRevolution", b + 20, true, none, {kOutDouble}, &Invoke<&T::get_PulsesPerRevolution>},
             {"put_PulsesPerRevolution", b + 20, true, none, {kInDouble}, &Invoke<&T::put_PulsesPerRevolution>},
             {"get_RPM", b + 22, true, none, {kOutDouble}, &Invoke<&T::get_RPM>},
         }},
        {"IHalqDsaTachChannelPulses",
         IID_IHalqDsaTachChannelPulses,
         kIHalqDsaTachChannelPulsesMembers,
         false,
         {
             {"get_Multiplier", b + 0, true, none, {kOutLong}, &Invoke<&P::get_Multiplier>},
             {"put_Multiplier", b + 0, true, none, {kInLong}, &Invoke<&P::put_Multiplier>},
             {"get_Divider", b + 2, true, none, {kOutLong}, &Invoke<&P::get_Divider>},
             {"put_Divider", b + 2, true, none, {kInLong}, &Invoke<&P::put_Divider>},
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
             {"get_Count", b + 2, true, none, {kOutLong}, &Invoke<&F::get_Count>},
             {"get_StreamingEnabled", b + 3, true, streaming, {kOutBoolean}, &Invoke<&F::get_StreamingEnabled>},
             {"put_StreamingEnabled", b + 3, true, streaming, {kInBoolean}, &Invoke<&F::put_StreamingEnabled>},
         }},
        {"IHalqDsaDioChannel",
         IID_IHalqDsaDioChannel,
         kIHalqDsaDioChannelMembers,
         false,
         {
             {"Configure", b + 0, true, none,
              {{K::InInt32, "OutputMask", false, false}, {K::InInt32, "State", false, false}},
              &Invoke<&O::Configure>},
             {"get_OutputMask", b + 1, true, none, {kOutLong}, &Invoke<&O::get_OutputMask>},
             {"put_OutputMask", b + 1, true, none, {kInLong}, &Invoke<&O::put_OutputMask>},
             {"get_State", b + 3, true, none, {kOutLong}, &Invoke<&O::get_State>},
             {"put_State", b + 3, true, none, {kInLong}, &Invoke<&O::put_State>},
             {"get_Width", b + 5, true, none, {kOutLong}, &Invoke<&O::get_Width>},
             {"get_ReportingEnabled", b + 6, true, reporting, {kOutBoolean}, &Invoke<&O::get_ReportingEnabled>},
             {"put_ReportingEnabled", b + 6, true, reporting, {kInBoolean}, &Invoke<&O::put_ReportingEnabled>},
             {"get_Sampling", b + 8, false, none, {kOutObject}, &Invoke<&O::get_Sampling>},
         }},
        {"IHalqDsaDioChannelSampling", IID_IHalqDsaDioChannelSampling, kIHalqDsaDioChannelSamplingMembers, false,
         OutputSamplingRows<IHalqDsaDioChannelSampling>("IHalqDsaDioChannelSampling.Prescaler")},
    };
}

} // namespace outputrows
