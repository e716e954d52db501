#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The transducer's members in slot order, each one request under "transducer/" of the channel's
// address group; the coefficients are not logged. SetConversion writes an array of reals, an empty
// list as the undefined value; GetConversion's list changes only when the whole reply, an array of
// reals, was taken. The limits' not-supported report names the key.
#define HALQ_TRANSDUCER_MEMBERS(METHOD, PROPERTY, C)                                                               \
    METHOD(C, SetConversion, ((std::vector<double>, conversion)), BODY, ())                                        \
    METHOD(C, GetConversion, ((std::vector<double>&, conversion)), READ, ("transducer/conversion"))                \
    PROPERTY(C, UpperLimit, double, double, RW, GROUP, ("transducer/upper_limit", model::Key))                     \
    PROPERTY(C, LowerLimit, double, double, RW, GROUP, ("transducer/lower_limit", model::Key))

// The user transducer of an analog channel in the generic digitizer layer: its conversion
// polynomial and the limits beyond which the module takes the data as suspect. Its delegates stay
// empty: callers use those of LibDsaTransducer.
class LibDigitizerTransducer {
public:
    LibDigitizerTransducer() = default;
    virtual ~LibDigitizerTransducer() = default;
    LibDigitizerTransducer(const LibDigitizerTransducer&) = delete;
    LibDigitizerTransducer& operator=(const LibDigitizerTransducer&) = delete;

    HALQ_MODEL_PURE(HALQ_TRANSDUCER_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TRANSDUCER_MEMBERS, DIGITIZER, LibDigitizerTransducer)
};

// The transducer as the COM channel object reaches it: the conversion methods as virtual calls, the
// limits through the delegates.
class LibDsaTransducer {
public:
    LibDsaTransducer() = default;
    virtual ~LibDsaTransducer() = default;
    LibDsaTransducer(const LibDsaTransducer&) = delete;
    LibDsaTransducer& operator=(const LibDsaTransducer&) = delete;

    HALQ_MODEL_PURE(HALQ_TRANSDUCER_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TRANSDUCER_MEMBERS, DSA, LibDsaTransducer)
};

// The operations. Exists only as a part of ImpDsaTransducer.
class ImpDigitizerTransducer : public LibDigitizerTransducer {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TRANSDUCER_MEMBERS, DIGITIZER)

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

    HALQ_MODEL_FACADE(HALQ_TRANSDUCER_MEMBERS, ImpDigitizerTransducer)
};
