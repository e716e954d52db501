#pragma once

// The alarms of the digitizer cards: timers each card lists under "alarms/", one object per
// listed alarm, named "<card number>!<entry>" and bound to that one card's "alarms/<entry>/".
// The objects cache nothing; the collection is rebuilt at each initialization.
//
// No lock of its own: every operation runs on the caller's thread under the COM object's lock.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;
class InUseProbes;

// The alarm's members in slot order. Configure writes one record {enabled, period, repeat_count,
// time_fraction, time_seconds} to "configure"; each property is one value at its key under the
// alarm's one-address group, whose not-supported report names the key ("repeat_count").
#define HALQ_ALARM_MEMBERS(METHOD, PROPERTY, C)                                                                    \
    METHOD(C, Configure,                                                                                           \
           ((bool, enabled))((double, timeSeconds))((double, timeFraction))((double, period))((int32_t, repeatCount)), \
           BODY, ())                                                                                               \
    PROPERTY(C, Enabled, bool, bool, RW, GROUP, ("enabled", model::Key))                                           \
    PROPERTY(C, Period, double, double, RW, GROUP, ("period", model::Key))                                         \
    PROPERTY(C, RepeatCount, int32_t, int32_t, RW, GROUP, ("repeat_count", model::Key))                            \
    PROPERTY(C, TimeSeconds, double, double, RW, GROUP, ("time_seconds", model::Key))                              \
    PROPERTY(C, TimeFraction, double, double, RW, GROUP, ("time_fraction", model::Key))

// One alarm in the generic digitizer layer. Its delegates stay empty: callers use those of
// LibDsaAlarm.
class LibDigitizerAlarm {
public:
    LibDigitizerAlarm() = default;
    virtual ~LibDigitizerAlarm() = default;
    LibDigitizerAlarm(const LibDigitizerAlarm&) = delete;
    LibDigitizerAlarm& operator=(const LibDigitizerAlarm&) = delete;

    HALQ_MODEL_PURE(HALQ_ALARM_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_ALARM_MEMBERS, DIGITIZER, LibDigitizerAlarm)
};

// One alarm as the COM bodies reach it: Configure as a virtual call, the five properties through
// the delegates.
class LibDsaAlarm {
public:
    LibDsaAlarm() = default;
    virtual ~LibDsaAlarm() = default;
    LibDsaAlarm(const LibDsaAlarm&) = delete;
    LibDsaAlarm& operator=(const LibDsaAlarm&) = delete;

    HALQ_MODEL_PURE(HALQ_ALARM_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_ALARM_MEMBERS, DSA, LibDsaAlarm)
};

// The operations, each one read or write on the alarm's one-address group. Exists only as a part
// of ImpDsaAlarm.
class ImpDigitizerAlarm : public LibDigitizerAlarm {
public:
    HALQ_MODEL_OVERRIDES(HALQ_ALARM_MEMBERS, DIGITIZER)

    // Whether the card answers "enabled" with the boolean true. No trace, no connection check, no
    // translation: failures reach the caller as they are.
    virtual bool IsEnabled();

    std::string GetName() const { return name; }

    ImpHalqInherent* const root;
    const std::string name;
    // The one address "<card base>alarms/<entry>/".
    int32_t group = -1;

protected:
    ImpDigitizerAlarm(ImpHalqInherent* session, std::string alarmName)
        : root(session), name(std::move(alarmName))
    {
    }
};

// One alarm, made and deleted by the alarm collection; it registers its own address group. Each
// operation forwards to the ImpDigitizerAlarm one and answers for both interfaces.
class ImpDsaAlarm : public LibDsaAlarm, public ImpDigitizerAlarm {
public:
    // `name` is "<card number>!<entry>", `address` the card's "alarms/" address, the entry and "/".
    ImpDsaAlarm(ImpHalqInherent* root, std::string name, std::string address);

    HALQ_MODEL_FACADE(HALQ_ALARM_MEMBERS, ImpDigitizerAlarm)
};

// The alarm collection's members in slot order, in two tables around the hand-written get_Item
// and get_Name. DisableAll writes the boolean false to "disable_all" of every card; Count counts
// the members only, no card is read.
#define HALQ_ALARMS_METHOD_MEMBERS(METHOD, PROPERTY, C) METHOD(C, DisableAll, , BODY, ())
#define HALQ_ALARMS_PROPERTY_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

// The alarm collection as the COM bodies reach it.
class LibDsaAlarms {
public:
    LibDsaAlarms() = default;
    virtual ~LibDsaAlarms() = default;
    LibDsaAlarms(const LibDsaAlarms&) = delete;
    LibDsaAlarms& operator=(const LibDsaAlarms&) = delete;

    HALQ_MODEL_PURE(HALQ_ALARMS_METHOD_MEMBERS, DSA)
    // The collection keeps the ownership of the member.
    virtual LibDsaAlarm* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_ALARMS_PROPERTY_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_ALARMS_PROPERTY_MEMBERS, DSA, LibDsaAlarms)
    IndexedAccessor<LibDsaAlarms, const std::string&, LibDsaAlarm*> Item;
    IndexedAccessor<LibDsaAlarms, int32_t, std::string> Name;
};

// The session's alarm collection over "alarms/" of every digitizer card.
class ImpDsaAlarms : public LibDsaAlarms, public ImpDsaCollection {
public:
    explicit ImpDsaAlarms(ImpHalqInherent* session);
    ~ImpDsaAlarms() override;

    // DisableAll: the members hold nothing to change.
    HALQ_MODEL_OVERRIDES(HALQ_ALARMS_METHOD_MEMBERS, DSA)
    // An unknown name is refused with 0x80047067.
    LibDsaAlarm* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_ALARMS_PROPERTY_MEMBERS, DSA)

    // One listing read per card of the group, in group order. A card whose listing cannot be read
    // contributes no alarm; a listing that is not an array of texts, or a card the card table
    // does not know, ends the population with the failure and keeps the alarms made so far.
    // Entries that would not be one plain URL segment are skipped.
    void Populate() override;
    void Clear() override;

    // Entry names (card qualifier removed) of the alarms enabled on their card; every alarm's
    // "enabled" in one parallel read. No trace, no connection check; failures pass on.
    std::set<std::string> GetEnabledAlarmNames();
    // One probe per alarm: its entry name, in use when its card answers "enabled" true.
    void AddInUseProbes(InUseProbes& probes);

    const std::vector<std::unique_ptr<ImpDsaAlarm>>& Members() const { return members; }

private:
    std::vector<std::unique_ptr<ImpDsaAlarm>> members;
};
