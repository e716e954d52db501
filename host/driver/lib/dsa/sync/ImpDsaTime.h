#pragma once

// The session's time base: the modules' system time, whether the controllers are master of their
// time domain and whether the session is synchronized with it. The controllers are reached
// through the root's platform group, whose keys carry their own "time/" prefix.

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The time capability's members in slot order.
//   GetSystemTime: the first card's "system_time" {TimeSeconds, TimeFraction}, both reals; refused
//     with 0x80044019 while the cards are not synchronized. Both out-parameters change only
//     together, once the whole reply was taken.
//   IsMaster: the controllers' common "time/is_master" while the time-stamp source is System
//     (1002); false without asking them otherwise.
//   IsSynchronized: true only with the System time-stamp source, every controller's
//     "time/is_synchronized" true and the cards synchronized. The controllers are always read; the
//     first false ends the walk over their answers, and the cards are asked only when everything
//     before held.
#define HALQ_TIME_MEMBERS(METHOD, PROPERTY, C)                                                                     \
    METHOD(C, GetSystemTime, ((double&, seconds))((double&, fraction)), BODY, ())                                  \
    PROPERTY(C, IsMaster, bool, bool, RO, BODY, ())                                                                \
    PROPERTY(C, IsSynchronized, bool, bool, RO, BODY, ())

// The time capability in the generic digitizer layer. Its delegates stay empty: callers use
// those of LibDsaTime.
class LibDigitizerTime {
public:
    LibDigitizerTime() = default;
    virtual ~LibDigitizerTime() = default;
    LibDigitizerTime(const LibDigitizerTime&) = delete;
    LibDigitizerTime& operator=(const LibDigitizerTime&) = delete;

    HALQ_MODEL_PURE(HALQ_TIME_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TIME_MEMBERS, DIGITIZER, LibDigitizerTime)
};

// The time capability as the COM bodies reach it: GetSystemTime as a virtual call, the two
// read-only properties through the delegates.
class LibDsaTime {
public:
    LibDsaTime() = default;
    virtual ~LibDsaTime() = default;
    LibDsaTime(const LibDsaTime&) = delete;
    LibDsaTime& operator=(const LibDsaTime&) = delete;

    HALQ_MODEL_PURE(HALQ_TIME_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TIME_MEMBERS, DSA, LibDsaTime)
};

// The operations. Exists only as a part of ImpDsaTime, which answers the two hooks.
class ImpDigitizerTime : public LibDigitizerTime {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TIME_MEMBERS, DIGITIZER)

    // The reference oscillator's time-stamp source. No trace; failures arrive as driver errors.
    virtual int32_t GetTimestampSource() = 0;
    // Whether every active card reports synchronized. No trace, no translation.
    virtual bool AreCardsSynchronized() = 0;

    ImpHalqInherent* const root;
    // Every card with "time/"; set when the root registers its groups.
    int32_t group = -1;

protected:
    explicit ImpDigitizerTime(ImpHalqInherent* session) : root(session) {}
};

// The session's time object, made and deleted by the root; it owns nothing and holds no answer.
// Each operation forwards to the ImpDigitizerTime one and answers for both interfaces.
class ImpDsaTime : public LibDsaTime, public ImpDigitizerTime {
public:
    explicit ImpDsaTime(ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_TIME_MEMBERS, ImpDigitizerTime)

    // The root's reference oscillator; a session whose oscillator group has no card answers
    // Internal (0).
    int32_t GetTimestampSource() override;
    // The root's sync object.
    bool AreCardsSynchronized() override;
};
