/*
 * Keeps the events that the cards list and turns operations on them into group reads and writes.
 * Populate makes an ImpDsaEvent for each listed member, bound either to one card's address or to
 * the same sub-address under every card, and the event's operations then work on that group
 * without knowing which kind it is. Operations on the collection itself, such as Pulse and
 * DisableAll, use the collection's own group and do not go through the members. An event counts as
 * in use when a card answers with a drive mode other than Off, a test that IsEnabled and the
 * probes both apply.
 */
#include "dsa/sync/ImpDsaEvents.h"

#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/InUseProbes.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "dsa/sync/SourceLists.h"
#include "transport/DDSDataTypes.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);
// Held as a plain int32_t, so that the objects compared with the cards' answers are built from an
// integer and not from the enum type.
constexpr int32_t kDriveModeOff = HalqDsaEventDriveModeOff;

// The collection's property named by its not-supported report.
constexpr GroupProperty<int32_t> wiredOrBias{"ImpDsaEvents::get_WiredOrBiasMode", "ImpDsaEvents::put_WiredOrBiasMode",
                                             "WiredOrBiasMode", "wired_or_bias_mode"};

const TextList& CardPrefixes()
{
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const TextList prefixes{"ALARM", "DIO", "EXT"};
    return prefixes;
}

} // namespace

// name is built from listedName, not from the moved-from parameter, and relies on listedName being
// declared before it in the class. Card 3 with "DIO1" gives "3!DIO1" when perCard is set; a shared
// "X1" stays "X1".
ImpDigitizerEvent::ImpDigitizerEvent(ImpHalqInherent* session, int32_t card, std::string listed, bool perCard)
    : root(session), cardNumber(card), listedName(std::move(listed)),
      name(perCard ? FormatCardQualifier(card) + listedName : listedName)
{
}

int32_t ImpDigitizerEvent::Configure(int32_t mode, std::string eventSource, std::string destination, int32_t edge)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerEvent::Configure", "Configure",
                             {{"destination_path", destination},
                              {"drive_mode", mode},
                              {"source", eventSource},
                              {"slope", edge}},
                             [&] {
                                 // The four settings go out in a single write. Mode and edge are
                                 // plain numbers here and are passed on without a range check.
                                 zure::Object record;
                                 record["destination_path"] = zure::Object(destination);
                                 record["drive_mode"] = zure::Object(mode);
                                 record["slope"] = zure::Object(edge);
                                 record["source"] = zure::Object(eventSource);
                                 root->clientManager->putGroup(group, "configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_EVENT_MEMBERS, DIGITIZER, ImpDigitizerEvent)

bool ImpDigitizerEvent::IsEnabled()
{
    ValueList values;
    root->clientManager->getGroup(group, "drive_mode", values);
    const zure::Object off(kDriveModeOff);
    // A shared event has one answer per card, and a single card that is not Off decides: answers
    // 1, 1, 0 give true, while 1, 1 or no answer gives false.
    for (const zure::Object& value : values)
        if (!(value == off))
            return true;
    return false;
}

ImpDsaEvent::ImpDsaEvent(std::string eventName, ImpHalqInherent* session, int32_t card, int32_t eventsGroup,
                         bool perCard)
    : ImpDigitizerEvent(session, card, std::move(eventName), perCard)
{
    // The base part is complete here, so root, cardNumber and listedName can be used; eventName
    // has been moved from and must not be.
    ClientManager& clients = *root->clientManager;
    if (perCard) {
        // For "DIO1" this is the card's path followed by "events/DIO1/". The path lookup comes
        // before the registration, so an unknown card leaves no group behind.
        address = CardPathOfNumber(clients, root->errorStore, cardNumber) + "events/" + listedName + "/";
        group = clients.addAddressGroup(TextList{address});
    } else {
        // The addresses are taken from the collection's group at this moment, so that group must
        // be registered before the event is made.
        group = clients.createGroup(clients.getAddressGroup(eventsGroup), listedName + "/");
    }
    HALQ_MODEL_BIND(HALQ_EVENT_MEMBERS, LibDsaEvent)
}

HALQ_MODEL_FORWARDERS(HALQ_EVENT_MEMBERS, ImpDsaEvent, ImpDigitizerEvent)

ImpDsaEvents::ImpDsaEvents(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    HALQ_MODEL_BIND(HALQ_EVENTS_PROPERTY_MEMBERS, LibDsaEvents)
    using Lib = LibDsaEvents;
    // The property table binds Count, WiredOrBiasMode and ListOfSources; these two take an
    // argument and are bound by hand.
    Lib::Item = {this, &Lib::get_Item};
    Lib::Name = {this, &Lib::get_Name};
}

ImpDsaEvents::~ImpDsaEvents() = default;

// Ends the life of each event, and with it the use of pointers handed out by get_Item.
void ImpDsaEvents::Clear() { members.clear(); }

void ImpDsaEvents::Populate()
{
    Clear();
    try {
        // The members keep the order of the listing result. The collection's group is passed along
        // because a shared event derives its own group from it.
        for (const ListedMember& listed : ReadListedMembers(*root->clientManager, group, CardPrefixes()))
            members.push_back(
                    std::make_unique<ImpDsaEvent>(listed.name, root, listed.cardNumber, group, listed.perCard));
    } catch (const zure::BadTransfer&) {
        // Modules without the listing have no such events. The listings come in one group read,
        // so a failure leaves no event at all, not a part of them.
    }
}

namespace {

// Add and Remove: the members come from the cards' listings only.
int32_t RefuseMemberChange(ImpHalqInherent& root, std::string_view trace, std::string_view method,
                           const std::string& name)
{
    // The refusal is thrown inside the operation so that it is traced with the requested name and
    // handled like any other failure. The members are not touched, whether or not the name exists.
    return RunModelOperation(root, OperationFrame{Ladder::I, trace, ""}, {{"name", name}}, [&] {
        throw InternalException(E_IVI_METHOD_NOT_SUPPORTED, root.errorStore.formatMessage(E_IVI_METHOD_NOT_SUPPORTED,
                                                                                          method));
    });
}

} // namespace

int32_t ImpDsaEvents::Add(std::string name) { return RefuseMemberChange(*root, "ImpDsaEvents::Add", "Add", name); }

int32_t ImpDsaEvents::Remove(std::string name)
{
    return RefuseMemberChange(*root, "ImpDsaEvents::Remove", "Remove", name);
}

int32_t ImpDsaEvents::DisableAll()
{
    // The value is the integer 1 here, whereas the alarm collection sends the boolean false to its
    // key of the same name; the two are not interchangeable.
    return RunModelOperation(*root, Ladder::M, "ImpDsaEvents::DisableAll", "DisableAll",
                             [&] { root->clientManager->putGroup(group, "disable_all", zure::Object(1)); });
}

int32_t ImpDsaEvents::Pulse(std::string listOfEvents)
{
    // The text is neither split nor compared with the members, so a name that no event has is
    // still sent to the cards.
    return RunModelOperation(*root, Ladder::M, "ImpDsaEvents::Pulse", "Pulse", {{"list_of_events", listOfEvents}},
                             [&] { root->WriteGroupString(group, "pulse", listOfEvents); });
}

LibDsaEvent* ImpDsaEvents::get_Item(const std::string& name)
{
    return RunItemOperation<LibDsaEvent>(*root, "ImpDsaEvents::get_Item", members, name,
                                         E_IVI_UNKNOWN_NAME_IN_SELECTOR);
}

std::string ImpDsaEvents::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaEvents::get_Name", members, index);
}

int32_t ImpDsaEvents::get_Count(int32_t& value)
{
    return RunCountOperation(*root, "ImpDsaEvents::get_Count", members, value);
}

int32_t ImpDsaEvents::get_WiredOrBiasMode(int32_t& value)
{
    return RunModelOperation(*root, Ladder::P, wiredOrBias.getTrace, wiredOrBias.notSupportedName, [&] {
        // The read fills the held field first, and the caller's variable is set only once the read
        // has succeeded.
        root->ReadGroupInt32(group, std::string(wiredOrBias.path), wiredOrBiasMode);
        value = wiredOrBiasMode;
    });
}

int32_t ImpDsaEvents::put_WiredOrBiasMode(int32_t value)
{
    return RunModelOperation(*root, Ladder::P, wiredOrBias.putTrace, wiredOrBias.notSupportedName, {{"val", value}},
                             [&] {
                                 // Held before the write, so a failed write still leaves the value asked for.
                                 wiredOrBiasMode = value;
                                 // There is no rollback after a failure; the held value stays
                                 // until the next put or successful get replaces it.
                                 root->WriteGroupInt32(group, std::string(wiredOrBias.path), value);
                             });
}

int32_t ImpDsaEvents::get_ListOfSources(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaEvents::get_ListOfSources", "ListOfSources", [&] {
        ValueList values;
        root->clientManager->getGroup(group, "list_of_sources", values);
        TextList all;
        // Duplicates across cards collapse: sources A and B on one card and B and C on another
        // give "A,B,C". The caller's variable is assigned after the loop, so a failed read leaves
        // it unchanged.
        for (const zure::Object& card : values)
            all = SortedUnion(all, SortedPieces(card.stringRef()));
        value = JoinStrings(std::vector<std::string>(all.begin(), all.end()));
    });
}

std::set<std::string> ImpDsaEvents::GetEnabledEventNames()
{
    // Shared and card events end up in one set without qualifiers, so "1!DIO1" and "2!DIO1" appear
    // once as "DIO1".
    InUseProbes probes;
    AddInUseProbes(probes);
    return probes.ReadNames(*root->clientManager);
}

void ImpDsaEvents::AddInUseProbes(InUseProbes& probes)
{
    ClientManager& clients = *root->clientManager;
    // The match is Differs, not Equal as for alarms, because Driven and WiredOr both mean in use
    // and only Off does not.
    for (const auto& member : members)
        probes.Add(StripCardQualifier(member->GetName()), clients.getAddressGroup(member->group), "drive_mode",
                   zure::Object(kDriveModeOff), InUseProbes::Match::Differs);
}
