/*
 * Keeps one object per alarm that the cards list and turns the operations on it into reads and
 * writes of that alarm's own address group. Populate reads the listings under the collection's
 * group and makes an ImpDsaAlarm for each usable entry; its constructor registers the group that
 * later operations use. Lookup, counting and the in-use probes all work on the members it made, so
 * they find nothing before Populate has run. Configure and DisableAll write inside
 * RunModelOperation, while IsEnabled and GetEnabledAlarmNames go to the client manager directly.
 */
#include "dsa/sync/ImpDsaAlarms.h"

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/InUseProbes.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_PHYSICAL_SELECTOR = static_cast<int32_t>(0x80047067U);

} // namespace

int32_t ImpDigitizerAlarm::Configure(bool on, double seconds, double fraction, double periodValue, int32_t repeats)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerAlarm::Configure", "Configure",
                             {{"enabled", on},
                              {"period", periodValue},
                              {"repeat_count", repeats},
                              {"time_seconds", seconds},
                              {"time_fraction", fraction}},
                             [&] {
                                 // All five settings travel in one putGroup, not as five property
                                 // writes. Configure(true, 10.0, 0.25, 1.0, 3) sends time_seconds
                                 // 10.0, time_fraction 0.25, period 1.0 and repeat_count 3; no
                                 // range is checked here.
                                 zure::Object record;
                                 record["enabled"] = zure::Object(on);
                                 record["time_seconds"] = zure::Object(seconds);
                                 record["time_fraction"] = zure::Object(fraction);
                                 record["period"] = zure::Object(periodValue);
                                 record["repeat_count"] = zure::Object(repeats);
                                 root->clientManager->putGroup(group, "configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_ALARM_MEMBERS, DIGITIZER, ImpDigitizerAlarm)

bool ImpDigitizerAlarm::IsEnabled()
{
    ValueList values;
    root->clientManager->getGroup(group, "enabled", values);
    const zure::Object on(true);
    // One matching answer is enough, and no answer at all counts as not enabled.
    for (const zure::Object& value : values)
        if (value == on)
            return true;
    return false;
}

ImpDsaAlarm::ImpDsaAlarm(ImpHalqInherent* session, std::string alarmName, std::string address)
    : ImpDigitizerAlarm(session, std::move(alarmName))
{
    // The base constructor has already set root, and group is still -1 until this line, so no
    // operation may run earlier.
    group = root->clientManager->addAddressGroup(TextList{std::move(address)});
    HALQ_MODEL_BIND(HALQ_ALARM_MEMBERS, LibDsaAlarm)
}

HALQ_MODEL_FORWARDERS(HALQ_ALARM_MEMBERS, ImpDsaAlarm, ImpDigitizerAlarm)

ImpDsaAlarms::ImpDsaAlarms(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    HALQ_MODEL_BIND(HALQ_ALARMS_PROPERTY_MEMBERS, LibDsaAlarms)
    using Lib = LibDsaAlarms;
    // Item and Name take an argument and are not in the property table, so they are bound by hand.
    Lib::Item = {this, &Lib::get_Item};
    Lib::Name = {this, &Lib::get_Name};
}

ImpDsaAlarms::~ImpDsaAlarms() = default;

// Destroys the alarms, so a pointer obtained from get_Item must not be used after this call or
// after Populate.
void ImpDsaAlarms::Clear() { members.clear(); }

void ImpDsaAlarms::Populate()
{
    // Clearing first means that a failure further down never leaves old alarms mixed with new
    // ones.
    Clear();
    ClientManager& clients = *root->clientManager;
    const TextList addresses = clients.getAddressGroup(group);
    ValueList listings(addresses.size());
    for (zure::Object& listing : listings)
        listing.resize(0);
    ReadFailures failures;
    GetUrlsEach(clients, addresses, listings, failures);
    // addresses, listings and failures share one index, the position of the card in the group.
    for (size_t card = 0; card < addresses.size(); ++card) {
        // A card without alarms, or one that cannot answer now: only its own alarms are missing.
        if (!ReadDelivered(failures[card]))
            continue;
        const std::string& address = addresses[card];
        const zure::Object& listing = listings[card];
        const int32_t cardNumber = CardNumberOfAddress(clients, address);
        for (const zure::Object& element : ListingOf(listing).elements()) {
            const std::string name = ListedNameOf(element.stringRef());
            // The entry is pasted into an address below, so an unusable one is dropped here.
            if (name.empty())
                continue;
            // The result is dropped: the call is made for its refusal of an unknown card number,
            // and only cards with a usable entry get this far.
            CardPathOfNumber(clients, root->errorStore, cardNumber);
            // Entry "A1" on card 2 becomes "2!A1", bound to the card's listing address followed by
            // "A1/".
            members.push_back(std::make_unique<ImpDsaAlarm>(root, FormatCardQualifier(cardNumber) + name,
                                                            address + name + "/"));
        }
    }
}

int32_t ImpDsaAlarms::DisableAll()
{
    // The write goes to the collection's group, so it also reaches cards that Populate skipped.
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

int32_t ImpDsaAlarms::get_Count(int32_t& value)
{
    return RunCountOperation(*root, "ImpDsaAlarms::get_Count", members, value);
}

std::set<std::string> ImpDsaAlarms::GetEnabledAlarmNames()
{
    // The result is a set of unqualified names: "1!A1" and "2!A1", both enabled, give the single
    // name "A1".
    InUseProbes probes;
    AddInUseProbes(probes);
    return probes.ReadNames(*root->clientManager);
}

void ImpDsaAlarms::AddInUseProbes(InUseProbes& probes)
{
    ClientManager& clients = *root->clientManager;
    // Probes are only gathered here; the read happens in ReadNames, so one InUseProbes can collect
    // from several collections first.
    for (const auto& member : members)
        probes.Add(StripCardQualifier(member->GetName()), clients.getAddressGroup(member->group), "enabled",
                   zure::Object(true), InUseProbes::Match::Equal);
}
