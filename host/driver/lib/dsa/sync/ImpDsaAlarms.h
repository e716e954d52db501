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
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;
class InUseProbes;

// One alarm in the generic digitizer layer. Its delegates stay empty: callers use those of
// LibDsaAlarm.
class LibDigitizerAlarm {
public:
    LibDigitizerAlarm() = default;
    virtual ~LibDigitizerAlarm() = default;
    LibDigitizerAlarm(const LibDigitizerAlarm&) = delete;
    LibDigitizerAlarm& operator=(const LibDigitizerAlarm&) = delete;

    virtual int32_t Configure(bool enabled, double timeSeconds, double timeFraction, double period,
                              int32_t repeatCount) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Period(double& value) = 0;
    virtual int32_t put_Period(double value) = 0;
    virtual int32_t get_RepeatCount(int32_t& value) = 0;
    virtual int32_t put_RepeatCount(int32_t value) = 0;
    virtual int32_t get_TimeSeconds(double& value) = 0;
    virtual int32_t put_TimeSeconds(double value) = 0;
    virtual int32_t get_TimeFraction(double& value) = 0;
    virtual int32_t put_TimeFraction(double value) = 0;

    PropertyDelegate<LibDigitizerAlarm, bool> Enabled;
    PropertyDelegate<LibDigitizerAlarm, double> Period;
    PropertyDelegate<LibDigitizerAlarm, int32_t> RepeatCount;
    PropertyDelegate<LibDigitizerAlarm, double> TimeSeconds;
    PropertyDelegate<LibDigitizerAlarm, double> TimeFraction;
};

// One alarm as the COM bodies reach it: Configure as a virtual call, the five properties through
// the delegates.
class LibDsaAlarm {
public:
    LibDsaAlarm() = default;
    virtual ~LibDsaAlarm() = default;
    LibDsaAlarm(const LibDsaAlarm&) = delete;
    LibDsaAlarm& operator=(const LibDsaAlarm&) = delete;

    virtual int32_t Configure(bool enabled, double timeSeconds, double timeFraction, double period,
                              int32_t repeatCount) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Period(double& value) = 0;
    virtual int32_t put_Period(double value) = 0;
    virtual int32_t get_RepeatCount(int32_t& value) = 0;
    virtual int32_t put_RepeatCount(int32_t value) = 0;
    virtual int32_t get_TimeSeconds(double& value) = 0;
    virtual int32_t put_TimeSeconds(double value) = 0;
    virtual int32_t get_TimeFraction(double& value) = 0;
    virtual int32_t put_TimeFraction(double value) = 0;

    PropertyDelegate<LibDsaAlarm, bool> Enabled;
    PropertyDelegate<LibDsaAlarm, double> Period;
    PropertyDelegate<LibDsaAlarm, int32_t> RepeatCount;
    PropertyDelegate<LibDsaAlarm, double> TimeSeconds;
    PropertyDelegate<LibDsaAlarm, double> TimeFraction;
};

// The operations, each one read or write on the alarm's one-address group. Exists only as a part
// of ImpDsaAlarm. A path the card does not support is reported with its key ("repeat_count").
class ImpDigitizerAlarm : public LibDigitizerAlarm {
public:
    // One record {enabled, period, repeat_count, time_fraction, time_seconds} to "configure".
    int32_t Configure(bool enabled, double timeSeconds, double timeFraction, double period,
                      int32_t repeatCount) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Period(double& value) override;
    int32_t put_Period(double value) override;
    int32_t get_RepeatCount(int32_t& value) override;
    int32_t put_RepeatCount(int32_t value) override;
    int32_t get_TimeSeconds(double& value) override;
    int32_t put_TimeSeconds(double value) override;
    int32_t get_TimeFraction(double& value) override;
    int32_t put_TimeFraction(double value) override;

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

// One alarm, made and deleted by the alarm collection; it registers its own address group.
class ImpDsaAlarm : public LibDsaAlarm, public ImpDigitizerAlarm {
public:
    // `name` is "<card number>!<entry>", `address` the card's "alarms/" address, the entry and "/".
    ImpDsaAlarm(ImpHalqInherent* root, std::string name, std::string address);

    // Each forwards to the ImpDigitizerAlarm operation and answers for both interfaces.
    int32_t Configure(bool enabled, double timeSeconds, double timeFraction, double period,
                      int32_t repeatCount) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Period(double& value) override;
    int32_t put_Period(double value) override;
    int32_t get_RepeatCount(int32_t& value) override;
    int32_t put_RepeatCount(int32_t value) override;
    int32_t get_TimeSeconds(double& value) override;
    int32_t put_TimeSeconds(double value) override;
    int32_t get_TimeFraction(double& value) override;
    int32_t put_TimeFraction(double value) override;
};

// The alarm collection as the COM bodies reach it.
class LibDsaAlarms {
public:
    LibDsaAlarms() = default;
    virtual ~LibDsaAlarms() = default;
    LibDsaAlarms(const LibDsaAlarms&) = delete;
    LibDsaAlarms& operator=(const LibDsaAlarms&) = delete;

    virtual int32_t DisableAll() = 0;
    // The collection keeps the ownership of the member.
    virtual LibDsaAlarm* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    virtual int32_t get_Count(int32_t& count) = 0;

    PropertyDelegate<LibDsaAlarms, int32_t> Count;
    IndexedAccessor<LibDsaAlarms, const std::string&, LibDsaAlarm*> Item;
    IndexedAccessor<LibDsaAlarms, int32_t, std::string> Name;
};

// The session's alarm collection over "alarms/" of every digitizer card.
class ImpDsaAlarms : public LibDsaAlarms, public ImpDsaCollection {
public:
    explicit ImpDsaAlarms(ImpHalqInherent* session);
    ~ImpDsaAlarms() override;

    // The boolean false to "disable_all" of every card; the members hold nothing to change.
    int32_t DisableAll() override;
    // An unknown name is refused with 0x80047067.
    LibDsaAlarm* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    // The members only; no card is read.
    int32_t get_Count(int32_t& count) override;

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
