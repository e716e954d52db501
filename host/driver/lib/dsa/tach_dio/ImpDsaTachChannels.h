#pragma once

// The tach capability of the model root and its channel collection: one ImpDsaTachChannel per
// entry that a card lists under "tach/channels/", named "<card number>!<entry>", in listing order
// card by card. Filled when the root registers its path prefixes, emptied when the session closes.
//
// No lock of its own: the list changes only in Populate and Clear, which the root runs during
// initialization, close and destruction.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelTables.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/session/StreamingFileAttributes.h"
#include "transport/ClientManager.h"
#include "transport/InternalException.h"

class ImpDsaTachChannel;
class LibDsaTachChannel;

// ---- What the tach and DIO collections share ----


// One entry of a card's channel list that names a channel.
struct ListedChannel {
    // "<card number>!<entry>".
    std::string name;
    // The list's address, the entry and "/".
    std::string baseAddress;
};

// Reads each card's list with one getUrl per address, in order, and hands every entry that names
// a channel to `onChannel`. A card whose read fails with a transfer error goes to `onListFailure`
// (the card's address and number) when one is given, and is skipped otherwise. A list that is
// not an array (zure::BadAccess) or an element that is not a text (zure::BadConversion) ends the
// walk; the channels handed on before stay with the caller.
void WalkChannelListings(ClientManager& clients, const TextList& listAddresses,
                         const std::function<void(const ListedChannel&)>& onChannel,
                         const std::function<void(const std::string&, int32_t)>& onListFailure = {});

// The searches of get_Item and get_Name over a collection's channels (each has GetName): by the
// name or the normalised name without regard to case, and by position from 1. Their failures are
// InternalException 0x80047065 and 0x80047010 for the operation frame.
template <class Channel>
Channel* ChannelNamed(ImpHalqInherent& session, const std::vector<Channel*>& channels, const std::string& name)
{
    const std::string normalised = session.NormalizeRepCapName(name);
    for (Channel* channel : channels) {
        const std::string channelName = channel->GetName();
        if (EqualsNoCase(channelName, name) || EqualsNoCase(channelName, normalised))
            return channel;
    }
    constexpr auto unknownName = static_cast<int32_t>(0x80047065U);
    throw InternalException(unknownName, session.errorStore.formatMessage(unknownName));
}

template <class Channel>
std::string ChannelNameAt(ImpHalqInherent& session, const std::vector<Channel*>& channels, int32_t index)
{
    constexpr auto invalidValue = static_cast<int32_t>(0x80047010U);
    if (index < 1 || static_cast<size_t>(index) > channels.size())
        throw InternalException(invalidValue, session.errorStore.formatMessage(invalidValue, std::to_string(index),
                                                                               "get_Name", "index"));
    return channels[static_cast<size_t>(index) - 1]->GetName();
}

// One setting a data file records of a channel: its display name and its path under the
// channel's base address.
struct ChannelSetting {
    const char* displayName;
    const char* path;
};

// The card address of an address under a card: the card's base address, its instrument name and
// "/" (the key of a ChannelAttributeMap).
std::string CardAddressOf(ClientManager& clients, const std::string& address);

// The settings in one request on the channel's group (`session` is the ImpDsa root). A module's
// error reply drains the modules' error queues and another transfer failure is passed over, as
// is an InternalException under DDS control (after the drain); a setting that did not arrive is
// left out.
StreamingAttributeList ReadChannelSettings(ImpHalqInherent& session, int32_t group,
                                           const std::vector<ChannelSetting>& settings);

// ---- The collection ----

// The collection's table: its count, after the hand-written get_Item and get_Name.
#define HALQ_TACH_CHANNELS_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

class LibDsaTachChannels {
public:
    LibDsaTachChannels() = default;
    LibDsaTachChannels(const LibDsaTachChannels&) = delete;
    LibDsaTachChannels& operator=(const LibDsaTachChannels&) = delete;
    virtual ~LibDsaTachChannels() = default;

    // The collection keeps the ownership of the channel.
    virtual LibDsaTachChannel* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_TACH_CHANNELS_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_TACH_CHANNELS_MEMBERS, DSA, LibDsaTachChannels)
    IndexedAccessor<LibDsaTachChannels, const std::string&, LibDsaTachChannel*> Item;
    IndexedAccessor<LibDsaTachChannels, int32_t, std::string> Name;
};

class ImpDsaTachChannels : public LibDsaTachChannels, public ImpDsaCollection {
public:
    // `session` is the ImpDsa root.
    explicit ImpDsaTachChannels(ImpHalqInherent* session);
    ~ImpDsaTachChannels() override;

    // Found by its name, or failing that by the normalised name, without regard to case.
    LibDsaTachChannel* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_TACH_CHANNELS_MEMBERS, DSA)

    // Rebuilds the channels from every card's list; a card whose list cannot be read has none.
    void Populate() override;
    // Deletes every channel in list order and empties the list.
    void Clear() override;

    // Appended to `ids`, in list order: the stream ids of the enabled channels, or of all. A
    // transfer failure ends the walk quietly with the ids found so far.
    void GetEnabledStreamIds(StreamIdList& ids);
    void GetStreamIds(StreamIdList& ids);
    // card address -> stream id -> display name -> setting, for the enabled channels; every
    // card with a channel has an entry.
    ChannelAttributeMap GetChannelAttributes();

    const std::vector<ImpDsaTachChannel*>& Channels() const { return channels; }

private:
    std::vector<ImpDsaTachChannel*> channels;
};

class LibDsaTach {
public:
    LibDsaTach() = default;
    virtual ~LibDsaTach() = default;
    LibDsaTach(const LibDsaTach&) = delete;
    LibDsaTach& operator=(const LibDsaTach&) = delete;

    // Owned by the implementing object.
    LibDsaTachChannels* Channels = nullptr;
};

// `group` is the "tach/" group of the multi-function cards, set by the root's path-prefix
// registration; nothing here reads it.
class ImpDsaTach : public LibDsaTach, public ImpDsaCapability {
public:
    explicit ImpDsaTach(ImpHalqInherent* session);
    ~ImpDsaTach() override;

    std::unique_ptr<ImpDsaTachChannels> channels;
};
