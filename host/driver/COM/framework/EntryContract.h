#pragma once

// The one contract every COM entry of the driver follows, for a member M on object O:
//   take a counted reference on O's driver for the whole call (a Close and the last release on
//   another thread then free nothing the call uses: its reports and its trace go through that
//   driver); when M stops the instrument and O is the driver, announce the stop to the session's
//   exchanges (ExchangeStops.h); lock O (re-entrant; on the driver a call that is no stop lets a
//   stop that waits for the lock in first); mark the thread as in a call of the session
//   (ExchangeStops::Call); push M's call context for O's driver on this thread; unless M is
//   exempt, refuse with message 12 while O is not initialized; clear the thread's error information;
//   refuse a null out-pointer with message 22 (member and parameter name), a null [in] array
//   pointer with E_POINTER alone; clear the [out,retval]
//   value; build the trace record
//   (its parameters only when it is active); answer from the simulation store while simulating, or
//   call the implementation; write the record's exit; pop; unlock.
//
// No C++ exception leaves the entry: std::bad_alloc becomes E_OUTOFMEMORY, an HResultException its
// code, anything else E_UNEXPECTED, after trace, context and lock have unwound. The driver exception
// from an implementation returns its code with the error information "HalqDsa: " and its message
// (GUID_NULL, no help), published before the trace record's exit, so bodies need no catch of
// their own. A detached repeated-capability object (no driver) is refused with message 12 before
// any context or trace, its error information naming the member's interface.
//
// Entering allocates nothing while tracing is off.

#include <initializer_list>
#include <new>
#include <optional>
#include <span>

#include "COM/framework/MethodTrace.h"
#include "COM/framework/Node.h"
#include "COM/framework/SimulationStore.h"
#include "platform/com/ComObject.h"
#include "platform/com/ErrorInfo.h"
#include "transport/ExchangeStops.h"
#include "transport/HalqException.h"

// An HRESULT raised as an exception inside the framework (out of memory, a failed lookup).
struct HResultException {
    HRESULT code;
};

// An out-pointer of the member, checked for null in declaration order. A [out,retval] pointer
// (Retval) also has its value cleared before the call, so a failing implementation that writes
// nothing leaves 0, VARIANT_FALSE or null, never the caller's old value.
// A pointer without a name (InArrayPointer) is an [in] array's: null is E_POINTER without a report.
struct OutPointer {
    const void* pointer;
    const char* name;
    void (*clear)(void*) = nullptr;
};

inline OutPointer InArrayPointer(SAFEARRAY** array) { return {array, nullptr}; }

template <class T>
OutPointer Retval(T* value, const char* name = "val")
{
    return {value, name, [](void* p) { *static_cast<T*>(p) = T{}; }};
}

enum class Exemption { None, Exempt };

namespace entrycontract {

// A provider that names one member: the reporter of a detached object's refusal.
class FixedCallContext final : public ICallContextProvider {
public:
    explicit FixedCallContext(const MethodInfo* info) : info_(info) {}
    const MethodInfo* GetCallContext() override { return info_; }

private:
    const MethodInfo* info_;
};

HRESULT RefuseDetached(const MethodInfo& info);
// The driver exception's code, with its text published when `reporter` is set; never throws.
HRESULT ReportDriverException(CHalqDsaErrorReporter* reporter, const Corvane::HalqException& error) noexcept;

template <class Call>
HRESULT Guarded(Call&& call, CHalqDsaErrorReporter* reporter = nullptr) noexcept
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const HResultException& error) {
        return error.code;
    } catch (const Corvane::HalqException& error) {
        return ReportDriverException(reporter, error);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace entrycontract

// `object` is the final COM class (a ComObjectRoot and a CNode); `traceParameters(CMethodTrace&)`
// adds the record's parameters and runs only for an active record; `call()` returns the HRESULT.
template <class Object, class TraceParameters, class Call>
HRESULT RunEntry(Object* object, const MethodInfo& info, Exemption exemption, std::span<const OutPointer> outs,
                 TraceParameters&& traceParameters, Call&& call) noexcept
{
    if (object == nullptr)
        return E_POINTER;
    return entrycontract::Guarded([&]() -> HRESULT {
        CNode& node = *object;
        // Taken before the lock and dropped after it: when this is the driver's last reference, the
        // driver goes once nothing of the call is left, its own lock included.
        const platform::com::ComPtr<CNode> driver = node.HoldDriver();
        if (!driver)
            return entrycontract::RefuseDetached(info);
        // A stop makes the exchange that holds the driver's lock give way before it waits for
        // that lock; the calls it waits for are those on the driver object itself.
        ExchangeStops* const sessionStops = driver->GetExchangeStops();
        ExchangeStops* stops = driver.get() == &node ? sessionStops : nullptr;
        std::optional<ExchangeStops::Announcement> announced;
        if (stops != nullptr && info.stop != MethodInfo::Stop::None)
            announced.emplace(*stops, info.stop == MethodInfo::Stop::Closes ? ExchangeStops::Kind::Close
                                                                            : ExchangeStops::Kind::Stop);
        // A call on the driver that is no stop lets a stop waiting for the lock in first.
        ExchangeStops::TakeAfterWaitingStops(
            announced ? nullptr : stops, [&] { object->Lock(); }, [&] { object->Unlock(); });
        const platform::com::ObjectLock lock(*object, std::adopt_lock);
        if (announced)
            announced->arrived();
        std::optional<ExchangeStops::Holder> holder;
        if (stops != nullptr)
            holder.emplace(*stops);
        std::optional<ExchangeStops::Call> inCall;
        if (sessionStops != nullptr)
            inCall.emplace(*sessionStops);
        CallContextScope context(driver.get(), &info, &node);
        CHalqDsaErrorReporter& reporter = *driver->GetErrorReporter();
        if (exemption == Exemption::None && !node.IsInitialized())
            return reporter.NotInitialized();
        SetErrorInfo(0, nullptr);
        for (const OutPointer& out : outs)
            if (out.pointer == nullptr)
                return out.name != nullptr ? reporter.ReportMessage(22, {info.memberName.c_str(), out.name})
                                           : E_POINTER;
        for (const OutPointer& out : outs)
            if (out.clear != nullptr)
                out.clear(const_cast<void*>(out.pointer));
        HRESULT result = S_OK;
        {
            CMethodTrace trace(driver->GetTraceSession(), info.interfaceName.c_str(), info.memberName.c_str(),
                               &result);
            if (trace.active()) {
                traceParameters(trace);
                trace.WriteEntry();
            }
            result = entrycontract::Guarded(call, &reporter);
        }
        return result;
    });
}

template <class Object, class TraceParameters, class Call>
HRESULT RunEntry(Object* object, const MethodInfo& info, Exemption exemption, std::initializer_list<OutPointer> outs,
                 TraceParameters&& traceParameters, Call&& call) noexcept
{
    return RunEntry(object, info, exemption, std::span<const OutPointer>(outs.begin(), outs.size()), traceParameters,
                    call);
}

// The implementation call of a property the simulation store serves: while simulating, the store
// answers (getters when `value` is a pointer, setters otherwise); otherwise `implementation()`.
// The member tables know the row when they expand and pass it; a hand-written entry has it found.
template <class T, class Implementation>
HRESULT SimulatedOrCall(CNode& node, const SimulatedProperty& row, T value, Implementation&& implementation)
{
    if (node.IsSimulating()) {
        if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, BSTR>)
            return SimulatedGet(node, row, value);
        else
            return SimulatedPut(node, row, value);
    }
    return implementation();
}

template <class T, class Implementation>
HRESULT SimulatedOrCall(CNode& node, const MethodInfo& info, T value, Implementation&& implementation)
{
    if (node.IsSimulating())
        if (const SimulatedProperty* row = FindSimulatedProperty(info.dottedName))
            return SimulatedOrCall(node, *row, value, implementation);
    return implementation();
}
