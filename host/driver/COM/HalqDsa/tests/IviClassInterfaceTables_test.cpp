// The driver object's IVI digitizer and scope class interfaces: each generated descriptor against
// its member as the interface's table reads, the counts over the expansion, the object's answers
// to QueryInterface and ISupportErrorInfo, and every member called before Initialize.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/tests/DescriptorText.h"
#include "COM/HalqDsa/tests/IviClassInterfaceRows.h"

namespace {

using namespace halqdsatest;

// Every descriptor of the 26 tables, in the object's map order.
const std::span<const MemberDescriptor> kTables[] = {
    kIIviDigitizerMembers,          kIIviDigitizerAcquisitionMembers,    kIIviDigitizerTriggerMembers,
    kIIviDigitizerChannelsMembers,  kIIviDigitizerCalibrationMembers,    kIIviDigitizerTemperatureMembers,
    kIIviDigitizerReferenceOscillatorMembers, kIIviDigitizerSampleClockMembers, kIIviDigitizerArmMembers,
    kIIviDigitizerMultiArmMembers,  kIIviDigitizerMultiTriggerMembers,   kIIviDigitizerTriggerSourcesMembers,
    kIIviDigitizerArmSourcesMembers, kIIviDigitizerAcquisitionStatusMembers, kIIviScopeMembers,
    kIIviScopeAcquisitionMembers,   kIIviScopeMeasurementsMembers,       kIIviScopeChannelsMembers,
    kIIviScopeReferenceLevelMembers, kIIviScopeTriggerMembers,           kIIviScopeTriggerAcLineMembers,
    kIIviScopeTriggerEdgeMembers,   kIIviScopeTriggerGlitchMembers,      kIIviScopeTriggerRuntMembers,
    kIIviScopeTriggerTvMembers,     kIIviScopeTriggerWidthMembers,
};

template <class Test>
int CountRows(Test test)
{
    int count = 0;
    for (std::span<const MemberDescriptor> table : kTables)
        for (const MemberDescriptor& row : table)
            count += test(row) ? 1 : 0;
    return count;
}

int CountParameters(ParameterKind kind)
{
    int count = 0;
    for (std::span<const MemberDescriptor> table : kTables)
        for (const MemberDescriptor& row : table)
            for (int i = 0; i < row.parameterCount; ++i)
                count += row.parameters[i].kind == kind ? 1 : 0;
    return count;
}

int Outputs(const MemberDescriptor& row, bool cleared)
{
    int count = 0;
    for (int i = 0; i < row.parameterCount; ++i)
        count += row.parameters[i].checked && row.parameters[i].cleared == cleared ? 1 : 0;
    return count;
}

// The driver object's part of the 332 IVI class wrappers: the other 135 (the trigger-source,
// arm-source and scope-channel objects': 12 navigation getters, 65 rows without output, 64 with
// one cleared, 6 with several not cleared) are counted with their classes.
TEST(IviClassInterfaceTables, TheExpansionCountsItsRowsAndParameterKinds)
{
    EXPECT_EQ(CountRows([](const MemberDescriptor&) { return true; }), 197);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return r.checksConnection; }), 173);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return !r.checksConnection; }), 24);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return Outputs(r, true) + Outputs(r, false) == 0; }), 83);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return Outputs(r, true) == 1 && Outputs(r, false) == 0; }), 114);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return Outputs(r, false) > 0; }), 0);
    EXPECT_EQ(CountRows([](const MemberDescriptor& r) { return r.simulation != nullptr; }), 0);
    EXPECT_EQ(CountParameters(ParameterKind::InInt32), 49);
    EXPECT_EQ(CountParameters(ParameterKind::InDouble), 38);
    EXPECT_EQ(CountParameters(ParameterKind::OutInt32), 39);
    EXPECT_EQ(CountParameters(ParameterKind::OutDouble), 21);
    EXPECT_EQ(CountParameters(ParameterKind::OutInterface), 29);
    EXPECT_EQ(CountParameters(ParameterKind::InString), 17);
    EXPECT_EQ(CountParameters(ParameterKind::OutString), 10);
    EXPECT_EQ(CountParameters(ParameterKind::InInt64), 9);
    EXPECT_EQ(CountParameters(ParameterKind::OutInt64), 8);
    EXPECT_EQ(CountParameters(ParameterKind::OutBoolean), 7);
    EXPECT_EQ(CountParameters(ParameterKind::InBoolean), 6);
    EXPECT_EQ(CountParameters(ParameterKind::OutArray), 0);
}

struct Tally {
    int members = 0;
    int notImplemented = 0;
    int method = 0;
    int property = 0;
};

// Each descriptor of `interfaces` against its typed row.
Tally CompareRows(const std::vector<ivirows::Interface>& interfaces)
{
    Tally tally;
    for (const ivirows::Interface& expected : interfaces) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.descriptors.size(), expected.members.size());
        if (expected.descriptors.size() != expected.members.size())
            continue;
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const ivirows::Member& row = expected.members[i];
            const MemberDescriptor& got = expected.descriptors[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
            EXPECT_EQ(got.interfaceName, expected.name);
            EXPECT_EQ(got.member, row.name);
            EXPECT_EQ(got.dispid, 0);
            EXPECT_EQ(got.checksConnection, row.checksConnection);
            EXPECT_EQ(got.target, row.target);
            EXPECT_EQ(got.targetName, row.targetName);
            EXPECT_EQ(got.simulation, nullptr) << "no class member is simulated";
            EXPECT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
            for (std::size_t j = 0; j < row.parameters.size() && j < static_cast<std::size_t>(got.parameterCount); ++j) {
                const ivirows::Parameter& p = row.parameters[j];
                const ParameterDescriptor& g = got.parameters[j];
                EXPECT_EQ(descriptortext::Parameter(g), descriptortext::Parameter(p))
                    << "parameter " << j;
            }
            ++tally.members;
            const std::string_view target = row.targetName;
            tally.notImplemented += target == parameterrows::kReturnNotImplemented ? 1 : 0;
            tally.method += target == parameterrows::kReportMethodNotSupported ? 1 : 0;
            tally.property += target == parameterrows::kReportPropertyNotSupported ? 1 : 0;
        }
    }
    return tally;
}

TEST(IviClassInterfaceTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    const std::vector<ivirows::Interface> interfaces = ivirows::Interfaces();
    ASSERT_EQ(interfaces.size(), std::size(kTables));
    for (std::size_t t = 0; t < interfaces.size(); ++t)
        EXPECT_EQ(interfaces[t].descriptors.data(), kTables[t].data()) << interfaces[t].name << ": the map's order";
    const Tally tally = CompareRows(interfaces);
    EXPECT_EQ(tally.members, 197);
    EXPECT_EQ(tally.notImplemented, 36);
    EXPECT_EQ(tally.method, 6);
    // The digitizer's 15 and the scope's 47, and the arm's OutputEnabled setter.
    EXPECT_EQ(tally.property, 63);
}

// The scope channel object's measurement members check every output in order and clear none, its
// arrays traced Out; four are not supported (message 9), and so are the probe sense and the
// offset setter (message 10).
TEST(IviClassInterfaceTables, TheScopeChannelRowsAreTheirMembersAsTheTableReads)
{
    const Tally tally = CompareRows(ivirows::ScopeChannelInterfaces());
    EXPECT_EQ(tally.members, 23);
    EXPECT_EQ(tally.method, 4);
    EXPECT_EQ(tally.property, 2);
}

// QueryInterface answers each of the 26 identifiers with a pointer of the one object, and
// ISupportErrorInfo answers S_OK for them; the class interfaces of the repeated-capability objects
// are not the driver object's. IIviDriver, which three of the interfaces begin with, is answered
// with IHalqDsa's pointer, and its members answer through each of them alike.
TEST(IviClassInterfaceTables, TheObjectAnswersEachClassInterfaceAndItsErrorInformation)
{
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    for (const ivirows::Interface& expected : ivirows::Interfaces()) {
        SCOPED_TRACE(expected.name);
        ComPtr<IUnknown> answered;
        ASSERT_EQ(d.reference->QueryInterface(expected.iid, answered.putVoid()), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(answered->QueryInterface(IID_IUnknown, back.putVoid()), S_OK);
        EXPECT_EQ(back.get(), identity.get());
        EXPECT_EQ(d.reference->InterfaceSupportsErrorInfo(expected.iid), S_OK);
    }
    for (const IID& other : {IIviDigitizerChannel::kIid, IIviDigitizerTriggerSource::kIid,
                             IIviDigitizerArmSource::kIid, IIviScopeChannel::kIid, IIviScopeMeasurement::kIid}) {
        ComPtr<IUnknown> none;
        EXPECT_EQ(d.reference->QueryInterface(other, none.putVoid()), E_NOINTERFACE);
        EXPECT_EQ(d.reference->InterfaceSupportsErrorInfo(other), S_FALSE);
    }

    ComPtr<IIviDriver> driver;
    ComPtr<IHalqDsa> own;
    ComPtr<IIviDigitizer> digitizer;
    ComPtr<IIviScope> scope;
    ASSERT_EQ(d.reference->QueryInterface(IIviDriver::kIid, driver.putVoid()), S_OK);
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsa::kIid, own.putVoid()), S_OK);
    ASSERT_EQ(d.reference->QueryInterface(IIviDigitizer::kIid, digitizer.putVoid()), S_OK);
    ASSERT_EQ(d.reference->QueryInterface(IIviScope::kIid, scope.putVoid()), S_OK);
    EXPECT_EQ(static_cast<void*>(driver.get()), static_cast<void*>(static_cast<IIviDriver*>(own.get())));
    for (IIviDriver* root : {static_cast<IIviDriver*>(digitizer.get()), static_cast<IIviDriver*>(scope.get())}) {
        VARIANT_BOOL initialized = 7;
        EXPECT_EQ(root->get_Initialized(&initialized), S_OK);
        EXPECT_EQ(initialized, VARIANT_FALSE);
        ComPtr<IIviDriverIdentity> identityInterface;
        ASSERT_EQ(root->get_Identity(identityInterface.put()), S_OK);
        ComPtr<IIviDriverIdentity> same;
        ASSERT_EQ(d.reference->QueryInterface(IIviDriverIdentity::kIid, same.putVoid()), S_OK);
        EXPECT_EQ(identityInterface.get(), same.get());
        EXPECT_EQ(root->Close(), kNotConnected);
        EXPECT_EQ(TakeErrorInfo().iid, IIviDriver::kIid) << "the IIviDriver wrapper, whichever interface was called";
    }
}

// Before Initialize every member that checks the connection is refused with message 12 under its
// own interface's identifier, leaving the caller's variables alone; the navigation getters reach
// their body, which hands out nothing (E_NOTIMPL, a null pointer, no error information). No call
// leaves a call context behind.
TEST(IviClassInterfaceTables, BeforeInitializeCheckingMembersAreRefusedAndNavigationIsNotImplemented)
{
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    int refused = 0;
    for (const ivirows::Interface& expected : ivirows::Interfaces()) {
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const ivirows::Member& member = expected.members[i];
            SCOPED_TRACE(std::string(expected.name) + "." + member.name);
            const ivirows::Outcome outcome = member.call(d.reference.get(), 0);
            const ErrorInfoFields error = TakeErrorInfo();
            if (member.checksConnection) {
                EXPECT_EQ(outcome.result, kNotConnected);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
                EXPECT_EQ(error.iid, expected.iid);
                ++refused;
            } else {
                EXPECT_EQ(outcome.result, E_NOTIMPL);
                EXPECT_FALSE(outcome.untouched) << "the wrapper cleared the pointer";
                EXPECT_FALSE(error.present);
            }
            EXPECT_EQ(d->GetCallContext(), nullptr);
        }
    }
    EXPECT_EQ(refused, 173);
}

} // namespace
