#pragma once

// The per-call trace record: one "Method" element with the call's In parameters, then (at the end
// of the call) its Out parameters, HRESULT and execution time.
//
// A record is active for its whole life or not at all: the session's state when it is built
// decides. Only an active record takes parameters or allocates. The outermost active record of a
// thread owns the text buffer; records of calls nested in it on the same thread write into that
// buffer, so a nested call's "Method" sits inside the outer one.

#include <memory>
#include <string>
#include <vector>

#include "COM/framework/TraceSession.h"

struct TraceParameter {
    enum class Direction { In = 0, Out = 1, InOut = 2 };

    TraceParameter();
    ~TraceParameter();
    TraceParameter(TraceParameter&& other) noexcept;
    TraceParameter& operator=(TraceParameter&&) = delete;

    static TraceParameter InInt32(const char* name, LONG value);
    static TraceParameter OutInt32(const char* name, LONG* value);
    static TraceParameter InInt64(const char* name, LONGLONG value);
    static TraceParameter OutInt64(const char* name, LONGLONG* value);
    static TraceParameter InDouble(const char* name, double value);
    static TraceParameter OutDouble(const char* name, double* value);
    static TraceParameter InBoolean(const char* name, VARIANT_BOOL value);
    static TraceParameter OutBoolean(const char* name, VARIANT_BOOL* value);
    static TraceParameter InString(const char* name, BSTR value);
    static TraceParameter OutString(const char* name, BSTR* value);
    // A secret: its value is written as "(hidden)".
    static TraceParameter InSecretString(const char* name);
    static TraceParameter InInterface(const char* name, IUnknown* value);
    static TraceParameter OutInterface(const char* name, IUnknown** value);
    static TraceParameter OutArray(const char* name, SAFEARRAY** value);
    static TraceParameter InOutArray(const char* name, SAFEARRAY** value);
    static TraceParameter InArray(const char* name, SAFEARRAY* value);

    std::string name;
    VARIANT value;
    SAFEARRAY* array = nullptr;
    SAFEARRAY** arrayReference = nullptr;
    Direction direction = Direction::In;
    bool hidden = false;
};

// Writes one record's elements into a text; the session appends the text.
class TraceRecordWriter {
public:
    // The record sits inside the open root element, one tab deep.
    void BeginElement(const char* name);
    void WriteAttribute(const char* name, std::string_view value);
    void EndElement();
    const std::string& text() const { return text_; }

private:
    struct Element {
        const char* name;
        bool hasChildren;
    };
    std::string text_;
    std::vector<Element> elements_;
    int depth_ = 1;
    bool startTagOpen_ = false;
};

class CMethodTrace {
public:
    // Active when the session exists and is running.
    CMethodTrace(CTraceSession* session, const char* interfaceName, const char* memberName, const HRESULT* result);
    // Writes the exit part; the outermost record appends itself. A pending close happens then.
    virtual ~CMethodTrace();
    CMethodTrace(const CMethodTrace&) = delete;
    CMethodTrace& operator=(const CMethodTrace&) = delete;

    bool active() const { return active_; }
    // At most 25 parameters are kept; further ones are dropped.
    void AddParameter(TraceParameter parameter);
    virtual void WriteEntry();
    virtual void WriteExit();

private:
    void WriteParameter(const TraceParameter& parameter);

    bool active_ = false;
    CTraceSession* session_;
    const char* interfaceName_;
    const char* memberName_;
    const HRESULT* result_;
    std::vector<TraceParameter> parameters_;
    int64_t entryCounter_ = 0;
    std::unique_ptr<TraceRecordWriter> ownWriter_;
    TraceRecordWriter* writer_ = nullptr;
    CMethodTrace* below_ = nullptr;
};

// Attribute-value text: & < > " as references, tab CR LF as character references, other control
// characters as "?".
std::string EscapeTraceText(std::string_view text);
// "Int32", "Double[]", "(unknown)" ...
std::string TraceTypeName(VARTYPE vt, bool array);
// The Value text of a VARIANT, by-reference kinds read through their reference.
std::string TraceValueText(const VARIANT& value);
