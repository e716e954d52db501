#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The DAC channel sampling's members in slot order; the object has only the LibDsa face, so each
// row carries that type twice. Configure makes two writes, sample rate first:
// "sampling/sample_rate", then "sampling/record_size"; a failed first write leaves the record size
// alone, a failed second one does not undo the first. Each property is one value under
// "sampling/", whose not-supported report names the property; unlike the other sampling objects,
// put_Span traces its value here.
#define HALQ_DAC_CHANNEL_SAMPLING_MEMBERS(METHOD, PROPERTY, C)                                                     \
    METHOD(C, Configure, ((int64_t, recordSize))((double, sampleRate)), BODY, ())                                  \
    PROPERTY(C, ClockFrequency, double, double, RW, GROUP, ("sampling/clock_frequency", model::Member))            \
    PROPERTY(C, RecordSize, int64_t, int64_t, RW, GROUP, ("sampling/record_size", model::Member))                  \
    PROPERTY(C, SampleRate, double, double, RW, GROUP, ("sampling/sample_rate", model::Member))                    \
    PROPERTY(C, Span, double, double, RW, GROUP, ("sampling/span", model::Member))                                 \
    PROPERTY(C, Prescaler, int32_t, int32_t, RW, GROUP, ("sampling/prescaler", model::Member))

// The sampling settings of one waveform-output channel as the COM bodies reach them. Configure
// is a virtual call; the ten property operations are also reached through the five delegates.
class LibDsaDacChannelSampling {
public:
    LibDsaDacChannelSampling() = default;
    virtual ~LibDsaDacChannelSampling() = default;
    LibDsaDacChannelSampling(const LibDsaDacChannelSampling&) = delete;
    LibDsaDacChannelSampling& operator=(const LibDsaDacChannelSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_CHANNEL_SAMPLING_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_DAC_CHANNEL_SAMPLING_MEMBERS, DSA, LibDsaDacChannelSampling)
};

// The DAC channel's sampling object, bound to the channel's address group of one base address
// ("<module>dac/channels/<name>/"). It keeps no value: every read and write goes to the module.
// The DAC channel object owns it; it owns nothing.
class ImpDsaDacChannelSampling : public LibDsaDacChannelSampling {
public:
    ImpDsaDacChannelSampling(ImpHalqInherent* root, int32_t group);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_CHANNEL_SAMPLING_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
};
