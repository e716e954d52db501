#pragma once

#include <cstdint>
#include <vector>

#include "dsa/sampling/DecimationFilter.h"
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The sampling settings of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaSampling.
class LibDigitizerSampling {
public:
    LibDigitizerSampling() = default;
    virtual ~LibDigitizerSampling() = default;
    LibDigitizerSampling(const LibDigitizerSampling&) = delete;
    LibDigitizerSampling& operator=(const LibDigitizerSampling&) = delete;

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

    PropertyDelegate<LibDigitizerSampling, double> ClockFrequency;
    PropertyDelegate<LibDigitizerSampling, int64_t> RecordSize;
    PropertyDelegate<LibDigitizerSampling, double> SampleRate;
    PropertyDelegate<LibDigitizerSampling, double> Span;
    PropertyDelegate<LibDigitizerSampling, bool> Oversample;
    PropertyDelegate<LibDigitizerSampling, int32_t> Prescaler;
    PropertyDelegate<LibDigitizerSampling, bool> Multipass;
    PropertyDelegate<LibDigitizerSampling, int32_t> DownsamplingFactor;
    PropertyDelegate<LibDigitizerSampling, DigitizerDecimationFilter> FilterType;
    PropertyDelegate<LibDigitizerSampling, double> GroupDelay;
};

// The sampling settings as the COM channel class reaches them: the three methods as virtual calls,
// the ten properties through the delegates.
class LibDsaSampling {
public:
    LibDsaSampling() = default;
    virtual ~LibDsaSampling() = default;
    LibDsaSampling(const LibDsaSampling&) = delete;
    LibDsaSampling& operator=(const LibDsaSampling&) = delete;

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

    PropertyDelegate<LibDsaSampling, double> ClockFrequency;
    PropertyDelegate<LibDsaSampling, int64_t> RecordSize;
    PropertyDelegate<LibDsaSampling, double> SampleRate;
    PropertyDelegate<LibDsaSampling, double> Span;
    PropertyDelegate<LibDsaSampling, bool> Oversample;
    PropertyDelegate<LibDsaSampling, int32_t> Prescaler;
    PropertyDelegate<LibDsaSampling, bool> Multipass;
    PropertyDelegate<LibDsaSampling, int32_t> DownsamplingFactor;
    PropertyDelegate<LibDsaSampling, HalqDsaDecimationFilterEnum> FilterType;
    PropertyDelegate<LibDsaSampling, double> GroupDelay;
};

// The operations, each one read or write under "sampling/" of the channel's address group. Exists
// only as a part of ImpDsaSampling.
class ImpDigitizerSampling : public LibDigitizerSampling {
public:
    // One record {"record_size", "sample_rate", "oversample"} to "sampling/configure".
    int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) override;
    // Reals only: a reply that is not an array or an element that is not a real fails with
    // 0x80044000, leaving the elements taken before it.
    int32_t GetFilterCoefficients(std::vector<double>& coefficients) override;
    // An array of reals in list order; an empty list writes the undefined value.
    int32_t SetFilterCoefficients(std::vector<double> coefficients) override;
    int32_t get_ClockFrequency(double& value) override;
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
    int32_t get_FilterType(DigitizerDecimationFilter& value) override;
    int32_t put_FilterType(DigitizerDecimationFilter value) override;
    int32_t get_GroupDelay(double& value) override;
    int32_t put_GroupDelay(double value) override;

    ImpHalqInherent* const root;
    const int32_t group;

protected:
    ImpDigitizerSampling(ImpHalqInherent* session, int32_t groupIndex) : root(session), group(groupIndex) {}
};

// The sampling object of an analog channel, a channel group or "ALL". The channel object makes it
// with its own address group and the root and deletes it through LibDsaSampling; it owns nothing.
class ImpDsaSampling : public LibDsaSampling, public ImpDigitizerSampling {
public:
    ImpDsaSampling(int32_t group, ImpHalqInherent* root);

    // Each forwards to the ImpDigitizerSampling operation and answers for both interfaces, except
    // the FilterType pair, which LibDigitizerSampling reaches in ImpDigitizerSampling directly.
    int32_t Configure(int64_t recordSize, double sampleRate, bool oversample) override;
    int32_t GetFilterCoefficients(std::vector<double>& coefficients) override;
    int32_t SetFilterCoefficients(std::vector<double> coefficients) override;
    int32_t get_ClockFrequency(double& value) override;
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
    // The caller's variable changes only when the read returned 0 (a pending thread error included).
    int32_t get_FilterType(HalqDsaDecimationFilterEnum& value) override;
    int32_t put_FilterType(HalqDsaDecimationFilterEnum value) override;
    using ImpDigitizerSampling::get_FilterType;
    using ImpDigitizerSampling::put_FilterType;
    int32_t get_GroupDelay(double& value) override;
    int32_t put_GroupDelay(double value) override;
};
