#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The TEDS members in slot order, each one request under "teds/" of the channel's address group;
// the data are not logged and the switch is not consulted before a read or write. The read lists
// change only when the whole reply, an array of integers, was taken; each element keeps its low
// 16 bits. WriteTEDS sends sign-extended integers, an empty list as the undefined value. Enabled's
// not-supported report names the member, not the key.
#define HALQ_TEDS_MEMBERS(METHOD, PROPERTY, C)                                                                     \
    METHOD(C, ReadURN, ((std::vector<int16_t>&, urn)), READ, ("teds/urn"))                                         \
    METHOD(C, ReadTEDS, ((std::vector<int16_t>&, teds)), READ, ("teds/data"))                                      \
    METHOD(C, WriteTEDS, ((std::vector<int16_t>, teds)), BODY, ())                                                 \
    PROPERTY(C, Enabled, bool, bool, RW, GROUP, ("teds/enabled", model::Member))

// TEDS access of an analog channel in the generic digitizer layer. The URN and the data are opaque
// lists of 16-bit words; the module does the one-wire work. Its delegate stays empty: callers use
// that of LibDsaTEDS.
class LibDigitizerTEDS {
public:
    LibDigitizerTEDS() = default;
    virtual ~LibDigitizerTEDS() = default;
    LibDigitizerTEDS(const LibDigitizerTEDS&) = delete;
    LibDigitizerTEDS& operator=(const LibDigitizerTEDS&) = delete;

    HALQ_MODEL_PURE(HALQ_TEDS_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TEDS_MEMBERS, DIGITIZER, LibDigitizerTEDS)
};

// TEDS access as the COM channel object reaches it: the three methods as virtual calls, Enabled
// through its delegate.
class LibDsaTEDS {
public:
    LibDsaTEDS() = default;
    virtual ~LibDsaTEDS() = default;
    LibDsaTEDS(const LibDsaTEDS&) = delete;
    LibDsaTEDS& operator=(const LibDsaTEDS&) = delete;

    HALQ_MODEL_PURE(HALQ_TEDS_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TEDS_MEMBERS, DSA, LibDsaTEDS)
};

// The operations. Exists only as a part of ImpDsaTEDS.
class ImpDigitizerTEDS : public LibDigitizerTEDS {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TEDS_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTEDS(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's TEDS object, made by the channel after its strain object. It owns nothing; every
// operation forwards and answers for both interfaces.
class ImpDsaTEDS : public LibDsaTEDS, public ImpDigitizerTEDS {
public:
    ImpDsaTEDS(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_TEDS_MEMBERS, ImpDigitizerTEDS)
};
