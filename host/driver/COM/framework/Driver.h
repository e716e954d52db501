#pragma once

// The root of the object tree and the base of the driver object. It owns the session state of an
// IVI driver (option flags, configuration-store and option-string settings, repeated-capability
// name maps, instrument identity, trace session, error reporter) and carries a default of every
// inherent IVI member, written for a message-based instrument reached through an I/O session. The
// driver object uses some defaults as they are and replaces the rest with its instrument model.
//
// Nothing here takes a lock: the entry of the driver object holds its lock around every member,
// and repeated-capability objects read the driver's state under their own lock only.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "COM/framework/Node.h"

class CTraceSession;

namespace platform::ivi {
class ConfigStore;
struct DriverSession;
struct SoftwareModule;
struct DataComponent;
} // namespace platform::ivi

// The six IVI option flags, in their fixed order.
struct OptionFlags {
    bool cache = true;
    bool interchangeCheck = false;
    bool queryInstrumentStatus = false;
    bool rangeCheck = true;
    bool recordCoercions = false;
    bool simulate = false;
};

// The static description of the driver, filled once by the driver object.
struct DriverInfo {
    std::string softwareModuleName;
    std::string identifier;
    std::string vendor;
    std::string description;
    std::string revision;
    std::string groupCapabilities;
    std::string supportedInstrumentModels;
    std::string defaultModel;
    LONG specificationMinorVersion = 0;
    LONG specificationMajorVersion = 0;
    bool supportsInterchangeCheck = false;
    LONG selfTestTimeout = 30000;
    LONG disableTimeout = 30000;
    LONG resetTimeout = 30000;
};

// A VARIANT that clears itself.
struct OwnedVariant {
    OwnedVariant() { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    VARIANT value;
};

class CDriver : public CNode, public IEnumFormatter {
public:
    ~CDriver() override;

    // CNode
    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    CNode* GetDriver() override { return this; }
    CNode* GetRootNode() override { return this; }
    CTraceSession* GetTraceSession() override { return traceSession_.get(); }
    CHalqDsaErrorReporter* GetErrorReporter() override { return errorReporter_.get(); }
    std::string GetInstrumentModel() override { return initialized_ ? instrumentModel_ : std::string(); }
    std::string GetResourceDescriptor() override { return resourceDescriptor_; }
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
    bool IsInitialized() override { return initialized_; }
    bool IsCacheEnabled() override { return flags_.cache; }
    bool IsInterchangeCheckEnabled() override { return flags_.interchangeCheck; }
    bool IsQueryInstrumentStatusEnabled() override { return flags_.queryInstrumentStatus; }
    bool IsRangeCheckEnabled() override { return flags_.rangeCheck; }
    bool IsRecordCoercionsEnabled() override { return flags_.recordCoercions; }
    bool IsSimulating() override { return flags_.simulate; }
    std::deque<std::string>* GetCoercionRecords() override { return coercionRecords_.get(); }

    // IInstrErrorPoller, ICallContextProvider
    HRESULT CheckInstrumentStatus() override;
    // The member executing on the calling thread for this driver, or null outside any call.
    const MethodInfo* GetCallContext() override;

    // IEnumFormatter: each needs a current call.
    HRESULT FormatEnum(const char* enumName, LONG value, std::string* command) override;
    HRESULT ParseEnum(const char* enumName, const std::string& command, LONG* value) override;
    LONG GetEnumWidth(const char* enumName) override;

    // Added operations, in slot order.
    virtual HRESULT CreateImplementation() = 0;
    virtual void DestroyImplementation() = 0;
    virtual HRESULT Close();
    virtual HRESULT Initialize(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString);
    virtual HRESULT get_Initialized(VARIANT_BOOL* val);
    virtual HRESULT Disable();
    virtual HRESULT ErrorQuery(LONG* errorCode, BSTR* errorMessage);
    virtual HRESULT LockObject();
    virtual HRESULT Reset();
    virtual HRESULT ResetWithDefaults();
    virtual HRESULT SelfTest(LONG* testResult, BSTR* testMessage);
    virtual HRESULT UnlockObject();
    virtual HRESULT get_Description(BSTR* val);
    virtual HRESULT get_Revision(BSTR* val);
    virtual HRESULT get_Vendor(BSTR* val);
    virtual HRESULT get_GroupCapabilities(BSTR* val);
    virtual HRESULT get_Identifier(BSTR* val);
    virtual HRESULT get_InstrumentFirmwareRevision(BSTR* val);
    virtual HRESULT get_InstrumentManufacturer(BSTR* val);
    virtual HRESULT get_InstrumentModel(BSTR* val);
    virtual HRESULT get_SpecificationMajorVersion(LONG* val);
    virtual HRESULT get_SpecificationMinorVersion(LONG* val);
    virtual HRESULT get_SupportedInstrumentModels(BSTR* val);
    virtual HRESULT get_LogicalName(BSTR* val);
    virtual HRESULT get_IoResourceDescriptor(BSTR* val);
    virtual HRESULT get_Cache(VARIANT_BOOL* val);
    virtual HRESULT put_Cache(VARIANT_BOOL val);
    virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* val);
    virtual HRESULT put_InterchangeCheck(VARIANT_BOOL val);
    virtual HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val);
    virtual HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val);
    virtual HRESULT get_RangeCheck(VARIANT_BOOL* val);
    virtual HRESULT put_RangeCheck(VARIANT_BOOL val);
    virtual HRESULT get_RecordCoercions(VARIANT_BOOL* val);
    virtual HRESULT put_RecordCoercions(VARIANT_BOOL val);
    virtual HRESULT get_Simulate(VARIANT_BOOL* val);
    virtual HRESULT put_Simulate(VARIANT_BOOL val);
    virtual HRESULT get_DriverSetup(BSTR* val);
    virtual HRESULT InvalidateAllAttributes();
    virtual HRESULT ClearInterchangeWarnings();
    virtual HRESULT GetNextInterchangeWarning(BSTR* val);
    virtual HRESULT ResetInterchangeCheck();
    virtual HRESULT GetNextCoercionRecord(BSTR* val);
    virtual HRESULT AttachToExistingCSession();
    virtual HRESULT get_NativeCHandle(LONG* val);
    virtual HRESULT QueryInstrumentIdentity();
    virtual HRESULT OpenConnection();
    virtual HRESULT ClearStatus();
    virtual HRESULT CloseConnection();
    virtual HRESULT RestoreInitialOptions();
    virtual std::string GetSerialNumber() { return instrumentSerialNumber_; }
    virtual void SetQueryInstrumentStatus(bool flag) { flags_.queryInstrumentStatus = flag; }
    virtual bool GetResetFlag() { return resetRequested_; }
    virtual bool GetIdQueryFlag() { return idQueryRequested_; }

    void SetInstrumentIdentity(std::string response, std::string manufacturer, std::string model,
                               std::string serialNumber, std::string firmwareRevision);

    // Settings: defaults, then the configuration store, then the option string.
    HRESULT LoadInitialConfiguration(BSTR resourceName, BSTR optionString);
    HRESULT ProcessOptionString(const std::string& optionString);
    HRESULT ProcessInitOption(const std::string& name, const std::string& value);
    HRESULT ProcessDriverSetup(const std::string& text);
    HRESULT ProcessDriverSetupOption(const std::string& name, const std::string& value);

    // Configuration-store reads (the store is read only).
    // Virtual names, the resource descriptor of the session's hardware asset, the six flags and the
    // session's DriverSetup.
    HRESULT LoadDriverConfiguration(const platform::ivi::ConfigStore* store, const platform::ivi::DriverSession* session);
    // The session's "Configurable Initial Settings" structure.
    HRESULT LoadDriverSessionSettings(const platform::ivi::DriverSession* session);
    HRESULT LoadConfigurableInitialSettings(const platform::ivi::SoftwareModule* module);
    HRESULT LoadConfigurableInitialSettings(const std::vector<platform::ivi::DataComponent>& structure);
    HRESULT LoadQualifiedNames(const platform::ivi::SoftwareModule* module);
    HRESULT LoadVirtualNames(const platform::ivi::DriverSession* session);

    DriverInfo driverInfo;

    const OptionFlags& flags() const { return flags_; }
    const OptionFlags& initialOptions() const { return initialOptions_; }
    const std::string& optionString() const { return optionString_; }
    const std::string& logicalName() const { return logicalName_; }
    const std::string& driverSetup() const { return driverSetup_; }
    const std::unordered_map<std::string, std::string>& initOptions() const { return initOptions_; }
    const std::unordered_map<std::string, std::string>& sessionSettings() const { return sessionSettings_; }
    const std::unordered_map<std::string, std::string>& virtualToPhysical() const { return virtualToPhysical_; }
    const std::unordered_map<std::string, std::string>& physicalToVirtual() const { return physicalToVirtual_; }
    const std::unordered_map<std::string, std::string>& qualifiedNames() const { return qualifiedNames_; }

protected:
    CDriver();

    // The one text-out convention of the defaults: null is message 22 for `method` and "val";
    // otherwise the text is set (null first, then the new BSTR).
    HRESULT ReturnText(BSTR* val, const char* method, const std::string& text);
    HRESULT ReturnFlag(VARIANT_BOOL* val, const char* method, bool flag);

private:
    OptionFlags flags_;
    OptionFlags initialOptions_;
    bool resetRequested_ = false;
    bool idQueryRequested_ = false;
    bool initialized_ = false;
    std::string optionString_;
    std::string logicalName_;
    std::string resourceDescriptor_;
    std::string driverSetup_;
    std::string instrumentManufacturer_;
    std::string instrumentModel_;
    std::string instrumentSerialNumber_;
    std::string instrumentFirmwareRevision_;
    std::string identityResponse_;
    std::unordered_map<std::string, std::string> initOptions_;
    std::unordered_map<std::string, std::string> sessionSettings_;
    std::unordered_map<std::string, std::unique_ptr<OwnedVariant>> configurableSettings_;
    std::unordered_map<std::string, std::string> virtualToPhysical_;
    std::unordered_map<std::string, std::string> physicalToVirtual_;
    std::unordered_map<std::string, std::string> qualifiedNames_;
    std::unique_ptr<std::deque<std::string>> coercionRecords_;
    std::unique_ptr<CTraceSession> traceSession_;
    std::unique_ptr<CHalqDsaErrorReporter> errorReporter_;
};
