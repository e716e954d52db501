/*
 * Turns one COM method call into an XML fragment and hands it to the trace session. A CMethodTrace
 * is built at the start of a call, is given TraceParameter objects, writes its opening part in
 * WriteEntry, and writes the rest from its destructor. Active records form a per-thread stack
 * through tTopTrace and below_, which is how a nested call finds the writer of the outer record of
 * the same session. TraceRecordWriter keeps the tags balanced, while the free functions turn
 * VARIANT values and types into text. Parameters must be added before WriteEntry for their entry
 * values to appear.
 */
#include "COM/framework/MethodTrace.h"

#include <cinttypes>

#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"

namespace {

using platform::com::ComPtr;

// Innermost active record of this thread, with the outer ones reached through below_. Records of
// different sessions share the one stack. The destructor restores below_ unconditionally, so
// records must be destroyed on the thread that built them and in reverse order of construction.
thread_local CMethodTrace* tTopTrace = nullptr;

constexpr size_t kMaxParameters = 25;

std::string FormatDouble(double value) { return platform::FormatC("%.15g", value); }

// The element at `i` (from the lower bound) as a VARIANT; false when it cannot be read.
bool ReadElement(SAFEARRAY* array, LONG i, VARIANT* element)
{
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &vt)))
        return false;
    // With a lower bound of 1, position 0 reads index 1. A single index is passed on, so the array
    // must have exactly one dimension.
    const LONG index = array->rgsabound[0].lLbound + i;
    VariantInit(element);
    switch (vt) {
    case VT_VARIANT:
        return SUCCEEDED(SafeArrayGetElement(array, &index, element));
    case VT_BSTR:
        element->vt = VT_BSTR;
        // SafeArrayGetElement allocates a copy of the string, which the caller of ReadElement
        // frees with VariantClear.
        return SUCCEEDED(SafeArrayGetElement(array, &index, &element->bstrVal));
    default:
        element->vt = vt;
        // The data members of the VARIANT union start at the same address, so writing through
        // llVal fills whichever member vt selects, for kinds up to eight bytes. Interface pointers
        // arrive with a reference added, again released by VariantClear.
        return SUCCEEDED(SafeArrayGetElement(array, &index, &element->llVal));
    }
}

} // namespace

std::string EscapeTraceText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // An XML parser turns a literal tab or line break in an attribute value into a space;
        // character references keep them intact.
        case '\t': out += "&#9;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        default:
            // The cast matters where char is signed: bytes of 0x80 and above, as in multi-byte
            // UTF-8, would otherwise be negative, compare below 0x20 and turn into "?".
            out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
        }
    }
    return out;
}

std::string TraceTypeName(VARTYPE vt, bool array)
{
    const char* name = nullptr;
    // The flags are stripped, so VT_I4 | VT_BYREF is named "Int32" just like VT_I4. Only the array
    // argument adds "[]", and an unlisted kind gives "(unknown)" without it.
    switch (vt & ~VT_BYREF & ~VT_ARRAY) {
    case VT_I2: name = "Int16"; break;
    case VT_I4:
    case VT_INT: name = "Int32"; break;
    case VT_R4: name = "Single"; break;
    case VT_R8: name = "Double"; break;
    case VT_BSTR: name = "String"; break;
    case VT_DISPATCH: name = "IDispatch"; break;
    case VT_BOOL: name = "Boolean"; break;
    case VT_VARIANT: name = "VARIANT"; break;
    case VT_UNKNOWN: name = "IUnknown"; break;
    case VT_I1: name = "Char"; break;
    case VT_UI1: name = "Byte"; break;
    case VT_UI2: name = "UInt16"; break;
    case VT_UI4: name = "UInt32"; break;
    case VT_I8: name = "Int64"; break;
    case VT_UI8: name = "UInt64"; break;
    default: return "(unknown)";
    }
    return array ? std::string(name) + "[]" : std::string(name);
}

std::string TraceValueText(const VARIANT& v)
{
    const bool ref = (v.vt & VT_BYREF) != 0;
    // Checked once here because the by-reference cases below dereference without a test of their
    // own.
    if (ref && v.byref == nullptr)
        return "(null)";
    // VT_ARRAY is not stripped here, so a VARIANT that holds an array falls through to
    // "(unknown)".
    switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY: return "(empty)";
    case VT_NULL: return "(null)";
    case VT_I2: return std::to_string(ref ? *v.piVal : v.iVal);
    case VT_UI2: return std::to_string(ref ? *v.puiVal : v.uiVal);
    case VT_I4:
    case VT_INT: return std::to_string(ref ? *v.plVal : v.lVal);
    case VT_UI4: return std::to_string(ref ? *v.pulVal : v.ulVal);
    case VT_I1: return std::to_string(static_cast<signed char>(ref ? *v.pcVal : v.cVal));
    case VT_UI1: return std::to_string(ref ? *v.pbVal : v.bVal);
    case VT_I8: return std::to_string(ref ? *v.pllVal : v.llVal);
    case VT_UI8: return std::to_string(ref ? *v.pullVal : v.ullVal);
    case VT_R4: return FormatDouble(ref ? *v.pfltVal : v.fltVal);
    case VT_R8: return FormatDouble(ref ? *v.pdblVal : v.dblVal);
    case VT_BSTR: return platform::Utf8FromBstr(ref ? *v.pbstrVal : v.bstrVal);
    // VARIANT_TRUE is -1, so the test is for nonzero rather than for 1.
    case VT_BOOL: return (ref ? *v.pboolVal : v.boolVal) != 0 ? "true" : "false";
    case VT_DISPATCH:
    case VT_UNKNOWN: return "(interface)";
    case VT_VARIANT: return "(variant)";
    default: return "(unknown)";
    }
}

TraceParameter::TraceParameter() { VariantInit(&value); }
// Frees the string copy or releases the interface that value owns. By-reference values and the two
// array pointers are borrowed, and what they point to is left alone.
TraceParameter::~TraceParameter() { VariantClear(&value); }
TraceParameter::TraceParameter(TraceParameter&& other) noexcept
    : name(std::move(other.name)), value(other.value), array(other.array), arrayReference(other.arrayReference),
      direction(other.direction), hidden(other.hidden)
{
    // The bitwise copy above moved ownership of any string or interface. VariantInit only marks
    // the source empty; VariantClear here would free what the new object now holds.
    VariantInit(&other.value);
}

namespace {

TraceParameter Make(const char* name, TraceParameter::Direction direction, VARTYPE vt)
{
    TraceParameter p;
    p.name = name;
    p.direction = direction;
    // From here on the destructor acts on vt, so a caller passing an owning kind such as VT_BSTR
    // must fill the matching union member before the object is destroyed.
    p.value.vt = vt;
    return p;
}

using D = TraceParameter::Direction;

} // namespace

namespace {

// A parameter whose VARIANT holds `value` in `member`, of kind `vt`.
template <class T>
TraceParameter Scalar(const char* name, TraceParameter::Direction direction, VARTYPE vt, T VARIANT::*member, T value)
{
    // The template makes the member and the value agree in type, but vt is matched by hand. A
    // mismatch would make TraceValueText read the wrong union member.
    TraceParameter p = Make(name, direction, vt);
    p.value.*member = value;
    return p;
}

} // namespace

TraceParameter TraceParameter::InInt32(const char* n, LONG v) { return Scalar(n, D::In, VT_I4, &VARIANT::lVal, v); }
// Out factories keep the caller's pointer instead of a value. It is read when the exit part is
// written, so the target must stay valid until the record is destroyed.
TraceParameter TraceParameter::OutInt32(const char* n, LONG* v)
{
    return Scalar(n, D::Out, VT_I4 | VT_BYREF, &VARIANT::plVal, v);
}
TraceParameter TraceParameter::InInt64(const char* n, LONGLONG v) { return Scalar(n, D::In, VT_I8, &VARIANT::llVal, v); }
TraceParameter TraceParameter::OutInt64(const char* n, LONGLONG* v)
{
    return Scalar(n, D::Out, VT_I8 | VT_BYREF, &VARIANT::pllVal, v);
}
TraceParameter TraceParameter::InDouble(const char* n, double v) { return Scalar(n, D::In, VT_R8, &VARIANT::dblVal, v); }
TraceParameter TraceParameter::OutDouble(const char* n, double* v)
{
    return Scalar(n, D::Out, VT_R8 | VT_BYREF, &VARIANT::pdblVal, v);
}
TraceParameter TraceParameter::InBoolean(const char* n, VARIANT_BOOL v)
{
    return Scalar(n, D::In, VT_BOOL, &VARIANT::boolVal, v);
}
TraceParameter TraceParameter::OutBoolean(const char* n, VARIANT_BOOL* v)
{
    return Scalar(n, D::Out, VT_BOOL | VT_BYREF, &VARIANT::pboolVal, v);
}
TraceParameter TraceParameter::InString(const char* n, BSTR v)
{
    // The record owns its own copy, so the caller may free the original. Using the stored length
    // preserves embedded nulls, and a null BSTR becomes an empty string.
    BSTR copy = SysAllocStringLen(v, SysStringLen(v));
    if (copy == nullptr)
        throw std::bad_alloc();
    return Scalar(n, D::In, VT_BSTR, &VARIANT::bstrVal, copy);
}
TraceParameter TraceParameter::OutString(const char* n, BSTR* v)
{
    return Scalar(n, D::Out, VT_BSTR | VT_BYREF, &VARIANT::pbstrVal, v);
}
TraceParameter TraceParameter::InSecretString(const char* n)
{
    // The secret is not even a parameter here, so no copy of it enters the record.
    TraceParameter p = Make(n, D::In, VT_EMPTY);
    p.hidden = true;
    return p;
}
TraceParameter TraceParameter::InInterface(const char* n, IUnknown* v)
{
    if (v != nullptr)
        v->AddRef();
    return Scalar(n, D::In, VT_UNKNOWN, &VARIANT::punkVal, v);
}
TraceParameter TraceParameter::OutInterface(const char* n, IUnknown** v)
{
    return Scalar(n, D::Out, VT_UNKNOWN | VT_BYREF, &VARIANT::ppunkVal, v);
}
TraceParameter TraceParameter::OutArray(const char* n, SAFEARRAY** v)
{
    TraceParameter p = Make(n, D::Out, VT_EMPTY);
    // Keeping the address of the pointer lets the exit part see an array that the call itself
    // creates.
    p.arrayReference = v;
    return p;
}
TraceParameter TraceParameter::InOutArray(const char* n, SAFEARRAY** v)
{
    // InOut passes the direction tests of both WriteEntry and WriteExit, so the array is written
    // twice, showing its state before and after the call.
    TraceParameter p = Make(n, D::InOut, VT_EMPTY);
    p.arrayReference = v;
    return p;
}
TraceParameter TraceParameter::InArray(const char* n, SAFEARRAY* v)
{
    TraceParameter p = Make(n, D::In, VT_EMPTY);
    // Borrowed, not copied: the array is read in WriteEntry and must be alive then.
    p.array = v;
    return p;
}

void TraceRecordWriter::BeginElement(const char* name)
{
    // A start tag stays open until its first child begins, which is when the parent learns that it
    // needs a separate end tag. Later siblings find the flag already cleared and the parent
    // already marked.
    if (startTagOpen_) {
        text_ += ">\r\n";
        if (!elements_.empty())
            elements_.back().hasChildren = true;
    }
    startTagOpen_ = true;
    elements_.push_back({name, false});
    text_.append(static_cast<size_t>(depth_), '\t');
    text_ += '<';
    text_ += name;
    ++depth_;
}

void TraceRecordWriter::WriteAttribute(const char* name, std::string_view value)
{
    // Attributes must directly follow BeginElement; once a child has begun or the element has
    // ended, they are ignored.
    if (!startTagOpen_)
        return;
    text_ += ' ';
    text_ += name;
    text_ += "=\"";
    text_ += EscapeTraceText(value);
    text_ += '"';
}

void TraceRecordWriter::EndElement()
{
    if (elements_.empty())
        return;
    const Element top = elements_.back();
    elements_.pop_back();
    if (top.hasChildren) {
        // BeginElement indents by depth_ and then increments it, hence the minus one: "Method"
        // opens at depth 1 with one tab, leaves depth_ at 2 and closes with one tab again.
        text_.append(static_cast<size_t>(depth_ - 1), '\t');
        text_ += "</";
        text_ += top.name;
        text_ += ">\r\n";
    } else {
        text_ += "/>\r\n";
    }
    startTagOpen_ = false;
    --depth_;
}

CMethodTrace::CMethodTrace(CTraceSession* session, const char* interfaceName, const char* memberName,
                           const HRESULT* result)
    : session_(session), interfaceName_(interfaceName), memberName_(memberName), result_(result)
{
    if (session_ == nullptr || !session_->IsRunning())
        return;
    active_ = true;
    // The search goes past records of other sessions. If session A calls into B and B back into A,
    // the innermost record shares the writer of the first.
    for (CMethodTrace* outer = tTopTrace; outer != nullptr; outer = outer->below_)
        if (outer->session_ == session_) {
            writer_ = outer->writer_;
            break;
        }
    if (writer_ == nullptr) {
        ownWriter_ = std::make_unique<TraceRecordWriter>();
        writer_ = ownWriter_.get();
    }
    // Linking comes after the allocation: if that throws, the destructor does not run and the
    // stack must not point at this object.
    below_ = tTopTrace;
    tTopTrace = this;
}

CMethodTrace::~CMethodTrace()
{
    if (!active_) {
        // An inactive record carries out a close pending from its call (Close while paused), unless
        // an outer record of this thread will.
        bool outerActive = false;
        for (CMethodTrace* outer = tTopTrace; outer != nullptr; outer = outer->below_)
            outerActive = outerActive || outer->session_ == session_;
        if (session_ != nullptr && session_->closePending() && !outerActive)
            session_->CloseIfPending();
        return;
    }
    try {
        // Called from a destructor, this runs the version of this class even if the object is of a
        // derived type.
        WriteExit();
    } catch (...) {
        // A record that cannot be finished is dropped; the call's result stands.
        tTopTrace = below_;
        return;
    }
    tTopTrace = below_;
    // Only the owner of the buffer appends it; a nested record's text is already inside the outer
    // one.
    if (ownWriter_)
        session_->AppendRecord(ownWriter_->text());
}

void CMethodTrace::AddParameter(TraceParameter parameter)
{
    // A rejected parameter is destroyed on return, which releases any string or interface it owns.
    if (!active_ || parameters_.size() >= kMaxParameters)
        return;
    parameters_.push_back(std::move(parameter));
}

void CMethodTrace::WriteEntry()
{
    if (!active_)
        return;
    const TraceClock& clock = session_->clock();
    const platform::win::LocalTime t = clock.localTime();
    // Taken before any text is written, so the execution time also covers the tracing work done in
    // between.
    entryCounter_ = clock.counter();
    // Left open on purpose, so that nested calls write inside it; the last EndElement in WriteExit
    // closes it.
    writer_->BeginElement("Method");
    writer_->WriteAttribute("Name", memberName_);
    writer_->WriteAttribute("Interface", interfaceName_);
    // The fields are not padded: seven milliseconds past 09:05:03 reads "9:5:3:7".
    writer_->WriteAttribute("StartTime", platform::FormatC("%d:%d:%d:%d", t.hour, t.minute, t.second, t.millisecond));
    writer_->WriteAttribute("Thread", platform::FormatC("%u", clock.threadId()));
    writer_->WriteAttribute("Timestamp", platform::FormatC("%" PRIu64, static_cast<uint64_t>(entryCounter_)));
    for (const TraceParameter& parameter : parameters_)
        if (parameter.direction != TraceParameter::Direction::Out)
            WriteParameter(parameter);
}

void CMethodTrace::WriteExit()
{
    // Expects an active record, since writer_ is null otherwise; the destructor checks this first.
    for (const TraceParameter& parameter : parameters_)
        if (parameter.direction != TraceParameter::Direction::In)
            WriteParameter(parameter);
    writer_->BeginElement("HRESULT");
    // Read through the pointer only now, so the caller's variable must outlive the record and hold
    // the final result.
    const HRESULT result = result_ != nullptr ? *result_ : S_OK;
    writer_->WriteAttribute("Value", platform::FormatC("0x%08X", static_cast<unsigned>(result)));
    if (FAILED(result)) {
        // Reading takes the error information off the thread; it is put back for the caller.
        ComPtr<IErrorInfo> info;
        // GetErrorInfo returns S_FALSE when there is nothing to fetch, which SUCCEEDED would
        // accept, hence the exact comparison.
        if (GetErrorInfo(0, info.put()) == S_OK && info) {
            BSTR description = nullptr;
            if (SUCCEEDED(info->GetDescription(&description)))
                writer_->WriteAttribute("Message", platform::Utf8FromBstr(description));
            SysFreeString(description);
            SetErrorInfo(0, info.get());
        }
    }
    writer_->EndElement();
    const TraceClock& clock = session_->clock();
    writer_->BeginElement("Execution");
    // A difference of 25000 ticks at 10000000 per second is 0.0025 and is written as
    // "2.500000e-03".
    const double seconds =
        static_cast<double>(clock.counter() - entryCounter_) / static_cast<double>(clock.counterFrequency());
    writer_->WriteAttribute("ExecutionTime", platform::FormatC("%e", seconds));
    writer_->EndElement();
    writer_->EndElement();
}

void CMethodTrace::WriteParameter(const TraceParameter& parameter)
{
    // Indexed by the numeric value of Direction, so the order must match the enum.
    static constexpr const char* kDirections[] = {"In", "Out", "InOut"};
    writer_->BeginElement("Parameter");
    writer_->WriteAttribute("Name", parameter.name);
    writer_->WriteAttribute("Direction", kDirections[static_cast<int>(parameter.direction)]);
    const bool isArray = parameter.arrayReference != nullptr || parameter.array != nullptr;
    if (parameter.hidden) {
        writer_->WriteAttribute("Value", "(hidden)");
        writer_->WriteAttribute("DataType", "String");
    } else if (!isArray) {
        writer_->WriteAttribute("Value", TraceValueText(parameter.value));
        writer_->WriteAttribute("DataType", TraceTypeName(parameter.value.vt, false));
    } else {
        // The reference is followed at the time of writing, so entry and exit can show different
        // arrays.
        SAFEARRAY* array = parameter.arrayReference != nullptr ? *parameter.arrayReference : parameter.array;
        if (array == nullptr) {
            writer_->WriteAttribute("NumDims", "0");
        } else {
            const UINT dims = SafeArrayGetDim(array);
            writer_->WriteAttribute("NumDims", std::to_string(dims));
            std::string sizes;
            for (UINT d = 0; d < dims; ++d)
                sizes += (d ? "," : "") + std::to_string(array->rgsabound[d].cElements);
            writer_->WriteAttribute("DimSizes", sizes);
            VARTYPE vt = VT_EMPTY;
            if (SUCCEEDED(SafeArrayGetVartype(array, &vt))) {
                writer_->WriteAttribute("DataType", TraceTypeName(vt, true));
                // Elements are limited to one dimension because ReadElement supplies a single
                // index.
                if (dims == 1 && session_->traceArray) {
                    const LONG count = static_cast<LONG>(array->rgsabound[0].cElements);
                    // With 1000 elements and a limit of 10, ten are written while DimSizes still
                    // says 1000.
                    for (LONG i = 0; i < count && i < session_->traceArraySizeMax; ++i) {
                        VARIANT element;
                        // On failure the element may never have been initialised, so the loop
                        // leaves without clearing it.
                        if (!ReadElement(array, i, &element))
                            break;
                        writer_->BeginElement("Element");
                        writer_->WriteAttribute("Value", TraceValueText(element));
                        writer_->WriteAttribute("DataType", TraceTypeName(element.vt, false));
                        writer_->EndElement();
                        VariantClear(&element);
                    }
                }
            }
        }
    }
    writer_->EndElement();
}
