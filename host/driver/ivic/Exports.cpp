// The exported C functions: the hand-written bodies, then one definition per table row of the
// session, inherent, attribute, digitizer and transfer groups (the others are in ObjectExports.cpp,
// so that neither file compiles every row). The public header is included first, so a definition
// whose parameters differ from its prototype does not compile.
#include "HalqDsa.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "COM/iface/Alarms.h"
#include "COM/iface/Calibration.h"
#include "COM/iface/Channel.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/Channels.h"
#include "COM/iface/ChannelSampling.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/ChannelTemperature.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/DioChannel.h"
#include "COM/iface/EventObject.h"
#include "COM/iface/Events.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/LxiSync.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Root.h"
#include "COM/iface/Sources.h"
#include "COM/iface/Storage.h"
#include "COM/iface/Streaming.h"
#include "COM/iface/System.h"
#include "COM/iface/TachChannel.h"
#include "COM/iface/TriggerArm.h"
#include "dsa/session/ImpDsa.h"
#include "ivic/CallShapes.h"
#include "ivic/Lookups.h"
#include "ivic/SessionBridge.h"
#include "ivic/attr/AttributeTable.h"
#include "platform/ivisession/IviSession.h"
#include "transport/ErrorCatalogue.h"
#include "transport/ErrorStore.h"
#include "transport/HalqException.h"

namespace halq::ivic {
namespace {
constexpr ViInt32 kFixedText = 256;

// The text of a code the status table has none for. HalqDsa_error_query hands out the codes of
// the driver's error queue as they are (the driver's 0x8004xxxx codes, the modules' own, the
// class codes), so each has its text here as the queue's texts give it; a code nobody knows
// reads "(undefined error)". Never freed: a call during the process's teardown still finds it.
std::string_view QueuedCodeText(ViStatus code)
{
    static const ErrorStore* const texts = [] {
        auto* store = new ErrorStore();
        for (const CatalogueRow& row : digitizerClassMessages)
            store->addMessage(row.code, row.text);
        return store;
    }();
    return texts->lookupMessage(code);
}
} // namespace

ViStatus InitBody(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi)
{
    return InitSession(resourceName, idQuery, reset, "", vi);
}

ViStatus InitWithOptionsBody(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                             ViSession* vi)
{
    return InitSession(resourceName, idQuery, reset, optionString, vi);
}

ViStatus CloseBody(ViSession vi) { return CloseSession(vi); }

// The driver revision is written once its query succeeds, whatever the firmware query answers.
ViStatus RevisionQueryBody(ViSession vi, ViChar* driverRev, ViChar* instrRev)
{
    detail::Release<IIviDriverIdentity> identity;
    if (const ViStatus status = QueryIviDriverIdentity(vi, &identity.pointer); status != VI_SUCCESS)
        return status;
    ScopedBstr revision;
    const HRESULT revised = identity.pointer->get_Revision(revision.put());
    ViStatus status = MapHResultToStatus(vi, revised);
    if (FAILED(revised))
        return status;
    CopyBstrToBuffer(revision, driverRev, kFixedText);
    ScopedBstr firmware;
    const HRESULT queried = identity.pointer->get_InstrumentFirmwareRevision(firmware.put());
    status = MapHResultToStatus(vi, queried);
    if (SUCCEEDED(queried)) {
        const ViInt32 copied = CopyBstrToBuffer(firmware, instrRev, kFixedText);
        if (status == VI_SUCCESS)
            status = copied;
    }
    return status;
}

ViStatus LockSessionBody(ViSession vi, ViBoolean* callerHasLock) { return IviSession_Lock(vi, callerHasLock); }
ViStatus UnlockSessionBody(ViSession vi, ViBoolean* callerHasLock) { return IviSession_Unlock(vi, callerHasLock); }

// The session is not used: any handle, VI_NULL included, reads the same tables.
ViStatus ErrorMessageBody(ViSession, ViStatus errorCode, ViChar* errorMessage)
{
    std::string_view text = LookupStatusMessage(errorCode);
    if (text.empty())
        text = QueuedCodeText(errorCode);
    const ScopedBstr converted(platform::BstrFromUtf8(text));
    if (converted.get() == nullptr)
        throw std::bad_alloc();
    return CopyBstrToBuffer(converted, errorMessage, kFixedText);
}

ViStatus GetErrorBody(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar* description)
{
    return GetRecordedError(vi, bufferSize, errorCode, description);
}

ViStatus ClearErrorBody(ViSession vi) { return ClearRecordedError(vi); }

namespace {

// The direct read passes no COM member, so the prefix the driver's descriptions carry is put here.
std::string DriverText(std::string_view text) { return "HalqDsa: " + std::string(text); }

// A size the direct read would take as a capacity of 2^64 - n elements: refused by name.
ViStatus RefuseNegativeSize(ViSession vi, ViInt32 size, const char* parameter)
{
    const std::string text = "Invalid value (" + std::to_string(size) + ") for method MemoryReadEx, parameter " +
                             parameter + ".";
    return SetSessionError(vi, kStatusInvalidValue, DriverText(text));
}

// Not even the first record fits: nothing was read and the record stays queued. An array too
// small is the error, with what the record needs in the actual sizes; texts too small alone give
// the size the first of them needs, as every text output does.
ViStatus ReportRecordDoesNotFit(ViSession vi, ViInt32* actualRecords, ViInt32 channelBufferSize,
                                uint64_t channelNeeds, ViInt32 dataArraySize, uint64_t dataNeeds,
                                ViInt32* dataActualSize, ViInt32 timeSecondsArraySize, uint64_t secondsNeeds,
                                ViInt32* timeSecondsActualSize, ViInt32 timeFractionArraySize,
                                uint64_t fractionNeeds, ViInt32* timeFractionActualSize, uint64_t additionalNeeds)
{
    const auto count = [](uint64_t n) { return static_cast<ViInt32>(std::min<uint64_t>(n, 0x7FFFFFFF)); };
    *actualRecords = 0;
    if (dataNeeds > static_cast<uint64_t>(dataArraySize) || secondsNeeds > static_cast<uint64_t>(timeSecondsArraySize) ||
        fractionNeeds > static_cast<uint64_t>(timeFractionArraySize)) {
        *dataActualSize = count(dataNeeds);
        *timeSecondsActualSize = count(secondsNeeds);
        *timeFractionActualSize = count(fractionNeeds);
        return SetDriverError(vi, kStatusMaxSizeExceeded);
    }
    *dataActualSize = 0;
    *timeSecondsActualSize = 0;
    *timeFractionActualSize = 0;
    return count(channelNeeds > static_cast<uint64_t>(channelBufferSize) ? channelNeeds : additionalNeeds);
}

ViStatus MapModelFailure(ViSession vi, int32_t code, std::string_view message)
{
    const ViStatus status = MapHResultToStatus(vi, static_cast<HRESULT>(code));
    // The model's own failure is what the session records, over any COM text left on the thread.
    if (status != VI_SUCCESS)
        SetSessionError(vi, status, message.empty() ? FailureText(code, status) : DriverText(message));
    return status;
}

} // namespace

// The model writes straight into the caller's buffers, on this thread and without the driver
// object's lock; the IHalqDsa reference held here keeps the root (and so the read's object) alive
// against a Close on another thread, and the read guards its reader itself. The caller's sizes are
// trusted, as any C interface must; only a negative one, which would widen to a huge capacity, is
// refused before anything is read.
ViStatus MemoryReadExBody(ViSession vi, ViInt32 numRecords, ViInt32* actualRecords, ViInt32 channelBufferSize,
                          ViChar* channel, ViInt32 dataArraySize, ViReal64* data, ViInt32* dataActualSize,
                          ViInt32 timeSecondsArraySize, ViReal64* timeSeconds, ViInt32* timeSecondsActualSize,
                          ViInt32 timeFractionArraySize, ViReal64* timeFraction, ViInt32* timeFractionActualSize,
                          ViInt32 additionalDataBufferSize, ViChar* additionalData)
{
    const std::pair<const void*, const char*> required[] = {{actualRecords, "ActualRecords"},
                                                            {dataActualSize, "DataActualSize"},
                                                            {timeSecondsActualSize, "TimeSecondsActualSize"},
                                                            {timeFractionActualSize, "TimeFractionActualSize"}};
    for (const auto& [pointer, name] : required)
        if (pointer == nullptr)
            return SetSessionError(vi, kStatusNullPointer, std::string("Parameter ") + name + " is VI_NULL.");
    const std::pair<ViInt32, const char*> sizes[] = {{channelBufferSize, "ChannelBufferSize"},
                                                     {dataArraySize, "DataArraySize"},
                                                     {timeSecondsArraySize, "TimeSecondsArraySize"},
                                                     {timeFractionArraySize, "TimeFractionArraySize"},
                                                     {additionalDataBufferSize, "AdditionalDataBufferSize"}};
    for (const auto& [size, name] : sizes)
        if (size < 0)
            return RefuseNegativeSize(vi, size, name);

    detail::Release<IHalqDsa> driver;
    if (const ViStatus status = QueryHalqDsa(vi, &driver.pointer); status != VI_SUCCESS)
        return status;
    LONGLONG lib = 0;
    // A warning still hands out the root: the read goes on, and the warning is the result of a read
    // that has none of its own.
    const ViStatus libStatus = MapHResultToStatus(vi, driver.pointer->GetLib(&lib));
    if (libStatus < 0)
        return libStatus;
    auto* root = reinterpret_cast<LibDsa*>(static_cast<intptr_t>(lib));
    if (root == nullptr || root->streamingData == nullptr)
        return SetSessionError(vi, kStatusUnmapped, "");
    ImpDigitizerStreamingData& streaming = *root->streamingData;

    uint64_t channelSize = static_cast<uint64_t>(channelBufferSize);
    uint64_t dataSize = static_cast<uint64_t>(dataArraySize);
    uint64_t secondsSize = static_cast<uint64_t>(timeSecondsArraySize);
    uint64_t fractionSize = static_cast<uint64_t>(timeFractionArraySize);
    uint64_t additionalSize = static_cast<uint64_t>(additionalDataBufferSize);
    int32_t records = 0;
    ViStatus status = VI_SUCCESS;
    try {
        const int32_t result =
            streaming.MemoryReadToArrays(numRecords, records, channel, channelSize, data, dataSize, timeSeconds,
                                         secondsSize, timeFraction, fractionSize, additionalData, additionalSize);
        if (result == E_HALQDSA_MAX_SIZE_EXCEEDED)
            return ReportRecordDoesNotFit(vi, actualRecords, channelBufferSize, channelSize, dataArraySize, dataSize,
                                          dataActualSize, timeSecondsArraySize, secondsSize, timeSecondsActualSize,
                                          timeFractionArraySize, fractionSize, timeFractionActualSize,
                                          additionalSize);
        status = MapModelFailure(vi, result, "");
    } catch (const Corvane::HalqException& failure) {
        return MapModelFailure(vi, failure.code, failure.message);
    }
    if (status < 0)
        return status;
    // What the read wrote, never the capacities: the caller reads these many elements as data.
    *actualRecords = records;
    *dataActualSize = static_cast<ViInt32>(dataSize);
    *timeSecondsActualSize = static_cast<ViInt32>(secondsSize);
    *timeFractionActualSize = static_cast<ViInt32>(fractionSize);
    return status != VI_SUCCESS ? status : libStatus;
}

} // namespace halq::ivic

HALQ_IVIC_Session(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Inherent(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Attribute(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Digitizer(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Transfer(HALQ_IVIC_DEFINE_ROW)
