#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// "The source of the modules' clock." The numbers travel unchanged as the integer of "source";
// PXIeDSTARA is External under another name.
enum HalqDsaReferenceOscillatorSourceEnum : int32_t {
    HalqDsaReferenceOscillatorSourceInternal = 0,
    HalqDsaReferenceOscillatorSourceExternal = 1,
    HalqDsaReferenceOscillatorSourcePXIClk10 = 2,
    HalqDsaReferenceOscillatorSourcePXIeClk100 = 3,
    HalqDsaReferenceOscillatorSourcePXIeDSTARA = 1,
    HalqDsaReferenceOscillatorSourceSystem = 1002,
};

// "The source of the time-stamp clock": numbered as the clock source, carried by "timestamp_source".
enum HalqDsaReferenceOscillatorTimestampSourceEnum : int32_t {
    HalqDsaReferenceOscillatorTimestampSourceInternal = 0,
    HalqDsaReferenceOscillatorTimestampSourceExternal = 1,
    HalqDsaReferenceOscillatorTimestampSourcePXIClk10 = 2,
    HalqDsaReferenceOscillatorTimestampSourcePXIeClk100 = 3,
    HalqDsaReferenceOscillatorTimestampSourceSystem = 1002,
    HalqDsaReferenceOscillatorTimestampSourcePXIeDSTARA = 1,
};

// The digitizer layer's source values: the same numbers as a plain 32-bit value.
using DigitizerReferenceSource = int32_t;

// The reference oscillator's members in slot order; the source values reach the digitizer layer
// as the plain number. Each property is one value at its key under "reference_oscillator/" of
// every card, whose not-supported report names the key ("external_frequency"). Configure writes
// one record {"external_frequency", "source"} to "configure".
//
// The source rule of put_Source, put_TimestampSource and Configure: System (1002) is written only
// while the controllers keep PTP time, else refused with 0x80044017 and nothing written; Internal
// (0) is written as System on PTP controllers and as PXIeClk100 (3) on any other; every other
// value as it is, without asking the controllers. The controllers are asked afresh on each call.
#define HALQ_REFERENCE_OSCILLATOR_MEMBERS(METHOD, PROPERTY, C)                                                     \
    METHOD(C, Configure,                                                                                           \
           ((HalqDsaReferenceOscillatorSourceEnum, DigitizerReferenceSource, source))((double, frequency)), BODY,  \
           ())                                                                                                     \
    PROPERTY(C, ExternalFrequency, double, double, RW, GROUP, ("external_frequency", model::Key))                  \
    PROPERTY(C, OutputEnabled, bool, bool, RW, GROUP, ("output_enabled", model::Key))                              \
    PROPERTY(C, Source, HalqDsaReferenceOscillatorSourceEnum, DigitizerReferenceSource, RW, BODY, ())              \
    PROPERTY(C, TimestampSource, HalqDsaReferenceOscillatorTimestampSourceEnum, DigitizerReferenceSource, RW, BODY, \
             ())

// The reference oscillator in the generic digitizer layer. Its delegates stay empty: callers use
// those of LibDsaReferenceOscillator.
class LibDigitizerReferenceOscillator {
public:
    LibDigitizerReferenceOscillator() = default;
    virtual ~LibDigitizerReferenceOscillator() = default;
    LibDigitizerReferenceOscillator(const LibDigitizerReferenceOscillator&) = delete;
    LibDigitizerReferenceOscillator& operator=(const LibDigitizerReferenceOscillator&) = delete;

    HALQ_MODEL_PURE(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DIGITIZER, LibDigitizerReferenceOscillator)
};

// The reference oscillator as the COM bodies reach it: Configure as a virtual call, the four
// properties through the delegates.
class LibDsaReferenceOscillator {
public:
    LibDsaReferenceOscillator() = default;
    virtual ~LibDsaReferenceOscillator() = default;
    LibDsaReferenceOscillator(const LibDsaReferenceOscillator&) = delete;
    LibDsaReferenceOscillator& operator=(const LibDsaReferenceOscillator&) = delete;

    HALQ_MODEL_PURE(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DSA, LibDsaReferenceOscillator)
};

// The operations, each one read or write under "reference_oscillator/" of every card of the
// session. Exists only as a part of ImpDsaReferenceOscillator.
class ImpDigitizerReferenceOscillator : public LibDigitizerReferenceOscillator {
public:
    HALQ_MODEL_OVERRIDES(HALQ_REFERENCE_OSCILLATOR_MEMBERS, DIGITIZER)

    // The cards' common "timestamp_source", without a trace line. A group without a card is
    // refused with 0x80044000 "Operation Not Supported"; every failed transfer, a 404 included,
    // is a network error 0x80044001.
    virtual int32_t ReadTimestampSource(int32_t& value);
    // Writes System (1002) to "timestamp_source" of every card: no trace, no connection check,
    // no translation; transfer failures reach the caller as they are.
    virtual void SetSystemTimestampSource();

    ImpHalqInherent* const root;
    // Every card with "reference_oscillator/"; set when the root registers its groups.
    int32_t group = -1;

protected:
    explicit ImpDigitizerReferenceOscillator(ImpHalqInherent* session) : root(session) {}

    // ReadTimestampSource's steps; an empty group gives 0 when emptyIsInternal is set.
    int32_t ReadCommonTimestampSource(int32_t& value, bool emptyIsInternal);
};

// The session's reference oscillator, made and deleted by the root; it owns nothing. Each
// operation forwards to the ImpDigitizerReferenceOscillator one. The frequency and output pairs
// answer for both interfaces; LibDigitizerReferenceOscillator reaches the source operations and
// Configure in ImpDigitizerReferenceOscillator directly. The source getters change the caller's
// variable only when the read returned 0 (a pending thread error included).
class ImpDsaReferenceOscillator : public LibDsaReferenceOscillator, public ImpDigitizerReferenceOscillator {
public:
    explicit ImpDsaReferenceOscillator(ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_REFERENCE_OSCILLATOR_MEMBERS, ImpDigitizerReferenceOscillator)

    // The time-stamp source the time and sync objects and the streaming-file attributes bind to:
    // as ReadTimestampSource, except that a group without a card gives Internal (0) with status
    // 0. `value` gets the result before the thread-error check.
    virtual int32_t QueryTimestampSource(int32_t& value);
};
