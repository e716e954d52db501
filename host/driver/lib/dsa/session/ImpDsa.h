#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/calibration/ImpDsaCalibration.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/dac/ImpDsaDac.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/CardIdentities.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/storage/ImpDsaBoardTemperature.h"
#include "dsa/storage/ImpDsaConfiguration.h"
#include "dsa/storage/ImpDsaStorage.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"
#include "streaming/ImpDsaStreamingData.h"
#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaStart.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/sync/ImpDsaTime.h"
#include "transport/ZureObject.h"

class ImpDsaIdentity;
class ImpDsaUtility;
class ImpHalqInherentCapabilityDriverOperation;
class ImpHalqInherentPlatform;

// What the COM layer reaches of the instrument model: the session operations and the capability
// objects. The root owns the capability objects; they are null only while it is being built.
class LibDsa : public halqInherent {
public:
    LibDsa() = default;
    LibDsa(const LibDsa&) = delete;
    LibDsa& operator=(const LibDsa&) = delete;

    // In construction order.
    ImpDsaIdentity* identity = nullptr;
    ImpDsaUtility* utility = nullptr;
    ImpHalqInherentCapabilityDriverOperation* driverOperation = nullptr;
    ImpHalqInherentPlatform* platform = nullptr;
    ImpDsaAlarms* alarms = nullptr;
    ImpDsaArm* arm = nullptr;
    ImpDsaCalibration* calibration = nullptr;
    ImpDsaChannels* channels = nullptr;
    ImpDsaConfiguration* configuration = nullptr;
    ImpDsaDac* dac = nullptr;
    ImpDsaDio* dio = nullptr;
    ImpDsaEvents* events = nullptr;
    ImpDsaMeasurement* measurement = nullptr;
    ImpDsaReferenceOscillator* referenceOscillator = nullptr;
    ImpDsaSelfTest* selfTest = nullptr;
    ImpDsaStart* start = nullptr;
    ImpDsaStorage* storage = nullptr;
    ImpDsaStreamingData* streamingData = nullptr;
    ImpDsaSync* sync = nullptr;
    ImpDsaTach* tach = nullptr;
    ImpDsaBoardTemperature* boardTemperature = nullptr;
    ImpDsaTime* time = nullptr;
    ImpDsaTrigger* trigger = nullptr;

    // Read-only; empty until the root is built.
    PropertyDelegate<halqInherent, bool> Initialized;
};

// The root of the instrument model: the session, the capability objects, the card lists the
// address groups are made from, and the data-stream bookkeeping.
//
// No lock of its own: everything runs under the COM driver object's lock, except
// GetEnumDisplayText, which file writers may call from their own threads.
class ImpDsa : public LibDsa, public ImpHalqInherent, public SamplingChannelSource {
public:
    ImpDsa();
    // Shuts the model down and deletes every capability object; a deletion that throws does not
    // keep the others from being deleted. Nothing escapes.
    ~ImpDsa() override;

    int32_t Close() override;
    int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset) override;
    int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset,
                       const std::string& optionString) override;
    int32_t get_Initialized(bool& initialized) override;

    // Session hooks.
    std::vector<std::string> GetSupportedCardTypes() override;
    // The module codes the protocol units of the supported card types report, in the same order.
    std::vector<std::string> GetExpectedModuleCodes() override;
    void RegisterDriverMessages() override;
    // Always refuses with 0x8004704B naming the option.
    void HandleDriverSetupOption(const std::string& name, const std::string& value) override;
    void RegisterPathPrefixes(bool reset) override;
    void ShutdownChildren() override;
    bool SupportsDdsData() override { return true; }

    // The channel addresses the measurement sampling builds its groups from, as the channel
    // collections last built them.
    SamplingChannelPaths GetSamplingChannelPaths() override;

    // Card paths (base + type + "/") sorted from the client manager's cards.
    void BuildCardLists();

    // ---- Data-stream set-up. None of these traces or translates: failures pass to the caller's
    // frame. ----

    // Card paths with something to stream; rebuilt only while activeCardsDirty is set.
    TextList GetActiveCards();
    // Empties the active cards and makes the measurement and sync objects rebuild theirs.
    void ResetActiveCards();
    // What an enabled state or a loaded configuration changed: the active cards and the groups of
    // the measurement and the sync are rebuilt when next used. Called from channel calls on any
    // thread.
    void MarkActiveCardsStale();
    StreamIdList GetEnabledStreamIds();
    // Ids of a comma-separated channel list: analog and DIO ids ascending (signed), then every
    // measurement stream.
    StreamIdList GetChannelListStreamIds(const std::string& list);
    // Drains the driver's and the modules' error queues through the Utility's error query, at
    // most maxDrainedErrorsPerCard entries from any one card (or from the driver's own queues).
    void ClearInstrumentErrors();
    static constexpr int32_t maxDrainedErrorsPerCard = 1000;
    void EnableDigitizerStreams();
    void DisableDigitizerStreams();
    // As cardStreamsMayBeOn, for the switch these two write.
    std::atomic<bool> digitizerStreamsMayBeOn{false};
    // The multi-function cards' streams are on from the open and every reset: their tach and DIO
    // packets flow before any measurement.
    void EnableMultifunctionStreams();
    void DisableMultifunctionStreams();
    // As digitizerStreamsMayBeOn, for the switch these two write.
    std::atomic<bool> multifunctionStreamsMayBeOn{false};
    // "flush_records" / "flush_packets" on while streaming or a storage device is enabled.
    void UpdateFlushRecords();
    void CountCardChannels();
    void AssignStreamIds();
    // Writes stream ids (AssignStreamIds: every card's at once) in one multi-URL write; with no
    // id to write it sends nothing (an empty write would fail as "empty arguments").
    void WriteStreamIds(const TextList& urls, const ValueList& ids);
    // Reads each card's slot and instance back from the ids the modules carry, and rebuilds the
    // card map from them. Two cards with one key are refused (0x80044000): one of them would
    // get no card engine.
    void UpdateCardNumbers();
    // The ids ConnectDataStreams hands to the stream manager: every analog, DIO and measurement
    // stream, then every tach channel.
    StreamIdList GetConnectStreamIds();
    void ConnectDataStreams();
    void SubscribeDdsData();

    // ---- Streaming-file attributes ----

    // The display text of an enumeration value, "" when the name or value is unknown. The table
    // is built once, on first use, by whichever thread gets there first.
    std::string GetEnumDisplayText(const std::string& attributeName, int32_t value);
    // Fills enumDisplayTable (body beside the attribute collector, in
    // StreamingFileAttributeTables.cpp). Called once, under enumDisplayTableOnce.
    void BuildEnumDisplayTable();
    // card path -> attribute name -> value, for every active card (body in
    // StreamingFileAttributeTables.cpp).
    std::map<std::string, std::map<std::string, zure::Object>> GetInstrumentAttributes();

    // What the cards were as the session opened them; Reset checks them.
    CardIdentities cardIdentities;
    TextList digitizerCards;
    TextList multifunctionCards;
    TextList allCards;
    // card base address -> number of data streams the stream manager expects of it.
    std::map<std::string, int32_t> channels_per_card;
    // Raised by channel calls on any thread (session/StaleFlag.h).
    std::atomic<bool> activeCardsDirty{true};
    TextList activeCards;
    int32_t digitizerMeasurementGroup = -1;
    int32_t multifunctionMeasurementGroup = -1;
    std::map<std::string, std::map<int32_t, std::string>> enumDisplayTable;

private:
    void CreateCapabilities();
    void DeleteCapabilities() noexcept;
    void RegisterPathPrefixSteps(bool reset);
    void WriteStreamEnable(const TextList& cardPaths, bool enable);
    // Sets a card's slot, instance and key from a stream id the card carries.
    void SetCardNumbers(const std::string& cardBase, int32_t streamId);
    // Empties the DDS data path's sample queues, when the session has one.
    void ClearDdsQueues();

    std::once_flag enumDisplayTableOnce;
};

// Stream ids: bits 16-23 the slot, 8-15 the instance. Computed in unsigned 32-bit arithmetic and
// only then taken as signed, so that carries and bit 31 wrap instead of overflowing.
int32_t AnalogStreamId(int32_t slot, int32_t inst, uint32_t channelNumber);
// The id put together again from bits 16-23, bits 8-15 and its other bits: the id itself. The
// stream-id set-up writes ids in this form and the streaming files' per-channel maps key by it.
int32_t NormalizeStreamId(int32_t id);
// `position` counts from 0 among the DIO entries that receive an id.
int32_t DioStreamId(int32_t slot, int32_t inst, uint32_t position);
// Tach, DAC and measurement streams keep the low byte the module reports.
int32_t ReportedStreamId(int32_t slot, int32_t inst, int64_t reported);
// The decimal number of all digits of a channel name in order ("CH12" -> 12); wraps modulo 2^32.
uint32_t ChannelNumberOfName(const std::string& name);
// The card data streams up for an output or a FIFO of one card: the engines made when none are yet
// (only the model root makes them; a bare session has none), else a lost connection made again.
void BringUpDataStreams(ImpHalqInherent& session);
