// The generated descriptors of the root, inherent, configuration and streaming interfaces against
// their members as the interfaces are published, typed here row by row: order, count, member ids,
// the connection check, the simulation store and each parameter's trace kind and name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"

#include <functional>
#include <span>

namespace {

// One parameter as a row states it. The kind is text, not the enumerator, so that a mismatch
// prints readable words and the expectation does not depend on how the enumeration is numbered.
struct ExpectedParameter {
    const char* kind; // the TraceParameter kind
    const char* name;
};

// One published member. The rows are typed by hand and not built from the member tables, because
// an expectation generated from the same table would change along with a mistake in it and still
// match.
struct ExpectedMember {
    const char* member;
    unsigned dispid; // 0: the IVI type library's, not ours
    bool checks;     // the connection check
    bool simulated;
    // In signature order, since the comparison goes by position. An empty list stands for a member
    // without parameters, such as Close.
    std::vector<ExpectedParameter> parameters;
};

// Shorthands for the single-parameter properties. The name val carries meaning: Describe expects
// an Out parameter of that name to be cleared on entry, while one with another name is expected to
// be checked but left as it was.
const ExpectedParameter kOutInterface{"OutInterface", "val"};
const ExpectedParameter kOutString{"OutString", "val"};
const ExpectedParameter kInString{"InString", "val"};
const ExpectedParameter kOutBoolean{"OutBoolean", "val"};
const ExpectedParameter kInBoolean{"InBoolean", "val"};
const ExpectedParameter kOutInt32{"OutInt32", "val"};
const ExpectedParameter kInInt32{"InInt32", "val"};
const ExpectedParameter kOutInt64{"OutInt64", "val"};
const ExpectedParameter kInInt64{"InInt64", "val"};

// Member ids rise by one per row, from 0x60020000 for GetLib to 0x60020014 for get_Storage, which
// makes 21 rows. GetLib is the one row that needs a connection; the navigation getters hand out
// interface pointers and must work before Initialize.
const std::vector<ExpectedMember> kIHalqDsa = {
    {"GetLib", 0x60020000, true, false, {kOutInt64}},
    {"get_Arm", 0x60020001, false, false, {kOutInterface}},
    {"get_Trigger", 0x60020002, false, false, {kOutInterface}},
    {"get_Events", 0x60020003, false, false, {kOutInterface}},
    {"get_Channels", 0x60020004, false, false, {kOutInterface}},
    {"get_Calibration", 0x60020005, false, false, {kOutInterface}},
    {"get_Measurement", 0x60020006, false, false, {kOutInterface}},
    {"get_ReferenceOscillator", 0x60020007, false, false, {kOutInterface}},
    {"get_Start", 0x60020008, false, false, {kOutInterface}},
    {"get_Configuration", 0x60020009, false, false, {kOutInterface}},
    {"get_StreamingData", 0x6002000a, false, false, {kOutInterface}},
    {"get_Dio", 0x6002000b, false, false, {kOutInterface}},
    {"get_Tach", 0x6002000c, false, false, {kOutInterface}},
    {"get_Dac", 0x6002000d, false, false, {kOutInterface}},
    {"get_Sync", 0x6002000e, false, false, {kOutInterface}},
    {"get_Platform", 0x6002000f, false, false, {kOutInterface}},
    {"get_Temperature", 0x60020010, false, false, {kOutInterface}},
    {"get_Time", 0x60020011, false, false, {kOutInterface}},
    {"get_SelfTest", 0x60020012, false, false, {kOutInterface}},
    {"get_Alarms", 0x60020013, false, false, {kOutInterface}},
    {"get_Storage", 0x60020014, false, false, {kOutInterface}},
};

// Initialize and get_Initialized have to work without a session, the first to open one and the
// second to report that there is none. Close does check, so closing an unopened or already closed
// driver is refused.
const std::vector<ExpectedMember> kIIviDriver = {
    {"get_DriverOperation", 0, false, false, {kOutInterface}},
    {"get_Identity", 0, false, false, {kOutInterface}},
    {"get_Utility", 0, false, false, {kOutInterface}},
    {"Initialize",
     0,
     false,
     false,
     {{"InString", "ResourceName"}, {"InBoolean", "IdQuery"}, {"InBoolean", "Reset"}, {"InString", "OptionString"}}},
    {"get_Initialized", 0, false, false, {kOutBoolean}},
    {"Close", 0, true, false, {}},
};

// Every row checks the connection, even the plain option switches, so a client cannot set Cache or
// Simulate before Initialize; it passes such choices in the option string instead.
const std::vector<ExpectedMember> kIIviDriverOperation = {
    {"get_LogicalName", 0, true, false, {kOutString}},
    {"get_IoResourceDescriptor", 0, true, false, {kOutString}},
    {"get_Cache", 0, true, false, {kOutBoolean}},
    {"put_Cache", 0, true, false, {kInBoolean}},
    {"get_InterchangeCheck", 0, true, false, {kOutBoolean}},
    {"put_InterchangeCheck", 0, true, false, {kInBoolean}},
    {"get_QueryInstrumentStatus", 0, true, false, {kOutBoolean}},
    {"put_QueryInstrumentStatus", 0, true, false, {kInBoolean}},
    {"get_RangeCheck", 0, true, false, {kOutBoolean}},
    {"put_RangeCheck", 0, true, false, {kInBoolean}},
    {"get_RecordCoercions", 0, true, false, {kOutBoolean}},
    {"put_RecordCoercions", 0, true, false, {kInBoolean}},
    {"get_Simulate", 0, true, false, {kOutBoolean}},
    {"put_Simulate", 0, true, false, {kInBoolean}},
    {"get_DriverSetup", 0, true, false, {kOutString}},
    {"InvalidateAllAttributes", 0, true, false, {}},
    {"ClearInterchangeWarnings", 0, true, false, {}},
    {"GetNextInterchangeWarning", 0, true, false, {kOutString}},
    {"ResetInterchangeCheck", 0, true, false, {}},
    {"GetNextCoercionRecord", 0, true, false, {kOutString}},
};

const std::vector<ExpectedMember> kIIviComponentIdentity = {
    {"get_Description", 0, false, false, {kOutString}},
    {"get_Revision", 0, false, false, {kOutString}},
    {"get_Vendor", 0, false, false, {kOutString}},
};

// The members split evenly: the three instrument facts and GroupCapabilities need a session, while
// the identifier, the supported models and the two specification version numbers can be read
// without one. The members inherited from IIviComponentIdentity have their own table above.
const std::vector<ExpectedMember> kIIviDriverIdentity = {
    {"get_InstrumentManufacturer", 0, true, false, {kOutString}},
    {"get_InstrumentModel", 0, true, false, {kOutString}},
    {"get_InstrumentFirmwareRevision", 0, true, false, {kOutString}},
    {"get_Identifier", 0, false, false, {kOutString}},
    {"get_SupportedInstrumentModels", 0, false, false, {kOutString}},
    {"get_SpecificationMajorVersion", 0, false, false, {kOutInt32}},
    {"get_SpecificationMinorVersion", 0, false, false, {kOutInt32}},
    {"get_GroupCapabilities", 0, true, false, {kOutString}},
};

// The outputs of SelfTest and ErrorQuery are not named val, so the frame is expected to check both
// pointers but not to clear them.
const std::vector<ExpectedMember> kIIviDriverUtility = {
    {"Reset", 0, true, false, {}},
    {"ResetWithDefaults", 0, true, false, {}},
    {"Disable", 0, true, false, {}},
    {"SelfTest", 0, true, false, {{"OutInt32", "TestResult"}, {"OutString", "TestMessage"}}},
    {"ErrorQuery", 0, true, false, {{"OutInt32", "ErrorCode"}, {"OutString", "ErrorMessage"}}},
    {"LockObject", 0, true, false, {}},
    {"UnlockObject", 0, true, false, {}},
};

// Digest is an Out parameter with a name other than val, so it is checked but not cleared: a
// failed call leaves the caller's string in place. The two digest properties use val and are
// cleared.
const std::vector<ExpectedMember> kIHalqDsaConfiguration = {
    {"SaveConfiguration", 0x60010000, true, false, {}},
    {"LoadSavedConfiguration", 0x60010001, true, false, {}},
    {"ClearSavedConfiguration", 0x60010002, true, false, {}},
    {"ClearConfigurationFromStorageDevice", 0x60010003, true, false, {{"InString", "Device"}}},
    {"GetConfigurationDigestFromStorageDevice",
     0x60010004,
     true,
     false,
     {{"InString", "Device"}, {"OutString", "Digest"}}},
    {"LoadConfigurationFromStorageDevice", 0x60010005, true, false, {{"InString", "Device"}}},
    {"SaveConfigurationToStorageDevice", 0x60010006, true, false, {{"InString", "Device"}}},
    {"get_CurrentConfigurationDigest", 0x60010007, true, false, {kOutString}},
    {"get_SavedConfigurationDigest", 0x60010008, true, false, {kOutString}},
};

// A getter and its setter share the getter's id, and the next member's id skips one, so an id is
// the base plus the position of the property's first row. get_Filename is at position 12 and has
// 0x6001000c, put_Filename repeats it, and get_FileMaxSize at position 14 has 0x6001000e. The
// MemoryLimitEx pair are the two rows with a simulation store.
const std::vector<ExpectedMember> kIHalqDsaStreamingData = {
    {"EnableStreaming", 0x60010000, true, false, {}},
    {"DisableStreaming", 0x60010001, true, false, {}},
    {"MemoryRead",
     0x60010002,
     true,
     false,
     {{"InInt32", "NumRecords"},
      {"OutInt32", "ActualRecords"},
      {"OutString", "Channel"},
      {"OutArray", "Data"},
      {"OutArray", "TimeSeconds"},
      {"OutArray", "TimeFraction"},
      {"OutString", "AdditionalData"}}},
    {"RegisterStreamingCallback", 0x60010003, true, false, {{"InInterface", "Cb"}, {"InString", "ChannelList"}}},
    {"UnregisterStreamingCallback", 0x60010004, true, false, {{"InInterface", "Cb"}}},
    {"SetCustomAttribute", 0x60010005, true, false, {{"InString", "Name"}, {"InString", "Value"}}},
    {"RemoveCustomAttribute", 0x60010006, true, false, {{"InString", "Name"}}},
    {"RemoveAllCustomAttributes", 0x60010007, true, false, {}},
    {"GetCustomAttributes", 0x60010008, true, false, {{"OutString", "Attributes"}}},
    {"UpdateDataReader", 0x60010009, true, false, {}},
    {"get_MemoryChannelList", 0x6001000a, true, false, {kOutString}},
    {"put_MemoryChannelList", 0x6001000a, true, false, {kInString}},
    {"get_Filename", 0x6001000c, true, false, {kOutString}},
    {"put_Filename", 0x6001000c, true, false, {kInString}},
    {"get_FileMaxSize", 0x6001000e, true, false, {kOutInt32}},
    {"put_FileMaxSize", 0x6001000e, true, false, {kInInt32}},
    {"get_FileCount", 0x60010010, true, false, {kOutInt32}},
    {"put_FileCount", 0x60010010, true, false, {kInInt32}},
    {"get_FileRotate", 0x60010012, true, false, {kOutBoolean}},
    {"put_FileRotate", 0x60010012, true, false, {kInBoolean}},
    {"get_MemoryLimit", 0x60010014, true, false, {kOutInt32}},
    {"put_MemoryLimit", 0x60010014, true, false, {kInInt32}},
    {"get_NumStreamedRecords", 0x60010016, true, false, {kOutInt64}},
    {"get_NumMemoryRecords", 0x60010017, true, false, {kOutInt64}},
    {"get_MemoryLimitEx", 0x60010018, true, true, {kOutInt64}},
    {"put_MemoryLimitEx", 0x60010018, true, true, {kInInt64}},
};

// Turns the enumerator into the text used by the rows. There is no default label, so a compiler
// that warns about unhandled enumerators can point at a new kind.
const char* KindName(ParameterKind kind)
{
    using K = ParameterKind;
    switch (kind) {
    case K::InInt32: return "InInt32";
    case K::OutInt32: return "OutInt32";
    case K::InInt64: return "InInt64";
    case K::OutInt64: return "OutInt64";
    case K::InDouble: return "InDouble";
    case K::OutDouble: return "OutDouble";
    case K::InBoolean: return "InBoolean";
    case K::OutBoolean: return "OutBoolean";
    case K::InString: return "InString";
    case K::OutString: return "OutString";
    case K::InSecretString: return "InSecretString";
    case K::InInterface: return "InInterface";
    case K::OutInterface: return "OutInterface";
    case K::OutArray: return "OutArray";
    case K::InOutArray: return "InOutArray";
    case K::InArray: return "InArray";
    }
    // Reached by a value without a case above. No row uses this text, so such a parameter fails
    // the comparison.
    return "?";
}

// "OutString val checked cleared": what the frame does with one parameter. Every Out kind is
// checked for null; only an Out named val is the [out,retval] and cleared.
std::string Describe(const ParameterDescriptor& p)
{
    return std::string(KindName(p.kind)) + " " + std::string(p.name) + (p.checked ? " checked" : "") +
           (p.cleared ? " cleared" : "");
}

// Derives checked and cleared from the kind and name, so the rows need not spell them out.
// OutString val gives "OutString val checked cleared", OutInt32 TestResult gives "OutInt32
// TestResult checked", and InString Device stays as it is.
std::string Describe(const ExpectedParameter& p)
{
    const std::string kind = p.kind;
    // True just when the text begins with Out. InOutArray contains Out but begins with In, so it
    // does not count as an output here.
    const bool out = kind.rfind("Out", 0) == 0;
    const bool retval = out && std::string(p.name) == "val" && kind != "OutArray";
    return kind + " " + p.name + (out ? " checked" : "") + (retval ? " cleared" : "");
}

void ExpectMembers(const char* interfaceName, std::span<const MemberDescriptor> actual,
                   const std::vector<ExpectedMember>& expected)
{
    // The sizes must agree before the loop, which indexes the actual descriptors by the expected
    // count. A failed ASSERT leaves this helper but not the test, so the remaining interfaces are
    // still compared.
    ASSERT_EQ(actual.size(), expected.size()) << interfaceName;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedMember& row = expected[i];
        const MemberDescriptor& got = actual[i];
        SCOPED_TRACE(testing::Message() << interfaceName << " row " << i << " " << row.member);
        EXPECT_EQ(got.interfaceName, interfaceName);
        EXPECT_EQ(got.member, row.member);
        EXPECT_EQ(static_cast<unsigned>(got.dispid), row.dispid);
        EXPECT_EQ(got.checksConnection, row.checks);
        EXPECT_EQ(got.simulation != nullptr, row.simulated);
        if (row.simulated && got.simulation != nullptr) {
            // Dropping the four characters of get_ or put_ gives both accessors one key:
            // get_MemoryLimitEx and put_MemoryLimitEx must both use
            // IHalqDsaStreamingData.MemoryLimitEx. With different keys a simulated read would miss
            // the value just written.
            EXPECT_EQ(got.simulation->key, std::string(interfaceName) + "." + std::string(row.member).substr(4));
            EXPECT_FALSE(got.simulation->fixed);
        }
        EXPECT_EQ(got.target, CellKind::None) << "every member runs its own body";
        // Stops at a wrong count, because the loop below reads descriptors up to the expected
        // number and could run past those the member has.
        ASSERT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
        for (std::size_t j = 0; j < row.parameters.size(); ++j)
            EXPECT_EQ(Describe(got.parameters[j]), Describe(row.parameters[j])) << "parameter " << j;
    }
}

TEST(DriverInterfaceTables, TheRootAndTheInherentInterfacesMatchTheirPublishedMembers)
{
    ExpectMembers("IHalqDsa", kIHalqDsaMembers, kIHalqDsa);
    ExpectMembers("IIviDriver", kIIviDriverMembers, kIIviDriver);
    ExpectMembers("IIviDriverOperation", kIIviDriverOperationMembers, kIIviDriverOperation);
    ExpectMembers("IIviComponentIdentity", kIIviComponentIdentityMembers, kIIviComponentIdentity);
    ExpectMembers("IIviDriverIdentity", kIIviDriverIdentityMembers, kIIviDriverIdentity);
    ExpectMembers("IIviDriverUtility", kIIviDriverUtilityMembers, kIIviDriverUtility);
    // 21 + 6 + 20 + 3 + 8 + 7: the root's members and the 44 inherent ones.
    EXPECT_EQ(IHalqDsa::kOwnMembers, 21);
}

TEST(DriverInterfaceTables, TheConfigurationAndStreamingInterfacesMatchTheirPublishedMembers)
{
    ExpectMembers("IHalqDsaConfiguration", kIHalqDsaConfigurationMembers, kIHalqDsaConfiguration);
    ExpectMembers("IHalqDsaStreamingData", kIHalqDsaStreamingDataMembers, kIHalqDsaStreamingData);
}

TEST(DriverInterfaceTables, TheObjectAnswersEachInterfaceAndItsAliasesWithOneIdentity)
{
    platform::com::ComObject<HalqDsa>* object = nullptr;
    ASSERT_EQ(platform::com::ComObject<HalqDsa>::CreateInstance(&object), S_OK);
    const platform::com::ComPtr<ISupportErrorInfo> held(static_cast<ISupportErrorInfo*>(object));
    // Gives the reference back at once and returns the bare pointer for comparison. The pointer
    // stays usable because held keeps the object alive, so the lambda must not outlive held.
    auto query = [&](REFIID iid) {
        void* out = nullptr;
        EXPECT_EQ(held->QueryInterface(iid, &out), S_OK);
        if (out != nullptr)
            static_cast<IUnknown*>(out)->Release();
        return out;
    };
    void* root = query(IID_IHalqDsa);
    // IHalqDsa extends IIviDriver, so one pointer serves both; the two identity interfaces below
    // are related in the same way.
    EXPECT_EQ(query(IIviDriver::kIid), root) << "IIviDriver is answered with the root";
    EXPECT_EQ(query(IIviComponentIdentity::kIid), query(IIviDriverIdentity::kIid));
    const IID* own[] = {&IID_IHalqDsa,           &IIviDriver::kIid,        &IIviDriverOperation::kIid,
                        &IIviDriverIdentity::kIid, &IIviComponentIdentity::kIid, &IIviDriverUtility::kIid,
                        &IID_IHalqDsaStreamingData, &IID_IHalqDsaConfiguration};
    for (const IID* iid : own) {
        void* pointer = query(*iid);
        ASSERT_NE(pointer, nullptr);
        IUnknown* identity = nullptr;
        ASSERT_EQ(static_cast<IUnknown*>(pointer)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)),
                  S_OK);
        // COM clients decide whether two pointers mean the same object by comparing their IUnknown
        // pointers, so asking from any of these interfaces must give one address. Here that
        // address is the object's ISupportErrorInfo pointer.
        EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(held.get()));
        identity->Release();
        // Clients ask this before they trust the error text of a failed call, so an interface left
        // out would lose its messages.
        EXPECT_EQ(held->InterfaceSupportsErrorInfo(*iid), S_OK);
    }

    // The navigation getters hand out the object's own pointers, before any session.
    platform::com::ComPtr<IHalqDsa> driver;
    ASSERT_EQ(held->QueryInterface(IID_IHalqDsa, driver.putVoid()), S_OK);
    const struct {
        const char* name;
        std::function<HRESULT(void**)> get;
        REFIID iid;
    } getters[] = {
        {"Configuration", [&](void** out) { return driver->get_Configuration(reinterpret_cast<IHalqDsaConfiguration**>(out)); },
         IID_IHalqDsaConfiguration},
        {"StreamingData", [&](void** out) { return driver->get_StreamingData(reinterpret_cast<IHalqDsaStreamingData**>(out)); },
         IID_IHalqDsaStreamingData},
        {"DriverOperation", [&](void** out) { return driver->get_DriverOperation(reinterpret_cast<IIviDriverOperation**>(out)); },
         IIviDriverOperation::kIid},
        {"Identity", [&](void** out) { return driver->get_Identity(reinterpret_cast<IIviDriverIdentity**>(out)); },
         IIviDriverIdentity::kIid},
        {"Utility", [&](void** out) { return driver->get_Utility(reinterpret_cast<IIviDriverUtility**>(out)); },
         IIviDriverUtility::kIid},
    };
    for (const auto& getter : getters) {
        SCOPED_TRACE(getter.name);
        void* out = nullptr;
        ASSERT_EQ(getter.get(&out), S_OK);
        // The getter has to give the same pointer as QueryInterface. It also gives a reference of
        // its own, which the next line releases.
        EXPECT_EQ(out, query(getter.iid));
        static_cast<IUnknown*>(out)->Release();
    }
}

} // namespace
