#pragma once

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The sampling settings of one waveform-output channel as the COM bodies reach them. Configure
// is a virtual call; the ten property operations are also reached through the five delegates.
class LibDsaDacChannelSampling {
public:
    LibDsaDacChannelSampling() = default;
    virtual ~LibDsaDacChannelSampling() = default;
    LibDsaDacChannelSampling(const LibDsaDacChannelSampling&) = delete;
    LibDsaDacChannelSampling& operator=(const LibDsaDacChannelSampling&) = delete;

    virtual int32_t Configure(int64_t recordSize, double sampleRate) = 0;
    virtual int32_t get_ClockFrequency(double& value) = 0;
    virtual int32_t put_ClockFrequency(double value) = 0;
    virtual int32_t get_RecordSize(int64_t& value) = 0;
    virtual int32_t put_RecordSize(int64_t value) = 0;
    virtual int32_t get_SampleRate(double& value) = 0;
    virtual int32_t put_SampleRate(double value) = 0;
    virtual int32_t get_Span(double& value) = 0;
    virtual int32_t put_Span(double value) = 0;
    virtual int32_t get_Prescaler(int32_t& value) = 0;
    virtual int32_t put_Prescaler(int32_t value) = 0;

    PropertyDelegate<LibDsaDacChannelSampling, double> ClockFrequency;
    PropertyDelegate<LibDsaDacChannelSampling, int64_t> RecordSize;
    PropertyDelegate<LibDsaDacChannelSampling, double> SampleRate;
    PropertyDelegate<LibDsaDacChannelSampling, double> Span;
    PropertyDelegate<LibDsaDacChannelSampling, int32_t> Prescaler;
};

// The DAC channel's sampling object, bound to the channel's address group of one base address
// ("<module>dac/channels/<name>/"). It keeps no value: every read and write goes to the module.
// The DAC channel object owns it; it owns nothing.
class ImpDsaDacChannelSampling : public LibDsaDacChannelSampling {
public:
    ImpDsaDacChannelSampling(ImpHalqInherent* root, int32_t group);

    // Two writes, sample rate first: "sampling/sample_rate", then "sampling/record_size". A failed
    // first write leaves the record size alone; a failed second one does not undo the first.
    int32_t Configure(int64_t recordSize, double sampleRate) override;
    int32_t get_ClockFrequency(double& value) override;
    int32_t put_ClockFrequency(double value) override;
    int32_t get_RecordSize(int64_t& value) override;
    int32_t put_RecordSize(int64_t value) override;
    int32_t get_SampleRate(double& value) override;
    int32_t put_SampleRate(double value) override;
    int32_t get_Span(double& value) override;
    int32_t put_Span(double value) override;
    int32_t get_Prescaler(int32_t& value) override;
    int32_t put_Prescaler(int32_t value) override;

    const int32_t group;
    ImpHalqInherent* const root;
};
