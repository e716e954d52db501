/*
 * Turns a message number with inserts, or a ready code with its text, into a failing HRESULT and
 * COM error information on the calling thread. The typed report methods fix a message number and
 * the order of its inserts, then pass through ReportMessageWithDetailV, which formats the text,
 * adds the detail and calls the virtual SetErrorInfoFromMessage. That override looks up the code
 * and help context, and Publish builds the error object. Forms tagged CurrentMember first fetch
 * the executing member's name from the call context. Forms that build on an earlier failure must
 * read its error information before they publish their own.
 */
#include "COM/framework/ErrorReporter.h"

#include <cstdio>

#include "COM/resources/HalqDsaIds.h"
#include "COM/resources/MessageTable.h"
#include "platform/Text.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::com::ComPtr;

// Set only together with a nonzero help context; see Publish.
constexpr const char16_t* kHelpFile = u"HalqDsa.chm";

// The description of the thread's error information, which is taken off the thread; empty when
// there is none or it cannot be read.
std::string TakeErrorDescription()
{
    ComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE, a success code, when the thread has no error object, so the
    // test is against S_OK and not FAILED. A successful call also clears the thread's error
    // object, so a second call here would find nothing.
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return {};
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(info->GetDescription(&description)))
        text = platform::Utf8FromBstr(description);
    // Still null when GetDescription failed without setting it; SysFreeString accepts null.
    SysFreeString(description);
    return text;
}

} // namespace

// Empty outside any call, so the message then shows an empty method name. Returned by value:
// callers pass c_str() of the temporary, which lives until the whole nested report has returned.
std::string CErrorReporter::CurrentMemberName() const
{
    const MethodInfo* call = CurrentCall();
    return call != nullptr ? call->memberName : std::string();
}

// The error object has no field for the code; the code only decides the return value, while the
// interface, source, help and text travel in the object.
HRESULT CErrorReporter::Publish(HRESULT code, REFIID iid, const std::string& text, DWORD helpContext)
{
    ComPtr<ICreateErrorInfo> create;
    // Inside an entry, Guarded turns this exception into E_OUTOFMEMORY, and ReportDriverException
    // catches it and returns the bare code.
    if (FAILED(CreateErrorInfo(create.put())))
        throw std::bad_alloc();
    create->SetGUID(iid);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(sourceClassId_, &progId)) && progId != nullptr) {
        create->SetSource(progId);
        // ProgIDFromCLSID allocates the string for its caller, so it must be released here with
        // the COM allocator.
        CoTaskMemFree(progId);
    }
    if (helpContext != 0) {
        // SetHelpFile takes a pointer to non-const text, hence the local copy of the constant; the
        // description below is passed the same way.
        std::u16string helpFile(kHelpFile);
        create->SetHelpFile(helpFile.data());
        create->SetHelpContext(helpContext);
    }
    std::u16string description = platform::Utf16FromUtf8(text);
    create->SetDescription(description.data());
    ComPtr<IErrorInfo> info;
    // If the object offers no IErrorInfo, the thread keeps the error information it had, and the
    // caller still gets the code.
    if (SUCCEEDED(create.As(&info)))
        SetErrorInfo(0, info.get());
    // FormatMessageText relies on this replacement: it passes 0 and needs a failure code back.
    return code == 0 ? DISP_E_EXCEPTION : code;
}

HRESULT CErrorReporter::ReportCodeAndText(HRESULT code, const std::string& text)
{
    return Publish(code, GUID_NULL, text, 0);
}

HRESULT CErrorReporter::ReportMessage(DWORD id, std::initializer_list<const char*> inserts)
{
    // The span only points at the initializer list's array, which lives until the caller's full
    // expression ends. That covers the report, but the span must not be stored.
    return ReportMessageWithDetailV(id, {}, Inserts(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportMessageV(DWORD id, Inserts inserts) { return ReportMessageWithDetailV(id, {}, inserts); }

HRESULT CErrorReporter::ReportMessageWithDetail(DWORD id, const std::string& detail,
                                                std::initializer_list<const char*> inserts)
{
    return ReportMessageWithDetailV(id, detail, Inserts(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportMessageWithDetailV(DWORD id, const std::string& detail, Inserts inserts)
{
    std::string text;
    // On failure the internal-error text is already published; going on would overwrite it with a
    // report that has no message text.
    if (const HRESULT formatted = FormatMessageText(id, inserts, &text); FAILED(formatted))
        return formatted;
    if (!detail.empty())
        text += "\r\n" + detail;
    return SetErrorInfoFromMessage(id, text);
}

// Writes `out` only on success. The text is trimmed here, before the caller appends a detail, so
// the detail's line break follows the last visible character.
HRESULT CErrorReporter::FormatMessageText(DWORD id, Inserts inserts, std::string* out)
{
    std::string text;
    const DWORD error = platform::win::FormatTableMessage(MessageTableEntries(), id, inserts, &text);
    if (error == platform::win::ERROR_SUCCESS) {
        *out = std::string(platform::TrimAsciiSpace(text));
        return S_OK;
    }
    // Room for 500 characters and the terminator; snprintf cuts a longer system message instead of
    // overrunning the buffer.
    char internal[501];
    std::snprintf(internal, sizeof internal,
                  "Internal Error: Unable to retrieve and format error message from message table.\n"
                  "Resource ID = %u\nLanguage ID = %d\nReason = '%s'",
                  static_cast<unsigned>(id), 0, platform::win::SystemMessageText(error).c_str());
    // Code 0 comes back from Publish as DISP_E_EXCEPTION, so the FAILED test in
    // ReportMessageWithDetailV catches it.
    return ReportCodeAndText(0, internal);
}

CHalqDsaErrorReporter::CHalqDsaErrorReporter(ICallContextProvider* provider) : CErrorReporter(provider)
{
    // Publish resolves this class to the ProgID shown as the error's source; the base class starts
    // with GUID_NULL.
    sourceClassId_ = CLSID_HalqDsa;
}

// A number without a row in the message table is still reported, with E_UNEXPECTED and no help.
HRESULT CHalqDsaErrorReporter::SetErrorInfoFromMessage(DWORD id, const std::string& text)
{
    const MessageRow* row = FindMessageRow(id);
    const MethodInfo* call = CurrentCall();
    return Publish(row != nullptr ? row->code : E_UNEXPECTED, call != nullptr ? call->iid : GUID_NULL, text,
                   row != nullptr ? row->helpContext : 0);
}

HRESULT CHalqDsaErrorReporter::IoGeneralFromErrorInfo(const std::string& detail)
{
    // Taken before the new report replaces it, and kept in a local because the insert points into
    // it. Without earlier error information the insert is empty.
    const std::string description = TakeErrorDescription();
    return ReportMessageWithDetail(42, detail, {description.c_str()});
}

HRESULT CHalqDsaErrorReporter::IoTimeoutFromErrorInfo(const std::string& detail)
{
    const std::string description = TakeErrorDescription();
    return ReportMessageWithDetail(43, detail, {description.c_str()});
}

// ReportDriverException puts the same prefix before its texts. Removing it keeps it from appearing
// again inside this message: "HalqDsa: slot 2" becomes the detail "slot 2". Other text passes
// unchanged, and an empty description leaves the message without a detail.
HRESULT CHalqDsaErrorReporter::ResetFailedFromErrorInfo()
{
    constexpr std::string_view kPrefix = "HalqDsa: ";
    std::string description = TakeErrorDescription();
    if (std::string_view(description).substr(0, kPrefix.size()) == kPrefix)
        description.erase(0, kPrefix.size());
    return ResetFailed(description);
}

HRESULT CHalqDsaErrorReporter::ModelNotSupported(const std::string& slot, const std::string& detail)
{
    return ReportMessageWithDetail(44, detail, {slot.c_str()});
}

HRESULT CHalqDsaErrorReporter::ClassCompliantMethodNotSupported(const char* method, const std::string& detail)
{
    return ReportMessageWithDetail(9, detail, {method});
}

HRESULT CHalqDsaErrorReporter::ClassCompliantMethodNotSupported(CurrentMember, const std::string& detail)
{
    return ClassCompliantMethodNotSupported(CurrentMemberName().c_str(), detail);
}

HRESULT CHalqDsaErrorReporter::ClassCompliantPropertyNotSupported(const char* property, const std::string& detail)
{
    return ReportMessageWithDetail(10, detail, {property});
}

HRESULT CHalqDsaErrorReporter::ClassCompliantPropertyNotSupported(CurrentMember, const std::string& detail)
{
    return ClassCompliantPropertyNotSupported(CurrentMemberName().c_str(), detail);
}

HRESULT CHalqDsaErrorReporter::ClassCompliantEnumValueNotSupported(const char* value, const char* parameter,
                                                                   const char* method, const std::string& detail)
{
    // Message 11 takes value, parameter, method, while message 8 takes value, method, parameter.
    // All are plain strings, so a swapped order compiles and only shows up in the text.
    return ReportMessageWithDetail(11, detail, {value, parameter, method});
}

// The tag comes first and the method name is filled in last, so the arguments are reordered on the
// way to the untagged form.
HRESULT CHalqDsaErrorReporter::ClassCompliantEnumValueNotSupported(CurrentMember, const char* value,
                                                                   const char* parameter, const std::string& detail)
{
    return ClassCompliantEnumValueNotSupported(value, parameter, CurrentMemberName().c_str(), detail);
}

// The other InvalidValue overloads turn their value into text and end here, so this is the one
// place that fixes the insert order of message 8.
HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, const char* value,
                                            const std::string& detail)
{
    return ReportMessageWithDetail(8, detail, {value, method, parameter});
}

HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, bool value,
                                            const std::string& detail)
{
    return InvalidValue(method, parameter, value ? "True" : "False", detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, LONG value, const char* format,
                                            const std::string& detail)
{
    // `format` must consume exactly one LONG; output beyond 63 characters is cut.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return InvalidValue(method, parameter, static_cast<const char*>(text), detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, double value,
                                            const char* format, const std::string& detail)
{
    // Formatted into a string and not a fixed buffer, since a double can be long: "%f" of 1e300
    // takes 308 characters.
    const std::string text = platform::FormatC(format, value);
    return InvalidValue(method, parameter, text.c_str(), detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, std::u16string_view value,
                                            const std::string& detail)
{
    // Message texts are handled as UTF-8 until Publish converts them back to UTF-16. The converted
    // temporary lives until the call returns.
    return InvalidValue(method, parameter, platform::Utf8FromUtf16(value).c_str(), detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(const char* method, const char* parameter, const std::string& value,
                                            const std::string& detail)
{
    return InvalidValue(method, parameter, value.c_str(), detail);
}

// The tagged forms differ from the untagged ones only in where the method name comes from; value
// conversion stays in the untagged overloads.
HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, bool value,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value, detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, LONG value, const char* format,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value, format, detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, double value, const char* format,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value, format, detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, const char* value,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value, detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, std::u16string_view value,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value, detail);
}

HRESULT CHalqDsaErrorReporter::InvalidValue(CurrentMember, const char* parameter, const std::string& value,
                                            const std::string& detail)
{
    return InvalidValue(CurrentMemberName().c_str(), parameter, value.c_str(), detail);
}

HRESULT CHalqDsaErrorReporter::UnknownOptionName(const char* name, const std::string& detail)
{
    return ReportMessageWithDetail(18, detail, {name});
}

HRESULT CHalqDsaErrorReporter::UnknownOptionValue(const char* value, const std::string& detail)
{
    return ReportMessageWithDetail(19, detail, {value});
}

HRESULT CHalqDsaErrorReporter::InvalidSelectorLevels(const char* repCapName, const std::string& detail)
{
    return ReportMessageWithDetail(32, detail, {repCapName});
}

HRESULT CHalqDsaErrorReporter::InvalidSelectorRange(const char* range, const char* repCapName,
                                                    const std::string& detail)
{
    // The range is insert 1 and the capability name insert 2.
    return ReportMessageWithDetail(33, detail, {range, repCapName});
}

HRESULT CHalqDsaErrorReporter::NullPointer(const char* method, const char* parameter, const std::string& detail)
{
    // RunEntry reports message 22 itself with the same insert order, member and then parameter;
    // keep the two alike.
    return ReportMessageWithDetail(22, detail, {method, parameter});
}

HRESULT CHalqDsaErrorReporter::NullPointer(CurrentMember, const char* parameter, const std::string& detail)
{
    return NullPointer(CurrentMemberName().c_str(), parameter, detail);
}

HRESULT CHalqDsaErrorReporter::NamedChannelNotEnabled(const char* channel, const std::string& detail)
{
    // Needs the channel name as an insert, so number 102 is left out of the header's detail-only
    // list.
    return ReportMessageWithDetail(102, detail, {channel});
}
