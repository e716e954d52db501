#include "dsa/session/ImpDsaUtility.h"

#include <algorithm>
#include <exception>
#include <map>

#include <boost/thread/locks.hpp>
#include <boost/thread/thread.hpp>

#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModulePoll.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"

namespace {

constexpr int32_t E_UNEXPECTED_RESPONSE = static_cast<int32_t>(0x80047059U);
constexpr int32_t E_MAX_TIME_EXCEEDED = static_cast<int32_t>(0x80042002U);

OperationFrame utilityFrame(std::string_view traceName, Ladder ladder = Ladder::I, bool checkThreadErrors = true)
{
    OperationFrame frame;
    frame.ladder = ladder;
    frame.traceName = traceName;
    frame.checkThreadErrors = checkThreadErrors;
    return frame;
}

// The module's error entry as the driver's message: the code's own template filled from "args".
// A malformed "args" leaves every placeholder empty rather than filling some of them.
std::string EntryMessage(const ErrorStore& errors, int32_t code, const zure::Object& entry)
{
    std::string_view arguments[5];
    const zure::Object::Members& members = entry.members();
    const auto args = members.find("args");
    if (args == members.end() || args->second.kind() != zure::Object::array)
        return errors.formatMessage(code);
    const zure::Object::Elements& elements = args->second.elements();
    for (size_t i = 0; i < elements.size() && i < 5; ++i) {
        if (elements[i].kind() != zure::Object::string)
            return errors.formatMessage(code);
        arguments[i] = elements[i].stringRef();
    }
    return errors.formatMessage(code, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]);
}

} // namespace

int32_t ImpHalqInherentCapabilityUtility::Disable()
{
    TraceOperation(root->functionLogger, "ImpHalqInherentCapabilityUtility::Disable", {});
    return 0;
}

int32_t ImpHalqInherentCapabilityUtility::ErrorQuery(int32_t& errorCode, std::string& errorMessage)
{
    return RunModelOperation(*root, utilityFrame("ImpHalqInherentCapabilityUtility::ErrorQuery", Ladder::Q, false),
                             {}, [&] { QueryNextError(errorCode, errorMessage); });
}

int32_t ImpHalqInherentCapabilityUtility::LockObject()
{
    constexpr std::string_view name = "ImpHalqInherentCapabilityUtility::LockObject";
    return RunModelOperation(*root, utilityFrame(name, Ladder::I, false), {}, [&] {
        throw InternalException(E_IVI_METHOD_NOT_SUPPORTED, root->errorStore.formatMessage(E_IVI_METHOD_NOT_SUPPORTED, name));
    });
}

int32_t ImpHalqInherentCapabilityUtility::UnlockObject()
{
    constexpr std::string_view name = "ImpHalqInherentCapabilityUtility::UnlockObject";
    return RunModelOperation(*root, utilityFrame(name, Ladder::I, false), {}, [&] {
        throw InternalException(E_IVI_METHOD_NOT_SUPPORTED, root->errorStore.formatMessage(E_IVI_METHOD_NOT_SUPPORTED, name));
    });
}

int32_t ImpHalqInherentCapabilityUtility::Reset()
{
    return RunModelOperation(*root, utilityFrame("ImpHalqInherentCapabilityUtility::Reset"), {}, [&] {
        ResetInstrument();
        root->errorStore.clear();
    });
}

int32_t ImpHalqInherentCapabilityUtility::ResetWithDefaults()
{
    return RunModelOperation(*root, utilityFrame("ImpHalqInherentCapabilityUtility::ResetWithDefaults"), {}, [&] {
        // The defaults clear Simulate and the DDS roads; the session keeps the simulation and
        // the roads it was connected with (its data path was set up for them).
        const DriverOptions connected = root->options;
        SetDefaultOptions(root->options);
        root->options.simulate = root->clientManager->simulate;
        root->options.ddsControl = connected.ddsControl;
        root->options.ddsData = connected.ddsData;
        // The response cache follows the restored Cache option, so that get_Cache, which answers
        // from the option block, describes what the HTTP client actually does.
        if (auto* http = dynamic_cast<HTTPClientManager*>(root->clientManager.get()))
            http->setCacheEnabled(root->options.cache);
        ResetInstrument();
        AfterResetWithDefaults();
    });
}

int32_t ImpHalqInherentCapabilityUtility::SelfTest(int32_t& testResult, std::string& testMessage)
{
    return RunModelOperation(*root, utilityFrame("ImpHalqInherentCapabilityUtility::SelfTest"), {}, [&] {
        testResult = 0;
        testMessage = "Self Test Passed.";
    });
}

void ImpHalqInherentCapabilityUtility::QueryNextError(int32_t& errorCode, std::string& errorMessage)
{
    int32_t source = -1;
    NextError(errorCode, errorMessage, source);
}

void ImpHalqInherentCapabilityUtility::DrainErrors(int32_t maxEntriesPerCard)
{
    std::map<int32_t, int32_t> taken;
    for (;;) {
        int32_t code = 0;
        int32_t source = -1;
        std::string message;
        NextError(code, message, source);
        if (code == 0 || ++taken[source] >= maxEntriesPerCard)
            return;
    }
}

void ImpHalqInherentCapabilityUtility::NextError(int32_t& errorCode, std::string& errorMessage, int32_t& source)
{
    source = -1;
    ErrorStore& errors = root->errorStore;
    // The driver's own queues lock themselves; the card scan below is what queryMutex serializes.
    errors.popError(errorCode, errorMessage);
    if (errorCode != 0)
        return;
    errorMessage = errors.formatMessage(0);

    boost::lock_guard<boost::mutex> lock(queryMutex);
    ClientManager* manager = root->clientManager.get();
    if (manager == nullptr || manager->cards.empty())
        return;
    const TextList& cards = manager->cards;
    const std::size_t cardCount = cards.size();
    // A session with fewer cards than an earlier one leaves the cursor past the end.
    if (cardCursor < 0 || static_cast<std::size_t>(cardCursor) >= cardCount)
        cardCursor = 0;

    const int32_t start = cardCursor;
    const std::string* card = nullptr;
    for (;;) {
        const std::string& candidate = cards[static_cast<std::size_t>(cardCursor)];
        if (manager->lnpCards.count(candidate) == 0) {
            zure::Object count;
            manager->getUrl(candidate + "common/error_queue/count", count);
            if (count.toInt() > 0) {
                card = &candidate;
                break;
            }
        }
        AdvanceCardCursor(cardCount);
        if (cardCursor == start)
            return;
    }

    zure::Object entry;
    manager->getUrl(*card + "common/error_queue/next_entry", entry);
    source = cardCursor;
    const zure::Object* code = nullptr;
    if (entry.kind() == zure::Object::object) {
        const auto found = entry.members().find("error_code");
        if (found != entry.members().end() && found->second.kind() == zure::Object::integer)
            code = &found->second;
    }
    if (code == nullptr) {
        errorCode = E_UNEXPECTED_RESPONSE;
        errorMessage = errors.formatMessage(E_UNEXPECTED_RESPONSE);
    } else {
        errorCode = code->toInt();
        errorMessage = EntryMessage(errors, errorCode, entry);
    }
    AdvanceCardCursor(cardCount);
}

InternalException ImpHalqInherentCapabilityUtility::InstrumentErrorFailure()
{
    int32_t code = 0;
    std::string message;
    QueryNextError(code, message);
    // The module answered with a warning status but its queue is already empty: report the
    // warning itself, never code 0, which every client reads as success.
    if (code == 0)
        return InternalException(E_IVI_INSTRUMENT_STATUS, root->errorStore.formatMessage(E_IVI_INSTRUMENT_STATUS));
    return InternalException(code, std::move(message));
}

void ImpHalqInherentCapabilityUtility::AdvanceCardCursor(std::size_t cardCount)
{
    if (cardCount < 2)
        return;
    ++cardCursor;
    if (static_cast<std::size_t>(cardCursor) >= cardCount)
        cardCursor = static_cast<int32_t>(static_cast<std::size_t>(cardCursor) % cardCount);
}

void ImpHalqInherentCapabilityUtility::RaiseInstrumentError(const std::function<void()>& beforeRaise)
{
    std::exception_ptr queryFailure;
    InternalException failure;
    try {
        failure = InstrumentErrorFailure();
    } catch (...) {
        queryFailure = std::current_exception();
    }
    try {
        if (beforeRaise)
            beforeRaise();
    } catch (...) {
    }
    if (queryFailure)
        std::rethrow_exception(queryFailure);
    throw failure;
}

ImpDsaUtility::ImpDsaUtility(ImpDsa* dsaRoot) : ImpHalqInherentCapabilityUtility(dsaRoot), dsa(dsaRoot) {}

int32_t ImpDsaUtility::SelfTest(int32_t& testResult, std::string& testMessage)
{
    // A simulated module has no test to run: it passes as the generic instrument does.
    if (dsa->clientManager && dsa->clientManager->simulate)
        return ImpHalqInherentCapabilityUtility::SelfTest(testResult, testMessage);
    return RunModelOperation(*root, Ladder::M, "ImpDsaUtility::SelfTest", "SelfTest", [&] {
        using std::chrono::nanoseconds;
        testMessage.clear();
        ImpDigitizerSelfTest& selfTest = *dsa->selfTest;
        // The poll lets the driver object's lock go between its reads; a stop from another thread
        // (Abort, Reset) ends it as a test still running at the limit does. Its start and its last
        // look are tries of the poll too, so that a stop they give way to ends the test alike.
        ModulePoll poll(*root);
        poll.Ask([&] { return selfTest.Initiate(); });

        const auto now = [this] { return selfTestClock ? selfTestClock() : std::chrono::steady_clock::now(); };
        nanoseconds remaining = selfTestLimit;
        while (remaining > nanoseconds::zero()) {
            const nanoseconds step = std::min(remaining, selfTestPollInterval);
            const auto before = now();
            poll.Pause(step, selfTestSleep);
            const auto after = now();
            const bool running = poll.Ask([&] { return selfTest.IsRunning(); });
            // At least the step asked for counts as slept, so a sleep that returns early or a
            // clock that stands still cannot keep the wait from ending.
            remaining -= std::max<nanoseconds>(after - before, step);
            if (!running)
                break;
        }
        if (poll.Ask([&] { return selfTest.IsRunning(); }))
            throw InternalException(E_MAX_TIME_EXCEEDED, root->errorStore.formatMessage(E_MAX_TIME_EXCEEDED));
        selfTest.GetStatus(testResult, testMessage);
    });
}

void ImpDsaUtility::ResetInstrument()
{
    // Simulated cards have no module behind them to reset, stream from or read stream ids of, nor
    // has a session of protocol cards alone a configuration service to send it to: only the
    // session's own settings go back, and nothing is sent.
    const bool modules = !dsa->clientManager->simulate && !dsa->clientManager->serviceCards().empty();
    // Counted first, as an Abort is: a wait of another thread that let the lock go ends on the
    // reset, also when a step of it then fails.
    ++dsa->resets;
    ++dsa->stops;
    bool initialized = false;
    dsa->get_Initialized(initialized);
    // The session is laid out again from what the modules answer now; cards that are no longer
    // what it opened are refused before anything is written to them.
    if (modules && initialized) {
        dsa->clientManager->forgetAnswers();
        dsa->cardIdentities.check(*dsa->clientManager, dsa->errorStore);
    }
    // The steps that are model operations of their own end, their work done, with the check of
    // the driver threads' errors: a connection the I/O threads lost before the streams are
    // disconnected below (a module that restarted) is what this reset mends, not a failure of its
    // step. Those errors stay queued (Reset empties the queues after; ResetWithDefaults leaves
    // them to report).
    const auto ownOperation = [](auto&& step) {
        try {
            step();
        } catch (const Corvane::HalqException& failure) {
            if (failure.code != E_HALQDSA_ASYNC_ERROR)
                throw;
        }
    };
    if (initialized) {
        if (dsa->channels)
            ownOperation([&] { dsa->channels->RemoveAllChannelGroups(); });
        if (dsa->boardTemperature)
            ownOperation([&] { dsa->boardTemperature->put_Units(HalqDsaTemperatureUnitsCelsius); });
        if (dsa->dac && dsa->dac->arbitrary)
            dsa->dac->arbitrary->writeSize = ImpDsaDacArbitrary::defaultWriteSize;
        if (dsa->tach && dsa->tach->channels)
            for (ImpDsaTachChannel* channel : dsa->tach->channels->Channels())
                channel->Fifo().DisableStreaming();
        if (dsa->measurement)
            dsa->measurement->rawData = false;
    }
    if (modules)
        dsa->DisableCardStreams();
    if (dsa->streamManager)
        dsa->streamManager->disconnect();
    if (dsa->sync)
        dsa->sync->ResetSyncState();
    if (dsa->streamingData) {
        if (modules)
            dsa->streamingData->StopStreaming();
        dsa->streamingData->ResetStreamingState();
    }
    if (modules) {
        dsa->clientManager->putGroup(dsa->clientManager->commonGroup, "reset", zure::Object(1));
        dsa->EnableMultifunctionStreams();
    }
    dsa->activeCardsDirty = true;
    if (dsa->measurement)
        dsa->measurement->SetCardsChanged();
    if (!modules) {
        // The sync keeps its cards and its reset lines, as the simulated Initialize left them.
        if (dsa->sync)
            dsa->sync->InitializeSync();
        return;
    }
    if (dsa->sync) {
        dsa->sync->MarkGroupsStale();
        dsa->sync->ApplyDefaultLines();
    }
    dsa->AssignStreamIds();
    if (dsa->options.dataReaderEnabled) {
        if (dsa->streamManager && dsa->streamManager->isInitialized())
            dsa->streamManager->connectAnew();
        else if (dsa->options.ddsData)
            dsa->SubscribeDdsData();
        else
            dsa->ConnectDataStreams();
    }
    dsa->get_Initialized(initialized);
    if (initialized && dsa->measurement)
        dsa->measurement->UpdateClientStreamIds();
    if (dsa->options.allowInvalidCal && dsa->calibration)
        dsa->calibration->AllowInvalid();
}
