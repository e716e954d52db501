#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The DIO channel sampling's members in slot order. Configure writes one record {"record_size",
// "sample_rate"} to "sampling/configure". Each property is one value under "sampling/", whose
// not-supported report names the property; put_Span traces no value.
#define HALQ_DIO_CHANNEL_SAMPLING_MEMBERS(METHOD, PROPERTY, C)                                                     \
    METHOD(C, Configure, ((int64_t, recordSize))((double, sampleRate)), BODY, ())                                  \
    PROPERTY(C, ClockFrequency, double, double, RW, GROUP, ("sampling/clock_frequency", model::Member))            \
    PROPERTY(C, RecordSize, int64_t, int64_t, RW, GROUP, ("sampling/record_size", model::Member))                  \
    PROPERTY(C, SampleRate, double, double, RW, GROUP, ("sampling/sample_rate", model::Member))                    \
    PROPERTY(C, Span, double, double, RW, GROUP, ("sampling/span", model::Member, TraceValue::No))                 \
    PROPERTY(C, Prescaler, int32_t, int32_t, RW, GROUP, ("sampling/prescaler", model::Member))

// The sampling settings of one DIO channel in the generic digitizer layer. Its five delegates stay
// empty: callers use those of LibDsaDioChannelSampling.
class LibDigitizerDioChannelSampling {
public:
    LibDigitizerDioChannelSampling() = default;
    virtual ~LibDigitizerDioChannelSampling() = default;
    LibDigitizerDioChannelSampling(const LibDigitizerDioChannelSampling&) = delete;
    LibDigitizerDioChannelSampling& operator=(const LibDigitizerDioChannelSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DIGITIZER, LibDigitizerDioChannelSampling)
};

// The same settings as the COM bodies of the DIO channel class reach them: Configure as a virtual
// call, the ten property operations through the five delegates.
class LibDsaDioChannelSampling {
public:
    LibDsaDioChannelSampling() = default;
    virtual ~LibDsaDioChannelSampling() = default;
    LibDsaDioChannelSampling(const LibDsaDioChannelSampling&) = delete;
    LibDsaDioChannelSampling& operator=(const LibDsaDioChannelSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DSA, LibDsaDioChannelSampling)
};

// The operations, each one read or write under "sampling/" of the DIO channel's address group
// (one base address: the channel's node on its module). Exists only as a part of
// ImpDsaDioChannelSampling.
class ImpDigitizerDioChannelSampling : public LibDigitizerDioChannelSampling {
public:
    HALQ_MODEL_OVERRIDES(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerDioChannelSampling(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The DIO channel's sampling object. The DIO channel object makes it with the address group it
// has just registered and deletes it with itself; it owns nothing. Each operation forwards to the
// ImpDigitizerDioChannelSampling one and answers for both interfaces.
class ImpDsaDioChannelSampling : public LibDsaDioChannelSampling, public ImpDigitizerDioChannelSampling {
public:
    ImpDsaDioChannelSampling(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, ImpDigitizerDioChannelSampling)
};
