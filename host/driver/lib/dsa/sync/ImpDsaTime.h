#pragma once

// The session's time base: the modules' system time, whether the controllers are master of their
// time domain and whether the session is synchronized with it. The controllers are reached
// through the root's platform group, whose keys carry their own "time/" prefix.

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The time capability in the generic digitizer layer. Its delegates stay empty: callers use
// those of LibDsaTime.
class LibDigitizerTime {
public:
    LibDigitizerTime() = default;
    virtual ~LibDigitizerTime() = default;
    LibDigitizerTime(const LibDigitizerTime&) = delete;
    LibDigitizerTime& operator=(const LibDigitizerTime&) = delete;

    virtual int32_t GetSystemTime(double& seconds, double& fraction) = 0;
    virtual int32_t get_IsMaster(bool& value) = 0;
    virtual int32_t get_IsSynchronized(bool& value) = 0;

    PropertyDelegate<LibDigitizerTime, bool> IsMaster;
    PropertyDelegate<LibDigitizerTime, bool> IsSynchronized;
};

// The time capability as the COM bodies reach it: GetSystemTime as a virtual call, the two
// read-only properties through the delegates.
class LibDsaTime {
public:
    LibDsaTime() = default;
    virtual ~LibDsaTime() = default;
    LibDsaTime(const LibDsaTime&) = delete;
    LibDsaTime& operator=(const LibDsaTime&) = delete;

    virtual int32_t GetSystemTime(double& seconds, double& fraction) = 0;
    virtual int32_t get_IsMaster(bool& value) = 0;
    virtual int32_t get_IsSynchronized(bool& value) = 0;

    PropertyDelegate<LibDsaTime, bool> IsMaster;
    PropertyDelegate<LibDsaTime, bool> IsSynchronized;
};

// The operations. Exists only as a part of ImpDsaTime, which answers the two hooks.
class ImpDigitizerTime : public LibDigitizerTime {
public:
    // The first card's "system_time" {TimeSeconds, TimeFraction}, both reals; refused with
    // 0x80044019 while the cards are not synchronized. Both out-parameters change only together,
    // once the whole reply was taken.
    int32_t GetSystemTime(double& seconds, double& fraction) override;
    // The controllers' common "time/is_master" while the time-stamp source is System (1002);
    // false without asking them otherwise.
    int32_t get_IsMaster(bool& value) override;
    // True only with the System time-stamp source, every controller's "time/is_synchronized"
    // true and the cards synchronized. The controllers are always read; the first false ends the
    // walk over their answers, and the cards are asked only when everything before held.
    int32_t get_IsSynchronized(bool& value) override;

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
class ImpDsaTime : public LibDsaTime, public ImpDigitizerTime {
public:
    explicit ImpDsaTime(ImpHalqInherent* root);

    // Each forwards to the ImpDigitizerTime operation and answers for both interfaces.
    int32_t GetSystemTime(double& seconds, double& fraction) override;
    int32_t get_IsMaster(bool& value) override;
    int32_t get_IsSynchronized(bool& value) override;

    // The root's reference oscillator; a session whose oscillator group has no card answers
    // Internal (0).
    int32_t GetTimestampSource() override;
    // The root's sync object.
    bool AreCardsSynchronized() override;
};
