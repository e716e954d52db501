/*
 * Carries out the operations of one analog input or group of inputs as transfers on an address
 * group, and owns the sub-objects that work on that same group. The constructor settles the names,
 * the single-channel flag and the group index first, because the sub-objects and later calls
 * depend on them. Calls on the public interface pass to the digitizer part, which runs its
 * commands and writes inside RunModelOperation. Writes that can change the enabled state end in a
 * virtual notification, through which the derived class reaches the driver root. Stream-id lookups
 * for a group go the other way, through the root's collection to the member channels.
 */
#include "dsa/channels/ImpDsaChannel.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

// Its getter is one read of the group; its setter, and IsEnabled, are written out.
constexpr GroupProperty<bool> enabledProperty{"ImpDigitizerChannel::get_Enabled", "ImpDigitizerChannel::put_Enabled",
                                              "enabled", "enabled"};

// A method that writes an undefined value to one key: the modules take it as the command.
struct CommandRow {
    std::string_view trace;
    std::string_view notSupportedName;
    // The key written under the group's addresses; the two texts above go only to
    // RunModelOperation.
    const char* path;
};

constexpr CommandRow autoRangeOnce{"ImpDigitizerChannel::AutoRangeOnce", "AutoRangeOnce", "auto_range_once"};
constexpr CommandRow autoCal{"ImpDigitizerChannel::AutoCal", "AutoCal", "auto_cal"};
constexpr CommandRow autoZero{"ImpDigitizerChannel::AutoZero", "AutoZero", "auto_zero"};

int32_t RunCommand(ImpHalqInherent& root, int32_t group, const CommandRow& row)
{
    // The lambda holds group and row by reference, so it is valid only while this call is running.
    return RunModelOperation(root, Ladder::M, row.trace, row.notSupportedName,
                             [&] { root.clientManager->putGroup(group, row.path, zure::Object()); });
}

// Text without a comma gives one name, so the result has at least one entry, even for empty text.
// "A,,B" has commas at 1 and 2 and gives "A", "" and "B"; "A," gives "A" and "".
std::vector<std::string> SplitMembers(const std::string& text)
{
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        // For the last item comma is npos, and npos - start is still at least the length left, so
        // substr stops at the end of the text.
        names.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

// Deletes each sub-object on its own, so that one failing deletion keeps none of the later ones
// from running, and leaves the pointer empty.
template <class T>
void DeleteQuietly(T*& pointer) noexcept
{
    // The pointer is emptied before the delete, so a second call for the same pointer deletes
    // null, which does nothing.
    T* const object = std::exchange(pointer, nullptr);
    try {
        delete object;
    } catch (...) {
    }
}

} // namespace

// ---- ImpDigitizerChannel ----

ImpDigitizerChannel::~ImpDigitizerChannel()
{
    DeleteQuietly(Temperature);
    DeleteQuietly(Overload);
    DeleteQuietly(Measurement);
    DeleteQuietly(Filter);
    DeleteQuietly(Strain);
    DeleteQuietly(TEDS);
    DeleteQuietly(Transducer);
    DeleteQuietly(Sampling);
}

int32_t ImpDigitizerChannel::Configure(bool enabledValue, DigitizerCoupling couplingValue, double rangeValue,
                                       DigitizerChannelMode modeValue, DigitizerChannelFunction functionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerChannel::Configure", "Configure",
                             {{"enabled", enabledValue},
                              {"coupling", couplingValue},
                              {"range", rangeValue},
                              {"mode", modeValue},
                              {"function", functionValue}},
                             [&] {
                                 // The five settings travel in one record with a single putGroup,
                                 // not as five separate writes. The enumeration values are 32-bit,
                                 // so widening them to int64_t keeps each value.
                                 zure::Object record;
                                 record["enabled"] = zure::Object(enabledValue);
                                 record["coupling"] = zure::Object(static_cast<int64_t>(couplingValue));
                                 record["range"] = zure::Object(rangeValue);
                                 record["mode"] = zure::Object(static_cast<int64_t>(modeValue));
                                 record["function"] = zure::Object(static_cast<int64_t>(functionValue));
                                 root->clientManager->putGroup(groupIndex, "configure", record);
                                 // Stays after the transfer: if putGroup throws, this is skipped
                                 // and no list is marked stale for a change that was not sent.
                                 NotifyEnabledChanged();
                             });
}

int32_t ImpDigitizerChannel::AutoRangeOnce() { return RunCommand(*root, groupIndex, autoRangeOnce); }
int32_t ImpDigitizerChannel::AutoCal() { return RunCommand(*root, groupIndex, autoCal); }
int32_t ImpDigitizerChannel::AutoZero() { return RunCommand(*root, groupIndex, autoZero); }

int32_t ImpDigitizerChannel::get_Members(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerChannel::get_Members", "Members",
                             [&] { value = members; });
}

int32_t ImpDigitizerChannel::get_Enabled(bool& value)
{
    return ReadGroupProperty(*root, groupIndex, enabledProperty, value);
}

int32_t ImpDigitizerChannel::put_Enabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, enabledProperty.putTrace, enabledProperty.notSupportedName,
                             {{"val", value}}, [&] {
                                 // Write first, notify second, as in Configure; a write that
                                 // throws leaves the dependent lists as they were.
                                 root->WriteGroupBoolean(groupIndex, std::string(enabledProperty.path), value);
                                 NotifyEnabledChanged();
                             });
}

// Supplies the accessors of the rows marked GROUP in the member list; the rows marked BODY are the
// ones written out above.
HALQ_MODEL_ACCESSORS_AT(HALQ_CHANNEL_MEMBERS, DIGITIZER, ImpDigitizerChannel, groupIndex)

std::string ImpDigitizerChannel::GetName() { return name; }

int32_t ImpDigitizerChannel::GetStreamId()
{
    if (!singleChannel)
        return -1;
    int32_t id = -1;
    root->ReadGroupInt32(groupIndex, "stream_id", id);
    return id;
}

// A root without a channel collection cannot look members up: each counts as a group.
StreamIdList ImpDigitizerChannel::GetStreamIds()
{
    if (singleChannel)
        return {GetStreamId()};
    // The parentheses matter: they mean a count and a fill value, so three members give -1, -1,
    // -1. Braces, as used for the single channel, would list the elements themselves.
    return StreamIdList(memberNames.size(), -1);
}

bool ImpDigitizerChannel::IsEnabled()
{
    bool value = false;
    root->ReadGroupBoolean(groupIndex, std::string(enabledProperty.path), value);
    return value;
}

// Only the driver root's channels have queues and stale lists to act on (ImpDsaChannel).
void ImpDigitizerChannel::ClearInstrumentErrors() {}
void ImpDigitizerChannel::NotifyEnabledChanged() {}

// ---- ImpDsaChannel ----

ImpDsaChannel::ImpDsaChannel(ImpHalqInherent* session, const std::string& channelName, const std::string& memberText,
                             const TextList& baseAddresses, bool isUserGroup)
{
    root = session;
    name = channelName;
    members = memberText;
    userGroup = isUserGroup;
    // Reads the members field, so it must follow that assignment.
    memberNames = SplitMembers(members);
    // Both tests are needed: a group named "ALL" whose only member is "A" also has one base
    // address, but its member text differs from its name, so it stays a group.
    singleChannel = baseAddresses.size() == 1 && members == name;
    // Must come before the sub-objects, which receive this index by value or reference at
    // construction; root is dereferenced here and so must not be null.
    groupIndex = root->clientManager->addAddressGroup(baseAddresses);

    try {
        LibDsaChannel::Temperature = new ImpDsaTemperature(groupIndex, root);
        LibDsaChannel::Overload = new ImpDsaOverload(groupIndex, root);
        LibDsaChannel::Measurement = new ImpDsaChannelMeasurement(groupIndex, root, singleChannel);
        LibDsaChannel::Filter = new ImpDsaFilter(groupIndex, root);
        LibDsaChannel::Strain = new ImpDsaStrain(groupIndex, root);
        LibDsaChannel::TEDS = new ImpDsaTEDS(groupIndex, root);
        LibDsaChannel::Transducer = new ImpDsaTransducer(groupIndex, root);
        LibDsaChannel::Sampling = new ImpDsaSampling(groupIndex, root);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the sub-objects
        // made so far are deleted here. Those not yet reached are still null and are passed over.
        DeleteSubObjects();
        throw;
    }

    HALQ_MODEL_BIND(HALQ_CHANNEL_MEMBERS, LibDsaChannel)
}

ImpDsaChannel::~ImpDsaChannel() { DeleteSubObjects(); }

// Shared by the destructor and the constructor's failure path, so it must cope with a partly
// filled set. The qualified names pick the pointers of LibDsaChannel, not the digitizer base's
// pointers of the same names.
void ImpDsaChannel::DeleteSubObjects() noexcept
{
    DeleteQuietly(LibDsaChannel::Temperature);
    DeleteQuietly(LibDsaChannel::Overload);
    DeleteQuietly(LibDsaChannel::Measurement);
    DeleteQuietly(LibDsaChannel::Filter);
    DeleteQuietly(LibDsaChannel::Strain);
    DeleteQuietly(LibDsaChannel::TEDS);
    DeleteQuietly(LibDsaChannel::Transducer);
    DeleteQuietly(LibDsaChannel::Sampling);
}

HALQ_MODEL_FORWARDERS(HALQ_CHANNEL_MEMBERS, ImpDsaChannel, ImpDigitizerChannel)

StreamIdList ImpDsaChannel::GetStreamIds()
{
    if (singleChannel)
        return {GetStreamId()};
    // With another kind of root, or before the collection exists, the base version answers with -1
    // for each member.
    auto* dsa = dynamic_cast<ImpDsa*>(root);
    if (dsa == nullptr || dsa->channels == nullptr)
        return ImpDigitizerChannel::GetStreamIds();
    StreamIdList ids;
    ids.reserve(memberNames.size());
    // The ids follow member order, and a name listed twice gives its id twice. A member that is
    // itself a group contributes -1. The static_cast has no run-time check, so the collection must
    // hold ImpDsaChannel objects. If a lookup or read throws, no partial list is returned.
    for (const std::string& member : memberNames)
        ids.push_back(static_cast<ImpDsaChannel*>(dsa->channels->get_Item(member))->GetStreamId());
    return ids;
}

void ImpDsaChannel::ClearInstrumentErrors()
{
    if (auto* dsa = dynamic_cast<ImpDsa*>(root))
        dsa->ClearInstrumentErrors();
}

void ImpDsaChannel::NotifyEnabledChanged()
{
    // Configure and put_Enabled arrive here through the virtual call. A root that is not an ImpDsa
    // gives null, and nothing is marked.
    if (auto* dsa = dynamic_cast<ImpDsa*>(root))
        dsa->MarkActiveCardsStale();
}
