/*
 * Answers driver-wide questions for an object below the driver by forwarding them over its driver
 * link, so the object keeps no copy of those settings. The Ask calls pass a lambda that runs only
 * when GetDriver finds a driver; otherwise the first argument is the result. GetTraceSession uses
 * the wider lookup in CallOrLinkedDriver, so it can still answer in a call whose object was
 * detached midway. GetFullName combines the parent's name with a forwarded name mapping and keeps
 * the result while attached.
 */
#include "COM/framework/RepCap.h"

namespace {
using S = std::string;
}

CNode* CRepCap::GetDriver()
{
    // The linked node is asked for its own driver, so null means either that no link is set or
    // that the linked node had none to give.
    CNode* driver = driverLink();
    return driver != nullptr ? driver->GetDriver() : nullptr;
}

CNode* CRepCap::CallOrLinkedDriver()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver : CallContextScope::CallDriver(this);
}

CTraceSession* CRepCap::GetTraceSession()
{
    CNode* driver = CallOrLinkedDriver();
    return driver != nullptr ? driver->GetTraceSession() : nullptr;
}
S CRepCap::GetInstrumentModel() { return Ask(S(), [](CNode& d) { return d.GetInstrumentModel(); }); }
S CRepCap::GetResourceDescriptor() { return Ask(S(), [](CNode& d) { return d.GetResourceDescriptor(); }); }
S CRepCap::GetInitOption(const S& name) { return Ask(S(), [&](CNode& d) { return d.GetInitOption(name); }); }
S CRepCap::GetSessionSetting(const S& name) { return Ask(S(), [&](CNode& d) { return d.GetSessionSetting(name); }); }
bool CRepCap::GetConfigurableSettingBool(const S& name, bool* value)
{
    // When detached, the lambda never runs and *value is left as the caller had it.
    return Ask(false, [&](CNode& d) { return d.GetConfigurableSettingBool(name, value); });
}
bool CRepCap::GetConfigurableSettingReal(const S& name, double* value)
{
    return Ask(false, [&](CNode& d) { return d.GetConfigurableSettingReal(name, value); });
}
bool CRepCap::GetConfigurableSettingInt(const S& name, LONG* value)
{
    return Ask(false, [&](CNode& d) { return d.GetConfigurableSettingInt(name, value); });
}
bool CRepCap::GetConfigurableSettingString(const S& name, S* value)
{
    return Ask(false, [&](CNode& d) { return d.GetConfigurableSettingString(name, value); });
}
bool CRepCap::GetConfigurableSetting(const S& name, VARIANT* value)
{
    return Ask(false, [&](CNode& d) { return d.GetConfigurableSetting(name, value); });
}
S CRepCap::MapVirtualName(const S& name) { return Ask(S(), [&](CNode& d) { return d.MapVirtualName(name); }); }
S CRepCap::MapPhysicalName(const S& name) { return Ask(S(), [&](CNode& d) { return d.MapPhysicalName(name); }); }
S CRepCap::MapQualifiedName(const S& repCapName, const S& physicalName)
{
    return Ask(S(), [&](CNode& d) { return d.MapQualifiedName(repCapName, physicalName); });
}
bool CRepCap::IsCacheEnabled() { return Ask(false, [](CNode& d) { return d.IsCacheEnabled(); }); }
bool CRepCap::IsInterchangeCheckEnabled() { return Ask(false, [](CNode& d) { return d.IsInterchangeCheckEnabled(); }); }
bool CRepCap::IsQueryInstrumentStatusEnabled()
{
    return Ask(false, [](CNode& d) { return d.IsQueryInstrumentStatusEnabled(); });
}
bool CRepCap::IsRangeCheckEnabled() { return Ask(false, [](CNode& d) { return d.IsRangeCheckEnabled(); }); }
bool CRepCap::IsRecordCoercionsEnabled() { return Ask(false, [](CNode& d) { return d.IsRecordCoercionsEnabled(); }); }
bool CRepCap::IsSimulating() { return Ask(false, [](CNode& d) { return d.IsSimulating(); }); }
std::deque<S>* CRepCap::GetCoercionRecords()
{
    // The type is spelled out because a bare nullptr would make T std::nullptr_t, which cannot
    // hold the driver's answer.
    return Ask<std::deque<S>*>(nullptr, [](CNode& d) { return d.GetCoercionRecords(); });
}
HRESULT CRepCap::CheckInstrumentStatus() { return Ask(S_OK, [](CNode& d) { return d.CheckInstrumentStatus(); }); }
const MethodInfo* CRepCap::GetCallContext()
{
    return Ask<const MethodInfo*>(nullptr, [](CNode& d) { return d.GetCallContext(); });
}

S CRepCap::GetFullName()
{
    if (!fullName_.empty())
        return fullName_;
    S name;
    if (CNode* parent = parentLink()) {
        name = parent->GetFullName();
        if (!name.empty())
            name += ".";
    }
    // The mapping is empty for a detached object or when the driver returns no name, and the
    // physical name then stands in. With parent "P", class name "C" and physical name "x" mapped
    // to "v", the result is "P.C[v]"; without a mapping it is "P.C[x]".
    S mapped = MapPhysicalName(physicalName_);
    if (mapped.empty())
        mapped = physicalName_;
    name += GetClassName() + "[" + mapped + "]";
    // Kept only while attached, because a name built when detached lacks the driver's mapping and
    // would otherwise be returned from then on.
    if (IsInitialized())
        fullName_ = name;
    return name;
}
