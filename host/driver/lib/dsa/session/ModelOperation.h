#pragma once

// The frame every model operation runs in: trace line, connection check, body, one fixed ladder
// that turns transport and value failures into driver codes, and the thread-error check.
//
//   int32_t ImpDsaEvents::get_WiredOrBiasMode(int32_t& value)
//   {
//       return RunModelOperation(*root, Ladder::P, "ImpDsaEvents::get_WiredOrBiasMode", "WiredOrBiasMode",
//                                [&] { root->ReadGroupInt32(group, "wired_or_bias_mode", value); });
//   }
//   ...  RunModelOperation(*root, Ladder::P, "ImpDigitizerSampling::put_Span", "span", {{"val", span}},
//                          [&] { root->WriteGroupReal64(group, "span", span); });

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsa/session/ImpHalqInherent.h"
#include "transport/ZureTransfer.h"

// How the ladder reports a path the modules do not support and an empty transfer.
enum class Ladder {
    P, // properties: "not supported" 0x80047012 with the not-supported name
    M, // methods: "not supported" 0x80047011 with the not-supported name
    I, // inherent capabilities, collections' Item/Name/Count, Close: every failed transfer is 0x80044001
    Q, // ErrorQuery: empty transfer 0x80047011 "ErrorQuery", every failed transfer 0x80044001
};

// One argument of a trace line, logged with the logger's add operation of its type.
class TraceArgument {
public:
    TraceArgument(std::string_view argName, bool v) : name(argName), type(Type::Bool) { number.b = v; }
    TraceArgument(std::string_view argName, int32_t v) : name(argName), type(Type::Int) { number.i = v; }
    TraceArgument(std::string_view argName, int64_t v) : name(argName), type(Type::Int64) { number.l = v; }
    TraceArgument(std::string_view argName, double v) : name(argName), type(Type::Double) { number.d = v; }
    TraceArgument(std::string_view argName, std::string_view v) : name(argName), type(Type::String), text(v) {}
    TraceArgument(std::string_view argName, const char* v) : name(argName), type(Type::String), text(v) {}
    TraceArgument(std::string_view argName, const std::string& v) : name(argName), type(Type::String), text(v) {}
    // The list is read when the trace line is written, within the call that names it.
    TraceArgument(std::string_view argName, const std::vector<double>& v) : name(argName), type(Type::RealArray)
    {
        number.reals = &v;
    }

    void addTo(FunctionLogger& logger) const;

private:
    enum class Type { Bool, Int, Int64, Double, String, RealArray };
    std::string_view name;
    Type type;
    union {
        bool b;
        int32_t i;
        int64_t l;
        double d;
        const std::vector<double>* reals;
    } number{};
    std::string_view text;
};

// What distinguishes one operation's frame; most operations need only the first three fields.
struct OperationFrame {
    Ladder ladder = Ladder::M;
    // Empty: no trace line (hooks the capability objects call on each other).
    std::string_view traceName;
    // Reported by variants P and M when the path is not supported.
    std::string_view notSupportedName;
    // Off only for the constant Identity getters and a few DriverOperation setters.
    bool checkConnection = true;
    // Off for the operations that return without the thread-error check (Item, Name, ErrorQuery...).
    bool checkThreadErrors = true;
    // On for the reads that take records or counts from a queue (Read, MemoryRead, the tach
    // FIFO's Read): their thread-error check comes before the body instead of after it. A read
    // that took records and then failed with another thread's error would hand them to nobody;
    // this way it either fails with the error and takes nothing, or hands out what it took.
    bool takesRecords = false;
};

// Step 1 of the frame: the arguments and the trace line. Nothing is written without an open log.
void TraceOperation(FunctionLogger& logger, std::string_view traceName, std::initializer_list<TraceArgument> arguments);

// Every card answered "not found". A failure that carries no code at all is not that.
bool IsAllNotFound(const zure::BadTransfer& failure);
// The transfer's own time-out (libcurl's code 28) and nothing else. A failure without any code is
// not one, or a wait that repeats on time-outs would repeat it forever.
bool IsTransferTimeOut(const zure::BadTransfer& failure);

// Refuses with 0x8004701D when the session is not initialized.
void RequireConnection(const ImpHalqInherent& session);

// What a call ends with when a stop of another thread ended it: its exchanges gave way
// (zure::Abandoned, on any road: HTTP, LNP or DDS control, a data port, DDS data) or its wait or
// poll met the stop. After a Close message 12, as a call arriving after it; after an Abort,
// AbortMeasurement, Reset or ResetWithDefaults 0x80042002 (maximum time exceeded), as a wait
// whose time ran out. Never a network error: the call's link did not fail.
InternalException StopResult(const ErrorStore& errors, bool byClose);

// The ladder, called from inside a catch handler with the exception in flight. Rethrows anything
// it does not name unchanged; everything else leaves as Corvane::HalqException (logged through the
// error store, except the warning-status reply 0x80047001, which is thrown without a log line).
[[noreturn]] void TranslateOperationFailure(ImpHalqInherent& session, Ladder ladder, std::string_view notSupportedName);

// Runs `body` in the frame. `body` takes no arguments; it fills the operation's out-parameters.
// Returns 0, or throws 0x80044011 when a driver thread queued an error meanwhile (for a frame that
// takes records: before the body).
template <class Body>
int32_t RunModelOperation(ImpHalqInherent& session, const OperationFrame& frame,
                          std::initializer_list<TraceArgument> arguments, Body&& body)
{
    if (!frame.traceName.empty())
        TraceOperation(session.functionLogger, frame.traceName, arguments);
    const bool errorsFirst = frame.checkThreadErrors && frame.takesRecords;
    try {
        if (frame.checkConnection)
            RequireConnection(session);
        if (errorsFirst)
            session.errorStore.checkThreadErrors();
        std::forward<Body>(body)();
    } catch (...) {
        TranslateOperationFailure(session, frame.ladder, frame.notSupportedName);
    }
    return frame.checkThreadErrors && !errorsFirst ? session.errorStore.checkThreadErrors() : 0;
}

template <class Body>
int32_t RunModelOperation(ImpHalqInherent& session, Ladder ladder, std::string_view traceName,
                          std::string_view notSupportedName, std::initializer_list<TraceArgument> arguments,
                          Body&& body)
{
    return RunModelOperation(session, OperationFrame{ladder, traceName, notSupportedName}, arguments,
                             std::forward<Body>(body));
}

template <class Body>
int32_t RunModelOperation(ImpHalqInherent& session, Ladder ladder, std::string_view traceName,
                          std::string_view notSupportedName, Body&& body)
{
    return RunModelOperation(session, OperationFrame{ladder, traceName, notSupportedName}, {},
                             std::forward<Body>(body));
}
