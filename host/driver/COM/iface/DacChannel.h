/*
 * Declares the six interfaces a DAC channel object offers, each from a member table that also
 * feeds its wrappers and descriptors at the end. A client starts at IHalqDsaDacChannel, moves from
 * there to Arbitrary, Sampling or StandardWaveform, and from StandardWaveform on to Random or
 * Chirp. Names recur among the six, such as Configure in three of them and get_Type in two, so a
 * member is identified by interface and name together. The sampling rows are a separate list that
 * the DIO channel's header includes this one to reuse, so an edit there changes the layout of both
 * sampling interfaces.
 */
#pragma once

// The DAC channel object's six interfaces: the channel's output settings, its arbitrary output
// (stored waveforms and sequences, streamed samples), its sample timing, and its standard waveform
// with the random and chirp settings. The five navigation getters make no connection check; every
// other member checks, and an object Close detached refuses all of them. ShutdownRampRate and the
// sampling Prescaler answer from each object's own store while simulating.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "dsa/dac/ImpDsaDacChannel.h"

// These declarations are needed because getter rows name interfaces before their own tables are
// expanded. A getter passes only a pointer to an interface pointer, for which an incomplete type
// is enough; the full definition is needed where a member is called or the pointer is converted to
// its base. IHalqDsaDacChannel itself needs no such line, as no row here names it.
struct IHalqDsaDacChannelArbitrary;
// Sampling is the one interface here whose rows come from the shared list, to which its table
// hands its own M. The DIO channel has a separate sampling type, so pointers from the two kinds of
// channel are not interchangeable even though their members match slot for slot.
struct IHalqDsaDacChannelSampling;
// Named by get_StandardWaveform in the channel's table, this interface is both a target and a
// source of navigation: a client reaches a chirp setting in two steps, get_StandardWaveform and
// then get_Chirp, and releases both pointers under COM's rules.
struct IHalqDsaDacChannelStandardWaveform;
// Random and Chirp are named by the standard waveform's last two rows, while their own tables
// follow that interface. Without these two lines get_Random and get_Chirp would not compile unless
// both definitions were moved above it.
struct IHalqDsaDacChannelStandardWaveformRandom;
struct IHalqDsaDacChannelStandardWaveformChirp;

// Row order is vtable order. IUnknown takes slots 0 to 2, so the 24 rows take 3 to 26: Configure
// is 3, ClearShutdown 4, get_Arbitrary 18 and put_ShutdownRampRate 26. A row inserted in the
// middle moves those that follow, and a client built against the former layout would then call the
// wrong member. The getters without a put partner are read-only: Impedance, State, Status and the
// three navigation getters. A line comment cannot go inside the table, because the backslash joins
// the lines first and the remaining rows would become part of the comment.
#define HALQ_DSA_IHalqDsaDacChannel(M)                                                                      \
    M(Configure,                                                                                            \
      (VARIANT_BOOL Enabled, HalqDsaDacOperationModeEnum OperationMode, HalqDsaDacOutputModeEnum OutputMode, \
       double BurstDutyCycle, double RampRate),                                                             \
      (Enabled, OperationMode, OutputMode, BurstDutyCycle, RampRate))                                       \
    M(ClearShutdown, (), ())                                                                                \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                              \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                               \
    M(get_OperationMode, (HalqDsaDacOperationModeEnum* val), (val))                                         \
    M(put_OperationMode, (HalqDsaDacOperationModeEnum val), (val))                                          \
    M(get_Impedance, (double* val), (val))                                                                  \
    M(get_RampRate, (double* val), (val))                                                                   \
    M(put_RampRate, (double val), (val))                                                                    \
    M(get_OutputMode, (HalqDsaDacOutputModeEnum* val), (val))                                               \
    M(put_OutputMode, (HalqDsaDacOutputModeEnum val), (val))                                                \
    M(get_SummerEnabled, (VARIANT_BOOL* val), (val))                                                        \
    M(put_SummerEnabled, (VARIANT_BOOL val), (val))                                                         \
    M(get_Range, (double* val), (val))                                                                      \
    M(put_Range, (double val), (val))                                                                       \
    M(get_Arbitrary, (IHalqDsaDacChannelArbitrary** val), (val))                                            \
    M(get_BurstDutyCycle, (double* val), (val))                                                             \
    M(put_BurstDutyCycle, (double val), (val))                                                              \
    M(get_Sampling, (IHalqDsaDacChannelSampling** val), (val))                                              \
    M(get_StandardWaveform, (IHalqDsaDacChannelStandardWaveform** val), (val))                              \
    M(get_State, (HalqDsaOutputStateEnum* val), (val))                                                      \
    M(get_Status, (LONG* val), (val))                                                                       \
    M(get_ShutdownRampRate, (HalqDsaDacShutdownRampRateEnum* val), (val))                                   \
    M(put_ShutdownRampRate, (HalqDsaDacShutdownRampRateEnum val), (val))
// Empty although the three navigation getters skip the connection check: the framework applies
// that rule to navigation getters itself, so they need no NOCHECK cell, unlike the identity
// getters of the IVI interfaces. No IN_ARRAY cell is needed either, since no row takes an array;
// Arbitrary's Write does and has one. ShutdownRampRate's simulated value is not chosen in this
// list. The list must be defined even when empty, because it is looked up by the interface's name.
#define HALQ_CELLS_IHalqDsaDacChannel(C)
// Only the interface name is passed and the table is found by that name, so the two must be
// spelled alike and the table must come first. IUnknown is the direct base, so clients bind
// through the vtable and not by member name at run time. Configure takes its arguments by
// position, with OutputMode before BurstDutyCycle and RampRate, whereas the property rows put
// RampRate before OutputMode. Its last two arguments are both doubles and would swap without a
// compiler error, so the row's third group must keep the order of the second.
HALQ_DSA_INTERFACE(IHalqDsaDacChannel, IUnknown)

// Write's samples are an [in] array, traced "*Data"; its time limit is traced
// "MaxTimeMilliSeconds", so spelled in the row. ActualSamples and GetStatus's Status are [in,out]:
// checked, not cleared, written by the body.
#define HALQ_DSA_IHalqDsaDacChannelArbitrary(M)                                                             \
    M(Clear, (), ())                                                                                        \
    M(Write, (LONG MaxTimeMilliSeconds, SAFEARRAY** Data, LONG* ActualSamples),                              \
      (MaxTimeMilliSeconds, Data, ActualSamples))                                                           \
    M(GetStatus, (LONG ArbStatusMask, LONG* Status), (ArbStatusMask, Status))                               \
    M(ConfigureWaveform, (LONG Handle, double Gain, double Offset), (Handle, Gain, Offset))                 \
    M(ConfigureSequence, (LONG Handle, double Gain, double Offset), (Handle, Gain, Offset))                 \
    M(get_Gain, (double* val), (val))                                                                       \
    M(put_Gain, (double val), (val))                                                                        \
    M(get_Offset, (double* val), (val))                                                                     \
    M(put_Offset, (double val), (val))                                                                      \
    M(get_AsyncAdvanceSequence, (VARIANT_BOOL* val), (val))                                                 \
    M(put_AsyncAdvanceSequence, (VARIANT_BOOL val), (val))                                                  \
    M(get_WriteSize, (LONG* val), (val))                                                                    \
    M(put_WriteSize, (LONG val), (val))
#define HALQ_CELLS_IHalqDsaDacChannelArbitrary(C) C(Write, IN_ARRAY(Data))
HALQ_DSA_INTERFACE(IHalqDsaDacChannelArbitrary, IUnknown)

// The output channels' sampling members, shared by the DAC and the DIO channel's sampling
// interfaces: each table hands its M to this list, so the two keep their own slots, records and
// store keys ("<Interface>.Prescaler").
#define HALQ_DSA_OUTPUT_SAMPLING_MEMBERS(M)                                                                 \
    M(Configure, (LONGLONG RecordSize, double SampleRate), (RecordSize, SampleRate))                        \
    M(get_RecordSize, (LONGLONG* val), (val))                                                               \
    M(put_RecordSize, (LONGLONG val), (val))                                                                \
    M(get_SampleRate, (double* val), (val))                                                                 \
    M(put_SampleRate, (double val), (val))                                                                  \
    M(get_Span, (double* val), (val))                                                                       \
    M(put_Span, (double val), (val))                                                                        \
    M(get_ClockFrequency, (double* val), (val))                                                             \
    M(put_ClockFrequency, (double val), (val))                                                              \
    M(get_Prescaler, (LONG* val), (val))                                                                    \
    M(put_Prescaler, (LONG val), (val))

#define HALQ_DSA_IHalqDsaDacChannelSampling(M) HALQ_DSA_OUTPUT_SAMPLING_MEMBERS(M)
#define HALQ_CELLS_IHalqDsaDacChannelSampling(C)
HALQ_DSA_INTERFACE(IHalqDsaDacChannelSampling, IUnknown)

#define HALQ_DSA_IHalqDsaDacChannelStandardWaveform(M)                                                      \
    M(Configure,                                                                                            \
      (HalqDsaWaveformEnum Waveform, double Amplitude, double DCOffset, double Frequency, double StartPhase, \
       HalqDsaWaveformUpdateModeEnum UpdateMode),                                                           \
      (Waveform, Amplitude, DCOffset, Frequency, StartPhase, UpdateMode))                                   \
    M(SendSoftwareUpdate, (), ())                                                                           \
    M(get_Amplitude, (double* val), (val))                                                                  \
    M(put_Amplitude, (double val), (val))                                                                   \
    M(get_DCOffset, (double* val), (val))                                                                   \
    M(put_DCOffset, (double val), (val))                                                                    \
    M(get_Frequency, (double* val), (val))                                                                  \
    M(put_Frequency, (double val), (val))                                                                   \
    M(get_StartPhase, (double* val), (val))                                                                 \
    M(put_StartPhase, (double val), (val))                                                                  \
    M(get_UpdateMode, (HalqDsaWaveformUpdateModeEnum* val), (val))                                          \
    M(put_UpdateMode, (HalqDsaWaveformUpdateModeEnum val), (val))                                           \
    M(get_Waveform, (HalqDsaWaveformEnum* val), (val))                                                      \
    M(put_Waveform, (HalqDsaWaveformEnum val), (val))                                                       \
    M(get_DutyCycleHigh, (double* val), (val))                                                              \
    M(put_DutyCycleHigh, (double val), (val))                                                               \
    M(get_Random, (IHalqDsaDacChannelStandardWaveformRandom** val), (val))                                  \
    M(get_Chirp, (IHalqDsaDacChannelStandardWaveformChirp** val), (val))
#define HALQ_CELLS_IHalqDsaDacChannelStandardWaveform(C)
HALQ_DSA_INTERFACE(IHalqDsaDacChannelStandardWaveform, IUnknown)

#define HALQ_DSA_IHalqDsaDacChannelStandardWaveformRandom(M)                                                \
    M(get_Seed, (LONG* val), (val))                                                                         \
    M(put_Seed, (LONG val), (val))                                                                          \
    M(get_Type, (HalqDsaRandomTypeEnum* val), (val))                                                        \
    M(put_Type, (HalqDsaRandomTypeEnum val), (val))                                                         \
    M(get_DownConversionEnabled, (VARIANT_BOOL* val), (val))                                                \
    M(put_DownConversionEnabled, (VARIANT_BOOL val), (val))                                                 \
    M(get_CenterFrequency, (double* val), (val))                                                            \
    M(put_CenterFrequency, (double val), (val))
#define HALQ_CELLS_IHalqDsaDacChannelStandardWaveformRandom(C)
HALQ_DSA_INTERFACE(IHalqDsaDacChannelStandardWaveformRandom, IUnknown)

#define HALQ_DSA_IHalqDsaDacChannelStandardWaveformChirp(M)                                                 \
    M(get_MinFrequency, (double* val), (val))                                                               \
    M(put_MinFrequency, (double val), (val))                                                                \
    M(get_MaxFrequency, (double* val), (val))                                                               \
    M(put_MaxFrequency, (double val), (val))                                                                \
    M(get_Type, (HalqDsaChirpTypeEnum* val), (val))                                                         \
    M(put_Type, (HalqDsaChirpTypeEnum val), (val))                                                          \
    M(get_Direction, (HalqDsaChirpDirectionEnum* val), (val))                                               \
    M(put_Direction, (HalqDsaChirpDirectionEnum val), (val))                                                \
    M(get_Time, (double* val), (val))                                                                       \
    M(put_Time, (double val), (val))                                                                        \
    M(get_Mode, (HalqDsaChirpModeEnum* val), (val))                                                         \
    M(put_Mode, (HalqDsaChirpModeEnum val), (val))
#define HALQ_CELLS_IHalqDsaDacChannelStandardWaveformChirp(C)
HALQ_DSA_INTERFACE(IHalqDsaDacChannelStandardWaveformChirp, IUnknown)

HALQ_WRAPPERS(IHalqDsaDacChannel)
HALQ_WRAPPERS(IHalqDsaDacChannelArbitrary)
HALQ_WRAPPERS(IHalqDsaDacChannelSampling)
HALQ_WRAPPERS(IHalqDsaDacChannelStandardWaveform)
HALQ_WRAPPERS(IHalqDsaDacChannelStandardWaveformRandom)
HALQ_WRAPPERS(IHalqDsaDacChannelStandardWaveformChirp)
HALQ_DESCRIPTORS(IHalqDsaDacChannel)
HALQ_DESCRIPTORS(IHalqDsaDacChannelArbitrary)
HALQ_DESCRIPTORS(IHalqDsaDacChannelSampling)
HALQ_DESCRIPTORS(IHalqDsaDacChannelStandardWaveform)
HALQ_DESCRIPTORS(IHalqDsaDacChannelStandardWaveformRandom)
HALQ_DESCRIPTORS(IHalqDsaDacChannelStandardWaveformChirp)
