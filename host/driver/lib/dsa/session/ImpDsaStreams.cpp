#include <algorithm>
#include <set>

#include "common/DDSDataReceiver.h"
#include "common/StreamManager.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/StaleFlag.h"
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

namespace {

// The steps of one digitizer card's turn in the active-card walk: the reads of its enabled
// states, then (none enabled) of its DIO listing and its ports' reporting states.
struct ActiveCardTurn {
    std::string card;
    size_t listing = 0;
    std::vector<size_t> enabled;
    size_t dioListing = 0;
    std::vector<size_t> reporting;
    bool decided = false;
    bool active = false;
    // What the card's turn throws; the walk ends there.
    std::exception_ptr failure;
};

// The values of `reads`, or the first failure among them, as one read of them all would end.
ValueList ValuesOf(const ReadRound& round, const std::vector<size_t>& reads)
{
    ValueList values;
    for (size_t read : reads)
        values.push_back(round.value(read));
    return values;
}

// step(turn) for the turns still undecided, in card order, up to the first card whose turn
// fails (that failure is kept for the walk to throw).
template <class Step>
void TakeUndecidedTurns(std::vector<ActiveCardTurn>& turns, Step&& step)
{
    for (ActiveCardTurn& turn : turns) {
        if (turn.failure)
            return;
        if (turn.decided)
            continue;
        try {
            step(turn);
        } catch (...) {
            turn.failure = std::current_exception();
            return;
        }
    }
}

} // namespace

TextList ImpDsa::GetActiveCards()
{
    RebuildIfStale(activeCardsDirty, false, [&] {
        ClientManager& clients = *clientManager;
        // Each step of every digitizer card's turn is read for all of them at once: the channel
        // listings, the channels' enabled states, and of the cards with none enabled the DIO
        // listings and the ports' reporting states. The cards are then taken in turn, so the list
        // and the first failure come as when each card was asked after the one before.
        std::vector<ActiveCardTurn> turns;
        ReadRound listings;
        // A protocol card ("host/1//": its type is empty) streams nothing and has nothing to ask.
        const auto servedOverLnp = [&clients](const std::string& card) {
            return clients.lnpCards.count(CollapseSlashes(card)) != 0;
        };
        for (const std::string& card : allCards) {
            if (ListHolds(multifunctionCards, card) || servedOverLnp(card))
                continue;
            turns.emplace_back();
            turns.back().card = card;
            turns.back().listing = listings.add(card + "channels/");
        }
        listings.run(clients);
        ReadRound enabled;
        TakeUndecidedTurns(turns, [&](ActiveCardTurn& turn) {
            for (const std::string& entry : ChannelEntries(listings.value(turn.listing)))
                turn.enabled.push_back(enabled.add(CollapseSlashes(turn.card + "channels/" + entry + "/enabled")));
        });
        enabled.run(clients);
        ReadRound dioListings;
        TakeUndecidedTurns(turns, [&](ActiveCardTurn& turn) {
            if (AnyTrue(ValuesOf(enabled, turn.enabled)))
                turn.decided = turn.active = true;
            else
                turn.dioListing = dioListings.add(turn.card + "dio/channels/");
        });
        dioListings.run(clients);
        ReadRound reporting;
        TakeUndecidedTurns(turns, [&](ActiveCardTurn& turn) {
            // A card without DIO channels streams nothing of them.
            if (!dioListings.delivered(turn.dioListing)) {
                turn.decided = true;
                return;
            }
            for (const std::string& entry : ListingEntries(dioListings.value(turn.dioListing)))
                if (IsSafeListingElement(entry) && !Contains(entry, "ALL"))
                    turn.reporting.push_back(
                        reporting.add(turn.card + "dio/channels/" + entry + "reporting_enabled"));
        });
        reporting.run(clients);
        TakeUndecidedTurns(turns, [&](ActiveCardTurn& turn) {
            turn.decided = true;
            for (size_t read : turn.reporting)
                if (!reporting.delivered(read))
                    return;
            turn.active = AnyTrue(ValuesOf(reporting, turn.reporting));
        });

        TextList active;
        size_t next = 0;
        for (const std::string& card : allCards) {
            if (servedOverLnp(card))
                continue;
            if (ListHolds(multifunctionCards, card)) {
                active.push_back(card);
                continue;
            }
            const ActiveCardTurn& turn = turns[next++];
            if (turn.failure)
                std::rethrow_exception(turn.failure);
            if (turn.active)
                active.push_back(card);
        }
        if (active != activeCards)
            activeCards = std::move(active);
    });
    return activeCards;
}

void ImpDsa::MarkActiveCardsStale()
{
    activeCardsDirty = true;
    if (measurement != nullptr)
        measurement->SetCardsChanged();
    if (sync != nullptr)
        sync->MarkGroupsStale();
}

void ImpDsa::ResetActiveCards()
{
    activeCards.clear();
    measurement->activeDigitizerGroup = -1;
    measurement->startGroup = -1;
    measurement->flushedCardsGroup = -1;
    measurement->SetCardsChanged();
    sync->activeCardGroup = -1;
    sync->activeSyncGroup = -1;
    sync->masterGroup = -1;
    sync->MarkGroupsStale();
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

void ImpDsa::EnableDigitizerStreams()
{
    digitizerStreamsMayBeOn = true;
    WriteStreamEnable(digitizerCards, true);
}

void ImpDsa::DisableDigitizerStreams()
{
    WriteStreamEnable(digitizerCards, false);
    digitizerStreamsMayBeOn = false;
}

void ImpDsa::EnableMultifunctionStreams()
{
    multifunctionStreamsMayBeOn = !multifunctionCards.empty();
    WriteStreamEnable(multifunctionCards, true);
}

void ImpDsa::DisableMultifunctionStreams()
{
    WriteStreamEnable(multifunctionCards, false);
    multifunctionStreamsMayBeOn = false;
}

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
    const TextList cards = clients.serviceCards();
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

namespace {

// A tach or DAC list of a card and the reads of the ids its channels report.
struct ReportedList {
    std::string list;
    size_t listing = 0;
    std::vector<size_t> ids;
};

// One card's reads: its analog listing in the first round; its DAC listing (a card without analog
// channels), its DIO and tach listings and its measurement id in the second; the
// reported ids of its tach or DAC channels in the third.
struct CardIdReads {
    std::string base;
    std::string path;
    size_t analog = 0;
    size_t dio = 0;
    ReportedList dac;
    ReportedList tach;
    size_t measurement = 0;
};

// The reported ids of a listed tach or DAC list, read in the third round; a listing that failed
// or lists nothing valid reads nothing, its failure coming back when the card's turn comes.
void AddReportedIdReads(const ReadRound& second, ReadRound& third, ReportedList& reported)
{
    try {
        if (!second.delivered(reported.listing))
            return;
        for (const std::string& name : ChannelEntries(second.value(reported.listing)))
            reported.ids.push_back(third.add(CollapseSlashes(reported.list + name + "/" + "stream_id")));
    } catch (...) {
        reported.ids.clear();
    }
}

// The stream-id writes of the walk, in the order the walk makes them, to go out together.
struct StreamIdWrites {
    TextList urls;
    ValueList ids;
};

// Tach and DAC channels keep the low byte of the id the module reports for each of them. A
// failed read of one channel's id ends the list quietly, with nothing written; a listing that does
// not answer writes nothing either, unless it must answer.
void AddReportedIdWrites(StreamIdWrites& writes, const ResourceEntry& entry, const ReadRound& second,
                         const ReadRound& third, const ReportedList& reported, bool listMustAnswer)
{
    if (listMustAnswer)
        second.value(reported.listing);
    else if (!second.delivered(reported.listing))
        return;
    const TextList names = ChannelEntries(second.value(reported.listing));
    TextList urls;
    ValueList ids;
    for (size_t c = 0; c < names.size() && c < reported.ids.size(); ++c) {
        if (!third.delivered(reported.ids[c]))
            return;
        urls.push_back(CollapseSlashes(reported.list + names[c] + "/" + "stream_id"));
        ids.push_back(StreamIdValue(ReportedStreamId(entry.slot, entry.inst, third.value(reported.ids[c]).toInt64())));
    }
    writes.urls.insert(writes.urls.end(), urls.begin(), urls.end());
    writes.ids.insert(writes.ids.end(), ids.begin(), ids.end());
}

} // namespace

// Card by card: a card that lists analog channels numbers them, one without (a multi-function
// card) keeps its DAC channels' reported ids; then every card numbers its DIO channels and keeps
// the tach channels' and the measurement's reported ids. The reads of every card go out together, in three rounds; the cards
// are then walked in turn, so the writes and the first failure come as when each card was asked
// after the one before. The writes the walk made before it ended go out together once it ends:
// a failed one is thrown rather than the walk's own failure, as it came before that; the writes
// started with it still land.
void ImpDsa::AssignStreamIds()
{
    ClientManager& clients = *clientManager;
    // The walk reads the card map itself; iterate over a copy of the cards. A protocol card has no
    // stream ids to number: its host's HTTP port may not even be open.
    const TextList cards = clients.serviceCards();
    std::vector<CardIdReads> reads(cards.size());
    ReadRound first;
    for (size_t c = 0; c < cards.size(); ++c) {
        reads[c].base = cards[c];
        reads[c].path = cards[c] + clients.cardTypes[cards[c]] + "/";
        reads[c].analog = first.add(reads[c].path + "channels/");
    }
    first.run(clients);
    // The walk ends at the first card whose analog listing fails other than as a transfer.
    size_t reached = 0;
    while (reached < cards.size() && first.passes(reads[reached].analog))
        ++reached;
    reached = std::min(reached + 1, cards.size());

    ReadRound second;
    for (size_t c = 0; c < reached; ++c) {
        CardIdReads& card = reads[c];
        if (!first.passes(card.analog) || !first.delivered(card.analog)) {
            card.dac.list = card.path + "dac/channels/";
            card.dac.listing = second.add(card.dac.list);
        }
        card.dio = second.add(card.path + "dio/channels/");
        card.tach.list = card.path + "tach/channels/";
        card.tach.listing = second.add(card.tach.list);
        card.measurement = second.add(CollapseSlashes(card.path + "measurement" + "/" + "stream_id"));
    }
    second.run(clients);
    ReadRound third;
    for (size_t c = 0; c < reached; ++c) {
        if (!reads[c].dac.list.empty())
            AddReportedIdReads(second, third, reads[c].dac);
        AddReportedIdReads(second, third, reads[c].tach);
    }
    third.run(clients);

    StreamIdWrites writes;
    std::exception_ptr stop;
    try {
        for (size_t c = 0; c < reached; ++c) {
            const CardIdReads& card = reads[c];
            const ResourceEntry entry = clients.cardEntries[card.base];
            if (first.delivered(card.analog)) {
                for (const std::string& name : ChannelEntries(first.value(card.analog))) {
                    writes.urls.push_back(CollapseSlashes(card.path + "channels/" + name + "/" + "stream_id"));
                    writes.ids.push_back(
                        StreamIdValue(AnalogStreamId(entry.slot, entry.inst, ChannelNumberOfName(name))));
                }
            } else {
                // No analog channels: a multi-function card.
                AddReportedIdWrites(writes, entry, second, third, card.dac, true);
            }
            // A multi-function card's DIO ports stream too: left with the ids the module numbered
            // them by, the ports of two hosts' cards in the same slot would share them.
            if (second.delivered(card.dio)) {
                uint32_t position = 0;
                for (const std::string& name : ChannelEntries(second.value(card.dio))) {
                    writes.urls.push_back(CollapseSlashes(card.path + "dio/channels/" + name + "/" + "stream_id"));
                    writes.ids.push_back(StreamIdValue(DioStreamId(entry.slot, entry.inst, position++)));
                }
            }
            AddReportedIdWrites(writes, entry, second, third, card.tach, false);
            if (second.delivered(card.measurement)) {
                const int64_t reported = second.value(card.measurement).toInt64();
                writes.urls.push_back(CollapseSlashes(card.path + "measurement" + "/" + "stream_id"));
                writes.ids.push_back(StreamIdValue(ReportedStreamId(entry.slot, entry.inst, reported)));
            }
        }
    } catch (...) {
        stop = std::current_exception();
    }
    WriteStreamIds(writes.urls, writes.ids);
    if (stop)
        std::rethrow_exception(stop);
}

void ImpDsa::SetCardNumbers(const std::string& cardBase, int32_t streamId)
{
    const uint32_t bits = static_cast<uint32_t>(streamId);
    ResourceEntry& entry = clientManager->cardEntries[cardBase];
    entry.slot = static_cast<int32_t>((bits >> 16) & 0xffU);
    entry.inst = static_cast<int32_t>((bits >> 8) & 0xffU);
    entry.key = entry.slot * 100 + entry.inst;
}

namespace {

// A card and a stream id it carries.
struct ReportedId {
    std::string base;
    int32_t id;
};

int32_t CardKeyOf(int32_t streamId)
{
    const uint32_t bits = static_cast<uint32_t>(streamId);
    return static_cast<int32_t>((bits >> 16) & 0xffU) * 100 + static_cast<int32_t>((bits >> 8) & 0xffU);
}

// The ids of every card are read together and taken in the order of the reads: a digitizer's
// first channel must answer, a multi-function card that does not keeps its numbers.
std::vector<ReportedId> ReadReportedIds(ClientManager& clients, ImpDsaChannels& channels)
{
    TextList firstChannels;
    channels.GetFirstChannelPaths(firstChannels);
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
    std::vector<ReportedId> reported;
    for (size_t i = 0; i < urls.size(); ++i) {
        if (i < required && failures[i])
            std::rethrow_exception(failures[i]);
        if (!ReadDelivered(failures[i]))
            continue;
        reported.push_back({bases[i], static_cast<int32_t>(static_cast<uint32_t>(ids[i].toInt64()))});
    }
    return reported;
}

} // namespace

// Modules that were not numbered for this session (opened without reset, two hosts' cards in one
// slot carry one number; or an earlier session numbered them otherwise) would stream under other
// cards' names than the session gave their channels: they are numbered as the session named the
// cards before their numbers are read back.
void ImpDsa::UpdateCardNumbers()
{
    ClientManager& clients = *clientManager;
    std::vector<ReportedId> reported = ReadReportedIds(clients, *channels);
    const bool named = std::all_of(reported.begin(), reported.end(), [&](const ReportedId& card) {
        return clients.cardEntries[card.base].key == CardKeyOf(card.id);
    });
    if (!named) {
        AssignStreamIds();
        measurement->UpdateClientStreamIds();
        reported = ReadReportedIds(clients, *channels);
    }

    // The stream manager makes one engine per key of the card map and routes by the card numbers
    // of the ids, so the map follows the numbers just read. Two cards answering with one number
    // cannot both be served: refused rather than one card silently left without an engine, with
    // the session's numbers left as they were, so that the next assignment numbers the cards as
    // named.
    std::map<std::string, int32_t> keys;
    for (const auto& [base, entry] : clients.cardEntries)
        keys[base] = entry.key;
    for (const ReportedId& card : reported)
        keys[card.base] = CardKeyOf(card.id);
    std::map<int32_t, std::string> byKey;
    for (const std::string& base : clients.cards) {
        const auto key = keys.find(base);
        if (key == keys.end())
            continue;
        if (!byKey.emplace(key->second, base).second)
            throw InternalException(
                E_HALQDSA_INTERNAL,
                errorStore.formatMessage(E_HALQDSA_INTERNAL, "cards " + byKey[key->second] + " and " + base +
                                                                 " carry the same card number " +
                                                                 std::to_string(key->second)));
    }
    for (const ReportedId& card : reported)
        SetCardNumbers(card.base, card.id);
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
        if (auto* dsa = dynamic_cast<ImpDsa*>(&session))
            dsa->UpdateCardNumbers();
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
    // A protocol card has no data port to connect to.
    StreamManager::SlotResourceMap served;
    for (const auto& [key, card] : clientManager->cardsByKey)
        if (clientManager->lnpCards.count(card) == 0)
            served.emplace(key, card);
    streamManager->initCardEngines(clientManager.get(), std::move(served), std::move(ids), channels_per_card);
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
