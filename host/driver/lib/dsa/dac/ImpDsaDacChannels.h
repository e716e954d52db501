#pragma once

// The DAC channels of the session's multi-function cards: one channel per entry that a card lists
// under "dac/channels/", named "<card number>!<entry>", in listing order card by card. Filled when
// the root registers its path prefixes, emptied when the session closes.
//
// No lock of its own: the lists change only in Populate and Clear, which the root runs during
// initialization, close and destruction.

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"

class ImpDsaDacChannel;
class LibDsaDacChannel;

// The members of the collection that have the row shape, after get_Item and get_Name.
#define HALQ_DAC_CHANNELS_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

class LibDsaDacChannels {
public:
    LibDsaDacChannels() = default;
    LibDsaDacChannels(const LibDsaDacChannels&) = delete;
    LibDsaDacChannels& operator=(const LibDsaDacChannels&) = delete;
    virtual ~LibDsaDacChannels() = default;

    // The collection keeps the ownership of the channel.
    virtual LibDsaDacChannel* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_DAC_CHANNELS_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_CHANNELS_MEMBERS, DSA, LibDsaDacChannels)
    IndexedAccessor<LibDsaDacChannels, const std::string&, LibDsaDacChannel*> Item;
    IndexedAccessor<LibDsaDacChannels, int32_t, std::string> Name;
};

class ImpDsaDacChannels : public LibDsaDacChannels, public ImpDsaCollection {
public:
    // `session` is the ImpDsa root.
    explicit ImpDsaDacChannels(ImpHalqInherent* session);
    // Clear, with its failure dropped.
    ~ImpDsaDacChannels() override;

    // Found by its name, or failing that by the normalised name, without regard to case.
    LibDsaDacChannel* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_DAC_CHANNELS_MEMBERS, DSA)

    // Rebuilds the channels from one listing read of `group`. A transfer failure ends it quietly
    // (no multi-function card: no channel); a listing that is not an array of texts passes on.
    void Populate() override;
    // Empties both path lists, then deletes every channel in list order.
    void Clear() override;

    // The path of each card's "DAC1" channel, in creation order.
    TextList GetFirstChannelPaths() const { return firstChannelPaths; }
    // The path of every channel, in creation order.
    TextList GetChannelPaths() const { return channelPaths; }
    const std::vector<ImpDsaDacChannel*>& Channels() const { return channels; }

private:
    std::vector<ImpDsaDacChannel*> channels;
    TextList firstChannelPaths;
    TextList channelPaths;
};
