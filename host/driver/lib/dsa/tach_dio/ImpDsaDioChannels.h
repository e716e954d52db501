#pragma once

// The DIO capability of the model root and its channel collection: one ImpDsaDioChannel per port
// that a card lists under "dio/channels/", named "<card number>!<entry>", cards in the order of
// the client manager's card list. A card that answers "dio/" but whose list cannot be read gets
// one channel "<card number>!DIO" on its "dio/" address. Filled when the root registers its path
// prefixes, emptied when the session closes.
//
// No lock of its own: the lists change only in Populate and Clear, which the root runs during
// initialization, close and destruction.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/session/StreamingFileAttributes.h"
#include "transport/ClientManager.h"

class ImpDsaDioChannel;
class LibDsaDioChannel;

// The collection's table: its count, after the hand-written get_Item and get_Name.
#define HALQ_DIO_CHANNELS_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

class LibDsaDioChannels {
public:
    LibDsaDioChannels() = default;
    LibDsaDioChannels(const LibDsaDioChannels&) = delete;
    LibDsaDioChannels& operator=(const LibDsaDioChannels&) = delete;
    virtual ~LibDsaDioChannels() = default;

    // The collection keeps the ownership of the channel.
    virtual LibDsaDioChannel* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_DIO_CHANNELS_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DIO_CHANNELS_MEMBERS, DSA, LibDsaDioChannels)
    IndexedAccessor<LibDsaDioChannels, const std::string&, LibDsaDioChannel*> Item;
    IndexedAccessor<LibDsaDioChannels, int32_t, std::string> Name;
};

class ImpDsaDioChannels : public LibDsaDioChannels, public ImpDsaCollection {
public:
    // `session` is the ImpDsa root.
    explicit ImpDsaDioChannels(ImpHalqInherent* session);
    ~ImpDsaDioChannels() override;

    // Found by its name, or failing that by the normalised name, without regard to case.
    LibDsaDioChannel* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_DIO_CHANNELS_MEMBERS, DSA)

    // The same search as get_Item without its trace and connection check, for the root's own
    // look-ups; an unknown name is InternalException 0x80047065.
    ImpDsaDioChannel& Lookup(const std::string& name);

    // Rebuilds the channels and the sampling list from the client manager's cards.
    void Populate() override;
    // Deletes every channel in list order; the sampling list stays until the next rebuild.
    void Clear() override;

    // Appended to `ids`, in list order: the ids of the reporting channels, or of all channels
    // but those without an id (2147483647). An unreadable id is -1 and stays in the list.
    void GetEnabledStreamIds(StreamIdList& ids);
    void GetStreamIds(StreamIdList& ids);
    // card address -> stream id -> display name -> setting, for the reporting channels on the
    // root's active cards; every active card has an entry.
    ChannelAttributeMap GetSamplingAttributes();
    // The base addresses of the channels whose "sampling/" lists something, in creation order.
    TextList GetSamplingChannelPaths() const { return samplingPaths; }

    const std::vector<ImpDsaDioChannel*>& Channels() const { return channels; }

private:
    std::vector<ImpDsaDioChannel*> channels;
    TextList samplingPaths;
};

class LibDsaDio {
public:
    LibDsaDio() = default;
    virtual ~LibDsaDio() = default;
    LibDsaDio(const LibDsaDio&) = delete;
    LibDsaDio& operator=(const LibDsaDio&) = delete;

    // Owned by the implementing object.
    LibDsaDioChannels* Channels = nullptr;
};

// `group` is the "dio/" group of the multi-function cards, set by the root's path-prefix
// registration; nothing here reads it.
class ImpDsaDio : public LibDsaDio, public ImpDsaCapability {
public:
    explicit ImpDsaDio(ImpHalqInherent* session);
    ~ImpDsaDio() override;

    std::unique_ptr<ImpDsaDioChannels> channels;
};
