#pragma once

#include <cstdint>
#include <vector>

#include "dsa/sampling/DecimationFilter.h"
#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"

class ImpHalqInherent;

// The sampling settings of the whole measurement as the COM layer sees them (also the record size
// and sample rate of the acquisition interface). The methods are virtual calls; the ten
// properties are also reached through the delegates.
class LibDsaMeasurementSampling {
public:
    LibDsaMeasurementSampling() = default;
    virtual ~LibDsaMeasurementSampling() = default;
    LibDsaMeasurementSampling(const LibDsaMeasurementSampling&) = delete;
    LibDsaMeasurementSampling& operator=(const LibDsaMeasurementSampling&) = delete;

    virtual int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) = 0;
    virtual int32_t GetFilterCoefficients(std::vector<double>& coefficients) = 0;
    virtual int32_t SetFilterCoefficients(std::vector<double> coefficients) = 0;
    virtual int32_t get_ClockFrequency(double& value) = 0;
    virtual int32_t put_ClockFrequency(double value) = 0;
    virtual int32_t get_RecordSize(int64_t& value) = 0;
    virtual int32_t put_RecordSize(int64_t value) = 0;
    virtual int32_t get_SampleRate(double& value) = 0;
    virtual int32_t put_SampleRate(double value) = 0;
    virtual int32_t get_Span(double& value) = 0;
    virtual int32_t put_Span(double value) = 0;
    virtual int32_t get_Oversample(bool& value) = 0;
    virtual int32_t put_Oversample(bool value) = 0;
    virtual int32_t get_Prescaler(int32_t& value) = 0;
    virtual int32_t put_Prescaler(int32_t value) = 0;
    virtual int32_t get_Multipass(bool& value) = 0;
    virtual int32_t put_Multipass(bool value) = 0;
    virtual int32_t get_DownsamplingFactor(int32_t& value) = 0;
    virtual int32_t put_DownsamplingFactor(int32_t value) = 0;
    virtual int32_t get_FilterType(HalqDsaDecimationFilterEnum& value) = 0;
    virtual int32_t put_FilterType(HalqDsaDecimationFilterEnum value) = 0;
    virtual int32_t get_GroupDelay(double& value) = 0;
    virtual int32_t put_GroupDelay(double value) = 0;

    PropertyDelegate<LibDsaMeasurementSampling, double> ClockFrequency;
    PropertyDelegate<LibDsaMeasurementSampling, int64_t> RecordSize;
    PropertyDelegate<LibDsaMeasurementSampling, double> SampleRate;
    PropertyDelegate<LibDsaMeasurementSampling, double> Span;
    PropertyDelegate<LibDsaMeasurementSampling, bool> Oversample;
    PropertyDelegate<LibDsaMeasurementSampling, int32_t> Prescaler;
    PropertyDelegate<LibDsaMeasurementSampling, bool> Multipass;
    PropertyDelegate<LibDsaMeasurementSampling, int32_t> DownsamplingFactor;
    PropertyDelegate<LibDsaMeasurementSampling, HalqDsaDecimationFilterEnum> FilterType;
    PropertyDelegate<LibDsaMeasurementSampling, double> GroupDelay;
};

// The generic digitizer layer's form: the filter type is a plain 32-bit value. Its delegates stay
// empty.
class LibDigitizerMeasurementSampling {
public:
    LibDigitizerMeasurementSampling() = default;
    virtual ~LibDigitizerMeasurementSampling() = default;
    LibDigitizerMeasurementSampling(const LibDigitizerMeasurementSampling&) = delete;
    LibDigitizerMeasurementSampling& operator=(const LibDigitizerMeasurementSampling&) = delete;

    virtual int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) = 0;
    virtual int32_t GetFilterCoefficients(std::vector<double>& coefficients) = 0;
    virtual int32_t SetFilterCoefficients(std::vector<double> coefficients) = 0;
    virtual int32_t get_ClockFrequency(double& value) = 0;
    virtual int32_t put_ClockFrequency(double value) = 0;
    virtual int32_t get_RecordSize(int64_t& value) = 0;
    virtual int32_t put_RecordSize(int64_t value) = 0;
    virtual int32_t get_SampleRate(double& value) = 0;
    virtual int32_t put_SampleRate(double value) = 0;
    virtual int32_t get_Span(double& value) = 0;
    virtual int32_t put_Span(double value) = 0;
    virtual int32_t get_Oversample(bool& value) = 0;
    virtual int32_t put_Oversample(bool value) = 0;
    virtual int32_t get_Prescaler(int32_t& value) = 0;
    virtual int32_t put_Prescaler(int32_t value) = 0;
    virtual int32_t get_Multipass(bool& value) = 0;
    virtual int32_t put_Multipass(bool value) = 0;
    virtual int32_t get_DownsamplingFactor(int32_t& value) = 0;
    virtual int32_t put_DownsamplingFactor(int32_t value) = 0;
    virtual int32_t get_FilterType(DigitizerDecimationFilter& value) = 0;
    virtual int32_t put_FilterType(DigitizerDecimationFilter value) = 0;
    virtual int32_t get_GroupDelay(double& value) = 0;
    virtual int32_t put_GroupDelay(double value) = 0;

    PropertyDelegate<LibDigitizerMeasurementSampling, double> ClockFrequency;
    PropertyDelegate<LibDigitizerMeasurementSampling, int64_t> RecordSize;
    PropertyDelegate<LibDigitizerMeasurementSampling, double> SampleRate;
    PropertyDelegate<LibDigitizerMeasurementSampling, double> Span;
    PropertyDelegate<LibDigitizerMeasurementSampling, bool> Oversample;
    PropertyDelegate<LibDigitizerMeasurementSampling, int32_t> Prescaler;
    PropertyDelegate<LibDigitizerMeasurementSampling, bool> Multipass;
    PropertyDelegate<LibDigitizerMeasurementSampling, int32_t> DownsamplingFactor;
    PropertyDelegate<LibDigitizerMeasurementSampling, DigitizerDecimationFilter> FilterType;
    PropertyDelegate<LibDigitizerMeasurementSampling, double> GroupDelay;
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
    // The record {"record_size", "sample_rate"} to the configure group, then the boolean to the
    // oversample group; either step is skipped while its group is unset.
    int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) override;
    // Empties `coefficients`, then appends each real of the common array; an element that is not
    // a real stops the copy there with 0x80044000.
    int32_t GetFilterCoefficients(std::vector<double>& coefficients) override;
    // An array of reals in list order; an empty list writes the undefined value.
    int32_t SetFilterCoefficients(std::vector<double> coefficients) override;
    int32_t get_ClockFrequency(double& value) override;
    int32_t get_RecordSize(int64_t& value) override;
    int32_t put_RecordSize(int64_t value) override;
    int32_t get_SampleRate(double& value) override;
    int32_t put_SampleRate(double value) override;
    int32_t get_Span(double& value) override;
    int32_t put_Span(double value) override;
    int32_t get_Oversample(bool& value) override;
    int32_t put_Oversample(bool value) override;
    int32_t get_Prescaler(int32_t& value) override;
    int32_t put_Prescaler(int32_t value) override;
    int32_t get_Multipass(bool& value) override;
    int32_t put_Multipass(bool value) override;
    int32_t get_DownsamplingFactor(int32_t& value) override;
    int32_t put_DownsamplingFactor(int32_t value) override;
    int32_t get_FilterType(DigitizerDecimationFilter& value) override;
    int32_t put_FilterType(DigitizerDecimationFilter value) override;
    int32_t get_GroupDelay(double& value) override;
    int32_t put_GroupDelay(double value) override;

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
// session. It owns nothing.
class ImpDsaMeasurementSampling : public LibDsaMeasurementSampling, public ImpDigitizerMeasurementSampling {
public:
    explicit ImpDsaMeasurementSampling(ImpHalqInherent* root);

    // Forwarders to the ImpDigitizerMeasurementSampling operations; each answers for both
    // interfaces.
    int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) override;
    int32_t GetFilterCoefficients(std::vector<double>& coefficients) override;
    int32_t SetFilterCoefficients(std::vector<double> coefficients) override;
    int32_t get_ClockFrequency(double& value) override;
    // The facade's own operation: writes the clock frequency write group.
    int32_t put_ClockFrequency(double value) override;
    int32_t get_RecordSize(int64_t& value) override;
    int32_t put_RecordSize(int64_t value) override;
    int32_t get_SampleRate(double& value) override;
    int32_t put_SampleRate(double value) override;
    int32_t get_Span(double& value) override;
    int32_t put_Span(double value) override;
    int32_t get_Oversample(bool& value) override;
    int32_t put_Oversample(bool value) override;
    int32_t get_Prescaler(int32_t& value) override;
    int32_t put_Prescaler(int32_t value) override;
    int32_t get_Multipass(bool& value) override;
    int32_t put_Multipass(bool value) override;
    int32_t get_DownsamplingFactor(int32_t& value) override;
    int32_t put_DownsamplingFactor(int32_t value) override;
    // The caller's enum is written only on success. The digitizer side's pair stays the
    // ImpDigitizerMeasurementSampling one.
    int32_t get_FilterType(HalqDsaDecimationFilterEnum& value) override;
    int32_t put_FilterType(HalqDsaDecimationFilterEnum value) override;
    using ImpDigitizerMeasurementSampling::get_FilterType;
    using ImpDigitizerMeasurementSampling::put_FilterType;
    int32_t get_GroupDelay(double& value) override;
    int32_t put_GroupDelay(double value) override;
};
