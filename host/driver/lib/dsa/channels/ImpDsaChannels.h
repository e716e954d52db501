#pragma once

// The collection of analog input channels: one entry per physical channel of every digitizer card,
// then the built-in groups ("ALL" and one per card model, in byte-wise name order), then the
// user's channel groups in the order they were added. Entries are addressed by name.
//
// No lock of its own: every operation runs on the caller's thread under the COM object's lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/session/PropertyDelegate.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class ImpDsa;
class ImpDsaChannel;
class LibDsaChannel;

// Whether a channel listing element names a channel or the "ALL" node: it passes the listing filter
// (IsQualifyingEntry) and IsSafeListingElement.
bool IsChannelListingElement(const std::string& element);

// A valid user channel-group name: 1 to 255 ASCII letters, digits, "-" and "_".
bool IsValidChannelGroupName(const std::string& name);

// The collection's members in slot order, as two tables: the lookups get_Item and get_Name,
// which return their result, sit between them. The group operations and both counts have
// written-out bodies.
#define HALQ_CHANNELS_GROUP_MEMBERS(METHOD, PROPERTY, C)                                                           \
    METHOD(C, AddChannelGroup, ((const std::string&, name))((const std::string&, channels)), BODY, ())             \
    METHOD(C, RemoveChannelGroup, ((const std::string&, name)), BODY, ())                                          \
    METHOD(C, RemoveAllChannelGroups, , BODY, ())
#define HALQ_CHANNELS_COUNT_MEMBERS(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())                                                             \
    PROPERTY(C, NumChannels, int32_t, int32_t, RO, BODY, ())

class LibDsaChannels {
public:
    LibDsaChannels() = default;
    LibDsaChannels(const LibDsaChannels&) = delete;
    LibDsaChannels& operator=(const LibDsaChannels&) = delete;
    virtual ~LibDsaChannels() = default;

    HALQ_MODEL_PURE(HALQ_CHANNELS_GROUP_MEMBERS, DSA)
    // The collection keeps the ownership of the entry.
    virtual LibDsaChannel* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_CHANNELS_COUNT_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_CHANNELS_COUNT_MEMBERS, DSA, LibDsaChannels)
    IndexedAccessor<LibDsaChannels, const std::string&, LibDsaChannel*> Item;
    IndexedAccessor<LibDsaChannels, int32_t, std::string> Name;
};

// Sample rate -> the path it was read from, lowest first; equal rates in the order found.
using SampleRateMap = std::multimap<double, std::string>;
// card base -> stream id -> attribute name -> value.
using ChannelAttributeTable = std::map<std::string, std::map<int32_t, std::map<std::string, zure::Object>>>;

class ImpDsaChannels : public LibDsaChannels, public ImpDsaCollection {
public:
    // `session` is the ImpDsa root.
    explicit ImpDsaChannels(ImpHalqInherent* session);
    // Clear, with its failure dropped.
    ~ImpDsaChannels() override;

    HALQ_MODEL_OVERRIDES(HALQ_CHANNELS_GROUP_MEMBERS, DSA)
    LibDsaChannel* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_CHANNELS_COUNT_MEMBERS, DSA)

    // Rebuilds the entries from the cards of groupIndex. A transfer failure ends it quietly with
    // what was made so far and no built-in group; a malformed reply passes on.
    void Populate() override;
    // Deletes every entry (all of them, even when one deletion throws) and empties the lists;
    // groupIndex is kept.
    void Clear() override;

    // The entry whose name equals `name` or its normalised form, without regard to case; null when
    // there is none. No trace, no connection check.
    ImpDsaChannel* FindEntry(const std::string& name);
    // FindEntry, refusing an unknown name with InternalException 0x80047065.
    ImpDsaChannel& ItemEntry(const std::string& name);

    // ---- Enumerations for the data-stream side: no trace, no connection check; failures pass to
    // the calling operation. Groups are never enumerated. ----

    int32_t GetNumEnabledChannels();
    void GetEnabledStreamIds(StreamIdList& ids);
    void GetStreamIds(StreamIdList& ids);
    // Per card the channel path of its first channel (ending in "/").
    void GetFirstChannelPaths(TextList& paths) { paths = firstChannelPaths; }
    TextList GetFirstChannelPaths() const { return firstChannelPaths; }
    // Per card whose listing has "ALL": its ALL path.
    TextList GetChannelPaths() const { return allPaths; }
    SampleRateMap GetSampleRatesPerCard();
    ChannelAttributeTable GetChannelAttributes();

    ImpDsa& dsa() const;
    const std::vector<ImpDsaChannel*>& Entries() const { return entries; }

    // The collection's address group: one "<card base>channels/" per digitizer card. The same
    // number as `group`.
    int32_t& groupIndex = group;
    // Owned: physical channels first, then built-in groups, then user groups.
    std::vector<ImpDsaChannel*> entries;
    TextList firstChannelPaths;
    TextList allPaths;
    // card number -> number of physical channels of that card.
    std::map<int32_t, int32_t> channelsPerCard;
    // Card numbers whose listing holds an "ALL" element: only their ALL path may stand for
    // all of their channels.
    std::map<int32_t, std::string> allPathOfCard;
    int32_t numChannels = 0;

private:
    // Deletes the entry; a throwing destructor is dropped.
    static void DeleteEntry(ImpDsaChannel* entry) noexcept;
};
