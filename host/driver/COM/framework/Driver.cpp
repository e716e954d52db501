/*
 * Supplies the default behaviour of a driver that talks to its instrument in text messages:
 * settings and name lookups, enum conversion, status polling and the inherent IVI operations and
 * properties. Lookups read maps held by the driver, most properties report its stored strings or
 * flags, and commands go out through the inherited I/O helpers. The option flags steer the rest:
 * while simulating, operations such as Reset, SelfTest and OpenConnection send nothing, and status
 * polling happens only when its flag is set. A live flag set is kept apart from the initial one,
 * which RestoreInitialOptions reapplies. Errors are turned into results by the shared error
 * reporter.
 */
#include "COM/framework/Driver.h"

#include <cstdlib>

#include "COM/framework/ModelTable.h"
#include "COM/framework/TraceSession.h"
#include "platform/Text.h"
#include "platform/ivi/IviInterfaces.h"

namespace {

using platform::com::ComPtr;

// The match is exact, so callers wanting case-insensitive names pass a lower-cased key. A key
// stored with an empty value yields that empty value, not `missing`.
std::string Lookup(const std::unordered_map<std::string, std::string>& map, const std::string& key,
                   const std::string& missing)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second : missing;
}

// Pieces between commas, empty pieces skipped, each trimmed.
std::vector<std::string> SplitIdentity(const std::string& response)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // The bound includes size() because a trailing comma moves start there; that last pass finds
    // no comma, adds nothing and leaves the loop.
    while (start <= response.size()) {
        const size_t comma = response.find(',', start);
        const size_t end = comma == std::string::npos ? response.size() : comma;
        // Emptiness is judged before trimming: "A,,C" gives two pieces, while "A, ,C" gives three,
        // the middle one trimmed to an empty string.
        if (end > start)
            pieces.emplace_back(platform::TrimAsciiSpace(std::string_view(response).substr(start, end - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

// Strips outer spaces, then every quote at either end, then the spaces that stood inside the
// quotes, so ` " No error " ` becomes `No error`. The result is a view into the caller's text and
// must not outlive it.
std::string_view TrimQuotes(std::string_view text)
{
    text = platform::TrimAsciiSpace(text);
    while (!text.empty() && text.back() == '"')
        text.remove_suffix(1);
    while (!text.empty() && text.front() == '"')
        text.remove_prefix(1);
    return platform::TrimAsciiSpace(text);
}

} // namespace

CDriver::CDriver()
    : traceSession_(std::make_unique<CTraceSession>()),
      errorReporter_(std::make_unique<CHalqDsaErrorReporter>(this))
{
}

// Defined here because the header only forward-declares CTraceSession, and destroying its
// unique_ptr needs the complete type.
CDriver::~CDriver() = default;

HRESULT CDriver::FinalConstruct()
{
    const HRESULT result = CreateImplementation();
    // The queue is created even if CreateImplementation failed. Until this line GetCoercionRecords
    // returns null, so code run by CreateImplementation cannot record coercions through it.
    coercionRecords_ = std::make_unique<std::deque<std::string>>();
    return result;
}

void CDriver::FinalRelease()
{
    // The derived implementation is torn down first, while the node base it may rely on has not
    // been released yet.
    DestroyImplementation();
    CNode::FinalRelease();
}

std::string CDriver::GetInitOption(const std::string& name)
{
    // An unknown name gives an empty string, which a caller cannot tell from an option set to
    // nothing.
    return Lookup(initOptions_, platform::AsciiLower(name), {});
}

std::string CDriver::GetSessionSetting(const std::string& name)
{
    return Lookup(sessionSettings_, platform::AsciiLower(name), {});
}

bool CDriver::GetConfigurableSetting(const std::string& name, VARIANT* value)
{
    const auto found = configurableSettings_.find(platform::AsciiLower(name));
    if (found == configurableSettings_.end())
        return false;
    // VariantCopy clears the destination before filling it, so the caller must pass an initialised
    // VARIANT, and it owns the copy afterwards. A failed copy is reported like a missing setting.
    return SUCCEEDED(VariantCopy(value, &found->second->value));
}

namespace {

// T selects the union member that is read and so must agree with vt: bool with VT_BOOL, double
// with VT_R8, LONG with VT_I4. On false, *out is left as it was, so callers can preload a default.
template <class T>
bool ConvertedSetting(CDriver& driver, const std::string& name, VARTYPE vt, T* out)
{
    OwnedVariant setting;
    if (!driver.GetConfigurableSetting(name, &setting.value))
        return false;
    // Converts the private copy in place; the stored setting keeps its type. A stored real 2.6
    // read as VT_I4 arrives as 3, because the conversion rounds.
    if (FAILED(VariantChangeType(&setting.value, &setting.value, 0, vt)))
        return false;
    if constexpr (std::is_same_v<T, bool>)
        *out = setting.value.boolVal != 0;
    else if constexpr (std::is_same_v<T, double>)
        *out = setting.value.dblVal;
    else
        *out = setting.value.lVal;
    return true;
}

} // namespace

bool CDriver::GetConfigurableSettingBool(const std::string& name, bool* value)
{
    return ConvertedSetting(*this, name, VT_BOOL, value);
}

bool CDriver::GetConfigurableSettingReal(const std::string& name, double* value)
{
    return ConvertedSetting(*this, name, VT_R8, value);
}

bool CDriver::GetConfigurableSettingInt(const std::string& name, LONG* value)
{
    return ConvertedSetting(*this, name, VT_I4, value);
}

bool CDriver::GetConfigurableSettingString(const std::string& name, std::string* value)
{
    OwnedVariant setting;
    // Unlike the other typed getters this one converts nothing: a setting stored as a number is
    // refused instead of being turned into text.
    if (!GetConfigurableSetting(name, &setting.value) || setting.value.vt != VT_BSTR)
        return false;
    *value = platform::Utf8FromBstr(setting.value.bstrVal);
    return true;
}

std::string CDriver::MapVirtualName(const std::string& name)
{
    std::string mapped = Lookup(virtualToPhysical_, platform::AsciiLower(name), name);
    // A mapping may hold a qualified name, of which only the part after the first "!!" is wanted.
    // For "Channel!!CH1" the marker is at 7, so 9 characters go and "CH1" remains. A name with no
    // mapping falls through unchanged and is stripped the same way.
    if (const size_t marker = mapped.find("!!"); marker != std::string::npos)
        mapped.erase(0, marker + 2);
    return mapped;
}

std::string CDriver::MapPhysicalName(const std::string& name)
{
    // The stored virtual name is returned whole, with no "!!" stripping; a name with no mapping
    // comes back as given.
    return Lookup(physicalToVirtual_, platform::AsciiLower(name), name);
}

std::string CDriver::MapQualifiedName(const std::string& repCapName, const std::string& physicalName)
{
    // The key is joined without lower-casing, so "Channel" and "CH1" look up exactly
    // "Channel!!CH1". With no entry the bare physical name is the answer.
    return Lookup(qualifiedNames_, repCapName + "!!" + physicalName, physicalName);
}

// CDriver has several bases whose addresses can differ, so the cast fixes the CNode one as the
// identity to look up.
const MethodInfo* CDriver::GetCallContext() { return CallContextScope::Current(static_cast<CNode*>(this)); }

HRESULT CDriver::CheckInstrumentStatus()
{
    if (!flags_.queryInstrumentStatus)
        return S_OK;
    HRESULT result = IoWrite("*ESR?");
    if (SUCCEEDED(result)) {
        std::string response;
        result = IoReadText(&response);
        // The mask keeps bits 2 to 5 of the IEEE 488.2 event register: query, device-dependent,
        // execution and command errors. A reply of "32" is therefore an error, while "1",
        // operation complete, passes.
        if (SUCCEEDED(result) && (std::strtol(response.c_str(), nullptr, 10) & 0x3C) != 0)
            result = E_FAIL;
    }
    if (SUCCEEDED(result))
        return S_OK;
    // Both a failed exchange and a reported error bit end here. The I/O is cleared only if a
    // session exists, and the caller gets the reporter's result in place of the original code.
    if (GetIo() != nullptr)
        IoClear();
    return errorReporter_->InstrumentErrorDetected();
}

HRESULT CDriver::FormatEnum(const char* enumName, LONG value, std::string* command)
{
    if (GetCallContext() == nullptr)
        return E_FAIL;
    const IEnumCommandConverter* converter = GetEnumCommandConverter(enumName);
    if (converter == nullptr)
        return errorReporter_->UnrecoverableFailure(std::string("Unrecognized enum name '") + enumName + "'.");
    // The command text can depend on the model, and the base GetInstrumentModel returns an empty
    // string until the driver is initialised.
    if (converter->ToCommand(GetInstrumentModel(), static_cast<short>(value), command))
        return S_OK;
    return errorReporter_->InvalidValue(kCurrentMember, "nVal", value, "%d");
}

HRESULT CDriver::ParseEnum(const char* enumName, const std::string& command, LONG* value)
{
    if (GetCallContext() == nullptr)
        return E_FAIL;
    const IEnumCommandConverter* converter = GetEnumCommandConverter(enumName);
    if (converter == nullptr)
        return errorReporter_->UnrecoverableFailure(std::string("Unrecognized enum name '") + enumName + "'.");
    short parsed = 0;
    if (converter->FromCommand(GetInstrumentModel(), command, &parsed)) {
        *value = parsed;
        return S_OK;
    }
    // Text that matches no enum value is reported as an unexpected instrument response, not as a
    // bad argument. In that case *value is not written.
    return errorReporter_->UnexpectedResponse("Unexpected value '" + command + "' for enum '" + enumName + "'.");
}

LONG CDriver::GetEnumWidth(const char* enumName)
{
    if (GetCallContext() == nullptr)
        return 0;
    const IEnumCommandConverter* converter = GetEnumCommandConverter(enumName);
    // Zero stands for three cases: no current call, an unknown enum, or a converter with a
    // negative width.
    return converter != nullptr && converter->GetWidth() >= 0 ? converter->GetWidth() : 0;
}

HRESULT CDriver::ReturnText(BSTR* val, const char* method, const std::string& text)
{
    if (val == nullptr)
        return errorReporter_->NullPointer(method, "val", {});
    *val = nullptr;
    *val = platform::BstrFromUtf8(text);
    // A null BSTR counts as an allocation failure, even when the text is empty.
    return *val != nullptr ? S_OK : E_OUTOFMEMORY;
}

// VARIANT_TRUE is -1, so the flag is mapped explicitly; assigning the bool would store 1.
HRESULT CDriver::ReturnFlag(VARIANT_BOOL* val, const char* method, bool flag)
{
    if (val == nullptr)
        return errorReporter_->NullPointer(method, "val", {});
    *val = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CDriver::get_Initialized(VARIANT_BOOL* val) { return ReturnFlag(val, "get_Initialized", initialized_); }

HRESULT CDriver::Disable()
{
    if (flags_.simulate)
        return S_OK;
    LONG ignored = 0;
    // *OPC? answers only once the reset before it has finished, so waiting for the reply waits for
    // the instrument. The value itself carries nothing, but the timeout has to cover the whole
    // reset.
    return IoQueryInteger("*RST;*OPC?", &ignored, driverInfo.disableTimeout);
}

HRESULT CDriver::ErrorQuery(LONG* errorCode, BSTR* errorMessage)
{
    if (errorMessage == nullptr)
        return errorReporter_->NullPointer("ErrorQuery", "ErrorMessage", {});
    *errorMessage = nullptr;
    if (errorCode == nullptr)
        return errorReporter_->NullPointer("ErrorQuery", "ErrorCode", {});
    *errorCode = 0;
    if (flags_.simulate) {
        *errorMessage = platform::BstrFromUtf8("No error.");
        return S_OK;
    }
    // With the flag off, CheckInstrumentStatus returns at once, so no *ESR? exchange mixes with
    // the reading of the error queue. Every path from here must reach the restore at the end.
    const bool saved = flags_.queryInstrumentStatus;
    flags_.queryInstrumentStatus = false;
    std::string response;
    HRESULT result = IoQueryText(":SYST:ERR?", &response);
    if (SUCCEEDED(result)) {
        char* end = nullptr;
        const long code = std::strtol(response.c_str(), &end, 10);
        // The reply must be a number directly followed by a comma. For `-113,"Undefined header"`
        // strtol stops at the comma, giving code -113 and, from end + 1 on, the message without
        // its quotes.
        if (end == response.c_str() || *end != ',') {
            result = errorReporter_->UnexpectedResponse();
        } else {
            *errorCode = static_cast<LONG>(code);
            *errorMessage = platform::BstrFromUtf8(TrimQuotes(std::string_view(end + 1)));
        }
    } else if (GetIo() != nullptr) {
        // A failed query on an existing session becomes an unexpected response; with no session
        // the original failure is returned.
        result = errorReporter_->UnexpectedResponse();
    }
    flags_.queryInstrumentStatus = saved;
    return result;
}

HRESULT CDriver::LockObject() { return errorReporter_->ClassCompliantMethodNotSupported("LockObject"); }
HRESULT CDriver::UnlockObject() { return errorReporter_->ClassCompliantMethodNotSupported("UnlockObject"); }

HRESULT CDriver::Reset()
{
    HRESULT result = S_OK;
    if (!flags_.simulate) {
        LONG ignored = 0;
        result = IoQueryInteger("*RST;*OPC?", &ignored, driverInfo.resetTimeout);
    }
    // Node states and cached attributes are dropped even if the command failed or the driver is
    // simulating, since neither can be relied on after a reset attempt. The command's result is
    // still what the caller gets.
    ResetNodeStates(this);
    if (driverLink() != nullptr)
        InvalidateAttributeCache(driverLink());
    return result;
}

HRESULT CDriver::ResetWithDefaults()
{
    const HRESULT result = Reset();
    // The reset runs under the current flags, so the current Simulate decides whether *RST is
    // sent; the initial options come back only after it succeeds.
    return SUCCEEDED(result) ? RestoreInitialOptions() : result;
}

HRESULT CDriver::SelfTest(LONG* testResult, BSTR* testMessage)
{
    if (testMessage == nullptr)
        return errorReporter_->NullPointer("SelfTest", "TestMessage", {});
    *testMessage = nullptr;
    if (testResult == nullptr)
        return errorReporter_->NullPointer("SelfTest", "TestResult", {});
    *testResult = 0;
    if (flags_.simulate) {
        *testMessage = platform::BstrFromUtf8("Selftest passed");
        return S_OK;
    }
    const HRESULT result = IoQueryInteger("*TST?", testResult, driverInfo.selfTestTimeout);
    // Zero means passed. A failed self-test still returns S_OK, with the instrument's code in
    // *testResult; if the query itself fails, the message stays null.
    if (SUCCEEDED(result))
        *testMessage = platform::BstrFromUtf8(*testResult != 0 ? "Selftest failed" : "Selftest passed");
    return result;
}

HRESULT CDriver::get_Description(BSTR* val)
{
    return ReturnText(val, "get_Description", driverInfo.description + " [Compiled for 64-bit.]");
}
HRESULT CDriver::get_Revision(BSTR* val) { return ReturnText(val, "get_Revision", driverInfo.revision); }
HRESULT CDriver::get_Vendor(BSTR* val) { return ReturnText(val, "get_Vendor", driverInfo.vendor); }
HRESULT CDriver::get_GroupCapabilities(BSTR* val)
{
    return ReturnText(val, "get_GroupCapabilities", driverInfo.groupCapabilities);
}
HRESULT CDriver::get_Identifier(BSTR* val) { return ReturnText(val, "get_Identifier", driverInfo.identifier); }
HRESULT CDriver::get_InstrumentFirmwareRevision(BSTR* val)
{
    // QueryInstrumentIdentity reads nothing while simulating, so a made-up revision is given:
    // "Sim" before the driver's own, as in "Sim1.0".
    return ReturnText(val, "get_InstrumentFirmwareRevision",
                      flags_.simulate ? "Sim" + driverInfo.revision : instrumentFirmwareRevision_);
}
HRESULT CDriver::get_InstrumentManufacturer(BSTR* val)
{
    return ReturnText(val, "get_InstrumentManufacturer", flags_.simulate ? driverInfo.vendor : instrumentManufacturer_);
}
// Returns the stored model even before initialisation, where GetInstrumentModel would give an
// empty string.
HRESULT CDriver::get_InstrumentModel(BSTR* val) { return ReturnText(val, "get_InstrumentModel", instrumentModel_); }
HRESULT CDriver::get_SpecificationMajorVersion(LONG* val)
{
    if (val == nullptr)
        return errorReporter_->NullPointer("get_SpecificationMajorVersion", "val", {});
    *val = driverInfo.specificationMajorVersion;
    return S_OK;
}
HRESULT CDriver::get_SpecificationMinorVersion(LONG* val)
{
    if (val == nullptr)
        return errorReporter_->NullPointer("get_SpecificationMinorVersion", "val", {});
    *val = driverInfo.specificationMinorVersion;
    return S_OK;
}
HRESULT CDriver::get_SupportedInstrumentModels(BSTR* val)
{
    return ReturnText(val, "get_SupportedInstrumentModels", driverInfo.supportedInstrumentModels);
}
HRESULT CDriver::get_LogicalName(BSTR* val) { return ReturnText(val, "get_LogicalName", logicalName_); }
HRESULT CDriver::get_IoResourceDescriptor(BSTR* val)
{
    return ReturnText(val, "get_IoResourceDescriptor", resourceDescriptor_);
}
HRESULT CDriver::get_Cache(VARIANT_BOOL* val) { return ReturnFlag(val, "get_Cache", flags_.cache); }

HRESULT CDriver::put_Cache(VARIANT_BOOL val)
{
    flags_.cache = val != 0;
    // Dropping the values now keeps a later switch back on from serving ones cached before the
    // cache was off.
    if (!flags_.cache)
        InvalidateAllAttributes();
    return S_OK;
}

HRESULT CDriver::get_InterchangeCheck(VARIANT_BOOL* val)
{
    return ReturnFlag(val, "get_InterchangeCheck", flags_.interchangeCheck);
}

HRESULT CDriver::put_InterchangeCheck(VARIANT_BOOL val)
{
    // Switching off is accepted by every driver; switching on needs support, the same rule
    // Initialize applies to the configured flag.
    if (val == 0 || driverInfo.supportsInterchangeCheck) {
        flags_.interchangeCheck = val != 0;
        return S_OK;
    }
    return errorReporter_->ClassCompliantEnumValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck");
}

HRESULT CDriver::get_QueryInstrumentStatus(VARIANT_BOOL* val)
{
    return ReturnFlag(val, "get_QueryInstrumentStatus", flags_.queryInstrumentStatus);
}

HRESULT CDriver::put_QueryInstrumentStatus(VARIANT_BOOL val)
{
    flags_.queryInstrumentStatus = val != 0;
    // Clearing first keeps errors latched earlier from being blamed on the next checked call. If
    // the clear fails, the flag nevertheless stays on.
    if (flags_.queryInstrumentStatus && !flags_.simulate)
        return ClearStatus();
    return S_OK;
}

HRESULT CDriver::get_RangeCheck(VARIANT_BOOL* val) { return ReturnFlag(val, "get_RangeCheck", flags_.rangeCheck); }
HRESULT CDriver::put_RangeCheck(VARIANT_BOOL val)
{
    flags_.rangeCheck = val != 0;
    return S_OK;
}
HRESULT CDriver::get_RecordCoercions(VARIANT_BOOL* val)
{
    return ReturnFlag(val, "get_RecordCoercions", flags_.recordCoercions);
}
HRESULT CDriver::put_RecordCoercions(VARIANT_BOOL val)
{
    flags_.recordCoercions = val != 0;
    return S_OK;
}
HRESULT CDriver::get_Simulate(VARIANT_BOOL* val) { return ReturnFlag(val, "get_Simulate", flags_.simulate); }

HRESULT CDriver::put_Simulate(VARIANT_BOOL val)
{
    // A session that began simulated cannot leave simulation, because OpenConnection opened
    // nothing for it. One that began live may switch either way.
    if (!initialOptions_.simulate || val != 0) {
        flags_.simulate = val != 0;
        return S_OK;
    }
    return errorReporter_->CannotChangeSimulationState();
}

HRESULT CDriver::get_DriverSetup(BSTR* val) { return ReturnText(val, "get_DriverSetup", driverSetup_); }

HRESULT CDriver::InvalidateAllAttributes()
{
    if (driverLink() != nullptr)
        InvalidateAttributeCache(driverLink());
    return S_OK;
}

HRESULT CDriver::ClearInterchangeWarnings()
{
    return errorReporter_->ClassCompliantMethodNotSupported("ClearInterchangeWarnings");
}

HRESULT CDriver::GetNextInterchangeWarning(BSTR* val)
{
    if (val == nullptr)
        return errorReporter_->NullPointer("GetNextInterchangeWarning", "pbstrWarning", {});
    *val = nullptr;
    return errorReporter_->ClassCompliantMethodNotSupported("GetNextInterchangeWarning");
}

HRESULT CDriver::ResetInterchangeCheck()
{
    return errorReporter_->ClassCompliantMethodNotSupported("ResetInterchangeCheck");
}

HRESULT CDriver::GetNextCoercionRecord(BSTR* val)
{
    if (val == nullptr)
        return errorReporter_->NullPointer("GetNextCoercionRecord", "val", {});
    *val = nullptr;
    std::string record;
    // Records come out oldest first, and an empty string with S_OK means there are none to give.
    // Turning recording off hides queued records without discarding them.
    if (flags_.recordCoercions && coercionRecords_ && !coercionRecords_->empty()) {
        record = std::move(coercionRecords_->front());
        coercionRecords_->pop_front();
    }
    *val = platform::BstrFromUtf8(record);
    return *val != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDriver::AttachToExistingCSession()
{
    return errorReporter_->ClassCompliantMethodNotSupported("AttachToExistingCSession");
}

HRESULT CDriver::get_NativeCHandle(LONG* val)
{
    if (val == nullptr)
        return errorReporter_->NullPointer("get_NativeCHandle", "val", {});
    *val = 0;
    return errorReporter_->ClassCompliantPropertyNotSupported("get_NativeCHandle");
}

HRESULT CDriver::QueryInstrumentIdentity()
{
    if (flags_.simulate)
        return S_OK;
    std::string response;
    if (const HRESULT result = IoQueryText("*IDN?", &response); FAILED(result))
        return result;
    std::vector<std::string> pieces = SplitIdentity(response);
    // Guarantees that indexes 0 to 3 exist. A reply of "A,B" leaves serial number and firmware
    // revision empty; pieces past the fourth are ignored.
    pieces.resize(std::max<size_t>(pieces.size(), 4));
    SetInstrumentIdentity(response, pieces[0], pieces[1], pieces[2], pieces[3]);
    return S_OK;
}

HRESULT CDriver::OpenConnection()
{
    if (flags_.simulate)
        return S_OK;
    IIoSession* io = nullptr;
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    const HRESULT opened = io->Open(resourceDescriptor_, this, errorReporter_.get(), this);
    // Only this code is translated, so that the error names the descriptor; other results pass
    // through unchanged. The cast is needed because the literal is unsigned and HRESULT is signed.
    if (opened == static_cast<HRESULT>(0x80047060U))
        return errorReporter_->UnknownResource("Resource descriptor = " + resourceDescriptor_ + ".");
    return opened;
}

HRESULT CDriver::ClearStatus()
{
    if (flags_.simulate)
        return S_OK;
    // *CLS empties the event registers and the error queue, so later *ESR? and :SYST:ERR? queries
    // report only newer errors.
    return IoWrite("*CLS");
}

HRESULT CDriver::CloseConnection()
{
    if (flags_.simulate)
        return S_OK;
    IIoSession* io = nullptr;
    if (const HRESULT result = RequireIo(&io); FAILED(result))
        return result;
    return io->Close();
}

HRESULT CDriver::RestoreInitialOptions()
{
    // Going through the setters rather than copying the flags keeps their side effects: cache off
    // drops cached attributes, and status query on sends *CLS.
    ComPtr<IIviDriverOperation> operation;
    if (const HRESULT result = QueryInterface(IIviDriverOperation::kIid, operation.putVoid()); FAILED(result))
        return result;
    const OptionFlags& o = initialOptions_;
    HRESULT result = operation->put_Cache(o.cache ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(result))
        result = operation->put_InterchangeCheck(o.interchangeCheck ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(result))
        result = operation->put_QueryInstrumentStatus(o.queryInstrumentStatus ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(result))
        result = operation->put_RangeCheck(o.rangeCheck ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(result))
        result = operation->put_RecordCoercions(o.recordCoercions ? VARIANT_TRUE : VARIANT_FALSE);
    // Simulate comes last, so the setters before it still act under the current mode. The first
    // failure ends the sequence, leaving the options already set in place.
    if (SUCCEEDED(result))
        result = operation->put_Simulate(o.simulate ? VARIANT_TRUE : VARIANT_FALSE);
    return result;
}

void CDriver::SetInstrumentIdentity(std::string response, std::string manufacturer, std::string model,
                                    std::string serialNumber, std::string firmwareRevision)
{
    // Values are stored as given, with no trimming or checks, and all five are replaced together
    // so that the identity never mixes two replies.
    identityResponse_ = std::move(response);
    instrumentManufacturer_ = std::move(manufacturer);
    instrumentModel_ = std::move(model);
    instrumentSerialNumber_ = std::move(serialNumber);
    instrumentFirmwareRevision_ = std::move(firmwareRevision);
}
