#pragma once

#include <cstdint>
#include <vector>

#include "dsa/sampling/DecimationFilter.h"
#include "dsa/session/ModelTables.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

// The measurement sampling's members in slot order, as three tables because the digitizer part
// lacks put_ClockFrequency: the facade writes the clock frequency to another group than the one
// the digitizer part reads it from. Each property reads or writes its own entry's group (an unset
// group is refused first); its not-supported report names the property.
//
// Configure writes the record {"record_size", "sample_rate"} to the configure group, then the
// boolean to the oversample group; either step is skipped while its group is unset.
// GetFilterCoefficients empties the caller's list, then appends each real of the common array; an
// element that is not a real stops the copy there with 0x80044000. SetFilterCoefficients writes
// an array of reals in list order; an empty list writes the undefined value.
#define HALQ_MEASUREMENT_SAMPLING_METHODS(METHOD, PROPERTY, C)                                                     \
    METHOD(C, Configure, ((int64_t, recordSize))((double, sampleRate))((bool, oversample)), BODY, ())              \
    METHOD(C, GetFilterCoefficients, ((std::vector<double>&, coefficients)), BODY, ())                             \
    METHOD(C, SetFilterCoefficients, ((std::vector<double>, coefficients)), BODY, ())
#define HALQ_MEASUREMENT_SAMPLING_CLOCK(METHOD, PROPERTY, C) PROPERTY(C, ClockFrequency, double, double, RW, OWN, ())
#define HALQ_MEASUREMENT_SAMPLING_SETTINGS(METHOD, PROPERTY, C)                                                    \
    PROPERTY(C, RecordSize, int64_t, int64_t, RW, GROUP_AT,                                                        \
             (recordSizeGroup, "sampling/record_size", model::Member, GroupCheck::Yes))                            \
    PROPERTY(C, SampleRate, double, double, RW, GROUP_AT,                                                          \
             (sampleRateGroup, "sampling/sample_rate", model::Member, GroupCheck::Yes))                            \
    PROPERTY(C, Span, double, double, RW, GROUP_AT,                                                                \
             (spanGroup, "sampling/span", model::Member, TraceValue::No, GroupCheck::Yes))                         \
    PROPERTY(C, Oversample, bool, bool, RW, GROUP_AT,                                                              \
             (oversampleGroup, "sampling/oversample", model::Member, GroupCheck::Yes))                             \
    PROPERTY(C, Prescaler, int32_t, int32_t, RW, GROUP_AT,                                                         \
             (prescalerGroup, "sampling/prescaler", model::Member, GroupCheck::Yes))                               \
    PROPERTY(C, Multipass, bool, bool, RW, GROUP_AT,                                                               \
             (multipassGroup, "sampling/multipass", model::Member, GroupCheck::Yes))                               \
    PROPERTY(C, DownsamplingFactor, int32_t, int32_t, RW, GROUP_AT,                                                \
             (downsamplingFactorGroup, "sampling/downsampling_factor", model::Member, GroupCheck::Yes))            \
    PROPERTY(C, FilterType, HalqDsaDecimationFilterEnum, DigitizerDecimationFilter, RW, GROUP_AT,                  \
             (filterTypeGroup, "sampling/filter_type", model::Member, GroupCheck::Yes))                            \
    PROPERTY(C, GroupDelay, double, double, RW, GROUP_AT,                                                          \
             (groupDelayGroup, "sampling/group_delay", model::Member, GroupCheck::Yes))
#define HALQ_MEASUREMENT_SAMPLING_MEMBERS(METHOD, PROPERTY, C)                                                     \
    HALQ_MEASUREMENT_SAMPLING_METHODS(METHOD, PROPERTY, C)                                                         \
    HALQ_MEASUREMENT_SAMPLING_CLOCK(METHOD, PROPERTY, C)                                                           \
    HALQ_MEASUREMENT_SAMPLING_SETTINGS(METHOD, PROPERTY, C)

// The sampling settings of the whole measurement as the COM layer sees them (also the record size
// and sample rate of the acquisition interface). The methods are virtual calls; the ten
// properties are also reached through the delegates.
class LibDsaMeasurementSampling {
public:
    LibDsaMeasurementSampling() = default;
    virtual ~LibDsaMeasurementSampling() = default;
    LibDsaMeasurementSampling(const LibDsaMeasurementSampling&) = delete;
    LibDsaMeasurementSampling& operator=(const LibDsaMeasurementSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_MEASUREMENT_SAMPLING_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_MEASUREMENT_SAMPLING_MEMBERS, DSA, LibDsaMeasurementSampling)
};

// The generic digitizer layer's form: the filter type is a plain 32-bit value. Its delegates stay
// empty.
class LibDigitizerMeasurementSampling {
public:
    LibDigitizerMeasurementSampling() = default;
    virtual ~LibDigitizerMeasurementSampling() = default;
    LibDigitizerMeasurementSampling(const LibDigitizerMeasurementSampling&) = delete;
    LibDigitizerMeasurementSampling& operator=(const LibDigitizerMeasurementSampling&) = delete;

    HALQ_MODEL_PURE(HALQ_MEASUREMENT_SAMPLING_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_MEASUREMENT_SAMPLING_MEMBERS, DIGITIZER, LibDigitizerMeasurementSampling)
};

// The base addresses BuildAddressGroups asks, as the channel collections last built them.
struct SamplingChannelPaths {
    // The "DAC1" channel of each module that has one.
    TextList firstDacChannels;
    // Each module's "channels/ALL/" address: all its analog channels at once.
    TextList analogChannels;
    // The DIO channels that have sampling settings.
    TextList dioChannels;
    // Every DAC channel of every module.
    TextList dacChannels;
};

// What the measurement sampling asks of the model root: the address lists of its channel
// collections. The root implements it; BuildAddressGroups() refuses a root that does not.
class SamplingChannelSource {
public:
    virtual SamplingChannelPaths GetSamplingChannelPaths() = 0;

protected:
    ~SamplingChannelSource() = default;
};

// The operations. Not bound to one address group: each sampling entry has a group of exactly the
// addresses whose "sampling/" listing names it, so a write reaches every channel that offers the
// entry and a read needs all of them to agree. An entry nobody offers (group -1) is not supported
// before any transfer. Exists only as a part of ImpDsaMeasurementSampling.
class ImpDigitizerMeasurementSampling : public LibDigitizerMeasurementSampling {
public:
    HALQ_MODEL_OVERRIDES(HALQ_MEASUREMENT_SAMPLING_METHODS, DIGITIZER)
    int32_t get_ClockFrequency(double& value) override;
    HALQ_MODEL_OVERRIDES(HALQ_MEASUREMENT_SAMPLING_SETTINGS, DIGITIZER)

    // Called by Initialize after the analog, DIO and DAC channel collections are rebuilt: takes
    // the address lists from the root (SamplingChannelSource) and registers the groups. No trace,
    // no connection check, no translation: failures reach Initialize as thrown.
    virtual void BuildAddressGroups();
    // The same from given lists. Every group is reset to -1 first; a failure leaves the groups set
    // so far and the rest at -1.
    void BuildAddressGroups(const SamplingChannelPaths& paths);

    ImpHalqInherent* const root;
    // Every address the set-up lists "sampling/" of.
    int32_t listingGroup = -1;
    int32_t configureGroup = -1;
    // Reads of the clock frequency.
    int32_t clockFrequencyGroup = -1;
    int32_t recordSizeGroup = -1;
    int32_t sampleRateGroup = -1;
    int32_t spanGroup = -1;
    int32_t oversampleGroup = -1;
    int32_t prescalerGroup = -1;
    int32_t multipassGroup = -1;
    int32_t downsamplingFactorGroup = -1;
    int32_t filterCoefficientsGroup = -1;
    int32_t filterTypeGroup = -1;
    int32_t groupDelayGroup = -1;
    // The clock frequency group less every DAC channel but each module's "DAC1": the DAC channels
    // of a module share one clock, which is set through its first channel.
    int32_t clockFrequencyWriteGroup = -1;

protected:
    explicit ImpDigitizerMeasurementSampling(ImpHalqInherent* session) : root(session) {}
};

// The measurement's sampling object: made and owned by the measurement object for the whole
// session. It owns nothing. Each operation but put_ClockFrequency, the facade's own (it writes the
// clock frequency write group), forwards to the ImpDigitizerMeasurementSampling one and answers for
// both interfaces, except the FilterType pair, which LibDigitizerMeasurementSampling reaches in
// ImpDigitizerMeasurementSampling directly; the FilterType getter changes the caller's enum only
// when the read returned 0.
class ImpDsaMeasurementSampling : public LibDsaMeasurementSampling, public ImpDigitizerMeasurementSampling {
public:
    explicit ImpDsaMeasurementSampling(ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_MEASUREMENT_SAMPLING_MEMBERS, ImpDigitizerMeasurementSampling)
};
