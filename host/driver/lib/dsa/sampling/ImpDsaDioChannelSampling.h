#pragma once

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The sampling settings of one DIO channel in the generic digitizer layer. Its five delegates stay
// empty: callers use those of LibDsaDioChannelSampling.
class LibDigitizerDioChannelSampling {
public:
    LibDigitizerDioChannelSampling() = default;
    virtual ~LibDigitizerDioChannelSampling() = default;
    LibDigitizerDioChannelSampling(const LibDigitizerDioChannelSampling&) = delete;
    LibDigitizerDioChannelSampling& operator=(const LibDigitizerDioChannelSampling&) = delete;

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

    PropertyDelegate<LibDigitizerDioChannelSampling, double> ClockFrequency;
    PropertyDelegate<LibDigitizerDioChannelSampling, int64_t> RecordSize;
    PropertyDelegate<LibDigitizerDioChannelSampling, double> SampleRate;
    PropertyDelegate<LibDigitizerDioChannelSampling, double> Span;
    PropertyDelegate<LibDigitizerDioChannelSampling, int32_t> Prescaler;
};

// The same settings as the COM bodies of the DIO channel class reach them: Configure as a virtual
// call, the ten property operations through the five delegates.
class LibDsaDioChannelSampling {
public:
    LibDsaDioChannelSampling() = default;
    virtual ~LibDsaDioChannelSampling() = default;
    LibDsaDioChannelSampling(const LibDsaDioChannelSampling&) = delete;
    LibDsaDioChannelSampling& operator=(const LibDsaDioChannelSampling&) = delete;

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

    PropertyDelegate<LibDsaDioChannelSampling, double> ClockFrequency;
    PropertyDelegate<LibDsaDioChannelSampling, int64_t> RecordSize;
    PropertyDelegate<LibDsaDioChannelSampling, double> SampleRate;
    PropertyDelegate<LibDsaDioChannelSampling, double> Span;
    PropertyDelegate<LibDsaDioChannelSampling, int32_t> Prescaler;
};

// The operations, each one read or write under "sampling/" of the DIO channel's address group
// (one base address: the channel's node on its module). Exists only as a part of
// ImpDsaDioChannelSampling.
class ImpDigitizerDioChannelSampling : public LibDigitizerDioChannelSampling {
public:
    // One record {"record_size", "sample_rate"} to "sampling/configure".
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

protected:
    ImpDigitizerDioChannelSampling(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The DIO channel's sampling object. The DIO channel object makes it with the address group it
// has just registered and deletes it with itself; it owns nothing.
class ImpDsaDioChannelSampling : public LibDsaDioChannelSampling, public ImpDigitizerDioChannelSampling {
public:
    ImpDsaDioChannelSampling(int32_t group, ImpHalqInherent* root);

    // Each forwards to the ImpDigitizerDioChannelSampling operation and answers for both
    // interfaces.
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
};
