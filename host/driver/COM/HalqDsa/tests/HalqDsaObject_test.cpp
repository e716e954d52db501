/*
 * Checks the driver object without opening a session: its identity and interfaces, its class
 * registry, its creation and release, how failures reach the client, how values and arrays cross
 * the COM boundary, and the object lock. Tests that need an object make their own with
 * MakeHalqDsa. Those that need a special model install a root factory first, because the root is
 * made along with the object. Bodies run through RunBody, which records the member being executed,
 * and TakeErrorInfo then picks up what the call left behind. The last test covers the tokenizer on
 * its own.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/ArrayOutput.h"
#include "COM/framework/StringTokenizer.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "streaming/ImpDsaStreamingData.h"

namespace {

using namespace halqdsatest;

// A root whose deletions are counted.
int& RootDeletions()
{
    // One counter for the whole process, so a test that uses it has to set it to 0 first.
    static int deletions = 0;
    return deletions;
}
// Counts through the virtual destructor, so the deletion is seen even though the owner knows the
// object only as an ImpDsa.
struct CountedRoot : ImpDsa {
    ~CountedRoot() override { ++RootDeletions(); }
};

// Replaces the root factory for one test.
struct RootFactoryScope {
    // The factory is state shared by all driver objects, so the scope must be opened before the
    // object under test is made.
    explicit RootFactoryScope(std::function<std::unique_ptr<ImpDsa>()> factory)
    {
        HalqDsa::RootFactory() = std::move(factory);
    }
    // Runs also when a fatal assertion leaves the test early, so a replaced factory cannot leak
    // into the next test. It empties the factory and does not restore an earlier one, so these
    // scopes do not nest.
    ~RootFactoryScope() { HalqDsa::RootFactory() = nullptr; }
};

TEST(HalqDsaObject, ANewObjectCarriesTheDriverIdentity)
{
    // The identity has to be available before Initialize, since a client may ask what the driver
    // is before it connects.
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    BSTR text = nullptr;
    ASSERT_EQ(d->IIviComponentIdentity_get_Revision(&text), S_OK);
    EXPECT_EQ(TakeText(text), "1.13.22.0");
    ASSERT_EQ(d->IIviComponentIdentity_get_Vendor(&text), S_OK);
    EXPECT_EQ(TakeText(text), "PYX Instruments Corporation");
    ASSERT_EQ(d->IIviComponentIdentity_get_Description(&text), S_OK);
    EXPECT_EQ(TakeText(text), "IVI Driver for HalqDsa [Compiled for 64-bit.]");
    ASSERT_EQ(d->IIviDriverIdentity_get_Identifier(&text), S_OK);
    EXPECT_EQ(TakeText(text), "HalqDsa");
    ASSERT_EQ(d->IIviDriverIdentity_get_GroupCapabilities(&text), S_OK);
    EXPECT_EQ(TakeText(text), "IviLxiSyncBase,IviLxiSyncTriggerAlarm,IviLxiSyncArmAlarm,IviLxiSyncEvent,IviLxiSyncSyncTime");
    ASSERT_EQ(d->IIviDriverIdentity_get_SupportedInstrumentModels(&text), S_OK);
    const std::string models = TakeText(text);
    // The list is separated by commas, so 20 commas mean 21 models.
    EXPECT_EQ(std::count(models.begin(), models.end(), ',') + 1, 21) << models;
    EXPECT_EQ(models.substr(0, models.find(',')), "KMR-7710");
    // The default model must be the one that heads the supported list.
    EXPECT_EQ(d->driverInfo.defaultModel, "KMR-7710");
    EXPECT_FALSE(d->driverInfo.supportsInterchangeCheck);
    EXPECT_EQ(d->driverInfo.resetTimeout, 2000);
    EXPECT_EQ(d->driverInfo.specificationMajorVersion, 1);
}

TEST(HalqDsaObject, IdentityIsTheFirstInterfaceAndErrorInfoIsAnsweredForTheOthers)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    platform::com::ComPtr<IUnknown> unknown;
    platform::com::ComPtr<ISupportErrorInfo> support;
    platform::com::ComPtr<IProvideClassInfo> classInfo;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
    ASSERT_EQ(d.reference->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
    // COM lets a client compare IUnknown pointers to find out whether two interfaces belong to one
    // object, so that pointer has to stay the same. Here it coincides with ISupportErrorInfo, the
    // object's first interface.
    EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(support.get()));
    // Asked through the IUnknown pointer and not through the original reference, to show that the
    // other interfaces can be reached from there too.
    ASSERT_EQ(unknown->QueryInterface(IID_IProvideClassInfo, classInfo.putVoid()), S_OK);
    platform::com::ComPtr<IUnknown> none;
    // The client's sink interface is never the driver's.
    EXPECT_EQ(unknown->QueryInterface(IID_IHalqDsaStreamingCallback, none.putVoid()), E_NOINTERFACE);

    // S_FALSE is a success code, so the results are compared exactly; a SUCCEEDED check would
    // accept every row. ISupportErrorInfo and IUnknown are themselves answered with S_FALSE, as is
    // an interface the object does not have.
    const struct {
        const IID* iid;
        HRESULT expected;
    } rows[] = {
        {&IID_IProvideClassInfo2, S_OK},
        {&IID_IProvideClassInfo, S_OK},
        {&IID_IHalqDsaArm, S_OK},
        {&IID_IIviLxiSyncTriggerAlarms, S_OK},
        {&IID_ISupportErrorInfo, S_FALSE},
        {&IID_IUnknown, S_FALSE},
        {&IID_IHalqDsaStreamingCallback, S_FALSE},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*rows[i].iid), rows[i].expected) << "row " << i;
}

// A client built against the IVI Foundation's IviLxiSync type library asks by the published ids
// (typed here): each reaches the same interface as its navigation from the driver object.
TEST(HalqDsaObject, ThePublishedLxiSyncIdsReachTheirInterfaces)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    const struct {
        const char* name;
        IID published;
        const IID* iid;
    } rows[] = {
        {"IIviLxiSync", platform::MakeGuid("47ED5346-A398-11D4-BA58-000064657374"), &IID_IIviLxiSync},
        {"IIviLxiSyncArm", platform::MakeGuid("47ED5347-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncArm},
        {"IIviLxiSyncArmAlarms", platform::MakeGuid("47ED5349-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncArmAlarms},
        {"IIviLxiSyncArmSources", platform::MakeGuid("47ED534B-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncArmSources},
        {"IIviLxiSyncEventLog", platform::MakeGuid("47ED534D-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncEventLog},
        {"IIviLxiSyncEvents", platform::MakeGuid("47ED534E-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncEvents},
        {"IIviLxiSyncTime", platform::MakeGuid("47ED534F-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncTime},
        {"IIviLxiSyncTrigger", platform::MakeGuid("47ED5350-A398-11D4-BA58-000064657374"), &IID_IIviLxiSyncTrigger},
        {"IIviLxiSyncTriggerAlarms", platform::MakeGuid("47ED5352-A398-11D4-BA58-000064657374"),
         &IID_IIviLxiSyncTriggerAlarms},
        {"IIviLxiSyncTriggerSources", platform::MakeGuid("47ED5354-A398-11D4-BA58-000064657374"),
         &IID_IIviLxiSyncTriggerSources},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Typed as IUnknown only for storage: each pointer is the one returned for the id asked,
        // without a further query. Equal addresses therefore mean the same interface and not
        // merely the same object.
        platform::com::ComPtr<IUnknown> byPublished, byHeader;
        ASSERT_EQ(d.reference->QueryInterface(row.published, byPublished.putVoid()), S_OK);
        ASSERT_EQ(d.reference->QueryInterface(*row.iid, byHeader.putVoid()), S_OK);
        EXPECT_EQ(static_cast<void*>(byPublished.get()), static_cast<void*>(byHeader.get()));
    }
}

TEST(HalqDsaObject, TheRegistryListsFifteenClassesOnceAndForAll)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // Compared index by index, so the order of the registry counts as well as its contents.
    const char* const expected[] = {"HalqDsaArmAlarm",
                                    "HalqDsaArmSource",
                                    "HalqDsaTriggerAlarm",
                                    "HalqDsaTriggerSource",
                                    "HalqDsaEvent",
                                    "HalqDsaChannel",
                                    "HalqDsaIviDigitizerTriggerSource",
                                    "HalqDsaIviDigitizerArmSource",
                                    "HalqDsaIviScopeChannel",
                                    "HalqDsaDacChannel",
                                    "HalqDsaTachChannel",
                                    "HalqDsaDioChannel",
                                    "HalqDsaInternalReference",
                                    "HalqDsaAlarm",
                                    "HalqDsaDevice"};
    const RepCapClassEntry* registry = d->GetRepCapClasses();
    // Asking twice gives the same address, so the table is not built anew for each call.
    EXPECT_EQ(registry, d->GetRepCapClasses());
    for (size_t i = 0; i < std::size(expected); ++i) {
        ASSERT_NE(registry[i].className, nullptr) << "row " << i;
        EXPECT_STREQ(registry[i].className, expected[i]) << "row " << i;
        // Makes an object of the class through its entry, to check that the factory belongs to the
        // name beside it: a factory in the wrong row would report another class name.
        CNode* made = registry[i].factory();
        ASSERT_NE(made, nullptr) << "row " << i;
        // Holds the object while its names are read; the Release at the end of the loop gives the
        // reference back.
        made->AddRef();
        EXPECT_EQ(made->GetClassName(), expected[i]) << "row " << i;
        EXPECT_STREQ(registry[i].staticNames(made, registry[i])[0], "") << "row " << i;
        made->Release();
    }
    // The entry after the fifteenth has no class name, which is what loops over the registry stop
    // at.
    EXPECT_EQ(registry[std::size(expected)].className, nullptr);
}

TEST(HalqDsaObject, ARootThatThrowsLeavesNoObjectAndNamesTheDriverError)
{
    // Throws while the object is still being built, which is before any member body could turn the
    // exception into a result.
    RootFactoryScope scope([]() -> std::unique_ptr<ImpDsa> {
        throw Corvane::HalqException(static_cast<int32_t>(0x80044017U), "Options conflict.");
    });
    // Kept to show that the failed creation gives back the module lock; a lock left over would
    // keep the module from ever counting as unused.
    const LONG locksBefore = platform::com::ComModule::Instance().LockCount();
    platform::com::ComObject<HalqDsa>* object = nullptr;
    // Calls CreateInstance directly, because the test needs the result code and the untouched
    // output pointer. The code is the one the exception carried.
    EXPECT_EQ(platform::com::ComObject<HalqDsa>::CreateInstance(&object), static_cast<HRESULT>(0x80044017U));
    EXPECT_EQ(object, nullptr);
    // The exception's own text, with the driver's name put in front.
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Options conflict.");
    EXPECT_EQ(platform::com::ComModule::Instance().LockCount(), locksBefore);
}

TEST(HalqDsaObject, TheLastReleaseDeletesTheRootOnce)
{
    RootFactoryScope scope([] { return std::make_unique<CountedRoot>(); });
    RootDeletions() = 0;
    {
        auto d = MakeHalqDsa();
        ASSERT_TRUE(d);
        LONGLONG address = 0;
        EXPECT_EQ(d->IHalqDsa_GetLib(&address), S_OK);
        // The root is converted to LibDsa* before it becomes a number, since a base class may lie
        // at a different address from the whole object. A client that turns the number back into a
        // LibDsa pointer needs exactly this address.
        EXPECT_EQ(address, reinterpret_cast<intptr_t>(static_cast<LibDsa*>(d->root())));
        // Asking for the address must not hand over ownership: the root is still alive here and
        // goes only with the object at the end of the block.
        EXPECT_EQ(RootDeletions(), 0);
    }
    EXPECT_EQ(RootDeletions(), 1);
}

TEST(HalqDsaObject, TheBodyTemplateTurnsEveryFailureIntoAnHResultWithItsText)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // Three kinds of exception take three paths. A driver exception keeps its own code and text,
    // running out of memory gets a fixed code and text, and any other standard exception gets a
    // general code with its what() text inside a sentence, so "lost" ends up as "An internal error
    // has occurred: lost."
    const struct {
        const char* name;
        std::function<HRESULT()> body;
        HRESULT code;
        const char* text;
    } rows[] = {
        {"driver exception",
         [] () -> HRESULT {
             throw Corvane::HalqException(static_cast<int32_t>(0x80044050U),
                                          "Virtual instrument not consistent across slots.");
         },
         static_cast<HRESULT>(0x80044050U), "HalqDsa: Virtual instrument not consistent across slots."},
        {"out of memory", [] () -> HRESULT { throw std::bad_alloc(); }, static_cast<HRESULT>(0x80047056U),
         "HalqDsa: Could not allocate necessary memory."},
        {"other exception", [] () -> HRESULT { throw std::runtime_error("lost"); }, static_cast<HRESULT>(0x80044000U),
         "HalqDsa: An internal error has occurred: lost."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The lambda throws inside d->Body, which has to catch it; no C++ exception may cross a
        // COM call.
        const HRESULT result = RunBody(d.object, IID_IHalqDsaMeasurement, "IHalqDsaMeasurement", "get_State",
                                       [&] { return d->Body(row.body); }, Exemption::Exempt);
        EXPECT_EQ(result, row.code);
        EXPECT_EQ(TakeErrorInfo().description, row.text);
    }
}

TEST(HalqDsaObject, ABodyReachesTheModelAndWritesNothingWhenItFails)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // The model refuses while it is not connected; the getter's value stays.
    LONGLONG records = 77;
    // The value starts at 77 and must still be 77 afterwards, so a body may store its result only
    // once the model has succeeded.
    const HRESULT result = RunBody(d.object, IID_IHalqDsaMeasurement, "IHalqDsaMeasurement", "get_NumAcquiredRecords",
                                   [&] { return d->IHalqDsaMeasurement_get_NumAcquiredRecords(&records); },
                                   Exemption::Exempt);
    EXPECT_EQ(result, kNotConnected);
    EXPECT_EQ(records, 77);
    // Taken once and kept, because both its text and its interface id are checked.
    const ErrorInfoFields error = TakeErrorInfo();
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix without fixing the model's wording.
    EXPECT_EQ(error.description.rfind("HalqDsa: ", 0), 0U) << error.description;
    // A driver exception's information names no interface.
    EXPECT_EQ(error.iid, GUID_NULL);
}

TEST(HalqDsaObject, TheUnsupportedBodiesNameTheMemberTheCallExecutes)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // The helper takes no arguments, so the member name in the text can only come from the record
    // RunBody made. It appears as recorded, with its get_ prefix.
    EXPECT_EQ(RunBody(d.object, IID_IIviDriver, "IIviDriver", "get_NativeCHandle",
                      [&] { return d->ReportPropertyNotSupported(); }, Exemption::Exempt),
              static_cast<HRESULT>(0x80047012U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Does not support this class-compliant feature: property 'get_NativeCHandle'.");
    // Methods have a code of their own, one below that for properties, and the text says "method"
    // in place of "property".
    EXPECT_EQ(RunBody(d.object, IID_IIviScopeMeasurements, "IIviScopeMeasurements", "AutoSetup",
                      [&] { return d->ReportMethodNotSupported(); }, Exemption::Exempt),
              static_cast<HRESULT>(0x80047011U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Does not support this class-compliant feature: method 'AutoSetup'.");
    // The plain E_NOTIMPL path is static, has no object to report through and must leave no error
    // information, unlike the two above.
    EXPECT_EQ(RunBody(d.object, IID_IIviScope, "IIviScope", "get_Trigger", [] { return HalqDsa::ReturnNotImplemented(); },
                      Exemption::Exempt),
              E_NOTIMPL);
    EXPECT_FALSE(TakeErrorInfo().present);
}

TEST(HalqDsaObject, AnUnknownClassHasNoRepeatedCapabilityNames)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // Holds one entry beforehand, so the final comparison shows that neither failing call cleared
    // the list or added to it.
    std::vector<std::string> names{"kept"};
    EXPECT_EQ(d->GetRepCapNames("HalqDsaWidget", &names), static_cast<HRESULT>(0x80047067U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown physical repeated capability selector.");
    // A known class of an unconnected model: the model's refusal, names appended so far kept.
    EXPECT_EQ(d->GetRepCapNames("halqdsachannel", &names), static_cast<HRESULT>(0x80047067U));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(HalqDsaObject, FirstMemberTextKeepsTheFirstModulesValue)
{
    // Text that is not JSON passes through unchanged, while a JSON object yields its first member
    // if that is a string. In the first row the second module's "x" is dropped. A number, an empty
    // object and an array all give empty text and no error.
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {R"({"1": "PYX Instruments Corporation", "2": "x"})", "PYX Instruments Corporation"},
        {"PYX Instruments Corporation", "PYX Instruments Corporation"},
        {R"({"1": 5})", ""},
        {R"({})", ""},
        {R"(["KMR-7720", "KMR-7710"])", ""},
        {"", ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(FirstMemberText(rows[i].text), rows[i].expected) << "row " << i << ": " << rows[i].text;
}

TEST(HalqDsaObject, ValuesCrossTheBoundaryByTheConversionRules)
{
    // In COM a null BSTR means an empty string, so it must not be treated as a bad argument.
    EXPECT_EQ(comconv::TextIn(nullptr), "");
    // The null pointer only selects the target type of the conversion and is not written through.
    EXPECT_EQ(comconv::ToCom(true, static_cast<VARIANT_BOOL*>(nullptr)), VARIANT_TRUE);
    EXPECT_EQ(comconv::ToCom(false, static_cast<VARIANT_BOOL*>(nullptr)), VARIANT_FALSE);
    // The value 1 is not VARIANT_TRUE, which is -1, yet clients pass it; the test must therefore
    // be for nonzero.
    EXPECT_TRUE(comconv::FromCom<bool>(static_cast<VARIANT_BOOL>(1)));
    EXPECT_FALSE(comconv::FromCom<bool>(VARIANT_FALSE));
    // The length is given explicitly, because the literal alone would end at the embedded zero.
    // All five characters go in and the text is cut at the zero, leaving "ab" with length 2.
    BSTR cut = comconv::TextOut(std::string("ab\0cd", 5));
    EXPECT_EQ(SysStringLen(cut), 2U);
    SysFreeString(cut);
    SAFEARRAY* out = nullptr;
    // An empty result becomes an array with no elements and not a null pointer, so a client can
    // ask for its bounds without a special case.
    StoreArrayOutput(std::vector<double>{}, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->rgsabound[0].cElements, 0U);
    SafeArrayDestroy(out);
}

// An array argument of one kind and size, destroyed with the row.
struct ArrayArgument {
    // The lower bound is 3 and not 0, so code that reads the array has to go by its bounds. Four
    // elements then have the indices 3 to 6.
    ArrayArgument(VARTYPE vt, ULONG elements) : array(SafeArrayCreateVector(vt, 3, elements)) {}
    ~ArrayArgument() { SafeArrayDestroy(array); }
    SAFEARRAY* array;
};

TEST(HalqDsaObject, AnArrayArgumentOfTheWrongShapeNeverReachesTheModel)
{
    ArrayArgument doubles(VT_R8, 4);
    ArrayArgument longs(VT_I4, 4);
    SAFEARRAY* none = nullptr;
    // Each argument is read twice, once as doubles and once as 32-bit integers, with a result for
    // each. A null pointer to the argument gives E_POINTER; a null array, or one of the other
    // kind, gives E_INVALIDARG. No conversion between kinds takes place.
    const struct {
        const char* name;
        SAFEARRAY** array;
        HRESULT forDoubles;
        HRESULT forLongs;
    } rows[] = {
        {"null pointer", nullptr, E_POINTER, E_POINTER},
        {"null array", &none, E_INVALIDARG, E_INVALIDARG},
        {"doubles", &doubles.array, S_OK, E_INVALIDARG},
        {"longs", &longs.array, E_INVALIDARG, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> d;
        std::vector<int32_t> l;
        EXPECT_EQ(ReadArrayInput(row.array, &d), row.forDoubles);
        EXPECT_EQ(ReadArrayInput(row.array, &l), row.forLongs);
        if (row.forDoubles == S_OK) {
            EXPECT_EQ(d.size(), 4U);
        }
    }

    // Through the bodies: the refusal comes before the model (which would refuse an unconnected
    // session with its own code) and sets no error information.
    auto dsa = MakeHalqDsa();
    ASSERT_TRUE(dsa);
    // The two Create members return a handle through this variable, and a refused call must leave
    // it at 5.
    LONG handle = 5;
    // In the third row the first array is of the right kind and only the second is wrong, so the
    // check has to cover both. In the last row the first is already null.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
    } bodies[] = {
        {"SetFilterCoefficients", [&] { return dsa->IHalqDsaMeasurementSampling_SetFilterCoefficients(&longs.array); }},
        {"waveform Create", [&] { return dsa->IHalqDsaDacArbitraryWaveform_Create(&longs.array, &handle); }},
        {"sequence Create", [&] { return dsa->IHalqDsaDacArbitrarySequence_Create(&longs.array, &doubles.array, &handle); }},
        {"sequence Create null", [&] { return dsa->IHalqDsaDacArbitrarySequence_Create(&none, &longs.array, &handle); }},
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.member);
        // The interface only labels the record, so one id serves the members of all the rows.
        EXPECT_EQ(RunBody(dsa.object, IID_IHalqDsaMeasurementSampling, "IHalqDsaMeasurementSampling", body.member,
                          body.call, Exemption::Exempt),
                  E_INVALIDARG);
        EXPECT_FALSE(TakeErrorInfo().present);
        EXPECT_EQ(handle, 5);
    }
}

// Reads that run out of memory inside the model.
struct ExhaustedMeasurement : ImpDsaMeasurement {
    using ImpDsaMeasurement::ImpDsaMeasurement;
    using ImpDsaMeasurement::Read;
    // Overrides the overload that fills the caller's arrays; the using declaration above keeps the
    // other Read overloads visible, which this one would hide.
    int32_t Read(int32_t, int32_t, int32_t&, BSTR*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, BSTR*) override
    {
        throw std::bad_alloc();
    }
};
// Does the same for the streaming path, which reads through a different model object.
struct ExhaustedStreamingData : ImpDsaStreamingData {
    using ImpDsaStreamingData::ImpDsaStreamingData;
    int32_t MemoryReadToSafeArrays(int32_t, int32_t&, BSTR*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, BSTR*) override
    {
        throw std::bad_alloc();
    }
};
struct ExhaustedRoot : ImpDsa {
    // The base constructor has already made both parts, so each is deleted before its replacement
    // takes over the pointer. The replacements get this root as their parent, as the parts they
    // replace belong to it.
    ExhaustedRoot()
    {
        delete measurement;
        measurement = new ExhaustedMeasurement(this);
        delete streamingData;
        streamingData = new ExhaustedStreamingData(this);
    }
};

TEST(HalqDsaObject, AReadThatRunsOutOfMemoryFailsAndQueuesTheFailure)
{
    RootFactoryScope scope([] { return std::make_unique<ExhaustedRoot>(); });
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    LONG actual = 9;
    BSTR channel = nullptr, context = nullptr;
    SAFEARRAY *data = nullptr, *seconds = nullptr, *fractions = nullptr;
    // Both members share the output variables, and the exception comes before the model has filled
    // any of them.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
    } rows[] = {
        {"Read",
         [&] { return d->IHalqDsaMeasurement_Read(0, 1, &actual, &channel, &data, &seconds, &fractions, &context); }},
        {"MemoryRead",
         [&] { return d->IHalqDsaStreamingData_MemoryRead(1, &actual, &channel, &data, &seconds, &fractions, &context); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(RunBody(d.object, IID_IHalqDsaMeasurement, "IHalqDsaMeasurement", row.member, row.call,
                          Exemption::Exempt),
                  static_cast<HRESULT>(0x80047056U));
        EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Could not allocate necessary memory.");
        int32_t code = 0;
        std::string text;
        // The failure must also be queued in the model, for clients that ask for errors later. The
        // queued text lacks the "HalqDsa: " prefix that the error information has. Popping it
        // empties the place for the next row, which must queue its own.
        d->root()->GetErrorStore().popError(code, text);
        EXPECT_EQ(static_cast<uint32_t>(code), 0x80047056U);
        EXPECT_EQ(text, "Could not allocate necessary memory.");
    }
}

TEST(HalqDsaObject, TheModelOptionTextFollowsTheFlags)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // The object is new, so these are the flags' initial values. The driver's own setup entry is
    // present even when the caller gives none, and no comma is left hanging after it.
    EXPECT_EQ(d->BuildModelOptions(""),
              "Simulate=False,QueryInstrStatus=False,Cache=True,RangeCheck=True, DriverSetup = InitializedFromIVI=true");
    // The caller's setup text is added behind the driver's own entry, separated by a comma.
    EXPECT_EQ(d->BuildModelOptions("DDSControl=true"), "Simulate=False,QueryInstrStatus=False,Cache=True,"
                                                      "RangeCheck=True, DriverSetup = InitializedFromIVI=true,DDSControl=true");
}

TEST(HalqDsaObject, AWaitCanLetGoOfEveryLevelOfTheObjectLockAndTakeThemAgain)
{
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // Runs on a thread of its own, because the lock may be taken repeatedly by the thread that
    // holds it; a second Lock from here would prove nothing. The result is the number of levels
    // that thread held.
    auto tryLockElsewhere = [&] {
        return std::async(std::launch::async, [&] {
            d->Lock();
            return d->UnlockAllLevels();
        });
    };
    for (int i = 0; i < 3; ++i)
        d->Lock();
    // The count returned is what the caller has to pass to RelockLevels later, or it would come
    // back with fewer or more levels than its pending Unlock calls expect.
    EXPECT_EQ(d->UnlockAllLevels(), 3);
    // Another thread gets in meanwhile, and counts only its own level.
    auto other = tryLockElsewhere();
    // The wait has a limit, so a lock that was not released is reported as a failure before get()
    // is reached.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), 1);
    d->RelockLevels(3);
    // Held again: a thread that does not hold it lets go of nothing.
    auto notOwner = std::async(std::launch::async, [&] { return d->UnlockAllLevels(); });
    // Asking from a thread that does not hold the lock must return 0 and leave the holder's three
    // levels alone.
    EXPECT_EQ(notOwner.get(), 0);
    for (int i = 0; i < 3; ++i)
        d->Unlock();
    // After three single unlocks nothing is left, which shows that exactly three levels were taken
    // again.
    EXPECT_EQ(d->UnlockAllLevels(), 0);
}

TEST(StringTokenizer, SplitsWithoutEmptyTokens)
{
    // The delimiter is one whole string and not a set of characters: in "a::b::::c" the four
    // colons are two delimiters with nothing between them, and that empty piece is dropped. Spaces
    // are kept, as in " b". An empty delimiter yields no tokens at all, even for "a,b".
    const struct {
        const char* text;
        const char* delimiter;
        std::vector<std::string> tokens;
    } rows[] = {
        {",,a,,,b,", ",", {"a", "b"}},
        {"a", ",", {"a"}},
        {",", ",", {}},
        {",,,", ",", {}},
        {"a, b", ",", {"a", " b"}},
        {"a,b", "", {}},
        {"", ",", {}},
        {"a::b::::c", "::", {"a", "b", "c"}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        StringTokenizer tokenizer(rows[i].text, rows[i].delimiter);
        std::vector<std::string> tokens;
        // HasMoreTokens must already be false when only delimiters remain: after "b" in the first
        // row there is still a comma, but no further token.
        while (tokenizer.HasMoreTokens())
            tokens.push_back(tokenizer.NextToken());
        EXPECT_EQ(tokens, rows[i].tokens) << "row " << i << ": " << rows[i].text;
        // Reading past the end gives empty text and no error. Since empty tokens are skipped, that
        // answer cannot be mistaken for a real token.
        EXPECT_EQ(tokenizer.NextToken(), "") << "row " << i;
    }
}

} // namespace
