/*
 * Keeps a linked list of call scopes per thread: a constructor pushes its scope, the destructor
 * pops it, and the two lookups walk from the newest scope to the oldest. MethodInfo works out the
 * dotted name and the stop kind once, at construction.
 */
#include "COM/framework/CallContext.h"

#include <utility>

namespace {

thread_local CallContextScope* tTop = nullptr;

// Getter and setter share one name: both "get_ArmCount" and "put_ArmCount" of IHalqDsaArm give
// "IHalqDsaArm.ArmCount".
std::string DottedName(const std::string& interfaceName, const std::string& memberName)
{
    std::string member = memberName;
    if (member.starts_with("get_") || member.starts_with("put_"))
        member.erase(0, 4);
    return interfaceName + "." + member;
}

const std::pair<const char*, MethodInfo::Stop> kStopMembers[] = {
    {"IIviDriver.Close", MethodInfo::Stop::Closes},
    {"IIviDriverUtility.Reset", MethodInfo::Stop::Stops},
    {"IIviDriverUtility.ResetWithDefaults", MethodInfo::Stop::Stops},
    {"IHalqDsaMeasurement.Abort", MethodInfo::Stop::Stops},
    {"IIviDigitizerAcquisition.Abort", MethodInfo::Stop::Stops},
    {"IIviScopeMeasurements.Abort", MethodInfo::Stop::Stops},
};

MethodInfo::Stop StopOf(const std::string& dottedName)
{
    for (const auto& [name, stop] : kStopMembers)
        if (dottedName == name)
            return stop;
    return MethodInfo::Stop::None;
}

} // namespace

// The parameters are moved from, so DottedName reads the members instead. This relies on the
// declaration order in the class: both names before dottedName, and dottedName before stop.
MethodInfo::MethodInfo(REFIID iidIn, std::string interfaceNameIn, std::string memberNameIn)
    : iid(iidIn), interfaceName(std::move(interfaceNameIn)), memberName(std::move(memberNameIn)),
      dottedName(DottedName(interfaceName, memberName)), stop(StopOf(dottedName))
{
}

CallContextScope::CallContextScope(const void* driver, const MethodInfo* info)
    : driver_(driver), info_(info), below_(tTop)
{
    tTop = this;
}

CallContextScope::CallContextScope(CNode* driver, const MethodInfo* info, const CNode* object)
    : driver_(driver), info_(info), heldDriver_(driver), object_(object), below_(tTop)
{
    tTop = this;
}

CallContextScope::~CallContextScope() { tTop = below_; }

const MethodInfo* CallContextScope::Current(const void* driver)
{
    // Drivers are matched by address alone, so callers must pass the same pointer value that the
    // scope was built with.
    for (const CallContextScope* scope = tTop; scope != nullptr; scope = scope->below_)
        if (scope->driver_ == driver)
            return scope->info_;
    return nullptr;
}

CNode* CallContextScope::CallDriver(const CNode* object)
{
    // Scopes built without an object hold null here and are passed over for a real object.
    for (const CallContextScope* scope = tTop; scope != nullptr; scope = scope->below_)
        if (scope->object_ == object)
            return scope->heldDriver_;
    return nullptr;
}
