#include <algorithm>
#include <set>

#include "common/DDSDataReceiver.h"
#include "common/StreamManager.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool ListHolds(const TextList& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The texts of a directory listing; a value that is not an array of texts fails as zure access.
TextList ListingEntries(const zure::Object& listing)
{
    if (listing.kind() != zure::Object::array)
        throw zure::BadAccess(listing.kind(), zure::Object::array);
    TextList entries;
    for (const zure::Object& element : listing.elements())
        entries.push_back(element.stringRef());
    return entries;
}

// The channel entries that get a stream or count as one: qualifying, safe as a URL segment, and not
// the "ALL/" fan-out entry that addresses every channel of the directory at once.
TextList ChannelEntries(const zure::Object& listing)
{
    TextList used;
    for (std::string& entry : ListingEntries(listing))
        if (IsChannelListingElement(entry) && !Contains(entry, "ALL"))
            used.push_back(std::move(entry));
    return used;
}

// At the first true of `values` (each must be a boolean).
bool AnyTrue(const ValueList& values)
{
    for (const zure::Object& value : values)
        if (value.toBool())
            return true;
    return false;
}

uint32_t LowByte(int64_t value) { return static_cast<uint32_t>(value) & 0xffU; }

// A stream id as the zure integer the module stores: the 32-bit id sign-extended.
zure::Object StreamIdValue(int32_t id) { return zure::Object(static_cast<long long>(NormalizeStreamId(id))); }

} // namespace

int32_t NormalizeStreamId(int32_t id)
{
    const uint32_t bits = static_cast<uint32_t>(id);
    const uint32_t chassis = (bits >> 16) & 0xffU;
    const uint32_t slot = (bits >> 8) & 0xffU;
    return static_cast<int32_t>((bits & ~0x00ffff00U) | (chassis << 16) | (slot << 8));
}

int32_t AnalogStreamId(int32_t slot, int32_t inst, uint32_t channelNumber)
{
    return static_cast<int32_t>((static_cast<uint32_t>(slot) * 256U + static_cast<uint32_t>(inst)) * 256U +
                                channelNumber);
}

int32_t DioStreamId(int32_t slot, int32_t inst, uint32_t position)
{
    return static_cast<int32_t>(0x80000000U + static_cast<uint32_t>(slot) * 65536U +
                                static_cast<uint32_t>(inst) * 256U + position + 1U);
}

int32_t ReportedStreamId(int32_t slot, int32_t inst, int64_t reported)
{
    return AnalogStreamId(slot, inst, LowByte(reported));
}

uint32_t ChannelNumberOfName(const std::string& name)
{
    uint32_t number = 0;
    for (char c : name)
        if (c >= '0' && c <= '9')
            number = number * 10U + static_cast<uint32_t>(c - '0');
    return number;
}

TextList ImpDsa::GetActiveCards()
{
    if (activeCardsDirty) {
        ClientManager& clients = *clientManager;
        TextList active;
        // The channel listings of every digitizer card are read at once, each taken in turn.
        TextList listingUrls;
        for (const std::string& card : allCards)
            if (!ListHolds(multifunctionCards, card))
                listingUrls.push_back(card + "channels/");
        ValueList listings;
        ReadFailures listingFailures;
        GetUrlsEach(clients, listingUrls, listings, listingFailures);
        size_t next = 0;
        for (const std::string& card : allCards) {
            if (ListHolds(multifunctionCards, card)) {
                active.push_back(card);
                continue;
            }
            if (listingFailures[next])
                std::rethrow_exception(listingFailures[next]);
            const zure::Object& listing = listings[next++];
            TextList urls;
            for (const std::string& entry : ChannelEntries(listing))
                urls.push_back(CollapseSlashes(card + "channels/" + entry + "/enabled"));
            ValueList enabled;
            clients.getUrls(urls, enabled);
            if (AnyTrue(enabled)) {
                active.push_back(card);
                continue;
            }
            try {
                zure::Object dioListing;
                clients.getUrl(card + "dio/channels/", dioListing);
                TextList reportingUrls;
                for (const std::string& entry : ListingEntries(dioListing))
                    if (IsSafeListingElement(entry) && !Contains(entry, "ALL"))
                        reportingUrls.push_back(card + "dio/channels/" + entry + "reporting_enabled");
                ValueList reporting;
                clients.getUrls(reportingUrls, reporting);
                if (AnyTrue(reporting))
                    active.push_back(card);
            } catch (const zure::BadTransfer&) {
                // A card without DIO channels streams nothing of them.
            }
        }
        if (active != activeCards)
            activeCards = std::move(active);
        activeCardsDirty = false;
    }
    return activeCards;
}

void ImpDsa::ResetActiveCards()
{
    activeCards.clear();
    measurement->activeDigitizerGroup = -1;
    measurement->startGroup = -1;
    measurement->SetCardsChanged();
    sync->activeCardGroup = -1;
    sync->activeSyncGroup = -1;
    sync->masterGroup = -1;
    sync->groupsStale = true;
}

StreamIdList ImpDsa::GetEnabledStreamIds()
{
    StreamIdList ids;
    channels->GetEnabledStreamIds(ids);
    StreamIdList tachIds;
    tach->channels->GetEnabledStreamIds(tachIds);
    ids.insert(ids.end(), tachIds.begin(), tachIds.end());
    const StreamIdList measurementIds = measurement->GetEnabledStreamIds(tachIds);
    ids.insert(ids.end(), measurementIds.begin(), measurementIds.end());
    dio->channels->GetEnabledStreamIds(ids);
    return ids;
}

StreamIdList ImpDsa::GetChannelListStreamIds(const std::string& list)
{
    std::set<int32_t> named;
    if (!list.empty()) {
        for (const std::string& name : SplitText(list, ',')) {
            try {
                StreamIdList ids;
                channels->ItemEntry(name).GetStreamIds(ids);
                named.insert(ids.begin(), ids.end());
            } catch (const InternalException& failure) {
                if (failure.code != E_IVI_UNKNOWN_NAME_IN_SELECTOR)
                    throw;
                const int32_t id = dio->channels->Lookup(name).GetStreamId();
                if (id != -1)
                    named.insert(id);
            }
        }
    }
    StreamIdList ids(named.begin(), named.end());
    const StreamIdList measurementIds = measurement->GetStreamIds();
    ids.insert(ids.end(), measurementIds.begin(), measurementIds.end());
    return ids;
}

void ImpDsa::ClearInstrumentErrors()
{
    // A module whose queue never empties would answer forever: past the bound its remaining
    // entries stay for ErrorQuery.
    utility->DrainErrors(maxDrainedErrorsPerCard);
}

void ImpDsa::WriteStreamEnable(const TextList& cardPaths, bool enable)
{
    TextList urls;
    for (const std::string& cardPath : cardPaths)
        urls.push_back(clientManager->getCardAddress(cardPath) + "common/stream/enable");
    if (!urls.empty())
        clientManager->putUrlsValue(urls, zure::Object(enable));
}

void ImpDsa::EnableDigitizerStreams() { WriteStreamEnable(digitizerCards, true); }

void ImpDsa::DisableDigitizerStreams() { WriteStreamEnable(digitizerCards, false); }

void ImpDsa::EnableMultifunctionStreams() { WriteStreamEnable(multifunctionCards, true); }

void ImpDsa::UpdateFlushRecords()
{
    // Every device is asked even while streaming, so a device that cannot answer fails the update.
    const int32_t enabledDevices = storage->Devices->NumEnabled();
    const bool on = streamingData->streamingEnabled.load() || enabledDevices > 0;
    const zure::Object flush(on ? -1 : 0);
    if (digitizerMeasurementGroup >= 0)
        clientManager->putGroup(digitizerMeasurementGroup, "flush_records", flush);
    if (multifunctionMeasurementGroup >= 0)
        clientManager->putGroup(multifunctionMeasurementGroup, "flush_packets", flush);
}

void ImpDsa::CountCardChannels()
{
    ClientManager& clients = *clientManager;
    channels_per_card.clear();
    // Two rounds over every card at once: the analog listing, then the DIO listing of a card
    // that has one or the tach listing of a card that has none.
    const TextList cards = clients.cards;
    TextList urls;
    for (const std::string& base : cards)
        urls.push_back(base + clients.cardTypes[base] + "/" + "channels/");
    ValueList listings;
    ReadFailures failures;
    GetUrlsEach(clients, urls, listings, failures);
    std::vector<bool> analog;
    TextList secondUrls;
    for (size_t c = 0; c < cards.size(); ++c) {
        analog.push_back(ReadDelivered(failures[c]));
        const std::string& type = clients.cardTypes[cards[c]];
        secondUrls.push_back(cards[c] + type + (analog.back() ? "/dio/channels/" : "/tach/channels/"));
    }
    ValueList secondListings;
    ReadFailures secondFailures;
    GetUrlsEach(clients, secondUrls, secondListings, secondFailures);
    for (size_t c = 0; c < cards.size(); ++c) {
        int32_t& count = channels_per_card[cards[c]];
        count = 0;
        if (!analog[c]) {
            if (!ReadDelivered(secondFailures[c]))
                continue;
            // The tach channels and the card's measurement stream.
            count += static_cast<int32_t>(ChannelEntries(secondListings[c]).size()) + 1;
            continue;
        }
        count += static_cast<int32_t>(ChannelEntries(listings[c]).size());
        if (!ReadDelivered(secondFailures[c]))
            continue;
        count += static_cast<int32_t>(ChannelEntries(secondListings[c]).size());
    }
}

void ImpDsa::WriteStreamIds(const TextList& urls, const ValueList& ids)
{
    if (!urls.empty())
        clientManager->putUrls(urls, ids);
}

void ImpDsa::AssignStreamIds()
{
    ClientManager& clients = *clientManager;
    // The per-card operations read the card map themselves; iterate over a copy of the cards.
    const TextList cards = clients.cards;
    for (const std::string& base : cards) {
        const ResourceEntry entry = clients.cardEntries[base];
        const std::string path = base + clients.cardTypes[base] + "/";
        zure::Object listing;
        try {
            clients.getUrl(path + "channels/", listing);
        } catch (const zure::BadTransfer&) {
            // No analog channels: a multi-function card.
            AssignDacStreamIds(base);
            AssignTachStreamIds(base);
            AssignMeasurementStreamId(base);
            continue;
        }
        TextList urls;
        ValueList ids;
        for (const std::string& name : ChannelEntries(listing)) {
            urls.push_back(CollapseSlashes(path + "channels/" + name + "/" + "stream_id"));
            ids.push_back(StreamIdValue(AnalogStreamId(entry.slot, entry.inst, ChannelNumberOfName(name))));
        }
        WriteStreamIds(urls, ids);
        AssignDioStreamIds(base);
        AssignTachStreamIds(base);
        AssignMeasurementStreamId(base);
    }
}

void ImpDsa::AssignDioStreamIds(const std::string& cardBase)
{
    ClientManager& clients = *clientManager;
    const ResourceEntry entry = clients.cardEntries[cardBase];
    const std::string list = cardBase + clients.cardTypes[cardBase] + "/" + "dio/channels/";
    zure::Object listing;
    try {
        clients.getUrl(list, listing);
    } catch (const zure::BadTransfer&) {
        return;
    }
    TextList urls;
    ValueList ids;
    uint32_t position = 0;
    for (const std::string& name : ChannelEntries(listing)) {
        urls.push_back(CollapseSlashes(list + name + "/" + "stream_id"));
        ids.push_back(StreamIdValue(DioStreamId(entry.slot, entry.inst, position++)));
    }
    WriteStreamIds(urls, ids);
}

namespace {

// Tach and DAC channels keep the low byte of the id the module reports for each of them. A
// failed read of one channel's id ends the card quietly, with nothing written.
template <class ReadList>
void AssignReportedStreamIds(ImpDsa& dsa, const std::string& cardBase, const std::string& kind, ReadList&& readList)
{
    ClientManager& clients = *dsa.clientManager;
    const ResourceEntry entry = clients.cardEntries[cardBase];
    const std::string list = cardBase + clients.cardTypes[cardBase] + "/" + kind + "/" + "channels/";
    zure::Object listing;
    if (!readList(list, listing))
        return;
    TextList urls;
    ValueList ids;
    for (const std::string& name : ChannelEntries(listing)) {
        const std::string url = CollapseSlashes(list + name + "/" + "stream_id");
        zure::Object reported;
        try {
            clients.getUrl(url, reported);
        } catch (const zure::BadTransfer&) {
            return;
        }
        urls.push_back(url);
        ids.push_back(StreamIdValue(ReportedStreamId(entry.slot, entry.inst, reported.toInt64())));
    }
    dsa.WriteStreamIds(urls, ids);
}

} // namespace

void ImpDsa::AssignTachStreamIds(const std::string& cardBase)
{
    AssignReportedStreamIds(*this, cardBase, "tach", [this](const std::string& list, zure::Object& listing) {
        try {
            clientManager->getUrl(list, listing);
        } catch (const zure::BadTransfer&) {
            return false;
        }
        return true;
    });
}

void ImpDsa::AssignDacStreamIds(const std::string& cardBase)
{
    AssignReportedStreamIds(*this, cardBase, "dac", [this](const std::string& list, zure::Object& listing) {
        clientManager->getUrl(list, listing);
        return true;
    });
}

void ImpDsa::AssignMeasurementStreamId(const std::string& cardBase)
{
    ClientManager& clients = *clientManager;
    const ResourceEntry entry = clients.cardEntries[cardBase];
    const std::string url = CollapseSlashes(cardBase + clients.cardTypes[cardBase] + "/" + "measurement" + "/" + "stream_id");
    zure::Object reported;
    try {
        clients.getUrl(url, reported);
    } catch (const zure::BadTransfer&) {
        return;
    }
    clients.putUrl(url, StreamIdValue(ReportedStreamId(entry.slot, entry.inst, reported.toInt64())));
}

void ImpDsa::SetCardNumbers(const std::string& cardBase, int32_t streamId)
{
    const uint32_t bits = static_cast<uint32_t>(streamId);
    ResourceEntry& entry = clientManager->cardEntries[cardBase];
    entry.slot = static_cast<int32_t>((bits >> 16) & 0xffU);
    entry.inst = static_cast<int32_t>((bits >> 8) & 0xffU);
    entry.key = entry.slot * 100 + entry.inst;
}

void ImpDsa::UpdateCardNumbers()
{
    ClientManager& clients = *clientManager;
    // The ids of every card are read together and taken in the order of the reads: a digitizer's
    // first channel must answer, a multi-function card that does not keeps its numbers.
    TextList firstChannels;
    channels->GetFirstChannelPaths(firstChannels);
    TextList bases;
    TextList urls;
    for (const std::string& channelPath : firstChannels) {
        bases.push_back(clients.getCardAddress(channelPath));
        urls.push_back(channelPath + "stream_id");
    }
    const size_t required = urls.size();
    for (const std::string& base : clients.cards) {
        const std::string type = clients.cardTypes[base];
        if (!Contains(type, "mfunc"))
            continue;
        bases.push_back(base);
        urls.push_back(base + type + "/tach/channels/TACH1/stream_id");
    }
    ValueList ids;
    ReadFailures failures;
    GetUrlsEach(clients, urls, ids, failures);
    for (size_t i = 0; i < urls.size(); ++i) {
        if (i < required && failures[i])
            std::rethrow_exception(failures[i]);
        if (!ReadDelivered(failures[i]))
            continue;
        SetCardNumbers(bases[i], static_cast<int32_t>(static_cast<uint32_t>(ids[i].toInt64())));
    }

    // The stream manager makes one engine per key of the card map and routes by the card numbers
    // of the ids, so the map follows the numbers just read. Two cards answering with one number
    // cannot both be served: refused rather than one card silently left without an engine.
    std::map<int32_t, std::string> byKey;
    for (const std::string& base : clients.cards) {
        const auto entry = clients.cardEntries.find(base);
        if (entry == clients.cardEntries.end())
            continue;
        if (!byKey.emplace(entry->second.key, base).second)
            throw InternalException(
                E_HALQDSA_INTERNAL,
                errorStore.formatMessage(E_HALQDSA_INTERNAL, "cards " + byKey[entry->second.key] + " and " + base +
                                                                 " carry the same card number " +
                                                                 std::to_string(entry->second.key)));
    }
    clients.cardsByKey = std::move(byKey);
}

StreamIdList ImpDsa::GetConnectStreamIds()
{
    StreamIdList ids = measurement->GetClientStreamIds();
    tach->channels->GetStreamIds(ids);
    return ids;
}

void BringUpDataStreams(ImpHalqInherent& session)
{
    StreamManager& streams = *session.streamManager;
    if (!streams.isInitialized()) {
        if (auto* dsa = dynamic_cast<ImpDsa*>(&session))
            dsa->ConnectDataStreams();
    } else if (!streams.isConnected()) {
        streams.connect();
    }
}

void ImpDsa::ConnectDataStreams()
{
    bool initialized = false;
    Initialized.get(initialized);
    if (!initialized || !options.dataReaderEnabled)
        return;
    UpdateCardNumbers();
    StreamIdList ids = GetConnectStreamIds();
    streamManager->initCardEngines(clientManager.get(), clientManager->cardsByKey, std::move(ids), channels_per_card);
}

void ImpDsa::SubscribeDdsData()
{
    bool initialized = false;
    Initialized.get(initialized);
    if (!initialized || !options.ddsData || !options.dataReaderEnabled)
        return;
    UpdateCardNumbers();
    if (ddsDataReceiver) {
        std::vector<std::string> hosts(clientManager->hosts.begin(), clientManager->hosts.end());
        ddsDataReceiver->subscribeParameters(hosts);
    }
}

void ImpDsa::ClearDdsQueues()
{
    if (ddsDataReceiver)
        ddsDataReceiver->clearQueues();
}
