/*
 * Stands up a driver without an instrument: public fields choose what connecting, resetting and
 * naming return, and counters show how often they ran. Interface calls take one of two routes.
 * Some go through Entry, which passes RunEntry a MethodInfo, the outputs, a function that lists
 * the trace parameters and the body; others forward directly to the CDriver function of the same
 * name. A test creates the object with MakeTestDriver, changes the fields, and then drives it
 * through Initialize, calls and Close while the HeldDriver keeps it alive.
 */
#pragma once

// The framework's test driver: a CDriver with a fake connection, the two repeated-capability
// classes of TestNodes.h and entries for the inherent members the framework calls on itself
// (Initialize, Close, Reset, the option setters) plus one traced getter and one simulated property.

#include <functional>
#include <map>

#include "COM/framework/Driver.h"
#include "COM/framework/EntryContract.h"
#include "COM/tests/TestNodes.h"
#include "platform/ivi/IviInterfaces.h"

// The records built for these members pair this interface's IID with other names, IHalqDsaArm and
// IHalqDsaMeasurementSampling, and the name is what a trace shows. The members cover a plain
// property, a simulated one, an in-out array with an interface pointer, and a secret.
struct IHalqTestArm : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("2C0B6E8A-3D41-4F7A-9E55-7A1B0C9D8E21");
    virtual HRESULT get_ArmCount(LONG* val) = 0;
    virtual HRESULT put_ArmCount(LONG val) = 0;
    virtual HRESULT get_GroupDelay(double* val) = 0;
    virtual HRESULT put_GroupDelay(double val) = 0;
    virtual HRESULT Configure(BSTR name, SAFEARRAY** values, IUnknown* sink) = 0;
    virtual HRESULT Login(BSTR password) = 0;

protected:
    // Protected and not virtual: an object is given up through Release, and a delete through this
    // interface does not compile.
    ~IHalqTestArm() = default;
};

class TestDriver : public CDriver,
                   public platform::com::ComObjectRoot,
                   public IIviDriver,
                   public IIviDriverOperation,
                   public IIviDriverUtility,
                   public IHalqTestArm {
public:
    // The span only refers to the array, so the array is static and outlives the call.
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()
    {
        using platform::com::ComEntry;
        static const platform::com::ComInterfaceEntry map[] = {
            ComEntry<TestDriver, IIviDriver>(),          ComEntry<TestDriver, IIviDriverOperation>(),
            ComEntry<TestDriver, IIviDriverUtility>(),   ComEntry<TestDriver, IHalqTestArm>(),
        };
        return map;
    }

    // Fake connection and model.
    std::map<std::string, std::vector<std::string>> names{{"HalqDsaChannel", {"CH1", "CH2"}},
                                                          {"HalqDsaTriggerSource", {"External"}}};
    // Reported as the instrument's model when io is null.
    std::string model = "KMR-7710";
    // Returned by OpenConnection when io is null; with a session set it is ignored.
    HRESULT openResult = S_OK;
    HRESULT resetResult = S_OK;
    // A failure here ends GetRepCapNames before it touches the output list.
    HRESULT namesResult = S_OK;
    // Counts attempts, not successes: the increment comes before the result is chosen. closes
    // works the same way.
    int opens = 0;
    int closes = 0;
    int resets = 0;
    // The trace tests expect this starting value as text, Value="5".
    LONG armCount = 5;
    // Null selects the fake connection. Otherwise OpenConnection and QueryInstrumentIdentity run
    // the CDriver versions on this session. The pointer is not released here, so the test keeps
    // the session alive.
    IIoSession* io = nullptr;
    // Called in the middle of Reset, after resets has gone up and before resetResult is returned,
    // so a test can act or look while the reset is in progress.
    std::function<void()> onReset;

    HRESULT FinalConstruct() override { return CDriver::FinalConstruct(); }
    void FinalRelease() override { CDriver::FinalRelease(); }
    HRESULT CreateImplementation() override
    {
        driverInfo.softwareModuleName = "HalqDsa";
        driverInfo.identifier = "HalqDsa";
        driverInfo.vendor = "PYX Instruments Corporation";
        driverInfo.description = "IVI Driver for HalqDsa";
        driverInfo.revision = "1.13.22.0";
        driverInfo.defaultModel = "KMR-7710";
        return S_OK;
    }
    void DestroyImplementation() override {}
    // Writes to the same log as the repeated-capability nodes, so one list shows the order of the
    // driver's hooks relative to those of its children.
    HRESULT OnInitialize() override
    {
        HookLog().push_back("init driver");
        return S_OK;
    }
    HRESULT OnClose() override
    {
        HookLog().push_back("close driver");
        return S_OK;
    }
    IIoSession* GetIo() override { return io; }
    // Returns a reference, so the string has to be static.
    const std::string& GetClassName() const override
    {
        static const std::string name = "HalqDsa";
        return name;
    }
    const RepCapClassEntry* GetRepCapClasses() override { return kTestClasses; }
    // Appends to the list and does not clear it. HalqDsaChannel adds CH1 and CH2 by default; a
    // class missing from names adds nothing and still succeeds.
    HRESULT GetRepCapNames(const std::string& className, std::vector<std::string>* out) override
    {
        if (FAILED(namesResult))
            return namesResult;
        const auto found = names.find(className);
        if (found != names.end())
            out->insert(out->end(), found->second.begin(), found->second.end());
        return S_OK;
    }
    // The real open runs only with a session set; otherwise the test's openResult decides whether
    // Initialize finds a connection.
    HRESULT OpenConnection() override
    {
        ++opens;
        return io != nullptr ? CDriver::OpenConnection() : openResult;
    }
    HRESULT CloseConnection() override
    {
        ++closes;
        return S_OK;
    }
    HRESULT QueryInstrumentIdentity() override
    {
        if (io != nullptr)
            return CDriver::QueryInstrumentIdentity();
        // The model goes in twice, inside the comma-separated identity text and as its own field,
        // and the two must agree.
        SetInstrumentIdentity("PYX," + model + ",1,2", "PYX", model, "1", "2");
        return S_OK;
    }

    // IIviDriver
    HRESULT get_DriverOperation(IIviDriverOperation** val) override
    {
        // The body writes through val without a check; the output list gives the pointer to
        // RunEntry along with the body.
        return Entry(info_DriverOperation(), Exemption::Exempt, {{val, "val"}}, [&] {
            // QueryInterface is inherited from several bases, so the cast picks one of them to
            // make the call unambiguous. A successful call leaves the caller with a reference to
            // release.
            return static_cast<CNode*>(this)->QueryInterface(IIviDriverOperation::kIid, reinterpret_cast<void**>(val));
        });
    }
    // Clears the output before failing, so a caller that releases whatever it got does not touch a
    // stray pointer. No entry is involved, and thus no trace record from this class.
    HRESULT get_Identity(IIviDriverIdentity** val) override
    {
        if (val != nullptr)
            *val = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_Utility(IIviDriverUtility** val) override
    {
        return Entry(info_Utility(), Exemption::Exempt, {{val, "val"}}, [&] {
            return static_cast<CNode*>(this)->QueryInterface(IIviDriverUtility::kIid, reinterpret_cast<void**>(val));
        });
    }
    // The parameter named Reset hides the member function Reset in this scope. The trace
    // parameters are listed in a function and not up front, so RunEntry decides when they are
    // collected.
    HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) override
    {
        static const MethodInfo info(IIviDriver::kIid, "IIviDriver", "Initialize");
        return Entry(
            info, Exemption::Exempt, {},
            [&](CMethodTrace& trace) {
                trace.AddParameter(TraceParameter::InString("ResourceName", ResourceName));
                trace.AddParameter(TraceParameter::InBoolean("IdQuery", IdQuery));
                trace.AddParameter(TraceParameter::InBoolean("Reset", Reset));
                trace.AddParameter(TraceParameter::InString("OptionString", OptionString));
            },
            [&] { return CDriver::Initialize(ResourceName, IdQuery, Reset, OptionString); });
    }
    HRESULT get_Initialized(VARIANT_BOOL* val) override
    {
        static const MethodInfo info(IIviDriver::kIid, "IIviDriver", "get_Initialized");
        return Entry(info, Exemption::Exempt, {Retval(val)}, [&] { return CDriver::get_Initialized(val); });
    }
    HRESULT Close() override
    {
        static const MethodInfo info(IIviDriver::kIid, "IIviDriver", "Close");
        return Entry(info, Exemption::None, {}, [&] { return CDriver::Close(); });
    }

    // IIviDriverOperation
    HRESULT get_LogicalName(BSTR* val) override { return CDriver::get_LogicalName(val); }
    HRESULT get_IoResourceDescriptor(BSTR* val) override { return CDriver::get_IoResourceDescriptor(val); }
    HRESULT get_Cache(VARIANT_BOOL* val) override { return CDriver::get_Cache(val); }
    // The setters of this interface go through Put and get an entry and a record here, while the
    // getters around them forward without one.
    HRESULT put_Cache(VARIANT_BOOL val) override { return Put("put_Cache", val, [&] { return CDriver::put_Cache(val); }); }
    HRESULT get_InterchangeCheck(VARIANT_BOOL* val) override { return CDriver::get_InterchangeCheck(val); }
    HRESULT put_InterchangeCheck(VARIANT_BOOL val) override
    {
        return Put("put_InterchangeCheck", val, [&] { return CDriver::put_InterchangeCheck(val); });
    }
    HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) override { return CDriver::get_QueryInstrumentStatus(val); }
    HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val) override
    {
        return Put("put_QueryInstrumentStatus", val, [&] { return CDriver::put_QueryInstrumentStatus(val); });
    }
    HRESULT get_RangeCheck(VARIANT_BOOL* val) override { return CDriver::get_RangeCheck(val); }
    HRESULT put_RangeCheck(VARIANT_BOOL val) override
    {
        return Put("put_RangeCheck", val, [&] { return CDriver::put_RangeCheck(val); });
    }
    HRESULT get_RecordCoercions(VARIANT_BOOL* val) override { return CDriver::get_RecordCoercions(val); }
    HRESULT put_RecordCoercions(VARIANT_BOOL val) override
    {
        return Put("put_RecordCoercions", val, [&] { return CDriver::put_RecordCoercions(val); });
    }
    HRESULT get_Simulate(VARIANT_BOOL* val) override { return CDriver::get_Simulate(val); }
    HRESULT put_Simulate(VARIANT_BOOL val) override
    {
        return Put("put_Simulate", val, [&] { return CDriver::put_Simulate(val); });
    }
    HRESULT get_DriverSetup(BSTR* val) override { return CDriver::get_DriverSetup(val); }
    HRESULT InvalidateAllAttributes() override { return CDriver::InvalidateAllAttributes(); }
    HRESULT ClearInterchangeWarnings() override { return CDriver::ClearInterchangeWarnings(); }
    HRESULT GetNextInterchangeWarning(BSTR* val) override { return CDriver::GetNextInterchangeWarning(val); }
    HRESULT ResetInterchangeCheck() override { return CDriver::ResetInterchangeCheck(); }
    HRESULT GetNextCoercionRecord(BSTR* val) override { return CDriver::GetNextCoercionRecord(val); }

    // IIviDriverUtility
    HRESULT Reset() override
    {
        static const MethodInfo info(IIviDriverUtility::kIid, "IIviDriverUtility", "Reset");
        return Entry(info, Exemption::None, {}, [&] {
            // Counted first, so onReset already sees the current reset in the total. An empty
            // std::function would throw when called, hence the test below.
            ++resets;
            if (onReset)
                onReset();
            return resetResult;
        });
    }
    HRESULT ResetWithDefaults() override { return CDriver::ResetWithDefaults(); }
    HRESULT Disable() override { return CDriver::Disable(); }
    HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) override { return CDriver::SelfTest(TestResult, TestMessage); }
    HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) override
    {
        return CDriver::ErrorQuery(ErrorCode, ErrorMessage);
    }
    HRESULT LockObject() override { return CDriver::LockObject(); }
    HRESULT UnlockObject() override { return CDriver::UnlockObject(); }

    // IHalqTestArm
    static const MethodInfo& info_ArmCount()
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaArm", "get_ArmCount");
        return info;
    }
    // The trace gets the pointer and not the value, because the number is not there until the body
    // has run. The record then shows what the body stored, 5 on a new driver, and not what the
    // caller's variable held before.
    HRESULT get_ArmCount(LONG* val) override
    {
        return Entry(
            info_ArmCount(), Exemption::None, {Retval(val)},
            [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::OutInt32("val", val)); },
            [&] {
                *val = armCount;
                return S_OK;
            });
    }
    HRESULT put_ArmCount(LONG val) override
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaArm", "put_ArmCount");
        return Entry(
            info, Exemption::None, {}, [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::InInt32("val", val)); },
            [&] {
                // The check comes before the assignment, so a refused value leaves armCount as it
                // was. Zero is accepted; -1 gives an error that names put_ArmCount, val and '-1'.
                if (val < 0)
                    return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
                armCount = val;
                return S_OK;
            });
    }
    // There is no real implementation: the fallback given to SimulatedOrCall answers E_NOTIMPL, so
    // a value can only come from simulation. The setter uses the same fallback.
    HRESULT get_GroupDelay(double* val) override
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaMeasurementSampling", "get_GroupDelay");
        return Entry(
            info, Exemption::None, {Retval(val)},
            [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::OutDouble("val", val)); },
            [&] { return SimulatedOrCall(*this, info, val, [&] { return E_NOTIMPL; }); });
    }
    HRESULT put_GroupDelay(double val) override
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaMeasurementSampling", "put_GroupDelay");
        return Entry(info, Exemption::None, {}, [&] { return SimulatedOrCall(*this, info, val, [&] { return E_NOTIMPL; }); });
    }
    // The array is declared in-out, and the trace lists such a parameter twice, as it was on entry
    // and as it was on exit. With no onConfigure set the call just succeeds.
    HRESULT Configure(BSTR name, SAFEARRAY** values, IUnknown* sink) override
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaArm", "Configure");
        return Entry(
            info, Exemption::None, {{values, "Values"}},
            [&](CMethodTrace& trace) {
                trace.AddParameter(TraceParameter::InString("Name", name));
                trace.AddParameter(TraceParameter::InOutArray("Values", values));
                trace.AddParameter(TraceParameter::InInterface("Sink", sink));
            },
            [&] { return onConfigure ? onConfigure() : S_OK; });
    }
    HRESULT Login(BSTR password) override
    {
        static const MethodInfo info(IHalqTestArm::kIid, "IHalqDsaArm", "Login");
        (void)password;
        // InSecretString gets the parameter's name and nothing else, so the password cannot reach
        // the record.
        return Entry(
            info, Exemption::None, {},
            [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::InSecretString("Password")); },
            [&] { return S_OK; });
    }
    // Runs as the body of Configure, inside its entry. A call it makes on this driver is therefore
    // nested in Configure's trace record.
    std::function<HRESULT()> onConfigure;

private:
    static const MethodInfo& info_DriverOperation()
    {
        static const MethodInfo info(IIviDriver::kIid, "IIviDriver", "get_DriverOperation");
        return info;
    }
    static const MethodInfo& info_Utility()
    {
        static const MethodInfo info(IIviDriver::kIid, "IIviDriver", "get_Utility");
        return info;
    }
    // For members that list no trace parameters: supplies an empty function and is otherwise the
    // same as the form below.
    template <class Call>
    HRESULT Entry(const MethodInfo& info, Exemption exemption, std::initializer_list<OutPointer> outs, Call&& call)
    {
        return RunEntry(this, info, exemption, outs, [](CMethodTrace&) {}, call);
    }
    template <class Params, class Call>
    HRESULT Entry(const MethodInfo& info, Exemption exemption, std::initializer_list<OutPointer> outs, Params&& params,
                  Call&& call)
    {
        return RunEntry(this, info, exemption, outs, params, call);
    }
    // Shared path of the boolean setters. Each caller passes a lambda of its own type, so each
    // gets its own instance of this template and with it its own static map.
    template <class Call>
    HRESULT Put(const char* member, VARIANT_BOOL val, Call&& call)
    {
        // One record per setter name; the names are string literals.
        static std::map<std::string, MethodInfo> infos;
        // RunEntry is given a reference to the record. Elements of a std::map keep their address
        // when others are added, so that reference stays good.
        auto found = infos.find(member);
        if (found == infos.end())
            found = infos.emplace(member, MethodInfo(IIviDriverOperation::kIid, "IIviDriverOperation", member)).first;
        return Entry(
            found->second, Exemption::None, {},
            [&](CMethodTrace& trace) { trace.AddParameter(TraceParameter::InBoolean("val", val)); }, call);
    }
};

// A new driver and the test's reference on it.
struct HeldDriver {
    // The plain pointer reaches the public fields that are not part of any interface; it is valid
    // only while reference holds the object.
    TestDriver* operator->() const { return driver; }
    TestDriver* driver = nullptr;
    platform::com::ComPtr<IIviDriver> reference;
};

// If creation fails, the result has a null driver and an empty reference, and must not be used
// through the arrow.
inline HeldDriver MakeTestDriver()
{
    platform::com::ComObject<TestDriver>* object = nullptr;
    if (FAILED(platform::com::ComObject<TestDriver>::CreateInstance(&object)))
        return {};
    return {object, platform::com::ComPtr<IIviDriver>(static_cast<IIviDriver*>(object))};
}

// The reference count of an object, read by a balanced AddRef/Release pair.
inline ULONG RefCount(IUnknown* object)
{
    // Release returns the count after its own decrement, which is the count before the AddRef: 1
    // goes to 2 and back, and 1 is returned. The object must already have a reference, or this
    // Release would be its last.
    object->AddRef();
    return object->Release();
}
