/*
 * Answers the driver-operation properties and methods from the session's option block. Work that
 * needs a connection check or may be refused runs as a lambda inside RunModelOperation, under a
 * frame saying whether the session must be connected; the rest writes a trace line and returns 0.
 * Getters that run in a frame fill a local first and hand it over afterwards, so a failing status
 * comes with an empty text or false. Two setters also reach the client manager: put_Cache passes
 * its flag on, and put_Simulate checks how the session was connected.
 */
#include "dsa/session/ImpDsaDriverOperation.h"

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/HTTPClientManager.h"
#include "transport/InternalException.h"

namespace {

// Bit 31 is set, so the code is written unsigned and then cast: 0x80047010 becomes -2147192816, a
// negative failure status.
constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int32_t E_IVI_CANNOT_CHANGE_SIMULATION_STATE = static_cast<int32_t>(0x80047062U);

using Self = halqInherentCapabilityDriverOperation;

// Operations that keep the session's connection check.
OperationFrame connected(std::string_view traceName) { return OperationFrame{Ladder::I, traceName, {}, true, true}; }
// InterchangeCheck, Cache and RecordCoercions work on a session that is not initialized too.
OperationFrame unconnected(std::string_view traceName) { return OperationFrame{Ladder::I, traceName, {}, false, true}; }

// The operations without a frame: the trace line only.
int32_t traceOnly(ImpHalqInherent& session, std::string_view traceName)
{
    // There is no frame and hence no connection check, so the callers work on a session in any
    // state.
    TraceOperation(session.functionLogger, traceName, {});
    return 0;
}

// Throws instead of returning a status, so it belongs inside a RunModelOperation lambda, as in
// put_InterchangeCheck and put_RecordCoercions. The message is filled with the refused value
// "true", the property name and the parameter name "val".
[[noreturn]] void refuseTrue(const ImpHalqInherent& session, const char* property)
{
    throw InternalException(E_IVI_INVALID_VALUE,
                            session.errorStore.formatMessage(E_IVI_INVALID_VALUE, "true", property, "val"));
}

} // namespace

// The delegates hold this object and member pointers typed on the abstract base, so an access
// dispatches through the virtual slots. The three text properties get a null setter. root is
// declared last and therefore set last; the getters read it, so no delegate may be used before
// construction ends.
ImpHalqInherentCapabilityDriverOperation::ImpHalqInherentCapabilityDriverOperation(ImpHalqInherent* session)
    : DriverSetup{this, &Self::get_DriverSetup, nullptr},
      IoResourceDescriptor{this, &Self::get_IoResourceDescriptor, nullptr},
      LogicalName{this, &Self::get_LogicalName, nullptr},
      InterchangeCheck{this, &Self::get_InterchangeCheck, &Self::put_InterchangeCheck},
      Cache{this, &Self::get_Cache, &Self::put_Cache},
      QueryInstrumentStatus{this, &Self::get_QueryInstrumentStatus, &Self::put_QueryInstrumentStatus},
      RangeCheck{this, &Self::get_RangeCheck, &Self::put_RangeCheck},
      RecordCoercions{this, &Self::get_RecordCoercions, &Self::put_RecordCoercions},
      Simulate{this, &Self::get_Simulate, &Self::put_Simulate},
      root(session)
{
}

int32_t ImpHalqInherentCapabilityDriverOperation::ClearInterchangeWarnings()
{
    return traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::ClearInterchangeWarnings");
}

int32_t ImpHalqInherentCapabilityDriverOperation::GetNextCoercionRecord(std::string& record)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::GetNextCoercionRecord");
    // Emptied so that text left in the caller's string by an earlier call is not taken for a
    // record.
    record.clear();
    return 0;
}

int32_t ImpHalqInherentCapabilityDriverOperation::GetNextInterchangeWarning(std::string& warning)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::GetNextInterchangeWarning");
    warning.clear();
    return 0;
}

// The response cache keeps its entries: the modules invalidate them through their replies.
int32_t ImpHalqInherentCapabilityDriverOperation::InvalidateAllAttributes()
{
    return traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::InvalidateAllAttributes");
}

int32_t ImpHalqInherentCapabilityDriverOperation::ResetInterchangeCheck()
{
    return traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::ResetInterchangeCheck");
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_DriverSetup(std::string& value)
{
    std::string text;
    // The lambda writes to the local, not to the caller's string. If the operation fails before
    // reaching it, the caller's old text is replaced by "" and the status tells why.
    int32_t status = RunModelOperation(*root, connected("ImpHalqInherentCapabilityDriverOperation::get_DriverSetup"),
                                       {}, [&] { text = root->options.driverSetup; });
    value = std::move(text);
    return status;
}

// The resource string exactly as Initialize received it, not the hosts derived from it.
int32_t ImpHalqInherentCapabilityDriverOperation::get_IoResourceDescriptor(std::string& value)
{
    std::string text;
    int32_t status =
        RunModelOperation(*root, connected("ImpHalqInherentCapabilityDriverOperation::get_IoResourceDescriptor"), {},
                          [&] { text = root->options.resourceName; });
    value = std::move(text);
    return status;
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_LogicalName(std::string& value)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::get_LogicalName");
    value.clear();
    return 0;
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_InterchangeCheck(bool& value)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::get_InterchangeCheck");
    value = false;
    return 0;
}

// False is accepted and stored nowhere: get_InterchangeCheck answers false whatever was written.
int32_t ImpHalqInherentCapabilityDriverOperation::put_InterchangeCheck(bool val)
{
    return RunModelOperation(*root, unconnected("ImpHalqInherentCapabilityDriverOperation::put_InterchangeCheck"),
                             {{"val", val}}, [&] {
                                 if (val)
                                     refuseTrue(*root, "InterchangeCheck");
                             });
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_Cache(bool& value)
{
    // Reports the option block's flag, not the state of the client's cache, so it also answers
    // before a client manager exists.
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::get_Cache");
    value = root->options.cache;
    return 0;
}

// No connection check: before the first Initialize there is no client manager and only the option
// block changes (Initialize applies it); after Close the client manager is kept and reached too.
// A DDS client manager has no response cache.
int32_t ImpHalqInherentCapabilityDriverOperation::put_Cache(bool val)
{
    return RunModelOperation(*root, unconnected("ImpHalqInherentCapabilityDriverOperation::put_Cache"),
                             {{"val", val}}, [&] {
                                 // The cast gives null both for a missing client manager and for
                                 // one that is not HTTP; then just the option changes. The client
                                 // is switched before the option is stored, so if that call
                                 // throws, get_Cache still reports the old setting.
                                 if (auto* http = dynamic_cast<HTTPClientManager*>(root->clientManager.get()))
                                     http->setCacheEnabled(val);
                                 root->options.cache = val;
                             });
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_QueryInstrumentStatus(bool& value)
{
    bool flag = false;
    int32_t status =
        RunModelOperation(*root, connected("ImpHalqInherentCapabilityDriverOperation::get_QueryInstrumentStatus"), {},
                          [&] { flag = root->options.queryInstrStatus; });
    value = flag;
    return status;
}

int32_t ImpHalqInherentCapabilityDriverOperation::put_QueryInstrumentStatus(bool val)
{
    return RunModelOperation(*root,
                             connected("ImpHalqInherentCapabilityDriverOperation::put_QueryInstrumentStatus"),
                             {{"val", val}}, [&] { root->options.queryInstrStatus = val; });
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_RangeCheck(bool& value)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::get_RangeCheck");
    value = root->options.rangeCheck;
    return 0;
}

int32_t ImpHalqInherentCapabilityDriverOperation::put_RangeCheck(bool val)
{
    // Traced by hand because traceOnly passes no arguments and the new value should show in the
    // trace. Both values are accepted, and no connection is needed.
    TraceOperation(root->functionLogger, "ImpHalqInherentCapabilityDriverOperation::put_RangeCheck", {{"val", val}});
    root->options.rangeCheck = val;
    return 0;
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_RecordCoercions(bool& value)
{
    traceOnly(*root, "ImpHalqInherentCapabilityDriverOperation::get_RecordCoercions");
    value = root->options.recordCoercions;
    return 0;
}

int32_t ImpHalqInherentCapabilityDriverOperation::put_RecordCoercions(bool val)
{
    return RunModelOperation(*root, unconnected("ImpHalqInherentCapabilityDriverOperation::put_RecordCoercions"),
                             {{"val", val}}, [&] {
                                 // The refusal comes before the store, so writing true leaves the
                                 // option as it was. Writing false does store it, because
                                 // get_RecordCoercions reads the option back, unlike
                                 // get_InterchangeCheck with its fixed answer.
                                 if (val)
                                     refuseTrue(*root, "RecordCoercions");
                                 root->options.recordCoercions = false;
                             });
}

int32_t ImpHalqInherentCapabilityDriverOperation::get_Simulate(bool& value)
{
    bool flag = false;
    int32_t status = RunModelOperation(*root, connected("ImpHalqInherentCapabilityDriverOperation::get_Simulate"), {},
                                       [&] { flag = root->options.simulate; });
    value = flag;
    return status;
}

// The connection stays as Initialize made it; only the stored flag changes. A session that
// Initialize connected simulated cannot be switched to real modules.
int32_t ImpHalqInherentCapabilityDriverOperation::put_Simulate(bool val)
{
    return RunModelOperation(*root, connected("ImpHalqInherentCapabilityDriverOperation::put_Simulate"),
                             {{"val", val}}, [&] {
                                 const ClientManager* manager = root->clientManager.get();
                                 // Compares against the manager's own flag, which tells how the
                                 // connection was made, not against options.simulate. On a session
                                 // connected to real modules, writing true and then false passes
                                 // both times; on one connected simulated, writing false throws
                                 // 0x80047062 and the option keeps its value.
                                 if (!val && manager != nullptr && manager->simulate)
                                     throw InternalException(
                                         E_IVI_CANNOT_CHANGE_SIMULATION_STATE,
                                         root->errorStore.formatMessage(E_IVI_CANNOT_CHANGE_SIMULATION_STATE));
                                 root->options.simulate = val;
                             });
}
