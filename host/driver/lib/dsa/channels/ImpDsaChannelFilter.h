#pragma once

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// "The input digital filter type." The number travels unchanged as the integer of "filter/type",
// whether or not it names a member.
enum HalqDsaFilterEnum : int32_t {
    HalqDsaFilterFIR = 1000,
    HalqDsaFilterEclipse = 1001,
    HalqDsaFilterBessel = 1002,
    HalqDsaFilterButterworth = 1003,
};

// The digitizer layer's filter type: the same numbers as a plain 32-bit value.
using DigitizerFilterType = int32_t;

// The input filter of an analog channel in the generic digitizer layer. Its delegates stay empty:
// callers use those of LibDsaFilter.
class LibDigitizerFilter {
public:
    LibDigitizerFilter() = default;
    virtual ~LibDigitizerFilter() = default;
    LibDigitizerFilter(const LibDigitizerFilter&) = delete;
    LibDigitizerFilter& operator=(const LibDigitizerFilter&) = delete;

    virtual int32_t Configure(double minFrequency, double maxFrequency) = 0;
    virtual int32_t get_Bypass(bool& value) = 0;
    virtual int32_t put_Bypass(bool value) = 0;
    virtual int32_t get_MaxFrequency(double& value) = 0;
    virtual int32_t put_MaxFrequency(double value) = 0;
    virtual int32_t get_MinFrequency(double& value) = 0;
    virtual int32_t put_MinFrequency(double value) = 0;
    virtual int32_t get_Type(DigitizerFilterType& value) = 0;
    virtual int32_t put_Type(DigitizerFilterType value) = 0;

    PropertyDelegate<LibDigitizerFilter, bool> Bypass;
    PropertyDelegate<LibDigitizerFilter, double> MaxFrequency;
    PropertyDelegate<LibDigitizerFilter, double> MinFrequency;
    PropertyDelegate<LibDigitizerFilter, DigitizerFilterType> Type;
};

// The input filter as the COM channel object reaches it: Configure as a virtual call, the four
// properties through the delegates.
class LibDsaFilter {
public:
    LibDsaFilter() = default;
    virtual ~LibDsaFilter() = default;
    LibDsaFilter(const LibDsaFilter&) = delete;
    LibDsaFilter& operator=(const LibDsaFilter&) = delete;

    virtual int32_t Configure(double minFrequency, double maxFrequency) = 0;
    virtual int32_t get_Bypass(bool& value) = 0;
    virtual int32_t put_Bypass(bool value) = 0;
    virtual int32_t get_MaxFrequency(double& value) = 0;
    virtual int32_t put_MaxFrequency(double value) = 0;
    virtual int32_t get_MinFrequency(double& value) = 0;
    virtual int32_t put_MinFrequency(double value) = 0;
    virtual int32_t get_Type(HalqDsaFilterEnum& value) = 0;
    virtual int32_t put_Type(HalqDsaFilterEnum value) = 0;

    PropertyDelegate<LibDsaFilter, bool> Bypass;
    PropertyDelegate<LibDsaFilter, double> MaxFrequency;
    PropertyDelegate<LibDsaFilter, double> MinFrequency;
    PropertyDelegate<LibDsaFilter, HalqDsaFilterEnum> Type;
};

// The operations, each one read or write under "filter/" of the channel's address group. Exists
// only as a part of ImpDsaFilter.
class ImpDigitizerFilter : public LibDigitizerFilter {
public:
    // One record {"min_frequency", "max_frequency"} to "filter/configure".
    int32_t Configure(double minFrequency, double maxFrequency) override;
    int32_t get_Bypass(bool& value) override;
    int32_t put_Bypass(bool value) override;
    int32_t get_MaxFrequency(double& value) override;
    int32_t put_MaxFrequency(double value) override;
    int32_t get_MinFrequency(double& value) override;
    int32_t put_MinFrequency(double value) override;
    int32_t get_Type(DigitizerFilterType& value) override;
    int32_t put_Type(DigitizerFilterType value) override;

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerFilter(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's input filter. The channel object makes it with its own address group and the root
// and deletes it through LibDsaFilter; it owns nothing.
class ImpDsaFilter : public LibDsaFilter, public ImpDigitizerFilter {
public:
    ImpDsaFilter(int32_t group, ImpHalqInherent* root);

    // Each forwards to the ImpDigitizerFilter operation and answers for both interfaces, except the
    // Type pair, which LibDigitizerFilter reaches in ImpDigitizerFilter directly.
    int32_t Configure(double minFrequency, double maxFrequency) override;
    int32_t get_Bypass(bool& value) override;
    int32_t put_Bypass(bool value) override;
    int32_t get_MaxFrequency(double& value) override;
    int32_t put_MaxFrequency(double value) override;
    int32_t get_MinFrequency(double& value) override;
    int32_t put_MinFrequency(double value) override;
    // The caller's variable changes only when the read returned 0 (a pending thread error included).
    int32_t get_Type(HalqDsaFilterEnum& value) override;
    int32_t put_Type(HalqDsaFilterEnum value) override;
    using ImpDigitizerFilter::get_Type;
    using ImpDigitizerFilter::put_Type;
};
