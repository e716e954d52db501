// Initialize and Close of the driver base: load the configuration, start the trace, open the
// connection, identify the instrument, build the tree of repeated-capability objects, run the
// hooks and optionally reset; Close undoes it in reverse.

#include "COM/framework/Driver.h"
#include "COM/framework/TraceSession.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ivi/IviInterfaces.h"

HRESULT CDriver::Initialize(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString)
{
    if (resourceName == nullptr)
        return ReportInvalidValue("Initialize", "ResourceName", static_cast<LONG>(0));
    if (initialized_)
        return errorReporter_->AlreadyInitialized();
    idQueryRequested_ = idQuery != 0;
    resetRequested_ = reset != 0;
    if (const HRESULT loaded = LoadInitialConfiguration(resourceName, optionString); FAILED(loaded))
        return loaded;
    if (flags_.interchangeCheck && !driverInfo.supportsInterchangeCheck)
        return errorReporter_->UnknownOptionValue("True", "Interchange checking is not supported by the driver.");
    if (const HRESULT started = traceSession_->StartTrace(driverInfo.identifier); FAILED(started))
        return started;

    HRESULT result = OpenConnection();
    if (FAILED(result)) {
        // A file opened for this session would otherwise keep running and refuse every later
        // Initialize; it is closed with its end tag.
        traceSession_->CloseTraceFile();
        return result;
    }
    initialized_ = true;
    if (IsQueryInstrumentStatusEnabled())
        result = ClearStatus();
    if (SUCCEEDED(result))
        result = QueryInstrumentIdentity();
    if (SUCCEEDED(result) && idQueryRequested_ && !IsModelSupported())
        result = errorReporter_->IdQueryFailed("Unrecognized model: " + instrumentModel_ + ".");
    if (SUCCEEDED(result))
        result = BuildNodeTree(this, this, nullptr);
    if (SUCCEEDED(result))
        result = OnInitialize();
    if (SUCCEEDED(result))
        result = RunOnInitialize(this);
    if (SUCCEEDED(result) && resetRequested_) {
        platform::com::ComPtr<IIviDriverUtility> utility;
        HRESULT reset = QueryInterface(IIviDriverUtility::kIid, utility.putVoid());
        if (SUCCEEDED(reset))
            reset = utility->Reset();
        if (FAILED(reset))
            result = errorReporter_->ResetFailedFromErrorInfo();
    }
    if (SUCCEEDED(result))
        return result;

    // The error information of the failure is the caller's; the clean-up must not replace it.
    platform::com::ComPtr<IErrorInfo> error;
    GetErrorInfo(0, error.put());
    CloseConnection();
    initialized_ = false;
    // The built tree's references on the driver would keep it alive forever.
    ReleaseNodeTree(this);
    traceSession_->CloseTraceFile();
    SetErrorInfo(0, error.get());
    return result;
}

HRESULT CDriver::Close()
{
    if (!initialized_)
        return errorReporter_->NotInitialized();
    traceSession_->SetClosePending();
    CloseConnection();
    attributeCache().clear();
    initialized_ = false;
    if (const HRESULT closed = RunOnClose(this); FAILED(closed))
        return closed;
    if (const HRESULT closed = OnClose(); FAILED(closed))
        return closed;
    return ReleaseNodeTree(this);
}
