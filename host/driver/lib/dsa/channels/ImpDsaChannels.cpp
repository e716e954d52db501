/*
 * Keeps the session's list of channels and answers lookups, counts and bulk reads over it.
 * Populate rebuilds the list from the cards: physical channels first, then the built-in groups,
 * with groups added by the client following at the end. It also fills the per-card counts and ALL
 * paths that AddChannelGroup needs, so it has to run before a group can be added. The collection
 * owns the channel objects, which are deleted when the list is cleared or their group is removed.
 * The stream id, sample rate and attribute queries walk the same list or the active cards and pass
 * failures on as exceptions.
 */
#include "dsa/channels/ImpDsaChannels.h"

#include <algorithm>
#include <set>
#include <utility>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "dsa/session/StreamingFileAttributes.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int32_t E_IVI_RESERVED_REP_CAP = static_cast<int32_t>(0x80043010U);
constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);
// The limit is inclusive: a name of 255 characters passes, one of 256 is refused.
constexpr size_t maxGroupNameLength = 255;
constexpr const char* addChannelGroupName = "ImpDsaChannels::AddChannelGroup";

// Builds the exception without throwing it, so that the throw stays visible at the place of the
// check. The message names the refused value, the method and the parameter.
InternalException InvalidValue(const ImpHalqInherent& session, const std::string& value, std::string_view method,
                               std::string_view parameter)
{
    return InternalException(E_IVI_INVALID_VALUE,
                             session.errorStore.formatMessage(E_IVI_INVALID_VALUE, value, method, parameter));
}

InternalException Refusal(const ImpHalqInherent& session, int32_t code, std::string_view argument = {})
{
    return InternalException(code, session.errorStore.formatMessage(code, argument));
}

// The text the card table holds for a card address (its type), "" when it holds none.
std::string CardType(const ClientManager& clients, const std::string& cardAddress)
{
    const auto type = clients.cardTypes.find(cardAddress);
    return type == clients.cardTypes.end() ? std::string() : type->second;
}

void AppendMember(std::string& members, const std::string& name)
{
    // The comma goes in front of every name but the first: "1!CH1" followed by "1!CH2" gives
    // "1!CH1,1!CH2".
    if (!members.empty())
        members += ',';
    members += name;
}

// The card number before the first "!" of a physical channel name; -1 when it is not a number.
int32_t CardNumberOfName(const std::string& name, size_t bang)
{
    // At most nine digits are accepted, so the largest result is 999999999 and the multiplication
    // below cannot overflow an int32_t. A missing "!" arrives as npos and is refused here too.
    if (bang == 0 || bang == std::string::npos || bang > 9)
        return -1;
    int32_t number = 0;
    // For "12!CH3" the "!" is at index 2, so the loop reads '1' and '2' and gives 12. A sign or a
    // space makes the result -1.
    for (size_t i = 0; i < bang; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The basic settings of a channel in a streaming file, attribute name to key, in read order.
constexpr std::pair<const char*, const char*> channelSettings[] = {
    {"Coupling", "coupling"}, {"Function", "function"}, {"Mode", "mode"},
    {"Offset", "offset"},     {"Range", "range"},       {"Weighting", "weighting"},
};

// These two values of the "function" setting select an additional attribute list in
// GetChannelAttributes.
constexpr int64_t channelFunctionTemperature = 1003;
constexpr int64_t channelFunctionStrain = 1004;

template <class List>
void MergeFirstWins(StreamingAttributeList& into, List&& from)
{
    // The values are moved out, so the source list must not be used afterwards. emplace rather
    // than assignment lets a map with unique keys keep the value it already has.
    for (auto& [name, value] : from)
        into.emplace(name, std::move(value));
}

} // namespace

// Populate and GetSampleRatesPerCard share this filter, so both take the same elements of a card's
// listing as usable. "ALL/" gets no special treatment here; each caller deals with it itself.
bool IsChannelListingElement(const std::string& element)
{
    return IsQualifyingEntry(element) && IsSafeListingElement(element);
}

bool IsValidChannelGroupName(const std::string& name)
{
    if (name.empty() || name.size() > maxGroupNameLength)
        return false;
    // Since "!" and "," are refused, a group name can neither have the form of a physical channel
    // name such as "1!CH1" nor be cut apart when a member list is split at its commas.
    for (char c : name)
        if (!IsAsciiAlnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

ImpDsaChannels::ImpDsaChannels(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    // The macro binds the count properties; Item and Name are wired by hand with a getter and no
    // setter. The getters are pointers to members of the interface, so a call through them reaches
    // the overrides of this class.
    HALQ_MODEL_BIND(HALQ_CHANNELS_COUNT_MEMBERS, LibDsaChannels)
    Item.owner = this;
    Item.getter = &LibDsaChannels::get_Item;
    Name.owner = this;
    Name.getter = &LibDsaChannels::get_Name;
}

ImpDsaChannels::~ImpDsaChannels()
{
    // An exception leaving a destructor would end the program, so it stops here. The qualified
    // call names this class's Clear, the one that would run at this stage of destruction in any
    // case.
    try {
        ImpDsaChannels::Clear();
    } catch (...) {
    }
}

// The cast is unchecked: the constructor takes an ImpHalqInherent pointer, but the object behind
// it must be an ImpDsa.
ImpDsa& ImpDsaChannels::dsa() const { return *static_cast<ImpDsa*>(root); }

void ImpDsaChannels::DeleteEntry(ImpDsaChannel* entry) noexcept
{
    // Nothing a channel's destructor throws gets past this point, so the loops that delete several
    // entries go on to the next one.
    try {
        delete entry;
    } catch (...) {
    }
}

void ImpDsaChannels::Clear()
{
    // The list is emptied before the first delete, so code that runs during a channel's
    // destruction finds no half-deleted entries in it.
    std::vector<ImpDsaChannel*> doomed;
    doomed.swap(entries);
    for (ImpDsaChannel* entry : doomed)
        DeleteEntry(entry);
    // The card tables describe the deleted channels and must go with them; Populate appends to the
    // path lists and would otherwise list each path twice.
    firstChannelPaths.clear();
    allPaths.clear();
    channelsPerCard.clear();
    allPathOfCard.clear();
    numChannels = 0;
}

void ImpDsaChannels::Populate()
{
    // All channel pointers handed out earlier become invalid here, those of client-added groups
    // included. Those groups are not rebuilt.
    Clear();
    ImpDsa& session = dsa();
    ClientManager& clients = *session.clientManager;
    // Both ordered byte-wise by group name, which gives the order of the built-in groups.
    std::map<std::string, std::string> memberTexts;
    std::map<std::string, TextList> groupPaths;
    try {
        const TextList addresses = clients.getAddressGroup(groupIndex);
        // What each card lists under "channels/"; a simulated digitizer has four inputs and no ALL node.
        std::vector<TextList> listings;
        if (clients.simulate) {
            listings.assign(addresses.size(), TextList{"CH1/", "CH2/", "CH3/", "CH4/"});
        } else {
            ValueList values;
            GetGroupListing(clients, groupIndex, values);
            for (const zure::Object& value : values) {
                TextList& names = listings.emplace_back();
                for (const zure::Object& element : ListingOf(value).elements())
                    names.push_back(element.stringRef());
            }
        }
        // Addresses and listings are paired by index, so a reply with fewer listings than
        // addresses leaves the last cards out instead of reading past the end.
        const size_t cardCount = std::min(addresses.size(), listings.size());
        // Every card's model is read at once; a failed read fails the listing at its card.
        TextList modelUrls;
        if (!clients.simulate)
            for (size_t card = 0; card < cardCount; ++card)
                modelUrls.push_back(clients.getCardAddress(addresses[card]) + "common/model");
        ValueList models;
        ReadFailures modelFailures;
        GetUrlsEach(clients, modelUrls, models, modelFailures);
        for (size_t card = 0; card < cardCount; ++card) {
            const std::string& address = addresses[card];
            const std::string cardAddress = clients.getCardAddress(address);
            const int32_t cardNumber = CardNumberOfAddress(clients, cardAddress);
            // The zero is stored at once, so a card without usable channels still has a count.
            channelsPerCard[cardNumber] = 0;

            // A simulated card has no model of its own to group its channels under.
            TextList groups{"ALL"};
            if (!clients.simulate) {
                // The failure is raised only when its card's turn comes, so the channels of the
                // cards before it are already in the list. If it is a BadTransfer, they stay
                // there; other exceptions leave Populate.
                if (modelFailures[card])
                    std::rethrow_exception(modelFailures[card]);
                const zure::Object& modelValue = models[card];
                if (modelValue.kind() != zure::Object::string)
                    throw zure::BadConversion(modelValue.kind(), zure::Object::string);
                // A real card now belongs to two groups, the one named by its model and "ALL".
                groups.insert(groups.begin(), modelValue.stringRef());
            }

            // A card's groups are addressed through its ALL node when it has one; without one,
            // through each of its channels, so that no group write misses them.
            TextList cardChannelPaths;
            std::string cardAllPath;
            bool firstSeen = true;
            for (const std::string& text : listings[card]) {
                if (!IsChannelListingElement(text))
                    continue;
                const std::string listingName = WithoutTrailingSlash(text);
                const std::string path = address + listingName + "/";
                // The ALL node addresses the whole card and is no channel: it gets no entry and is
                // not counted, and its path is only remembered.
                if (listingName == "ALL") {
                    allPaths.push_back(path);
                    cardAllPath = path;
                    allPathOfCard[cardNumber] = path;
                    continue;
                }
                // Only the first channel found on each card is recorded, in listing order.
                if (firstSeen) {
                    firstChannelPaths.push_back(path);
                    firstSeen = false;
                }
                // Card number and listing name make the channel name: "CH1/" on card 2 becomes
                // "2!CH1", while its path keeps the slash. AddChannelGroup takes the name apart
                // again at the "!".
                const std::string name = std::to_string(cardNumber) + "!" + listingName;
                auto* channel = new ImpDsaChannel(&session, name, name, TextList{path}, false);
                entries.push_back(channel);
                ++channelsPerCard[cardNumber];
                ++numChannels;
                cardChannelPaths.push_back(path);
                for (const std::string& group : groups)
                    AppendMember(memberTexts[group], name);
            }
            // With an ALL node, a card of four channels adds one path to each of its groups;
            // without one it adds four. The choice needs the whole listing, because "ALL/" may
            // come after the channels.
            for (const std::string& group : groups) {
                TextList& paths = groupPaths[group];
                if (!cardAllPath.empty())
                    paths.push_back(cardAllPath);
                else
                    paths.insert(paths.end(), cardChannelPaths.begin(), cardChannelPaths.end());
            }
        }
    } catch (const zure::BadTransfer&) {
        // A failed transfer ends the listing without an error. Physical channels found so far
        // remain, but no built-in group is made.
        return;
    }
    // The loop runs over the member texts, so a group whose cards have no usable channels gets no
    // entry even if an ALL path was noted for it.
    for (const auto& [group, members] : memberTexts) {
        const auto paths = groupPaths.find(group);
        auto* entry = new ImpDsaChannel(&session, group, members,
                                        paths == groupPaths.end() ? TextList() : paths->second, false);
        entries.push_back(entry);
    }
}

ImpDsaChannel* ImpDsaChannels::FindEntry(const std::string& name) { return FindNamedItemOrNull(*root, entries, name); }

// For internal callers that need the implementation object: an unknown name throws, so the
// reference is always to an existing entry.
ImpDsaChannel& ImpDsaChannels::ItemEntry(const std::string& name)
{
    ImpDsaChannel* entry = FindEntry(name);
    if (entry == nullptr)
        throw Refusal(*root, E_IVI_UNKNOWN_NAME_IN_SELECTOR);
    return *entry;
}

int32_t ImpDsaChannels::AddChannelGroup(const std::string& name, const std::string& channels)
{
    // All refusals come before the new entry is appended at the end, so a refused request leaves
    // the list as it was.
    return RunModelOperation(*root, Ladder::M, addChannelGroupName, "AddChannelGroup", {{"name", name}}, [&] {
        if (!IsValidChannelGroupName(name))
            throw InvalidValue(*root, name, addChannelGroupName, "name");
        // The name is compared in two forms. A clash with the name as given reports that the
        // identifier exists; a clash only with its normalised form reports an invalid value. Case
        // is ignored in both.
        const std::string normalised = root->NormalizeRepCapName(name);
        for (ImpDsaChannel* entry : entries) {
            const std::string entryName = entry->GetName();
            if (EqualsNoCase(entryName, name))
                throw Refusal(*root, E_HALQDSA_REPEATED_CAPABILITY_IDENTIFIER_EXISTS, name);
            if (EqualsNoCase(entryName, normalised))
                throw InvalidValue(*root, name, addChannelGroupName, "name");
        }
        // The character loop below would accept an empty text, so it is refused separately.
        if (channels.empty())
            throw InvalidValue(*root, "", addChannelGroupName, "channels");
        // Spaces are not accepted: "1!CH1,1!CH2" passes, "1!CH1, 1!CH2" is refused as a whole.
        for (char c : channels)
            if (!IsAsciiAlnum(c) && c != ',' && c != '!')
                throw InvalidValue(*root, channels, addChannelGroupName, "channels");

        ClientManager& clients = *root->clientManager;
        // card number -> its member channel paths, ordered by text.
        std::map<int32_t, std::set<std::string>> pathsByCard;
        for (const std::string& listed : SplitText(channels, ',')) {
            // The lookup traces itself and refuses an unknown name.
            get_Item(listed);
            ImpDsaChannel& member = ItemEntry(listed);
            // Groups cannot be nested: a listed name must stand for one physical channel.
            if (!member.singleChannel)
                throw InvalidValue(*root, listed, addChannelGroupName, "channels");
            const std::string memberName = member.GetName();
            const size_t bang = memberName.find('!');
            const int32_t cardNumber = CardNumberOfName(memberName, bang);
            const auto cardAddress = clients.cardsByKey.find(cardNumber);
            // A name without "!" gives -1 and ends here. Further down, npos + 1 would wrap to 0
            // and put the whole name into the path.
            if (cardNumber < 0 || cardAddress == clients.cardsByKey.end())
                throw InvalidValue(*root, listed, addChannelGroupName, "channels");
            const std::string cardBase = cardAddress->second + CardType(clients, cardAddress->second) + "/";
            // The set drops repeats, so "1!CH1,1!CH1" counts as one channel; the comparison with
            // the card's channel count depends on that. For "12!CH3" the path ends in
            // "channels/CH3/".
            pathsByCard[cardNumber].insert(cardBase + "channels/" + memberName.substr(bang + 1) + "/");
        }

        TextList bases;
        for (const auto& [cardNumber, paths] : pathsByCard) {
            const auto count = channelsPerCard.find(cardNumber);
            const auto allPath = allPathOfCard.find(cardNumber);
            // If a card has four channels and all four are listed, its single ALL path replaces
            // their paths. With three of them, or on a card without an ALL node, each channel is
            // addressed on its own.
            const bool wholeCard =
                count != channelsPerCard.end() && paths.size() == static_cast<size_t>(count->second);
            if (wholeCard && allPath != allPathOfCard.end())
                bases.push_back(allPath->second);
            else
                bases.insert(bases.end(), paths.begin(), paths.end());
        }
        // The entry keeps the member text as the client wrote it, repeats included; only the paths
        // were reduced.
        entries.push_back(new ImpDsaChannel(&dsa(), name, channels, bases, true));
    });
}

int32_t ImpDsaChannels::RemoveChannelGroup(const std::string& name)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaChannels::RemoveChannelGroup", "RemoveChannelGroup",
                             {{"name", name}}, [&] {
                                 bool removed = false;
                                 // The loop goes on after a match, and erase supplies the next
                                 // position because the old iterator is no longer valid.
                                 for (auto at = entries.begin(); at != entries.end();) {
                                     if (!EqualsNoCase((*at)->GetName(), name)) {
                                         ++at;
                                         continue;
                                     }
                                     // Physical channels and built-in groups cannot be removed.
                                     // The check comes before the delete, so the refused entry
                                     // stays intact.
                                     if (!(*at)->userGroup)
                                         throw Refusal(*root, E_IVI_RESERVED_REP_CAP);
                                     DeleteEntry(*at);
                                     at = entries.erase(at);
                                     removed = true;
                                 }
                                 if (!removed)
                                     throw Refusal(*root, E_IVI_UNKNOWN_NAME_IN_SELECTOR);
                             });
}

int32_t ImpDsaChannels::RemoveAllChannelGroups()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaChannels::RemoveAllChannelGroups", "RemoveAllChannelGroups",
                             [&] {
                                 // The remaining entries keep their order, physical channels
                                 // before built-in groups.
                                 std::vector<ImpDsaChannel*> kept;
                                 for (ImpDsaChannel* entry : entries) {
                                     if (entry->userGroup)
                                         DeleteEntry(entry);
                                     else
                                         kept.push_back(entry);
                                 }
                                 entries.swap(kept);
                             });
}

LibDsaChannel* ImpDsaChannels::get_Item(const std::string& name)
{
    return RunItemOperation<LibDsaChannel>(*root, "ImpDsaChannels::get_Item", entries, name,
                                           E_IVI_UNKNOWN_NAME_IN_SELECTOR);
}

std::string ImpDsaChannels::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaChannels::get_Name", entries, index);
}

int32_t ImpDsaChannels::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaChannels::get_Count", entries, count);
}

int32_t ImpDsaChannels::get_NumChannels(int32_t& count)
{
    // numChannels changes only in Populate and Clear, so adding or removing a client's group does
    // not affect it. With four physical channels and one group it is 4, although the list holds
    // five entries.
    return RunModelOperation(*root, Ladder::P, "ImpDsaChannels::get_NumChannels", "NumChannels",
                             [&] { count = numChannels; });
}

int32_t ImpDsaChannels::GetNumEnabledChannels()
{
    // Only physical channels are asked: a group's "enabled" read needs every card of the group
    // to agree, and a disagreement there says nothing about the count.
    int32_t count = 0;
    for (ImpDsaChannel* entry : entries)
        if (entry->singleChannel && entry->IsEnabled())
            ++count;
    return count;
}

namespace {

// `path` of every one of `channels`, read at once.
AgreedValuesEach ReadEach(ImpDsa& session, const std::vector<ImpDsaChannel*>& channels, const std::string& path)
{
    // Result c belongs to channels[c]; callers rely on this to match values with channels.
    return AgreedValuesEach(*session.clientManager, session.errorStore, GroupIndexes(channels), path);
}

std::vector<ImpDsaChannel*> SingleChannels(const std::vector<ImpDsaChannel*>& entries)
{
    std::vector<ImpDsaChannel*> singles;
    for (ImpDsaChannel* entry : entries)
        if (entry->singleChannel)
            singles.push_back(entry);
    return singles;
}

} // namespace

void ImpDsaChannels::GetEnabledStreamIds(StreamIdList& ids)
{
    // Simulated channels stream nothing and have no id to ask for.
    if (dsa().clientManager->simulate)
        return;
    // Channel by channel, "enabled" and then the id of an enabled one, the first failure ending
    // the list where it is; the reads of every channel go out together, in two rounds.
    const std::vector<ImpDsaChannel*> singles = SingleChannels(entries);
    AgreedValuesEach enabledReads = ReadEach(dsa(), singles, "enabled");
    std::exception_ptr stop;
    // The failure is held in stop instead of being thrown, so the ids of the enabled channels
    // before it can still be fetched.
    const std::vector<ImpDsaChannel*> enabled =
        ItemsOnUntilFailure(singles, [&](size_t c) { return enabledReads.take(c).toBool(); }, stop);
    AgreedValuesEach idReads = ReadEach(dsa(), enabled, "stream_id");
    for (size_t c = 0; c < enabled.size(); ++c)
        ids.push_back(idReads.takeInt32(c));
    // Raised last, so the caller's list already holds the earlier ids. An id read that fails in
    // the loop above is thrown first, as it belongs to an earlier channel.
    if (stop)
        std::rethrow_exception(stop);
}

void ImpDsaChannels::GetStreamIds(StreamIdList& ids)
{
    if (dsa().clientManager->simulate)
        return;
    // Disabled channels are included here, unlike in GetEnabledStreamIds. Ids are appended to what
    // the list already holds, and a failing read leaves those before it in place.
    const std::vector<ImpDsaChannel*> singles = SingleChannels(entries);
    AgreedValuesEach idReads = ReadEach(dsa(), singles, "stream_id");
    for (size_t c = 0; c < singles.size(); ++c)
        ids.push_back(idReads.takeInt32(c));
}

SampleRateMap ImpDsaChannels::GetSampleRatesPerCard()
{
    ImpDsa& session = dsa();
    ClientManager& clients = *session.clientManager;
    TextList cardBases;
    TextList paths;
    // Every digitizer's common rate is asked at once; the cards are then taken in order, so the
    // first failure passes on as when each card was asked after the one before.
    ReadRound commonRates;
    for (const std::string& cardBase : session.GetActiveCards()) {
        if (CardType(clients, clients.getCardAddress(cardBase)).find("digitizer") == std::string::npos)
            continue;
        // cardBases, paths and commonRates grow together, so one index means the same card in all
        // three. Skipped cards enter none of them.
        cardBases.push_back(cardBase);
        paths.push_back(cardBase + "channels/ALL/sampling/sample_rate");
        commonRates.add(paths.back());
    }
    commonRates.run(clients);
    SampleRateMap rates;
    for (size_t c = 0; c < cardBases.size(); ++c) {
        try {
            rates.emplace(commonRates.value(c).toDouble(), paths[c]);
        } catch (const zure::CheckTransfer&) {
            // The exception does not say why the read failed, so the instrument's error is
            // queried. Only the code for inconsistent values leads to the channel-by-channel
            // reads; any other is passed on with its text.
            int32_t code = 0;
            std::string text;
            session.utility->ErrorQuery(code, text);
            if (code != E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT)
                throw InternalException(code, text);
            // The channels run at different rates: each one's own.
            zure::Object listing;
            clients.getUrl(cardBases[c] + "channels/", listing);
            TextList urls;
            for (const zure::Object& element : ListingOf(listing).elements()) {
                const std::string& text = element.stringRef();
                // "ALL/" is left out because its read is the one that just failed. The element
                // keeps its slash, so "CH2/" gives "channels/CH2/sampling/sample_rate".
                if (IsChannelListingElement(text) && text != "ALL/")
                    urls.push_back(cardBases[c] + "channels/" + text + "sampling/sample_rate");
            }
            ValueList values;
            if (!urls.empty())
                clients.getUrls(urls, values);
            for (size_t i = 0; i < urls.size() && i < values.size(); ++i)
                rates.emplace(values[i].toDouble(), urls[i]);
        }
    }
    return rates;
}

ChannelAttributeTable ImpDsaChannels::GetChannelAttributes()
{
    ImpDsa& session = dsa();
    ClientManager& clients = *session.clientManager;
    ChannelAttributeTable result;
    // Creates an empty table for every active card, so a card without enabled channels still
    // appears in the result. The lookup further down accepts only these cards.
    for (const std::string& cardBase : session.GetActiveCards())
        result[cardBase];

    TextList keys;
    // The keys follow the order of channelSettings, which lets the replies be matched to attribute
    // names by position.
    for (const auto& [attribute, key] : channelSettings)
        keys.emplace_back(key);

    for (ImpDsaChannel* entry : entries) {
        if (!entry->singleChannel || !entry->IsEnabled())
            continue;
        ValueList values;
        bool complete = true;
        try {
            clients.getGroupPaths(entry->groupIndex, keys, values);
        } catch (const InternalException&) {
            // This kind of failure is tolerated only with the ddsControl option; the two transfer
            // failures below are tolerated regardless of it.
            if (!session.options.ddsControl)
                throw;
            session.ClearInstrumentErrors();
            complete = false;
        } catch (const zure::CheckTransfer&) {
            session.ClearInstrumentErrors();
            complete = false;
        } catch (const zure::BadTransfer&) {
            complete = false;
        }
        // A short reply is an error only if the read itself succeeded; after a tolerated failure
        // it is expected.
        if (complete && values.size() < keys.size())
            throw InternalException(E_HALQDSA_INTERNAL,
                                    session.errorStore.formatMessage(E_HALQDSA_INTERNAL,
                                                                     "fewer channel settings than requested"));
        StreamingAttributeList attributes;
        size_t row = 0;
        for (const auto& [attribute, key] : channelSettings) {
            // After a tolerated failure only the values that arrived enter the list: an undefined
            // value would stand for a setting the module never reported.
            if (row < values.size() && values[row].kind() != zure::Object::undefined)
                attributes.emplace(attribute, values[row]);
            // The row advances for skipped values too, or later settings would be paired with the
            // wrong reply. If only the first two values arrive, Coupling and Function are entered
            // and the other four stay absent.
            ++row;
        }
        // The callback lets the collectors clear instrument errors through the session. It holds a
        // reference, so this object must not outlive the call.
        const AttributeChannel channel{&session, entry->groupIndex, [&session] { session.ClearInstrumentErrors(); }};
        MergeFirstWins(attributes, CollectOverloadAttributes(channel));
        MergeFirstWins(attributes, CollectChannelSamplingAttributes(channel));
        MergeFirstWins(attributes, CollectTransducerAttributes(channel));

        // A function the failed read left out selects no function-specific list; one the module
        // reported must be an integer.
        const auto function = attributes.find("Function");
        if (function != attributes.end()) {
            const int64_t kind = function->second.toInt64();
            // A function of 1004 adds the strain attributes and 1003 the temperature ones; other
            // values add nothing.
            if (kind == channelFunctionStrain)
                MergeFirstWins(attributes, CollectStrainAttributes(channel));
            else if (kind == channelFunctionTemperature)
                MergeFirstWins(attributes, CollectTemperatureAttributes(channel));
        }

        const TextList addresses = clients.getAddressGroup(entry->groupIndex);
        if (addresses.empty())
            continue;
        const std::string cardAddress = clients.getCardAddress(addresses.front());
        // The key is put together from address, type and slash and must match the text
        // GetActiveCards returned. A channel whose card is not among them is dropped.
        const auto card = result.find(cardAddress + CardType(clients, cardAddress) + "/");
        if (card == result.end())
            continue;
        // Stream ids are their own normal form: chassis, slot and the other bits put together
        // again give the same id.
        card->second.emplace(entry->GetStreamId(), std::move(attributes));
    }
    return result;
}
