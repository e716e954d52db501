#pragma once

// The base of every repeated-capability object: one instance of a class below the driver, named
// by its physical name and its 0-based index in its class. It owns no session state: every
// question goes to the driver while the object is attached (its driver link set, which is also
// what IsInitialized answers), and gets the neutral answer (empty, false, null, S_OK) once Close
// has detached it. Close detaches an object only between calls on it (SetDriver takes the object's
// lock), so a call that passed the connection check sees its object attached to its end; the next
// one is refused with message 12.

#include <string>

#include "COM/framework/ErrorReporter.h"
#include "COM/framework/Node.h"
#include "platform/com/ComObject.h"
#include "platform/com/ErrorInfo.h"

class CRepCap : public CNode {
public:
    void SetIdentity(std::string physicalName, LONG index)
    {
        physicalName_ = std::move(physicalName);
        index_ = index;
    }
    const std::string& physicalName() const { return physicalName_; }
    LONG index() const { return index_; }
    void setIndex(LONG index) { index_ = index; }

    // A detached object has no driver to give; callers test for null.
    CNode* GetDriver() override;
    CNode* GetRootNode() override { return GetDriver(); }
    CTraceSession* GetTraceSession() override;
    std::string GetInstrumentModel() override;
    std::string GetResourceDescriptor() override;
    std::string GetInitOption(const std::string& name) override;
    std::string GetSessionSetting(const std::string& name) override;
    bool GetConfigurableSettingBool(const std::string& name, bool* value) override;
    bool GetConfigurableSettingReal(const std::string& name, double* value) override;
    bool GetConfigurableSettingInt(const std::string& name, LONG* value) override;
    bool GetConfigurableSettingString(const std::string& name, std::string* value) override;
    bool GetConfigurableSetting(const std::string& name, VARIANT* value) override;
    std::string MapVirtualName(const std::string& name) override;
    std::string MapPhysicalName(const std::string& name) override;
    std::string MapQualifiedName(const std::string& repCapName, const std::string& physicalName) override;
    bool IsInitialized() override { return driverLink() != nullptr; }
    bool IsCacheEnabled() override;
    bool IsInterchangeCheckEnabled() override;
    bool IsQueryInstrumentStatusEnabled() override;
    bool IsRangeCheckEnabled() override;
    bool IsRecordCoercionsEnabled() override;
    bool IsSimulating() override;
    std::deque<std::string>* GetCoercionRecords() override;
    // The parent's name and "." (when it has one), the class name and the virtual name in brackets;
    // built once. A detached object that never built it answers with its own part alone.
    std::string GetFullName() override;

    HRESULT CheckInstrumentStatus() override;
    const MethodInfo* GetCallContext() override;

protected:
    CRepCap() = default;

    // The driver while attached, else the one a call on this object running on this thread holds
    // (the call itself led to a Close on this thread, which detached the object mid-call), else null.
    CNode* CallOrLinkedDriver();

private:
    // The driver's answer while attached, else `neutral`.
    template <class T, class Question>
    T Ask(T neutral, Question&& question)
    {
        CNode* driver = GetDriver();
        return driver != nullptr ? question(*driver) : neutral;
    }

    std::string physicalName_;
    LONG index_ = 0;
    std::string fullName_;
};

// Joins CRepCap to the COM object machinery for class X, which supplies ClassName(),
// InterfaceMap() and its interfaces. Objects are made only by the factory (the node tree and the
// collections); the class is not creatable through a class factory.
template <class X>
class _RepCap : public CRepCap, public platform::com::ComObjectRoot, public ISupportErrorInfo {
public:
    // A new object with no counted reference, or null when it cannot be built.
    static CNode* Factory()
    {
        platform::com::ComObject<X>* object = nullptr;
        if (FAILED(platform::com::ComObject<X>::CreateInstance(&object)))
            return nullptr;
        return object;
    }
    static const char* const* NoStaticNames(CNode*, const RepCapClassEntry&)
    {
        static const char* const names[] = {""};
        return names;
    }

    HRESULT FinalConstruct() override { return S_OK; }
    void FinalRelease() override { CNode::FinalRelease(); }
    // Waits for a call running on this object. Lock order: the driver object's lock (Close holds
    // it) before a repeated-capability object's; a call on this object never takes the driver
    // object's lock, so the wait ends.
    void SetDriver(CNode* driver) override
    {
        platform::com::ObjectLock lock(*this);
        CNode::SetDriver(driver);
    }
    HRESULT OnInitialize() override { return S_OK; }
    HRESULT OnClose() override { return S_OK; }
    IIoSession* GetIo() override
    {
        CNode* driver = GetDriver();
        return driver != nullptr ? driver->GetIo() : nullptr;
    }
    CHalqDsaErrorReporter* GetErrorReporter() override
    {
        CNode* driver = this->CallOrLinkedDriver();
        return driver != nullptr ? driver->GetErrorReporter() : nullptr;
    }
    const std::string& GetClassName() const override { return X::ClassName(); }
    const RepCapClassEntry* GetRepCapClasses() override
    {
        static const RepCapClassEntry none[] = {{nullptr, nullptr, nullptr}};
        return none;
    }
    // S_OK for the interfaces of the class's own row; S_FALSE for ISupportErrorInfo, IUnknown and
    // anything the class does not carry.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        if (iid == IID_ISupportErrorInfo || iid == IID_IUnknown)
            return S_FALSE;
        for (const platform::com::ComInterfaceEntry& entry : X::InterfaceMap())
            if (*entry.iid == iid)
                return S_OK;
        return S_FALSE;
    }

    // The shared bodies of unsupported class-compliant members: message 9 or 10 naming the member
    // the current call executes.
    HRESULT ReportMethodNotSupported()
    {
        CHalqDsaErrorReporter* reporter = GetErrorReporter();
        return reporter != nullptr ? reporter->ClassCompliantMethodNotSupported(kCurrentMember) : E_UNEXPECTED;
    }
    HRESULT ReportPropertyNotSupported()
    {
        CHalqDsaErrorReporter* reporter = GetErrorReporter();
        return reporter != nullptr ? reporter->ClassCompliantPropertyNotSupported(kCurrentMember) : E_UNEXPECTED;
    }
};
