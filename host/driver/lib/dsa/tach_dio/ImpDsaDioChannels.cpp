/*
 * Builds the list of DIO ports over all cards and answers look-ups, stream ids and sampling
 * settings from it. Populate probes the cards, walks the listings of those that answer and creates
 * one channel per port; the other methods work on the list it leaves. Look-ups by name or index
 * run through RunModelOperation, while the stream id methods read many ports together through
 * DioPortReads. The collection owns its channels as plain pointers, so a pointer handed out lives
 * only until the next Clear or Populate.
 */
#include "dsa/tach_dio/ImpDsaDioChannels.h"

#include <utility>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

namespace {

// The id a port without a data stream reports.
constexpr int32_t kNoStreamId = 2147483647;

// In display-name order.
const std::vector<ChannelSetting> samplingSettings = {
    {"Clock Frequency", "sampling/clock_frequency"},
    {"Prescaler", "sampling/prescaler"},
    {"Record Size", "sampling/record_size"},
    {"Sample Rate", "sampling/sample_rate"},
    {"Span", "sampling/span"},
};

// A card without a recorded type gives an empty string, and Populate then appends "/dio/" directly
// to its base address.
std::string CardTypeOf(const ClientManager& clients, const std::string& base)
{
    const auto type = clients.cardTypes.find(base);
    return type == clients.cardTypes.end() ? std::string() : type->second;
}

} // namespace

ImpDsaDioChannels::ImpDsaDioChannels(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    // The table binds Count; Item and Name take an argument, so they are bound by hand.
    HALQ_MODEL_BIND(HALQ_DIO_CHANNELS_MEMBERS, LibDsaDioChannels)
    Item = {this, &LibDsaDioChannels::get_Item};
    Name = {this, &LibDsaDioChannels::get_Name};
}

ImpDsaDioChannels::~ImpDsaDioChannels()
{
    // Clear leaves the sampling list alone, which is why the paths are emptied separately.
    ImpDsaDioChannels::Clear();
    samplingPaths.clear();
}

void ImpDsaDioChannels::Clear()
{
    std::vector<ImpDsaDioChannel*> doomed;
    // The member list is emptied before the first delete, so it never holds a pointer to a deleted
    // channel.
    doomed.swap(channels);
    for (ImpDsaDioChannel* channel : doomed)
        delete channel;
}

void ImpDsaDioChannels::Populate()
{
    Clear();
    samplingPaths.clear();
    ClientManager& clients = *root->clientManager;
    TextList dioAddresses;
    // One address per card in card order, so an index into this list also selects the card's entry
    // in `failures`.
    for (const std::string& base : clients.serviceCards())
        dioAddresses.push_back(base + CardTypeOf(clients, base) + "/dio/");
    // Every card is asked at once whether it has "dio/"; the cards that have it are walked in order.
    ValueList probes;
    ReadFailures failures;
    GetUrlsEach(clients, dioAddresses, probes, failures);
    // Then every listed port's "sampling/" listing, all at once once the cards are walked; the
    // ports keep their order.
    TextList portBases;
    ReadRound samplings;
    for (size_t card = 0; card < dioAddresses.size(); ++card) {
        // Only the outcome of the probe counts here, its value is not used. A card whose "dio/"
        // was not delivered gets no channel.
        if (!ReadDelivered(failures[card]))
            continue;
        const std::string& dioAddress = dioAddresses[card];
        WalkChannelListings(
            clients, TextList{dioAddress + "channels/"},
            [&](const ListedChannel& listed) {
                channels.push_back(new ImpDsaDioChannel(root, listed.name, listed.baseAddress));
                // Both lists grow together, so one index serves a port's base address and its
                // "sampling/" read.
                portBases.push_back(listed.baseAddress);
                samplings.add(listed.baseAddress + "sampling/");
            },
            [&](const std::string&, int32_t cardNumber) {
                // This channel is not added to portBases, so it never appears among the sampling
                // paths. It also means a port index is not a channel index: after two listed ports
                // and one such channel, the next listed port is channel 3 but port 2.
                channels.push_back(new ImpDsaDioChannel(root, FormatCardQualifier(cardNumber) + "DIO", dioAddress));
            });
    }
    samplings.run(clients);
    // Delivery is tested first, so a value is only taken from a read that arrived. A failed read
    // or an empty listing leaves the port out without stopping the others.
    for (size_t port = 0; port < portBases.size(); ++port)
        if (samplings.delivered(port) && !ListingOf(samplings.value(port)).elements().empty())
            samplingPaths.push_back(portBases[port]);
}

ImpDsaDioChannel& ImpDsaDioChannels::Lookup(const std::string& name) { return *ChannelNamed(*root, channels, name); }

LibDsaDioChannel* ImpDsaDioChannels::get_Item(const std::string& name)
{
    // The operation's result is dropped, so null is what remains if it ends before the search
    // assigns a channel.
    LibDsaDioChannel* item = nullptr;
    RunModelOperation(*root, OperationFrame{Ladder::I, "ImpDsaDioChannels::get_Item", "", true, false},
                      {{"name", name}}, [&] { item = ChannelNamed(*root, channels, name); });
    return item;
}

std::string ImpDsaDioChannels::get_Name(int32_t index)
{
    // Stays empty if the operation ends before a name is found.
    std::string name;
    RunModelOperation(*root, OperationFrame{Ladder::I, "ImpDsaDioChannels::get_Name", "", true, false},
                      {{"index", index}}, [&] { name = ChannelNameAt(*root, channels, index); });
    return name;
}

int32_t ImpDsaDioChannels::get_Count(int32_t& count)
{
    return RunModelOperation(*root, Ladder::I, "ImpDsaDioChannels::get_Count", "",
                             [&] { count = static_cast<int32_t>(channels.size()); });
}

// Port by port, "reporting_enabled" and then the id of a reporting one, the first failure ending
// the list where it is; the reads of every port go out together, in two rounds.
void ImpDsaDioChannels::GetEnabledStreamIds(StreamIdList& ids)
{
    DioPortReads reportingReads(*root, channels, "reporting_enabled");
    std::exception_ptr stop;
    // Stops at the first port whose read throws and keeps that failure in `stop`. With A on, B
    // off, C on and D throwing, the result is A and C.
    const std::vector<ImpDsaDioChannel*> reporting =
        ItemsOnUntilFailure(channels, [&](size_t c) { return reportingReads.reportingEnabled(c); }, stop);
    // The second round asks only the reporting ports, so `c` now counts in `reporting`, not in
    // `channels`.
    DioPortReads idReads(*root, reporting, "stream_id");
    for (size_t c = 0; c < reporting.size(); ++c)
        ids.push_back(idReads.streamId(c));
    // Rethrown only after the earlier ports' ids are appended. If one of those ids throws first,
    // that failure leaves instead, which keeps port order.
    if (stop)
        std::rethrow_exception(stop);
}

void ImpDsaDioChannels::GetStreamIds(StreamIdList& ids)
{
    DioPortReads idReads(*root, channels, "stream_id");
    for (size_t c = 0; c < channels.size(); ++c) {
        const int32_t id = idReads.streamId(c);
        // Ids of 5, 2147483647 and -1 append 5 and -1.
        if (id != kNoStreamId)
            ids.push_back(id);
    }
}

ChannelAttributeMap ImpDsaDioChannels::GetSamplingAttributes()
{
    auto* dsa = dynamic_cast<ImpDsa*>(root);
    ChannelAttributeMap result;
    if (!dsa)
        return result;
    ClientManager& clients = *root->clientManager;
    // Indexing creates an empty entry, so a card without reporting ports still appears.
    for (const std::string& card : dsa->GetActiveCards())
        result[card];

    for (ImpDsaDioChannel* channel : channels) {
        if (!channel->IsReportingEnabled())
            continue;
        StreamingAttributeList attributes = ReadChannelSettings(*root, channel->groupIndex, samplingSettings);
        const TextList addresses = clients.getAddressGroup(channel->groupIndex);
        if (addresses.empty())
            continue;
        const auto card = result.find(CardAddressOf(clients, addresses.front()));
        // Ports on cards outside the active set are skipped, as only active cards were entered
        // above.
        if (card == result.end())
            continue;
        card->second.emplace(channel->GetStreamId(), std::move(attributes));
    }
    return result;
}

ImpDsaDio::ImpDsaDio(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaDioChannels>(session))
{
    // The interface's plain pointer refers to the collection that the unique_ptr owns.
    Channels = channels.get();
}

ImpDsaDio::~ImpDsaDio()
{
    // Cleared first, so the interface pointer does not refer to the collection while it is being
    // destroyed.
    Channels = nullptr;
    channels.reset();
}
