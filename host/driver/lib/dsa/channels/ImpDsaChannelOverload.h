#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The overload detection's members in slot order. Clear writes the mask as one integer to
// "overload/clear"; Configure writes one record {"latch_enabled", "indicator",
// "user_limit_enabled", "user_upper_limit", "user_lower_limit"} to "overload/configure". Each
// property is one value under "overload/", whose not-supported report names the key; Status is
// read-only. The masks' bits belong to the modules; the driver passes them through.
#define HALQ_OVERLOAD_MEMBERS(METHOD, PROPERTY, C)                                                                 \
    METHOD(C, Clear, ((int32_t, mask)), BODY, ())                                                                  \
    METHOD(C, Configure,                                                                                           \
           ((int32_t, latchEnabled))((int32_t, indicator))((bool, enabled))((double, lowerLimit))(                 \
               (double, upperLimit)),                                                                              \
           BODY, ())                                                                                               \
    PROPERTY(C, Status, int32_t, int32_t, RO, GROUP, ("overload/status", model::Key))                              \
    PROPERTY(C, LatchEnabled, int32_t, int32_t, RW, GROUP, ("overload/latch_enabled", model::Key))                 \
    PROPERTY(C, Indicator, int32_t, int32_t, RW, GROUP, ("overload/indicator", model::Key))                        \
    PROPERTY(C, EventEnabled, int32_t, int32_t, RW, GROUP, ("overload/event_enabled", model::Key))                 \
    PROPERTY(C, UserLimitEnabled, bool, bool, RW, GROUP, ("overload/user_limit_enabled", model::Key))              \
    PROPERTY(C, UserUpperLimit, double, double, RW, GROUP, ("overload/user_upper_limit", model::Key))              \
    PROPERTY(C, UserLowerLimit, double, double, RW, GROUP, ("overload/user_lower_limit", model::Key))              \
    PROPERTY(C, OTDEnabled, bool, bool, RW, GROUP, ("overload/otd_enabled", model::Key))

// The overload detection of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaOverload.
class LibDigitizerOverload {
public:
    LibDigitizerOverload() = default;
    virtual ~LibDigitizerOverload() = default;
    LibDigitizerOverload(const LibDigitizerOverload&) = delete;
    LibDigitizerOverload& operator=(const LibDigitizerOverload&) = delete;

    HALQ_MODEL_PURE(HALQ_OVERLOAD_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_OVERLOAD_MEMBERS, DIGITIZER, LibDigitizerOverload)
};

// The overload detection as the COM channel object reaches it: Clear and Configure as virtual
// calls, the properties through the delegates (Status has no setter).
class LibDsaOverload {
public:
    LibDsaOverload() = default;
    virtual ~LibDsaOverload() = default;
    LibDsaOverload(const LibDsaOverload&) = delete;
    LibDsaOverload& operator=(const LibDsaOverload&) = delete;

    HALQ_MODEL_PURE(HALQ_OVERLOAD_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_OVERLOAD_MEMBERS, DSA, LibDsaOverload)
};

// The operations, each one request under "overload/" of the channel's address group. Exists only
// as a part of ImpDsaOverload.
class ImpDigitizerOverload : public LibDigitizerOverload {
public:
    HALQ_MODEL_OVERRIDES(HALQ_OVERLOAD_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerOverload(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's overload detection. The channel object makes it with its own address group and the
// root and deletes it through LibDsaOverload; it owns nothing. Each operation forwards to the
// ImpDigitizerOverload one and answers for both interfaces.
class ImpDsaOverload : public LibDsaOverload, public ImpDigitizerOverload {
public:
    ImpDsaOverload(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_OVERLOAD_MEMBERS, ImpDigitizerOverload)
};
