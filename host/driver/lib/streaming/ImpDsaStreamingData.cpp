/*
 * Binds the generic streaming work to the ImpDsa root and keeps the registry of callback
 * registrations. Registering creates a client queue that stays closed and unsubscribed; each
 * streaming period then reopens it and starts a thread on it, and the base class's stop joins that
 * thread and retires the queue. Both registry operations pass through one frame that refuses them
 * while streaming, so the registry does not change under a running period. Reset and teardown stop
 * the callback threads before they touch anything those threads use. The remaining hooks forward
 * to the root or its measurement, channel, calibration and self-test objects.
 */
#include "streaming/ImpDsaStreamingData.h"

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

// The cast is needed because the literal exceeds the int32_t range: 0x80047010 becomes
// -2147192816, negative like every failure code here.
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int32_t E_IVI_METHOD_NOT_SUPPORTED_CODE = static_cast<int32_t>(0x80047011U);
constexpr int32_t E_IVI_NULL_POINTER = static_cast<int32_t>(0x80047058U);

[[noreturn]] void Refuse(ImpHalqInherent& session, int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                         std::string_view a3 = {})
{
    throw InternalException(code, session.errorStore.formatMessage(code, a1, a2, a3));
}

// The frame of both registry operations: "&callback" logged, then the checks shared by both.
template <class Body>
int32_t RunRegistryOperation(ImpDsaStreamingData& object, std::string_view traceName, std::string_view key,
                             LibDsaStreamingCallback* callback, Body&& body)
{
    // The checks run inside the operation's lambda, so a refusal is thrown through
    // RunModelOperation like a failure of the body. Their order decides the code: a null callback
    // passed while streaming reports E_HALQDSA_ALREADY_STREAMING, not the null pointer.
    ImpHalqInherent& session = *object.root;
    const bool traced = session.functionLogger.isOpen();
    if (traced)
        session.functionLogger.addPointerArgument("&callback", callback);
    return RunModelOperation(session, OperationFrame{Ladder::M, traced ? traceName : std::string_view(), key}, {},
                             [&] {
        if (object.streamingEnabled.load())
            Refuse(session, E_HALQDSA_ALREADY_STREAMING);
        if (callback == nullptr)
            Refuse(session, E_IVI_NULL_POINTER, traceName, "&callback");
        if (session.ddsDataReceiver != nullptr)
            Refuse(session, E_IVI_METHOD_NOT_SUPPORTED_CODE, key);
        if (!session.options.dataReaderEnabled)
            Refuse(session, E_HALQDSA_DATA_READER_DISABLED, key);
        body();
    });
}

// The nine delegates, each bound to this object's get_ and put_ operation.
void BindDelegates(LibDsaStreamingData& face)
{
    using Ops = LibDsaStreamingData::Operations;
    // The two record counts have no put operation, hence the null setter.
    face.NumStreamedRecords = {&face, &Ops::get_NumStreamedRecords, nullptr};
    face.NumMemoryRecords = {&face, &Ops::get_NumMemoryRecords, nullptr};
    face.MemoryChannelList = {&face, &Ops::get_MemoryChannelList, &Ops::put_MemoryChannelList};
    face.MemoryLimit = {&face, &Ops::get_MemoryLimit, &Ops::put_MemoryLimit};
    face.MemoryLimitEx = {&face, &Ops::get_MemoryLimitEx, &Ops::put_MemoryLimitEx};
    face.Filename = {&face, &Ops::get_Filename, &Ops::put_Filename};
    face.FileCount = {&face, &Ops::get_FileCount, &Ops::put_FileCount};
    face.FileMaxSize = {&face, &Ops::get_FileMaxSize, &Ops::put_FileMaxSize};
    face.FileRotate = {&face, &Ops::get_FileRotate, &Ops::put_FileRotate};
}

} // namespace

ImpDsaStreamingData::ImpDsaStreamingData(ImpHalqInherent* session) : ImpDigitizerStreamingData(session)
{
    // The delegates hold the address of this object's LibDsaStreamingData base, so they are valid
    // only as long as the object stays where it is.
    BindDelegates(*this);
    ImpDsaStreamingData::ResetStreamingState();
}

ImpDsaStreamingData::~ImpDsaStreamingData() { StopForTeardown(); }

void ImpDsaStreamingData::StopForTeardown() noexcept
{
    // Whatever state streaming is in, no callback thread may outlive the registry.
    try {
        // Has its own try block so that a failure here does not skip the pipeline stop below.
        StopCallbackThreads();
    } catch (...) {
    }
    // The root's shutdown leaves streaming as it is; the threads it started must not outlive the
    // members they use. The modules are not told: the root may be half torn down by now.
    if (streamingEnabled.exchange(false) && !ddsReceiver) {
        // The exchange lets this run once per streaming period: when the root has already called
        // StopForTeardown, the destructor's call finds the flag false and skips it. The false
        // argument asks for no draining of the disk queue.
        try {
            StopPipeline(false);
        } catch (...) {
        }
    }
}

// The cast is unchecked, so the session given to the constructor must be an ImpDsa.
ImpDsa& ImpDsaStreamingData::dsa() { return *static_cast<ImpDsa*>(root); }

int32_t ImpDsaStreamingData::RegisterStreamingCallback(LibDsaStreamingCallback* callback, std::string channelList)
{
    return RunRegistryOperation(*this, "ImpDsaStreamingData::RegisterStreamingCallback", "RegisterStreamingCallback",
                                callback, [&] {
        if (!channelList.empty())
            Refuse(*root, E_IVI_INVALID_VALUE, channelList, "RegisterStreamingCallback", "channel_list");
        // Catches a second registration of the same address too, which emplace would otherwise
        // ignore without an error.
        if (!dsaCallbacks.empty())
            Refuse(*root, E_HALQDSA_INTERNAL, "Registering multiple callbacks is not currently supported");
        boost::intrusive_ptr<DigitizerClient> client = root->streamManager->createDigitizerClient();
        // Subscribed only while its thread runs: an idle registration fills no memory.
        client->setStreamIds({});
        client->close();
        // The callback is kept as a raw pointer, both as key and in the registration, so the
        // caller must keep it alive until it is unregistered and no thread is still inside Invoke.
        dsaCallbacks.emplace(callback, std::make_shared<ImpDsaCallbackThread>(root, std::move(client), callback));
    });
}

int32_t ImpDsaStreamingData::UnregisterStreamingCallback(LibDsaStreamingCallback* callback)
{
    return RunRegistryOperation(*this, "ImpDsaStreamingData::UnregisterStreamingCallback",
                                "UnregisterStreamingCallback", callback, [&] {
        // A detached thread still inside Invoke keeps its own reference to the registration, so
        // erasing the entry frees nothing under it.
        if (dsaCallbacks.erase(callback) == 0)
            Refuse(*root, E_IVI_INVALID_VALUE, "callback", "ImpDsaStreamingData::UnregisterStreamingCallback",
                   "callback");
    });
}

void ImpDsaStreamingData::StartCallbackThreads()
{
    for (const auto& [address, registration] : dsaCallbacks) {
        // Begin comes before the launch so that the queue is open and subscribed when the thread
        // first waits. The run number ties the thread to this period: if it fails after a later
        // Begin, RetireRun sees another number and leaves the new period's queue alone.
        const uint64_t run = registration->Begin(streamIds);
        try {
            // Room first: a thread that runs must never be lost to a failing append.
            callbackThreads.reserve(callbackThreads.size() + 1);
            std::shared_ptr<ImpDsaCallbackThread> own = registration;
            callbackThreads.push_back({LaunchCallbackThread([own, run] { own->Run(run); }), registration});
        } catch (const std::exception& e) {
            // No thread will drain this queue, so it is closed again before the failure is raised.
            registration->Retire();
            Refuse(*root, E_HALQDSA_INTERNAL, e.what());
        }
    }
    if (!dsaCallbacks.empty())
        callbacksActive = true;
}

int64_t ImpDsaStreamingData::GetMinCallbackRecordCount()
{
    // Without a registration this start value is the result; with one whose queue holds 40 records
    // the result is 40.
    int64_t least = 2147483647;
    for (const auto& [address, registration] : dsaCallbacks)
        least = std::min<int64_t>(least, static_cast<int32_t>(registration->client->recordCount()));
    return least;
}

void ImpDsaStreamingData::ResetStreamingState()
{
    // The threads are stopped before the registry is cleared, since StopCallbackThreads also
    // retires the queues of their registrations.
    StopCallbackThreads();
    dsaCallbacks.clear();
    ResetSettings();
    customAttributes.clear();
    if (root->streamManager) {
        HDFDiskManager& disk = root->streamManager->diskManager();
        // Closes the file, clears the disk-streaming flag and empties the queues; no thread runs
        // outside streaming, so none is stopped.
        disk.closeFile();
        disk.setFilename("");
    }
    ResetFlags();
}

bool ImpDsaStreamingData::IsCalibrationInProgress() { return dsa().calibration->Self->IsRunning(); }

bool ImpDsaStreamingData::IsSelfTestInProgress() { return dsa().selfTest->IsRunning(); }

void ImpDsaStreamingData::UpdateFlushRecords() { dsa().UpdateFlushRecords(); }

void ImpDsaStreamingData::UpdateCardNumbers() { dsa().UpdateCardNumbers(); }

StreamIdList ImpDsaStreamingData::GetMeasurementStreamIds() { return dsa().measurement->GetClientStreamIds(); }

StreamIdList ImpDsaStreamingData::GetEnabledStreamIds() { return dsa().GetEnabledStreamIds(); }

// No ids are passed in: the measurement object works them out itself, so SuspendMeasurementStreams
// has nothing to save.
void ImpDsaStreamingData::RestoreMeasurementStreams() { dsa().measurement->UpdateClientStreamIds(); }

void ImpDsaStreamingData::SuspendMeasurementStreams() { dsa().measurement->ClearClientStreamIds(); }

int32_t ImpDsaStreamingData::GetNumEnabledChannels() { return dsa().channels->GetNumEnabledChannels(); }

void ImpDsaStreamingData::ConnectDataStreams() { dsa().ConnectDataStreams(); }

void ImpDsaStreamingData::EnableCardStreams() { dsa().EnableDigitizerStreams(); }

void ImpDsaStreamingData::DisableCardStreams() { dsa().DisableDigitizerStreams(); }

StreamIdList ImpDsaStreamingData::GetChannelListStreamIds(const std::string& list)
{
    return dsa().GetChannelListStreamIds(list);
}

void ImpDsaStreamingData::SubscribeDdsData() { dsa().SubscribeDdsData(); }

// Read from the measurement object at each call, so there is no copy here to keep in step.
bool ImpDsaStreamingData::IsRawDataFormat() { return dsa().measurement->rawData; }
