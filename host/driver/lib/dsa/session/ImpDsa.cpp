#include "dsa/session/ImpDsa.h"

#include "common/StreamManager.h"
#include "dsa/session/ImpDsaDriverOperation.h"
#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "transport/ErrorStore.h"
#include "transport/IndependentReads.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_HALQDSA_OPTION_NAME_UNKNOWN = static_cast<int32_t>(0x8004704BU);

struct DriverMessage {
    uint32_t code;
    const char* text;
};

// 0x80041001 is in the error store from the start, so its row never replaces the text there.
constexpr DriverMessage driverMessages[] = {
    {0x80042001U, "Specified channel is not enabled."},
    {0x80042002U, "Maximum time exceeded before the operation completed."},
    {0x80042003U, "Arm source is not set to software arm"},
    {0x80041001U, "Trigger source is not set to software trigger"},
    {0x80042004U, "The multi-record acquisition fetch functions must be used if the number of records to acquire "
                  "is greater than 1."},
};

template <class Step>
void DropFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

template <class Capability>
void DeleteCapability(Capability*& capability) noexcept
{
    Capability* doomed = capability;
    capability = nullptr;
    DropFailure([doomed] { delete doomed; });
}

} // namespace

ImpDsa::ImpDsa() : ImpHalqInherent(std::make_unique<ImpDsaState>())
{
    CreateCapabilities();
    Initialized.owner = static_cast<LibDsa*>(this);
    Initialized.getter = &halqInherent::get_Initialized;
    activeCardsDirty = true;
}

void ImpDsa::CreateCapabilities()
{
    ImpHalqInherent* session = this;
    try {
        identity = new ImpDsaIdentity(session);
        utility = new ImpDsaUtility(this);
        driverOperation = new ImpHalqInherentCapabilityDriverOperation(session);
        platform = new ImpHalqInherentPlatform(session);
        platform->identity = identity;
        alarms = new ImpDsaAlarms(session);
        arm = new ImpDsaArm(session);
        calibration = new ImpDsaCalibration(session);
        channels = new ImpDsaChannels(session);
        configuration = new ImpDsaConfiguration(session);
        dac = new ImpDsaDac(session);
        dio = new ImpDsaDio(session);
        events = new ImpDsaEvents(session);
        measurement = new ImpDsaMeasurement(session);
        referenceOscillator = new ImpDsaReferenceOscillator(session);
        selfTest = new ImpDsaSelfTest(session);
        start = new ImpDsaStart(session);
        storage = new ImpDsaStorage(session);
        streamingData = new ImpDsaStreamingData(session);
        sync = new ImpDsaSync(session);
        tach = new ImpDsaTach(session);
        boardTemperature = new ImpDsaBoardTemperature(session);
        time = new ImpDsaTime(session);
        trigger = new ImpDsaTrigger(session);
    } catch (...) {
        // Everything made so far, newest first.
        DeleteCapability(trigger);
        DeleteCapability(time);
        DeleteCapability(boardTemperature);
        DeleteCapability(tach);
        DeleteCapability(sync);
        DeleteCapability(streamingData);
        DeleteCapability(storage);
        DeleteCapability(start);
        DeleteCapability(selfTest);
        DeleteCapability(referenceOscillator);
        DeleteCapability(measurement);
        DeleteCapability(events);
        DeleteCapability(dio);
        DeleteCapability(dac);
        DeleteCapability(configuration);
        DeleteCapability(channels);
        DeleteCapability(calibration);
        DeleteCapability(arm);
        DeleteCapability(alarms);
        DeleteCapability(platform);
        DeleteCapability(driverOperation);
        DeleteCapability(utility);
        DeleteCapability(identity);
        throw;
    }
}

ImpDsa::~ImpDsa()
{
    // First of all: a sink running on a callback thread may be reading any capability, and the
    // shutdown below already empties their lists.
    if (streamingData)
        streamingData->StopForTeardown();
    DropFailure([this] { ShutdownChildren(); });
    DeleteCapabilities();
}

void ImpDsa::DeleteCapabilities() noexcept
{
    // Each deletion in its own guard: one capability that fails to go must not leak the rest.
    DeleteCapability(utility);
    DeleteCapability(identity);
    DeleteCapability(driverOperation);
    DeleteCapability(platform);
    DeleteCapability(alarms);
    DeleteCapability(arm);
    DeleteCapability(calibration);
    DeleteCapability(channels);
    DeleteCapability(configuration);
    DeleteCapability(dac);
    DeleteCapability(dio);
    DeleteCapability(events);
    DeleteCapability(measurement);
    DeleteCapability(referenceOscillator);
    DeleteCapability(selfTest);
    DeleteCapability(start);
    DeleteCapability(storage);
    DeleteCapability(streamingData);
    DeleteCapability(sync);
    DeleteCapability(tach);
    DeleteCapability(boardTemperature);
    DeleteCapability(time);
    DeleteCapability(trigger);
}

int32_t ImpDsa::Close() { return ImpHalqInherent::Close(); }

int32_t ImpDsa::Initialize(const std::string& resourceName, bool idQuery, bool reset)
{
    return ImpHalqInherent::Initialize(resourceName, idQuery, reset);
}

int32_t ImpDsa::Initialize(const std::string& resourceName, bool idQuery, bool reset,
                           const std::string& optionString)
{
    return ImpHalqInherent::Initialize(resourceName, idQuery, reset, optionString);
}

int32_t ImpDsa::get_Initialized(bool& initialized) { return ImpHalqInherent::get_Initialized(initialized); }

std::vector<std::string> ImpDsa::GetSupportedCardTypes() { return {"mfunc_1_2", "digitizer_1_3"}; }

// A protocol unit names no card type, only a number: the multi-function cards answer 7720, the
// digitizers 7710.
std::vector<std::string> ImpDsa::GetExpectedModuleCodes() { return {"7720", "7710"}; }

void ImpDsa::RegisterDriverMessages()
{
    for (const DriverMessage& message : driverMessages)
        errorStore.addMessage(static_cast<int32_t>(message.code), message.text);
}

void ImpDsa::HandleDriverSetupOption(const std::string& name, const std::string&)
{
    throw InternalException(E_HALQDSA_OPTION_NAME_UNKNOWN, errorStore.formatMessage(E_HALQDSA_OPTION_NAME_UNKNOWN, name));
}

void ImpDsa::BuildCardLists()
{
    digitizerCards.clear();
    multifunctionCards.clear();
    allCards.clear();
    for (const std::string& base : clientManager->cards) {
        // A simulated card is a digitizer, whose channels the session then makes itself.
        if (clientManager->simulate && clientManager->cardTypes[base].empty())
            clientManager->cardTypes[base] = "digitizer_1_3";
        // A card without a type (a protocol card) gets the empty one, here and for every later reader.
        const std::string cardPath = base + clientManager->cardTypes[base] + "/";
        if (cardPath.find("digitizer") != std::string::npos)
            digitizerCards.push_back(cardPath);
        else if (cardPath.find("mfunc") != std::string::npos)
            multifunctionCards.push_back(cardPath);
        allCards.push_back(cardPath);
    }
}

void ImpDsa::RegisterPathPrefixes(bool reset)
{
    try {
        RegisterPathPrefixSteps(reset);
    } catch (const zure::CheckTransfer&) {
        // A module refused: report its first queued error rather than the bare warning status.
        utility->RaiseInstrumentError([this] { ShutdownChildren(); });
    } catch (...) {
        DropFailure([this] { ShutdownChildren(); });
        throw;
    }
}

void ImpDsa::RegisterPathPrefixSteps(bool reset)
{
    ClientManager& clients = *clientManager;
    BuildCardLists();
    CountCardChannels();

    // The client manager's reset dropped the previous session's groups, so a list that is empty
    // now must not leave an old number behind: -1 tells every reader there are no such cards.
    digitizerMeasurementGroup = digitizerCards.empty() ? -1 : clients.createGroup(digitizerCards, "measurement/");
    multifunctionMeasurementGroup =
        multifunctionCards.empty() ? -1 : clients.createGroup(multifunctionCards, "measurement/");
    measurement->digitizerGroup = digitizerMeasurementGroup;
    measurement->multifunctionGroup = multifunctionMeasurementGroup;
    measurement->allCardsGroup = clients.createGroup(allCards, "measurement/");

    sync->syncGroup = clients.createGroup(allCards, "sync/");
    sync->InitializeSync();
    calibration->group = clients.createGroup(allCards, "calibration/");

    cardIdentities.record(clients);
    if (reset && !options.initializedFromIvi)
        utility->ResetInstrument();

    // Simulated cards have no module behind them to set streaming on.
    const bool modules = !clients.simulate;

    if (modules) {
        DisableDigitizerStreams();
        EnableMultifunctionStreams();
        // A DDS stream left on by a program that ended without switching it off is switched off
        // at this session's first Initiate, not here: another program's measurement may still run
        // on it, and a session opened to look at a setting must leave that measurement alone.
        if (options.dataReaderEnabled)
            ddsStreamsMayBeLeftOn = true;
    }

    const TextList common = clients.getAddressGroup(clients.commonGroup);

    struct GroupRow {
        const char* prefix;
        const TextList& cards;
        int32_t& group;
        ImpDsaCollection* fill;
        // The fill starts from the group's listing (GetGroupListing), which can be read ahead.
        bool listed = false;
    };
    const GroupRow rows[] = {
        {"self_test/", common, selfTest->group, nullptr},
        {"storage/", common, storage->group, nullptr},
        {"storage/devices/", common, storage->Devices->group, storage->Devices.get(), true},
        {"start/", allCards, start->group, nullptr},
        {"arm/", allCards, arm->group, nullptr},
        {"configuration/", allCards, configuration->group, nullptr},
        {"trigger/", allCards, trigger->group, nullptr},
        {"reference_oscillator/", allCards, referenceOscillator->group, nullptr},
        {"time/", allCards, time->group, nullptr},
        {"calibration/self/", allCards, calibration->Self->group, nullptr},
        {"calibration/full/", allCards, calibration->Full->group, nullptr},
        {"calibration/full/adjustments/factory/", allCards, calibration->Factory->group, nullptr},
        {"dio/", multifunctionCards, dio->group, nullptr},
        {"tach/", multifunctionCards, tach->group, nullptr},
        {"dac/", multifunctionCards, dac->group, nullptr},
        {"dac/arbitrary/", multifunctionCards, dac->arbitrary->group, nullptr},
        {"trigger/sources/", allCards, trigger->sources->group, trigger->sources.get(), true},
        {"arm/sources/", allCards, arm->sources->group, arm->sources.get(), true},
        {"events/", allCards, events->group, events, true},
        {"calibration/internal_references/", allCards, calibration->InternalReferences->group,
         calibration->InternalReferences.get(), true},
        {"alarms/", digitizerCards, alarms->group, alarms},
        {"dio/channels/", allCards, dio->channels->group, dio->channels.get()},
        {"tach/channels/", allCards, tach->channels->group, tach->channels.get()},
        {"channels/", digitizerCards, channels->group, channels, true},
        {"dac/channels/", multifunctionCards, dac->channels->group, dac->channels.get(), true},
    };
    // The groups first, then the fills in the table's order. The listings the fills start from
    // need no answer of one another, so they are read in one round rather than one a fill.
    std::vector<int32_t> listedGroups;
    for (const GroupRow& row : rows) {
        row.group = clients.createGroup(row.cards, row.prefix);
        // The board temperature reads "common/" itself, right after the self-test group.
        if (&row.group == &selfTest->group)
            boardTemperature->group = clients.commonGroup;
        if (&row.group == &dac->arbitrary->group) {
            dac->arbitrary->waveformGroup = row.group;
            dac->arbitrary->sequenceGroup = row.group;
        }
        if (row.fill && row.listed)
            listedGroups.push_back(row.group);
    }
    {
        const ListingsAhead listings(clients, listedGroups);
        for (const GroupRow& row : rows)
            if (row.fill)
                row.fill->Populate();
    }

    if (modules && options.initializedFromIvi && reset)
        AssignStreamIds();

    {
        const ImpDsaMeasurement::StreamIdsKept clientIds(*measurement);
        measurement->CreateDataClient();
        streamingData->CreateDataReader();
    }
    measurement->sampling->BuildAddressGroups();

    ResetActiveCards();
    activeCardsDirty = true;
}

SamplingChannelPaths ImpDsa::GetSamplingChannelPaths()
{
    return {dac->channels->GetFirstChannelPaths(), channels->GetChannelPaths(),
            dio->channels->GetSamplingChannelPaths(), dac->channels->GetChannelPaths()};
}

void ImpDsa::ShutdownChildren()
{
    // The modules stop streaming the tach FIFOs, and a Read waiting on one returns. Each FIFO in
    // its own guard: one module that fails to answer must not leave the later ones flushing.
    if (isInitialized() && tach) {
        for (ImpDsaTachChannel* channel : tach->channels->Channels())
            DropFailure([channel] { channel->Fifo().DisableStreaming(); });
    }
    if (streamManager) {
        streamManager->clearSubscriptions();
        streamManager->stopDiskStreaming();
        streamManager->disconnect();
        streamManager->clearSubscriptions();
        streamManager->stopDiskStreaming();
        streamManager->releaseBuffers();
        streamManager->disconnect();
    }
    ClearDdsQueues();
    channels->Clear();
    trigger->sources->Clear();
    arm->sources->Clear();
    events->Clear();
    dio->channels->Clear();
    tach->channels->Clear();
    dac->channels->Clear();
    calibration->InternalReferences->Clear();
    alarms->Clear();
    storage->Devices->Clear();
    ResetActiveCards();
    measurement->multifunctionGroup = -1;
}

std::string ImpDsa::GetEnumDisplayText(const std::string& attributeName, int32_t value)
{
    // Readers on several threads see either no table or the whole one: the build runs once, and
    // every lookup waits for it.
    std::call_once(enumDisplayTableOnce, [this] { BuildEnumDisplayTable(); });
    const auto attribute = enumDisplayTable.find(attributeName);
    if (attribute == enumDisplayTable.end())
        return std::string();
    const auto text = attribute->second.find(value);
    return text == attribute->second.end() ? std::string() : text->second;
}
