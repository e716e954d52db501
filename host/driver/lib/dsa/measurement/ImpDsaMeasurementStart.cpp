#include <map>
#include <string>
#include <utility>

#include "common/DDSDataReceiver.h"
#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModulePoll.h"
#include "dsa/sync/ImpDsaSync.h"
#include "transport/DDSDataTypes.h"
#include "transport/dds/DDSClientManager.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

ImpDsa& DsaRoot(ImpHalqInherent* session) { return *static_cast<ImpDsa*>(session); }

[[noreturn]] void RaiseInternal(ImpHalqInherent& session, const std::string& argument)
{
    throw InternalException(E_HALQDSA_INTERNAL, session.errorStore.formatMessage(E_HALQDSA_INTERNAL, argument));
}

[[noreturn]] void RaiseLanConflict(ImpHalqInherent& session, const std::string& setting, const std::string& value)
{
    throw InternalException(E_HALQDSA_CONFIGURATION_CONFLICT,
                            session.errorStore.formatMessage(E_HALQDSA_CONFIGURATION_CONFLICT, "CoordinationLine",
                                                             "LAN", setting, value));
}

// The stream manager's hold on the measurement's streams (StreamManager::holdMeasurementStreams)
// for an Initiate: released before the card streams are switched on, or however Initiate ends.
class MeasurementStreamsHeld {
public:
    explicit MeasurementStreamsHeld(StreamManager& streams) : streams_(streams) { streams_.holdMeasurementStreams(); }
    ~MeasurementStreamsHeld() { release(); }
    MeasurementStreamsHeld(const MeasurementStreamsHeld&) = delete;
    MeasurementStreamsHeld& operator=(const MeasurementStreamsHeld&) = delete;
    void release()
    {
        if (std::exchange(held_, false))
            streams_.releaseMeasurementStreams();
    }

private:
    StreamManager& streams_;
    bool held_ = true;
};

} // namespace

// ---- Start checks ----

bool ImpDsaMeasurement::UsesLanCoordination() { return DsaRoot(root).sync->UsesLanCoordination(); }

bool ImpDsaMeasurement::UsesLineCoordination() { return DsaRoot(root).sync->UsesLineCoordination(); }

bool ImpDsaMeasurement::UsesMixedCoordination() { return DsaRoot(root).sync->NeedsCoordinationMaster(); }

void ImpDsaMeasurement::CheckStartConditions()
{
    if (!UsesLanCoordination())
        return;
    if (root->GetControllerTimeSource() != 3)
        RaiseLanConflict(*root, "Controller's Time Source", "not PTP");
    if (static_cast<uint32_t>(root->GetPtpDomain()) > 127U)
        RaiseLanConflict(*root, "PTP Domain", "inconsistent or invalid");
    if (static_cast<uint32_t>(root->GetLxiDomain()) > 255U)
        RaiseLanConflict(*root, "LXI Domain", "inconsistent or invalid");
    std::string source;
    DsaRoot(root).start->LibDsaStart::Source.get(source);
    if (source != "Immediate" && source != "Software")
        RaiseLanConflict(*root, "Start Source", source);
}

TextList ImpDsaMeasurement::PrepareSync()
{
    const TextList active = GetActiveCards();
    if (active.empty())
        RaiseInternal(*root, "Failed to synchronize: No channels enabled");
    ImpDsaSync& sync = *DsaRoot(root).sync;
    TextList leads = sync.PrepareCoordination();
    if (!sync.AreCardsSynchronized())
        sync.SynchronizeThroughLine();
    return leads;
}

// ---- Initiate and Abort ----

int32_t ImpDsaMeasurement::Initiate()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaMeasurement::Initiate", "Initiate", [&] {
        ClientManager& clients = *root->clientManager;
        // A simulated measurement has no module to start: it is complete at once.
        if (clients.simulate)
            return;
        StreamManager& streams = *root->streamManager;
        const DriverOptions& options = root->options;

        CheckStartConditions();

        // DDS data first, as Read takes it: a session object that read over the data ports
        // before keeps its stream manager set up.
        if (options.dataReaderEnabled) {
            if (options.ddsData) {
                SubscribeDdsData();
            } else if (streams.isInitialized()) {
                if (!streams.isConnected()) {
                    // The modules may have been numbered otherwise since the engines were made
                    // (a session opened again without reset).
                    UpdateCardNumbers();
                    streams.connect();
                }
            } else {
                ConnectDataStreams();
            }
        }

        // The coordination is asked for again after its preparation (the reference card, the
        // followers' start): what the preparation read of the sources and did not write since
        // answers it.
        const ImpDigitizerSync::SourceCardsKept sourceCards(*DsaRoot(root).sync);
        const TextList leadCards = PrepareSync();

        UpdateGroups();
        const TextList starts = startGroup >= 0 ? clients.getAddressGroup(startGroup) : TextList();

        if (multifunctionGroup >= 0)
            clients.putGroup(multifunctionGroup, "clear_buffer", zure::Object(0));

        // A measurement that still runs keeps sending its records: the cards stop, and what they
        // sent before that arrives after the queues are emptied. A record handed out after this
        // Initiate belongs to the new measurement, so those are dropped until its streams are on.
        // Every card's stream goes off for that: a card whose stream stayed on would send the new
        // measurement's first records while they are dropped (a multi-function card's, on from the
        // open, as soon as it starts). Over DDS data the data ports carry no records.
        MeasurementStreamsHeld held(streams);
        ImpDsa& dsa = DsaRoot(root);
        const bool multifunctionOn =
            dsa.multifunctionStreamsMayBeOn && options.dataReaderEnabled && !options.ddsData;
        const bool streamsMayBeOn = root->cardStreamsMayBeOn || dsa.digitizerStreamsMayBeOn || multifunctionOn;
        if (root->cardStreamsMayBeOn) {
            root->DisableCardStreams();
            // Over the data ports that is every card's switch, the multi-function cards' too.
            if (!root->ddsDataReceiver)
                dsa.multifunctionStreamsMayBeOn = false;
        }
        if (dsa.digitizerStreamsMayBeOn)
            dsa.DisableDigitizerStreams();
        if (multifunctionOn && dsa.multifunctionStreamsMayBeOn)
            dsa.DisableMultifunctionStreams();
        if (root->ddsStreamsMayBeLeftOn)
            root->DisableDdsStreams();
        // A card whose stream goes off still sends the records it had built, as fast as its link
        // takes them: on a link slower than the measurement that is a buffer's worth, which would
        // arrive long after the hold below ends. Its connection takes them with it: every card's
        // data connection opens again, all within one wait. The stream-id reads go on meanwhile:
        // they need neither the stream manager nor the data connections. Made after `held`, the
        // reopen is joined before the hold's release touches the cards, however Initiate ends.
        StreamManager::ReopenAside reopen;
        if (streamsMayBeOn && options.dataReaderEnabled && !options.ddsData && streams.isConnected())
            reopen = streams.reopenConnectionsAside();
        StreamIdList enabledIds;
        StreamIdList digitizerIds;
        try {
            const StreamIdsKept keptIds(*this);
            enabledIds = GetEnabledDataStreamIds();
            digitizerIds = GetDigitizerStreamIds();
        } catch (...) {
            // The reopen's failure comes first: it began before the reads.
            reopen.finish();
            throw;
        }
        reopen.finish();
        streams.setEnabledStreams(std::move(enabledIds));
        streams.setSecondaryStreams(std::move(digitizerIds));
        streams.clearSubscriptions();

        streams.unscaled.exchange(rawData);
        if (ddsReceiver) {
            ddsReceiver->raw.exchange(rawData ? 1 : 0);
            // As the data port queues above: what an earlier measurement sent and no Read took
            // goes before the cards start, so that no Read hands it out as this measurement's.
            // What the modules wrote before their streams went off and is still on its way goes
            // as it comes: every reply above came after it.
            if (const auto* dds = dynamic_cast<const DDSClientManager*>(&clients); dds && dds->replyTimes())
                ddsReceiver->admitWrittenAfter(*dds->replyTimes());
            ddsReceiver->clearQueues();
        }

        if (streams.diskManager().m_running.load()) {
            streams.diskManager().restart();
            WriteStreamingFileAttributes();
        }

        std::string referenceCard = starts.empty() ? std::string() : starts.front();
        if (UsesMixedCoordination() && !leadCards.empty())
            referenceCard = leadCards.front();
        const std::string referenceHost = GetCardHost(referenceCard);

        const bool hasDds = root->ddsDataReceiver != nullptr;
        TextList leads;
        TextList followers;
        TextList sameHostFollowers;
        TextList otherHostFollowers;
        TextList statePaths;
        std::map<std::string, std::vector<std::string>> ddsStarts;
        for (const std::string& path : starts) {
            if (StartsWithAny(path, leadCards)) {
                leads.push_back(path + "initiate");
            } else {
                followers.push_back(path + "initiate");
                if (path.find(referenceHost) != std::string::npos)
                    sameHostFollowers.push_back(path + "initiate");
                else
                    otherHostFollowers.push_back(path + "initiate");
                const std::string base = clients.getCardAddress(path);
                const auto type = clients.cardTypes.find(base);
                if (type != clients.cardTypes.end() && type->second.find("digitizer") != std::string::npos)
                    statePaths.push_back(path + "state");
            }
            if (hasDds) {
                const std::string base = clients.getCardAddress(path);
                const auto name = clients.cardSlotNames.find(base);
                ddsStarts[GetHost(base)].push_back(name != clients.cardSlotNames.end() ? name->second
                                                                                        : std::string());
            }
        }

        // Followers wait for a lead card's start: with no lead card among the cards to start,
        // every follower would wait forever while Initiate reported success. Refused before any
        // card is told to start.
        if (leads.empty())
            RaiseInternal(*root, "Failed to synchronize: No lead card among the active cards");

        // Only the hosts told to publish make the records: one without a card in the measurement
        // would hold every record back.
        if (ddsReceiver) {
            std::vector<std::string> measuringHosts;
            for (const auto& entry : ddsStarts)
                measuringHosts.push_back(entry.first);
            ddsReceiver->setTakingPart(measuringHosts);
        }
        for (const auto& [host, names] : ddsStarts) {
            try {
                clients.putUrl(host + "/dds_initiate_cards", zure::Object(JoinStrings(names)));
            } catch (const zure::CheckTransfer& failure) {
                // A module error reply passes on as a plain transfer failure.
                throw zure::BadTransfer(failure);
            } catch (const zure::BadTransfer& failure) {
                // Anything else as it is: an exchange given up for a stop or the caller's time
                // keeps what it is, so that the call ends with that stop's or time's result.
                if (IsAllNotFound(failure))
                    continue;
                throw;
            }
        }

        if (!followers.empty()) {
            const SampleRateMap rates = DsaRoot(root).channels->GetSampleRatesPerCard();
            if (!UsesLanCoordination()) {
                clients.putUrlsValue(followers, zure::Object(false));
            } else if (UsesLineCoordination() && UsesMixedCoordination()) {
                if (!otherHostFollowers.empty())
                    clients.putUrlsValue(otherHostFollowers, zure::Object(true));
                if (!sameHostFollowers.empty())
                    clients.putUrlsValue(sameHostFollowers, zure::Object(false));
            } else {
                clients.putUrlsValue(followers, zure::Object(true));
            }
            if (!rates.empty()) {
                double rate = rates.begin()->first;
                const std::string& ratePath = rates.begin()->second;
                if (rate <= 0)
                    rate = 1;
                if (StartsWithAny(ratePath, leadCards)) {
                    ModulePoll(*root).Pause(ModulePoll::Seconds(1.0 / rate));
                } else if (!WaitForFiltersSettled(statePaths, 0.5 / rate)) {
                    // Every follower already runs, multi-function cards included.
                    clients.putGroup(allCardsGroup, "abort", zure::Object());
                    RaiseInternal(*root, "Timed out waiting for filters to settle");
                }
            }
        }

        clients.putUrlsValue(leads, zure::Object(true));
        held.release();
        // Only now: a card still holding records it was told to send for an earlier measurement
        // (a Read whose connection broke) sends them as soon as its stream is on, and its start
        // is what drops them. Enabled before the start, they would arrive after the queues were
        // emptied above and be read as this measurement's; the new records wait in the card.
        if (options.dataReaderEnabled)
            root->EnableCardStreams();
    });
}

int32_t ImpDsaMeasurement::Abort()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaMeasurement::Abort", "Abort",
                             [&] {
                                 // Counted first: a wait that let the lock go ends on the stop,
                                 // also when the cards then refuse it.
                                 ++stops;
                                 if (root->clientManager->simulate)
                                     return;
                                 root->clientManager->putGroup(allCardsGroup, "abort", zure::Object());
                                 // The DDS stream routes the cards' records away from their data
                                 // ports, for this session and every later one: the session that
                                 // switched it on switches it off with its measurement.
                                 if (root->ddsDataReceiver && root->cardStreamsMayBeOn)
                                     root->DisableCardStreams();
                             });
}
