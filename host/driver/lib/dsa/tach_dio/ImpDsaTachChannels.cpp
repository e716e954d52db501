/*
 * Builds the tach channels from the cards' listings, finds them by name or position, and collects
 * their stream ids and recorded settings for streaming. Populate walks the listings and creates
 * the channels, which the collection owns through raw pointers until Clear. The queries address
 * each channel by its group index, so they depend on Populate having run. The listing walk, the
 * settings read and the card address helper are free functions that work without the collection.
 */
#include "dsa/tach_dio/ImpDsaTachChannels.h"

#include <utility>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

namespace {

// In display-name order.
const std::vector<ChannelSetting> tachSettings = {
    {"Coupling", "coupling"},
    {"Hysteresis", "hysteresis"},
    {"Level", "level"},
    {"Max Frequency", "max_frequency"},
    {"Min Frequency", "min_frequency"},
    {"Pulses Per Revolution", "pulses_per_revolution"},
    {"Range", "range"},
    {"Tach Slope", "slope"},
};

} // namespace

// A card with no entry in cardTypes yields just its base and "/", while a base "B" with type "T"
// yields "BT/". GetChannelAttributes uses the result as a map key in two passes, so it must come
// out the same both times.
std::string CardAddressOf(ClientManager& clients, const std::string& address)
{
    const std::string base = clients.getCardAddress(address);
    const auto type = clients.cardTypes.find(base);
    return base + (type == clients.cardTypes.end() ? std::string() : type->second) + "/";
}

StreamingAttributeList ReadChannelSettings(ImpHalqInherent& session, int32_t group,
                                           const std::vector<ChannelSetting>& settings)
{
    TextList paths;
    for (const ChannelSetting& setting : settings)
        paths.emplace_back(setting.path);
    // Null when the session is not an ImpDsa; the error queues are then not drained, but the
    // failure is handled the same way otherwise.
    auto* dsa = dynamic_cast<ImpDsa*>(&session);
    ValueList values;
    try {
        session.clientManager->getGroupPaths(group, paths, values);
    } catch (const InternalException&) {
        if (!session.options.ddsControl)
            throw;
        if (dsa)
            dsa->ClearInstrumentErrors();
    } catch (const zure::CheckTransfer&) {
        if (dsa)
            dsa->ClearInstrumentErrors();
    } catch (const zure::BadTransfer&) {
    }
    // A setting that did not arrive is left out rather than recorded as a value the module never
    // reported.
    StreamingAttributeList attributes;
    // Values are matched to settings by position, so paths and settings must keep the same order.
    // The size test covers a short or empty reply: with eight settings and five values, rows 5 to
    // 7 are left out.
    for (size_t row = 0; row < settings.size(); ++row)
        if (row < values.size() && values[row].kind() != zure::Object::undefined)
            attributes.emplace(settings[row].displayName, values[row]);
    return attributes;
}

void WalkChannelListings(ClientManager& clients, const TextList& listAddresses,
                         const std::function<void(const ListedChannel&)>& onChannel,
                         const std::function<void(const std::string&, int32_t)>& onListFailure)
{
    ValueList listings;
    ReadFailures failures;
    GetUrlsEach(clients, listAddresses, listings, failures);
    // Listings and failures are read by the same index as the addresses. If the second of three
    // cards fails, the first and third still deliver their channels.
    for (size_t card = 0; card < listAddresses.size(); ++card) {
        const std::string& address = listAddresses[card];
        const zure::Object& listing = listings[card];
        if (!ReadDelivered(failures[card])) {
            if (onListFailure)
                onListFailure(address, CardNumberOfAddress(clients, address));
            continue;
        }
        const std::string qualifier = FormatCardQualifier(CardNumberOfAddress(clients, address));
        for (const zure::Object& element : ListingOf(listing).elements()) {
            if (element.kind() != zure::Object::string)
                throw zure::BadConversion(element.kind(), zure::Object::string);
            // The listing rule every channel collection applies (session/CardNames.h).
            const std::string entry = ListedNameOf(element.stringRef(), ListedEntries::Qualifying);
            if (entry.empty())
                continue;
            // The entry is appended directly, so a list address must already end in "/". Entry "1"
            // on card 2 becomes the name "2!1" and an address ending in "1/".
            onChannel(ListedChannel{qualifier + entry, address + entry + "/"});
        }
    }
}

ImpDsaTachChannels::ImpDsaTachChannels(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    // The member table holds Count only, so the two indexed accessors are bound by hand below.
    HALQ_MODEL_BIND(HALQ_TACH_CHANNELS_MEMBERS, LibDsaTachChannels)
    Item = {this, &LibDsaTachChannels::get_Item};
    Name = {this, &LibDsaTachChannels::get_Name};
}

ImpDsaTachChannels::~ImpDsaTachChannels() { ImpDsaTachChannels::Clear(); }

void ImpDsaTachChannels::Clear()
{
    // The list is emptied before the first deletion, so it never holds a pointer to a deleted
    // channel. Pointers handed out by get_Item end their life here.
    std::vector<ImpDsaTachChannel*> doomed;
    doomed.swap(channels);
    for (ImpDsaTachChannel* channel : doomed)
        delete channel;
}

void ImpDsaTachChannels::Populate()
{
    // Clearing first keeps a repeated call from listing channels twice. No failure callback is
    // passed, so an unreadable card is skipped without a report.
    Clear();
    ClientManager& clients = *root->clientManager;
    WalkChannelListings(clients, clients.getAddressGroup(group), [&](const ListedChannel& listed) {
        channels.push_back(new ImpDsaTachChannel(root, listed.name, listed.baseAddress));
    });
}

LibDsaTachChannel* ImpDsaTachChannels::get_Item(const std::string& name)
{
    // Set by the lambda because RunModelOperation's own result is a status. ChannelNamed throws
    // when no name matches, which leaves this null.
    LibDsaTachChannel* item = nullptr;
    RunModelOperation(*root, OperationFrame{Ladder::I, "ImpDsaTachChannels::get_Item", "", true, false},
                      {{"name", name}}, [&] { item = ChannelNamed(*root, channels, name); });
    return item;
}

// Positions start at 1: index 1 gives channels[0], while 0 or a value above the channel count
// makes ChannelNameAt throw.
std::string ImpDsaTachChannels::get_Name(int32_t index)
{
    std::string name;
    RunModelOperation(*root, OperationFrame{Ladder::I, "ImpDsaTachChannels::get_Name", "", true, false},
                      {{"index", index}}, [&] { name = ChannelNameAt(*root, channels, index); });
    return name;
}

int32_t ImpDsaTachChannels::get_Count(int32_t& count)
{
    return RunModelOperation(*root, Ladder::I, "ImpDsaTachChannels::get_Count", "",
                             [&] { count = static_cast<int32_t>(channels.size()); });
}

// Input by input, "enabled" and then the id of an enabled one, as the inputs' own reads would
// give them; the reads of every input go out together, in two rounds.
void ImpDsaTachChannels::GetEnabledStreamIds(StreamIdList& ids)
{
    ClientManager& clients = *root->clientManager;
    AgreedValuesEach enabledReads(clients, root->errorStore, GroupIndexes(channels), "enabled");
    // Holds a failure of the "enabled" round so that inputs ahead of it still get their ids read.
    // If the fourth input fails and the first and third are enabled, those two ids are appended
    // before the failure is raised again.
    std::exception_ptr stop;
    const std::vector<ImpDsaTachChannel*> enabled =
        ItemsOnUntilFailure(channels, [&](size_t c) { return enabledReads.take(c).toBool(); }, stop);
    AgreedValuesEach idReads(clients, root->errorStore, GroupIndexes(enabled), "stream_id");
    try {
        for (size_t c = 0; c < enabled.size(); ++c)
            ids.push_back(idReads.takeInt32(c));
        // Rethrown inside the try so that a zure::BadTransfer from the first round ends as quietly
        // as one from the second; other exceptions reach the caller.
        if (stop)
            std::rethrow_exception(stop);
    } catch (const zure::BadTransfer&) {
    }
}

void ImpDsaTachChannels::GetStreamIds(StreamIdList& ids)
{
    // Ids are taken in list order, so a transfer failure at the third channel leaves the first two
    // in the caller's list.
    AgreedValuesEach idReads(*root->clientManager, root->errorStore, GroupIndexes(channels), "stream_id");
    try {
        for (size_t c = 0; c < channels.size(); ++c)
            ids.push_back(idReads.takeInt32(c));
    } catch (const zure::BadTransfer&) {
    }
}

ChannelAttributeMap ImpDsaTachChannels::GetChannelAttributes()
{
    ClientManager& clients = *root->clientManager;
    ChannelAttributeMap result;
    for (ImpDsaTachChannel* channel : channels) {
        const TextList addresses = clients.getAddressGroup(channel->groupIndex);
        // The bare index expression is there for its side effect: it creates an empty entry, so a
        // card whose channels are all disabled still appears in the result.
        if (!addresses.empty())
            result[CardAddressOf(clients, addresses.front())];
    }

    for (ImpDsaTachChannel* channel : channels) {
        // Starts false, so a read that leaves the variable untouched counts as disabled and the
        // channel is skipped.
        bool enabled = false;
        root->ReadGroupBoolean(channel->groupIndex, "enabled", enabled);
        if (!enabled)
            continue;
        StreamingAttributeList attributes = ReadChannelSettings(*root, channel->groupIndex, tachSettings);
        const TextList addresses = clients.getAddressGroup(channel->groupIndex);
        if (addresses.empty())
            continue;
        const int32_t streamId = channel->Fifo().GetStreamId();
        result[CardAddressOf(clients, addresses.front())].emplace(streamId, std::move(attributes));
    }
    return result;
}

ImpDsaTach::ImpDsaTach(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaTachChannels>(session))
{
    Channels = channels.get();
}

ImpDsaTach::~ImpDsaTach()
{
    // The public pointer is only an alias of the collection that the unique_ptr owns, so it is
    // cleared before that collection is destroyed.
    Channels = nullptr;
    channels.reset();
}
