#include "streaming/ImpDsaStreamingData.h"

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"

namespace {

// The nine delegates, each bound to this object's get_ and put_ operation.
void BindDelegates(LibDsaStreamingData& face)
{
    using Ops = LibDsaStreamingData::Operations;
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
    BindDelegates(*this);
    ImpDsaStreamingData::ResetStreamingState();
}

ImpDsaStreamingData::~ImpDsaStreamingData()
{
    // The root's shutdown leaves streaming as it is; the threads it started must not outlive the
    // members they use. The modules are not told: the root may be half torn down by now.
    if (streamingEnabled.exchange(false) && !ddsReceiver) {
        try {
            StopPipeline(false);
        } catch (...) {
        }
    }
}

ImpDsa& ImpDsaStreamingData::dsa() { return *static_cast<ImpDsa*>(root); }

void ImpDsaStreamingData::ResetStreamingState()
{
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

bool ImpDsaStreamingData::IsRawDataFormat() { return dsa().measurement->rawData; }
