#pragma once

#include <cstdint>
#include <vector>

#include "dsa/sampling/DecimationFilter.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The channel sampling's members in slot order. Configure writes one record {"record_size",
// "sample_rate", "oversample"} to "sampling/configure". GetFilterCoefficients takes reals only: a
// reply that is not an array or an element that is not a real fails with 0x80044000, leaving the
// elements taken before it. SetFilterCoefficients writes an array of reals in list order; an empty
// list writes the undefined value. Each property is one value under "sampling/", whose
// not-supported report names the property, not the key of its path; put_Span alone traces no value.
#define HALQ_CHANNEL_SAMPLING_MEMBERS(METHOD, PROPERTY, C)                                                         \
    METHOD(C, Configure, ((int64_t, recordSize))((double, sampleRate))((bool, oversample)), BODY, ())              \
    METHOD(C, GetFilterCoefficients, ((std::vector<double>&, coefficients)), BODY, ())                             \
    METHOD(C, SetFilterCoefficients, ((std::vector<double>, coefficients)), BODY, ())                              \
    PROPERTY(C, ClockFrequency, double, double, RW, GROUP, ("sampling/clock_frequency", model::Member))            \
    PROPERTY(C, RecordSize, int64_t, int64_t, RW, GROUP, ("sampling/record_size", model::Member))                  \
    PROPERTY(C, SampleRate, double, double, RW, GROUP, ("sampling/sample_rate", model::Member))                    \
    PROPERTY(C, Span, double, double, RW, GROUP, ("sampling/span", model::Member, TraceValue::No))                 \
    PROPERTY(C, Oversample, bool, bool, RW, GROUP, ("sampling/oversample", model::Member))                         \
    PROPERTY(C, Prescaler, int32_t, int32_t, RW, GROUP, ("sampling/prescaler", model::Member))                     \
    PROPERTY(C, Multipass, bool, bool, RW, GROUP, ("sampling/multipass", model::Member))                           \
    PROPERTY(C, DownsamplingFactor, int32_t, int32_t, RW, GROUP, ("sampling/downsampling_factor", model::Member))  \
    PROPERTY(C, FilterType, HalqDsaDecimationFilterEnum, DigitizerDecimationFilter, RW, GROUP,                     \
             ("sampling/filter_type", model::Member))                                                              \
    PROPERTY(C, GroupDelay, double, double, RW, GROUP, ("sampling/group_delay", model::Member))

// The sampling settings of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaSampling.
class LibDigitizerSampling {
public:
    LibDigitizerSampling() = default;
    virtual ~LibDigitizerSampling() = default;
    LibDigitizerSampling(const LibDigitizerSampling&) = delete;
    LibDigitizerSampling& operator=(const LibDigitizerSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_SAMPLING_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_CHANNEL_SAMPLING_MEMBERS, DIGITIZER, LibDigitizerSampling)
};

// The sampling settings as the COM channel class reaches them: the three methods as virtual calls,
// the ten properties through the delegates.
class LibDsaSampling {
public:
    LibDsaSampling() = default;
    virtual ~LibDsaSampling() = default;
    LibDsaSampling(const LibDsaSampling&) = delete;
    LibDsaSampling& operator=(const LibDsaSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_SAMPLING_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CHANNEL_SAMPLING_MEMBERS, DSA, LibDsaSampling)
};

// The operations, each one read or write under "sampling/" of the channel's address group. Exists
// only as a part of ImpDsaSampling.
class ImpDigitizerSampling : public LibDigitizerSampling {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CHANNEL_SAMPLING_MEMBERS, DIGITIZER)

    ImpHalqInherent* const root;
    const int32_t group;

protected:
    ImpDigitizerSampling(ImpHalqInherent* session, int32_t groupIndex) : root(session), group(groupIndex) {}
};

// The sampling object of an analog channel, a channel group or "ALL". The channel object makes it
// with its own address group and the root and deletes it through LibDsaSampling; it owns nothing.
// Each operation forwards to the ImpDigitizerSampling one and answers for both interfaces, except
// the FilterType pair, which LibDigitizerSampling reaches in ImpDigitizerSampling directly; the
// FilterType getter changes the caller's variable only when the read returned 0 (a pending thread
// error included).
class ImpDsaSampling : public LibDsaSampling, public ImpDigitizerSampling {
public:
    ImpDsaSampling(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_CHANNEL_SAMPLING_MEMBERS, ImpDigitizerSampling)
};
