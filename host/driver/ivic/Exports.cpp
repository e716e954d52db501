// The exported C functions: the hand-written bodies, then one definition per table row. The public
// header is included first, so a definition whose parameters differ from its prototype does not
// compile.
#include "HalqDsa.h"

#include "ivic/CallShapes.h"
#include "ivic/Lookups.h"
#include "ivic/SessionBridge.h"
#include "platform/ivisession/IviSession.h"

namespace halq::ivic {
namespace {
constexpr ViInt32 kFixedText = 256;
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

// The session is not used: any handle, VI_NULL included, reads the same table.
ViStatus ErrorMessageBody(ViSession, ViStatus errorCode, ViChar* errorMessage)
{
    const std::string_view text = LookupStatusMessage(errorCode);
    const ScopedBstr converted(platform::BstrFromUtf8(text));
    if (converted.get() == nullptr)
        throw std::bad_alloc();
    return CopyBstrToBuffer(converted, errorMessage, kFixedText);
}

ViStatus GetErrorBody(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar* description)
{
    return IviSession_GetError(vi, bufferSize, errorCode, description);
}

ViStatus ClearErrorBody(ViSession vi) { return IviSession_ClearError(vi); }

} // namespace halq::ivic

HALQ_IVIC_Session(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Inherent(HALQ_IVIC_DEFINE_ROW)
