#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The user transducer of an analog channel in the generic digitizer layer: its conversion
// polynomial and the limits beyond which the module takes the data as suspect. Its delegates stay
// empty: callers use those of LibDsaTransducer.
class LibDigitizerTransducer {
public:
    LibDigitizerTransducer() = default;
    virtual ~LibDigitizerTransducer() = default;
    LibDigitizerTransducer(const LibDigitizerTransducer&) = delete;
    LibDigitizerTransducer& operator=(const LibDigitizerTransducer&) = delete;

    virtual int32_t SetConversion(std::vector<double> conversion) = 0;
    virtual int32_t GetConversion(std::vector<double>& conversion) = 0;
    virtual int32_t get_UpperLimit(double& value) = 0;
    virtual int32_t put_UpperLimit(double value) = 0;
    virtual int32_t get_LowerLimit(double& value) = 0;
    virtual int32_t put_LowerLimit(double value) = 0;

    PropertyDelegate<LibDigitizerTransducer, double> UpperLimit;
    PropertyDelegate<LibDigitizerTransducer, double> LowerLimit;
};

// The transducer as the COM channel object reaches it: the conversion methods as virtual calls, the
// limits through the delegates.
class LibDsaTransducer {
public:
    LibDsaTransducer() = default;
    virtual ~LibDsaTransducer() = default;
    LibDsaTransducer(const LibDsaTransducer&) = delete;
    LibDsaTransducer& operator=(const LibDsaTransducer&) = delete;

    virtual int32_t SetConversion(std::vector<double> conversion) = 0;
    virtual int32_t GetConversion(std::vector<double>& conversion) = 0;
    virtual int32_t get_UpperLimit(double& value) = 0;
    virtual int32_t put_UpperLimit(double value) = 0;
    virtual int32_t get_LowerLimit(double& value) = 0;
    virtual int32_t put_LowerLimit(double value) = 0;

    PropertyDelegate<LibDsaTransducer, double> UpperLimit;
    PropertyDelegate<LibDsaTransducer, double> LowerLimit;
};

// The operations, each one request under "transducer/" of the channel's address group; the
// coefficients are not logged. Exists only as a part of ImpDsaTransducer.
class ImpDigitizerTransducer : public LibDigitizerTransducer {
public:
    // An array of reals; an empty list is written as the undefined value.
    int32_t SetConversion(std::vector<double> conversion) override;
    // The list changes only when the whole reply, an array of reals, was taken.
    int32_t GetConversion(std::vector<double>& conversion) override;
    int32_t get_UpperLimit(double& value) override;
    int32_t put_UpperLimit(double value) override;
    int32_t get_LowerLimit(double& value) override;
    int32_t put_LowerLimit(double value) override;

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTransducer(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's transducer object, made by the channel after its TEDS object. It owns nothing;
// every operation forwards and answers for both interfaces.
class ImpDsaTransducer : public LibDsaTransducer, public ImpDigitizerTransducer {
public:
    ImpDsaTransducer(int32_t group, ImpHalqInherent* root);

    int32_t SetConversion(std::vector<double> conversion) override;
    int32_t GetConversion(std::vector<double>& conversion) override;
    int32_t get_UpperLimit(double& value) override;
    int32_t put_UpperLimit(double value) override;
    int32_t get_LowerLimit(double& value) override;
    int32_t put_LowerLimit(double value) override;
};
