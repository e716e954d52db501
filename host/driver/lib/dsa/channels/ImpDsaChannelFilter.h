#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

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

// The filter's members in slot order. Configure writes one record {"min_frequency",
// "max_frequency"} to "filter/configure"; each property is one value under "filter/", whose
// not-supported report names the key.
#define HALQ_FILTER_MEMBERS(METHOD, PROPERTY, C)                                                                   \
    METHOD(C, Configure, ((double, minFrequency))((double, maxFrequency)), BODY, ())                               \
    PROPERTY(C, Bypass, bool, bool, RW, GROUP, ("filter/bypass", model::Key))                                      \
    PROPERTY(C, MaxFrequency, double, double, RW, GROUP, ("filter/max_frequency", model::Key))                     \
    PROPERTY(C, MinFrequency, double, double, RW, GROUP, ("filter/min_frequency", model::Key))                     \
    PROPERTY(C, Type, HalqDsaFilterEnum, DigitizerFilterType, RW, GROUP, ("filter/type", model::Key))

// The input filter of an analog channel in the generic digitizer layer. Its delegates stay empty:
// callers use those of LibDsaFilter.
class LibDigitizerFilter {
public:
    LibDigitizerFilter() = default;
    virtual ~LibDigitizerFilter() = default;
    LibDigitizerFilter(const LibDigitizerFilter&) = delete;
    LibDigitizerFilter& operator=(const LibDigitizerFilter&) = delete;

    HALQ_MODEL_PURE(HALQ_FILTER_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_FILTER_MEMBERS, DIGITIZER, LibDigitizerFilter)
};

// The input filter as the COM channel object reaches it: Configure as a virtual call, the four
// properties through the delegates.
class LibDsaFilter {
public:
    LibDsaFilter() = default;
    virtual ~LibDsaFilter() = default;
    LibDsaFilter(const LibDsaFilter&) = delete;
    LibDsaFilter& operator=(const LibDsaFilter&) = delete;

    HALQ_MODEL_PURE(HALQ_FILTER_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_FILTER_MEMBERS, DSA, LibDsaFilter)
};

// The operations, each one read or write under "filter/" of the channel's address group. Exists
// only as a part of ImpDsaFilter.
class ImpDigitizerFilter : public LibDigitizerFilter {
public:
    HALQ_MODEL_OVERRIDES(HALQ_FILTER_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerFilter(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's input filter. The channel object makes it with its own address group and the root
// and deletes it through LibDsaFilter; it owns nothing. Each operation forwards to the
// ImpDigitizerFilter one; the Type getter changes the caller's variable only when the read
// returned 0 (a pending thread error included).
class ImpDsaFilter : public LibDsaFilter, public ImpDigitizerFilter {
public:
    ImpDsaFilter(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_FILTER_MEMBERS, ImpDigitizerFilter)
};
