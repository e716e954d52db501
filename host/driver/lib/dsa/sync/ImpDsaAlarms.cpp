#include "dsa/sync/ImpDsaAlarms.h"

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/InUseProbes.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "transport/ZureTransfer.h"

namespace {

using Digitizer = ImpDigitizerAlarm;

constexpr int32_t E_IVI_UNKNOWN_PHYSICAL_SELECTOR = static_cast<int32_t>(0x80047067U);

// The not-supported report names the key.
constexpr GroupProperty<bool> enabled{"ImpDigitizerAlarm::get_Enabled", "ImpDigitizerAlarm::put_Enabled", "enabled",
                                      "enabled"};
constexpr GroupProperty<double> period{"ImpDigitizerAlarm::get_Period", "ImpDigitizerAlarm::put_Period", "period",
                                       "period"};
constexpr GroupProperty<int32_t> repeatCount{"ImpDigitizerAlarm::get_RepeatCount", "ImpDigitizerAlarm::put_RepeatCount",
                                             "repeat_count", "repeat_count"};
constexpr GroupProperty<double> timeSeconds{"ImpDigitizerAlarm::get_TimeSeconds", "ImpDigitizerAlarm::put_TimeSeconds",
                                            "time_seconds", "time_seconds"};
constexpr GroupProperty<double> timeFraction{"ImpDigitizerAlarm::get_TimeFraction",
                                             "ImpDigitizerAlarm::put_TimeFraction", "time_fraction", "time_fraction"};

} // namespace

int32_t Digitizer::Configure(bool on, double seconds, double fraction, double periodValue, int32_t repeats)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerAlarm::Configure", "Configure",
                             {{"enabled", on},
                              {"period", periodValue},
                              {"repeat_count", repeats},
                              {"time_seconds", seconds},
                              {"time_fraction", fraction}},
                             [&] {
                                 zure::Object record;
                                 record["enabled"] = zure::Object(on);
                                 record["time_seconds"] = zure::Object(seconds);
                                 record["time_fraction"] = zure::Object(fraction);
                                 record["period"] = zure::Object(periodValue);
                                 record["repeat_count"] = zure::Object(repeats);
                                 root->clientManager->putGroup(group, "configure", record);
                             });
}

int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, group, enabled, value); }
int32_t Digitizer::put_Enabled(bool value) { return WriteGroupProperty(*root, group, enabled, value); }
int32_t Digitizer::get_Period(double& value) { return ReadGroupProperty(*root, group, period, value); }
int32_t Digitizer::put_Period(double value) { return WriteGroupProperty(*root, group, period, value); }
int32_t Digitizer::get_RepeatCount(int32_t& value) { return ReadGroupProperty(*root, group, repeatCount, value); }
int32_t Digitizer::put_RepeatCount(int32_t value) { return WriteGroupProperty(*root, group, repeatCount, value); }
int32_t Digitizer::get_TimeSeconds(double& value) { return ReadGroupProperty(*root, group, timeSeconds, value); }
int32_t Digitizer::put_TimeSeconds(double value) { return WriteGroupProperty(*root, group, timeSeconds, value); }
int32_t Digitizer::get_TimeFraction(double& value) { return ReadGroupProperty(*root, group, timeFraction, value); }
int32_t Digitizer::put_TimeFraction(double value) { return WriteGroupProperty(*root, group, timeFraction, value); }

bool Digitizer::IsEnabled()
{
    ValueList values;
    root->clientManager->getGroup(group, "enabled", values);
    const zure::Object on(true);
    for (const zure::Object& value : values)
        if (value == on)
            return true;
    return false;
}

ImpDsaAlarm::ImpDsaAlarm(ImpHalqInherent* session, std::string alarmName, std::string address)
    : ImpDigitizerAlarm(session, std::move(alarmName))
{
    group = root->clientManager->addAddressGroup(TextList{std::move(address)});
    using Lib = LibDsaAlarm;
    Lib::Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Lib::Period = {this, &Lib::get_Period, &Lib::put_Period};
    Lib::RepeatCount = {this, &Lib::get_RepeatCount, &Lib::put_RepeatCount};
    Lib::TimeSeconds = {this, &Lib::get_TimeSeconds, &Lib::put_TimeSeconds};
    Lib::TimeFraction = {this, &Lib::get_TimeFraction, &Lib::put_TimeFraction};
}

int32_t ImpDsaAlarm::Configure(bool on, double seconds, double fraction, double periodValue, int32_t repeats)
{
    return Digitizer::Configure(on, seconds, fraction, periodValue, repeats);
}
int32_t ImpDsaAlarm::get_Enabled(bool& value) { return Digitizer::get_Enabled(value); }
int32_t ImpDsaAlarm::put_Enabled(bool value) { return Digitizer::put_Enabled(value); }
int32_t ImpDsaAlarm::get_Period(double& value) { return Digitizer::get_Period(value); }
int32_t ImpDsaAlarm::put_Period(double value) { return Digitizer::put_Period(value); }
int32_t ImpDsaAlarm::get_RepeatCount(int32_t& value) { return Digitizer::get_RepeatCount(value); }
int32_t ImpDsaAlarm::put_RepeatCount(int32_t value) { return Digitizer::put_RepeatCount(value); }
int32_t ImpDsaAlarm::get_TimeSeconds(double& value) { return Digitizer::get_TimeSeconds(value); }
int32_t ImpDsaAlarm::put_TimeSeconds(double value) { return Digitizer::put_TimeSeconds(value); }
int32_t ImpDsaAlarm::get_TimeFraction(double& value) { return Digitizer::get_TimeFraction(value); }
int32_t ImpDsaAlarm::put_TimeFraction(double value) { return Digitizer::put_TimeFraction(value); }

ImpDsaAlarms::ImpDsaAlarms(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    using Lib = LibDsaAlarms;
    Lib::Count = {this, &Lib::get_Count, nullptr};
    Lib::Item = {this, &Lib::get_Item};
    Lib::Name = {this, &Lib::get_Name};
}

ImpDsaAlarms::~ImpDsaAlarms() = default;

void ImpDsaAlarms::Clear() { members.clear(); }

void ImpDsaAlarms::Populate()
{
    Clear();
    ClientManager& clients = *root->clientManager;
    for (const std::string& address : clients.getAddressGroup(group)) {
        zure::Object listing;
        listing.resize(0);
        try {
            clients.getUrl(address, listing);
        } catch (const zure::BadTransfer&) {
            // A card without alarms, or one that cannot answer now: only its own alarms are missing.
            continue;
        }
        const int32_t cardNumber = CardNumberOfAddress(clients, address);
        for (const zure::Object& element : ListingOf(listing).elements()) {
            const std::string name = ListedNameOf(element.stringRef());
            if (name.empty())
                continue;
            CardPathOfNumber(clients, root->errorStore, cardNumber);
            members.push_back(std::make_unique<ImpDsaAlarm>(root, FormatCardQualifier(cardNumber) + name,
                                                            address + name + "/"));
        }
    }
}

int32_t ImpDsaAlarms::DisableAll()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaAlarms::DisableAll", "DisableAll",
                             [&] { root->clientManager->putGroup(group, "disable_all", zure::Object(false)); });
}

LibDsaAlarm* ImpDsaAlarms::get_Item(const std::string& name)
{
    return RunItemOperation<LibDsaAlarm>(*root, "ImpDsaAlarms::get_Item", members, name,
                                         E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
}

std::string ImpDsaAlarms::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaAlarms::get_Name", members, index);
}

int32_t ImpDsaAlarms::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaAlarms::get_Count", members, count);
}

std::set<std::string> ImpDsaAlarms::GetEnabledAlarmNames()
{
    InUseProbes probes;
    AddInUseProbes(probes);
    return probes.ReadNames(*root->clientManager);
}

void ImpDsaAlarms::AddInUseProbes(InUseProbes& probes)
{
    ClientManager& clients = *root->clientManager;
    for (const auto& member : members)
        probes.Add(StripCardQualifier(member->GetName()), clients.getAddressGroup(member->group), "enabled",
                   zure::Object(true), InUseProbes::Match::Equal);
}
