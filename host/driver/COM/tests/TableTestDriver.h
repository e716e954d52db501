/*
 * Describes two interfaces as macro lists, hands the lists to the HALQ_ macros and defines
 * TableDriver, whose bodies answer the members. A row gives a member's name, its parameter list
 * and its argument list; a cell list changes how single members are treated. A list has to be
 * defined before the macro that takes its interface name. The bodies end in Visit or VisitText,
 * which record a BodyVisit in visits and return answer. A test gets the object from
 * MakeTableDriver, sets answer, makes its calls and then reads visits.
 */
#pragma once

// A test driver whose two test interfaces come from member tables: a row of every parameter kind
// and of every cell, with spy bodies that record what they saw. The interfaces carry the names of
// two driver interfaces, so their properties are rows of the simulation store; they live in their
// own namespace and never meet the real ones.

#include <functional>
#include <string>
#include <vector>

#include "COM/framework/MemberTables.h"
#include "COM/tests/TestDriver.h"
#include "platform/com/ErrorInfo.h"

// The fixed int32_t base pins the size of the enum, so a TestFilterEnum* points at exactly 32
// bits. Zero is not an enumerator, so a cleared output cannot be mistaken for either value.
enum TestFilterEnum : int32_t { TestFilterFirst = 1000, TestFilterSecond = 1001 };

namespace tabletest {

// Its rows come through a macro of the table's own, as tables that share rows write them.
#define TABLETEST_PROPERTY(M, name, type) M(get_##name, (type* val), (val)) M(put_##name, (type val), (val))
// get_Count is also a member of IHalqDsaDevice, get_Simulate a member of CDriver.
#define HALQ_DSA_IHalqDsaChannelSampling(M)                                                     \
    TABLETEST_PROPERTY(M, FilterType, TestFilterEnum) TABLETEST_PROPERTY(M, GroupDelay, double) \
    M(get_Count, (LONG* val), (val))                                                            \
    M(get_Simulate, (VARIANT_BOOL* val), (val))
// This interface has to be declared before the device's, because get_Sampling and get_Item there
// take a pointer to it. Its cell list is empty: no member here departs from the plain treatment.
HALQ_DSA_INTERFACE(IHalqDsaChannelSampling, IUnknown)
#define HALQ_CELLS_IHalqDsaChannelSampling(C)

#define HALQ_DSA_IHalqDsaDevice(M)                                                                                 \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                                     \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                                      \
    M(get_Filename, (BSTR* val), (val))                                                                            \
    M(put_Filename, (BSTR val), (val))                                                                             \
    M(get_FileCount, (LONG* val), (val))                                                                           \
    M(put_FileCount, (LONG val), (val))                                                                            \
    M(get_NumSavedRecords, (LONGLONG* val), (val))                                                                 \
    M(get_Info, (BSTR* val), (val))                                                                                \
    M(get_Label, (BSTR* val), (val))                                                                               \
    M(Configure, (LONG Count, LONGLONG Size, double Rate, VARIANT_BOOL On, BSTR Name, IUnknown* Sink, TestFilterEnum Filter), \
      (Count, Size, Rate, On, Name, Sink, Filter))                                                                 \
    M(Read, (LONG Timeout, LONG* Actual, BSTR* Channel, SAFEARRAY** Data, double* Seconds, LONGLONG* Total,         \
             VARIANT_BOOL* Done, TestFilterEnum* Filter),                                                          \
      (Timeout, Actual, Channel, Data, Seconds, Total, Done, Filter))                                              \
    M(Load, (SAFEARRAY** Coefficients, SAFEARRAY** Window, LONG* Loaded), (Coefficients, Window, Loaded))          \
    M(Login, (BSTR User, BSTR Password), (User, Password))                                                         \
    M(get_Sampling, (IHalqDsaChannelSampling** val), (val))                                                        \
    M(get_Item, (BSTR Name, IHalqDsaChannelSampling** val), (Name, val))                                           \
    M(Abort, (), ())                                                                                               \
    M(get_Count, (LONG* val), (val))                                                                               \
    M(get_Filter, (TestFilterEnum* val), (val))                                                                    \
    M(SelfTest, (LONG* TestResult, BSTR* TestMessage), (TestResult, TestMessage))
HALQ_DSA_INTERFACE(IHalqDsaDevice, IUnknown)
#define HALQ_CELLS_IHalqDsaDevice(C)                                 \
    C(Load, IN_ARRAY(Coefficients))                                  \
    C(Load, INOUT_ARRAY(Window))                                     \
    C(Login, SECRET(Password))                                       \
    C(Abort, NOCHECK)                                                \
    C(Abort, SHARED(AbortStub))                                      \
    C(get_Count, BODY(CountBody))                                    \
    C(get_Filter, DELEGATE(IHalqDsaChannelSampling, get_FilterType))

HALQ_WRAPPERS(IHalqDsaChannelSampling)
HALQ_WRAPPERS(IHalqDsaDevice)
HALQ_WRAPPER_BODIES(IHalqDsaChannelSampling)
HALQ_WRAPPER_BODIES(IHalqDsaDevice)
HALQ_DESCRIPTORS(IHalqDsaChannelSampling)
HALQ_DESCRIPTORS(IHalqDsaDevice)

} // namespace tabletest

// What a spy body saw when it ran.
struct BodyVisit {
    // The label the body passes in. It is mostly the bare member name, but the two get_Count
    // members report IHalqDsaChannelSampling_get_Count and CountBody, so a test can tell which one
    // ran.
    std::string body;
    std::string context;  // the member on top of the call context
    bool errorInfo = false; // the thread still held error information
    LONGLONG value = 0;     // the [out,retval] as the body found it, when it has one
};

// The wrapper bases take TableDriver as their template argument, so code in them can reach the
// bodies below by name without virtual calls. The interface prefix on a body's name keeps members
// apart that share a name, such as the two get_Count, and stops get_Simulate from hiding the
// inherited one.
class TableDriver : public TestDriver,
                    public tabletest::Wrappers_IHalqDsaChannelSampling<TableDriver>,
                    public tabletest::Wrappers_IHalqDsaDevice<TableDriver> {
public:
    // Hides TestDriver's map instead of extending it, so the three standard interfaces are listed
    // again and IHalqTestArm is left out. The entries name TableDriver because the two table
    // interfaces are bases of this class, not of TestDriver.
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap()
    {
        using platform::com::ComEntry;
        static const platform::com::ComInterfaceEntry map[] = {
            ComEntry<TableDriver, IIviDriver>(),
            ComEntry<TableDriver, IIviDriverOperation>(),
            ComEntry<TableDriver, IIviDriverUtility>(),
            ComEntry<TableDriver, tabletest::IHalqDsaChannelSampling>(),
            ComEntry<TableDriver, tabletest::IHalqDsaDevice>(),
        };
        return map;
    }

    // In call order; nothing here empties it, so a test that makes several rounds of calls clears
    // it itself.
    std::vector<BodyVisit> visits;
    // With a failure code, Visit and VisitText leave the output as they found it. Read and
    // get_Sampling write their outputs before they call Visit, so theirs are set whatever this
    // holds.
    HRESULT answer = S_OK; // every spy body's result
    bool spying = true;    // off: the bodies answer without recording (and without allocating)

    // IHalqDsaChannelSampling
    HRESULT IHalqDsaChannelSampling_get_FilterType(TestFilterEnum* val) { return Visit("get_FilterType", val, TestFilterSecond); }
    // The setter bodies drop their argument. After any put, the getter's body still writes
    // TestFilterSecond, so a different value read back did not come from that body.
    HRESULT IHalqDsaChannelSampling_put_FilterType(TestFilterEnum) { return Visit("put_FilterType"); }
    HRESULT IHalqDsaChannelSampling_get_GroupDelay(double* val) { return Visit("get_GroupDelay", val, 2.5); }
    HRESULT IHalqDsaChannelSampling_put_GroupDelay(double) { return Visit("put_GroupDelay"); }
    HRESULT IHalqDsaChannelSampling_get_Count(LONG* val) { return Visit("IHalqDsaChannelSampling_get_Count", val, 4); }
    HRESULT IHalqDsaChannelSampling_get_Simulate(VARIANT_BOOL* val) { return Visit("get_Simulate", val, 0); }

    // IHalqDsaDevice
    HRESULT IHalqDsaDevice_get_Enabled(VARIANT_BOOL* val) { return Visit("get_Enabled", val, VARIANT_bool(false)); }
    HRESULT IHalqDsaDevice_put_Enabled(VARIANT_BOOL) { return Visit("put_Enabled"); }
    HRESULT IHalqDsaDevice_get_Filename(BSTR* val) { return VisitText("get_Filename", val, "body.h5"); }
    HRESULT IHalqDsaDevice_put_Filename(BSTR) { return Visit("put_Filename"); }
    HRESULT IHalqDsaDevice_get_FileCount(LONG* val) { return Visit("get_FileCount", val, 7); }
    HRESULT IHalqDsaDevice_put_FileCount(LONG) { return Visit("put_FileCount"); }
    // 2 to the power 40 has 32 zero low bits, so a step that narrowed the value to a LONG would
    // turn it into 0.
    HRESULT IHalqDsaDevice_get_NumSavedRecords(LONGLONG* val) { return Visit("get_NumSavedRecords", val, LONGLONG{1} << 40); }
    HRESULT IHalqDsaDevice_get_Info(BSTR* val) { return VisitText("get_Info", val, "info"); }
    HRESULT IHalqDsaDevice_get_Label(BSTR* val) { return VisitText("get_Label", val, "label"); }
    HRESULT IHalqDsaDevice_Configure(LONG, LONGLONG, double, VARIANT_BOOL, BSTR, IUnknown*, TestFilterEnum)
    {
        return Visit("Configure");
    }
    // Writes two of the seven outputs, 3 and 1.5, and leaves the other five as they arrived. A
    // caller can therefore see what they were set to before the body ran.
    HRESULT IHalqDsaDevice_Read(LONG, LONG* Actual, BSTR*, SAFEARRAY**, double* Seconds, LONGLONG*, VARIANT_BOOL*,
                                TestFilterEnum*)
    {
        *Actual = 3;
        *Seconds = 1.5;
        return Visit("Read");
    }
    HRESULT IHalqDsaDevice_Load(SAFEARRAY**, SAFEARRAY**, LONG* Loaded) { return Visit("Load", Loaded, 1); }
    HRESULT IHalqDsaDevice_Login(BSTR, BSTR) { return Visit("Login"); }
    // The object is its own child: the pointer is its IHalqDsaChannelSampling base. AddRef gives
    // the caller a reference of its own, as COM requires for a returned interface, and the caller
    // has to release it.
    HRESULT IHalqDsaDevice_get_Sampling(tabletest::IHalqDsaChannelSampling** val)
    {
        *val = this;
        AddRef();
        return Visit("get_Sampling");
    }
    HRESULT IHalqDsaDevice_get_Item(BSTR, tabletest::IHalqDsaChannelSampling**) { return Visit("get_Item"); }
    HRESULT IHalqDsaDevice_SelfTest(LONG*, BSTR*) { return Visit("SelfTest"); }
    // Stands in for IHalqDsaDevice_Abort, which does not exist: the SHARED cell names this
    // function. In the same way the BODY cell names CountBody for get_Count, and get_Filter has no
    // body because its DELEGATE cell points to get_FilterType.
    HRESULT AbortStub() { return Visit("AbortStub"); }
    HRESULT CountBody(LONG* val) { return Visit("CountBody", val, 11); }

    // Several bases bring in an AddRef, so a bare call would be ambiguous without this one. It
    // also overrides the virtual from IUnknown, so the call through IIviDriver goes to the most
    // derived override. A class further down has to supply the counting version, or the call would
    // come straight back here.
    ULONG AddRef() { return static_cast<IIviDriver*>(this)->AddRef(); }

private:
    // VARIANT_TRUE is -1, so a C++ bool must be mapped and not cast, which would give 1.
    static VARIANT_BOOL VARIANT_bool(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }
    // Takes the snapshot at the start of a body, before the output is written.
    BodyVisit Seen(const char* body)
    {
        BodyVisit visit;
        visit.body = body;
        const MethodInfo* context = GetCallContext();
        visit.context = context != nullptr ? context->memberName : "";
        IErrorInfo* error = nullptr;
        // GetErrorInfo takes the error object off the thread. It is put back below, so that
        // looking does not change what later code finds. SetErrorInfo holds its own reference,
        // which leaves ours to be released.
        visit.errorInfo = GetErrorInfo(0, &error) == S_OK && error != nullptr;
        if (error != nullptr) {
            SetErrorInfo(0, error);
            error->Release();
        }
        return visit;
    }
    HRESULT Visit(const char* body)
    {
        if (spying)
            visits.push_back(Seen(body));
        return answer;
    }
    template <class T, class V>
    HRESULT Visit(const char* body, T* val, V written)
    {
        if (spying) {
            BodyVisit visit = Seen(body);
            // Read before the write below, so it shows what the output held on entry. The cast
            // drops fractions: a double preset to 2.5 is recorded as 2.
            visit.value = static_cast<LONGLONG>(*val);
            visits.push_back(visit);
        }
        if (SUCCEEDED(answer))
            *val = static_cast<T>(written);
        return answer;
    }
    HRESULT VisitText(const char* body, BSTR* val, const char* written)
    {
        BodyVisit visit = Seen(body);
        // A string is recorded by presence: 0 for a null BSTR, 1 for any pointer.
        visit.value = *val == nullptr ? 0 : 1;
        visits.push_back(visit);
        // The new BSTR belongs to the caller, who frees it with SysFreeString.
        if (SUCCEEDED(answer))
            *val = platform::BstrFromUtf8(written);
        return answer;
    }
};

// Returns the reference that keeps the object alive; *driver is a plain pointer for reaching the
// spy members and is valid only as long as a reference is held. On failure the result is empty and
// *driver is left unchanged.
inline platform::com::ComPtr<IIviDriver> MakeTableDriver(TableDriver** driver)
{
    platform::com::ComObject<TableDriver>* object = nullptr;
    if (FAILED(platform::com::ComObject<TableDriver>::CreateInstance(&object)))
        return {};
    *driver = object;
    return platform::com::ComPtr<IIviDriver>(static_cast<IIviDriver*>(object));
}
