#include "COM/framework/RepCap.h"

CNode* CRepCap::GetDriver()
{
    CNode* driver = driverLink();
    return driver != nullptr ? driver->GetDriver() : nullptr;
}

CTraceSession* CRepCap::GetTraceSession()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetTraceSession() : nullptr;
}

std::string CRepCap::GetInstrumentModel()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetInstrumentModel() : std::string();
}

std::string CRepCap::GetResourceDescriptor()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetResourceDescriptor() : std::string();
}

std::string CRepCap::GetInitOption(const std::string& name)
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetInitOption(name) : std::string();
}

std::string CRepCap::GetSessionSetting(const std::string& name)
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetSessionSetting(name) : std::string();
}

bool CRepCap::GetConfigurableSettingBool(const std::string& name, bool* value)
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->GetConfigurableSettingBool(name, value);
}

bool CRepCap::GetConfigurableSettingReal(const std::string& name, double* value)
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->GetConfigurableSettingReal(name, value);
}

bool CRepCap::GetConfigurableSettingInt(const std::string& name, LONG* value)
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->GetConfigurableSettingInt(name, value);
}

bool CRepCap::GetConfigurableSettingString(const std::string& name, std::string* value)
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->GetConfigurableSettingString(name, value);
}

bool CRepCap::GetConfigurableSetting(const std::string& name, VARIANT* value)
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->GetConfigurableSetting(name, value);
}

std::string CRepCap::MapVirtualName(const std::string& name)
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->MapVirtualName(name) : std::string();
}

std::string CRepCap::MapPhysicalName(const std::string& name)
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->MapPhysicalName(name) : std::string();
}

std::string CRepCap::MapQualifiedName(const std::string& repCapName, const std::string& physicalName)
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->MapQualifiedName(repCapName, physicalName) : std::string();
}

bool CRepCap::IsCacheEnabled()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsCacheEnabled();
}

bool CRepCap::IsInterchangeCheckEnabled()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsInterchangeCheckEnabled();
}

bool CRepCap::IsQueryInstrumentStatusEnabled()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsQueryInstrumentStatusEnabled();
}

bool CRepCap::IsRangeCheckEnabled()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsRangeCheckEnabled();
}

bool CRepCap::IsRecordCoercionsEnabled()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsRecordCoercionsEnabled();
}

bool CRepCap::IsSimulating()
{
    CNode* driver = GetDriver();
    return driver != nullptr && driver->IsSimulating();
}

std::deque<std::string>* CRepCap::GetCoercionRecords()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetCoercionRecords() : nullptr;
}

std::string CRepCap::GetFullName()
{
    if (!fullName_.empty())
        return fullName_;
    std::string name;
    if (CNode* parent = parentLink()) {
        name = parent->GetFullName();
        if (!name.empty())
            name += ".";
    }
    std::string mapped = MapPhysicalName(physicalName_);
    if (mapped.empty())
        mapped = physicalName_;
    name += GetClassName() + "[" + mapped + "]";
    if (IsInitialized())
        fullName_ = name;
    return name;
}

HRESULT CRepCap::CheckInstrumentStatus()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->CheckInstrumentStatus() : S_OK;
}

const MethodInfo* CRepCap::GetCallContext()
{
    CNode* driver = GetDriver();
    return driver != nullptr ? driver->GetCallContext() : nullptr;
}
