// The driver object's arm, trigger, event and LXI sync interfaces: each generated descriptor
// against its member as the interface's table reads (order, member ids, connection check, what
// replaces the body, trace kinds and names), and every member called before Initialize.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/tests/DescriptorText.h"
#include "COM/HalqDsa/tests/TriggerArmInterfaceRows.h"

namespace {

using namespace halqdsatest;

// Compares the arm, trigger, event and LXI sync interfaces with the expected rows from
// triggerrows::Interfaces(), and none of the tests opens an instrument session. The first test
// needs no driver object: it walks rows and generated descriptors in step. The second walks the
// same rows but calls each member on a fresh, uninitialized object and checks the result and error
// information against the row's connection flag. The third uses its own list of navigation getters
// and compares the pointers they return with those from QueryInterface.
TEST(TriggerArmInterfaceTables, EachDescriptorIsItsMemberAsTheInterfaceTableReads)
{
    int members = 0;
    int unchecked = 0;
    int shared = 0;
    for (const triggerrows::Interface& expected : triggerrows::Interfaces()) {
        SCOPED_TRACE(expected.name);
        // Fatal on purpose: the loop below uses one index for both lists, so a shorter descriptor
        // list would be read past its end.
        ASSERT_EQ(expected.descriptors.size(), expected.members.size());
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const triggerrows::Member& row = expected.members[i];
            const MemberDescriptor& got = expected.descriptors[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
            EXPECT_EQ(got.interfaceName, expected.name);
            EXPECT_EQ(got.member, row.name);
            EXPECT_EQ(got.dispid, row.dispid);
            EXPECT_EQ(got.checksConnection, row.checksConnection);
            // None of these members is simulated.
            EXPECT_EQ(got.simulation, nullptr);
            EXPECT_EQ(got.target, row.target);
            EXPECT_EQ(got.targetName, row.targetName);
            // Fatal for the same reason as the size check above: the inner loop reads
            // got.parameters up to the row's own count.
            ASSERT_EQ(got.parameterCount, static_cast<int>(row.parameters.size()));
            for (std::size_t j = 0; j < row.parameters.size(); ++j) {
                const triggerrows::Parameter& p = row.parameters[j];
                const ParameterDescriptor& g = got.parameters[j];
                // Both sides are turned into text first, so two different parameter types can be
                // compared and a mismatch prints both in readable form.
                EXPECT_EQ(descriptortext::Parameter(g), descriptortext::Parameter(p))
                    << "parameter " << j;
            }
            ++members;
            unchecked += row.checksConnection ? 0 : 1;
            shared += row.target == CellKind::Shared ? 1 : 0;
        }
    }
    // The driver object's fifteen tables; the twelfth navigation getter is the arm source's RPM.
    EXPECT_EQ(members, 103);
    // The totals catch what the row-by-row comparison cannot, such as a member missing from both
    // the rows and the descriptors. Of 103 members, 11 skip the connection check, which leaves 92
    // that must refuse before Initialize. The same 11 getters are listed in the navigation test
    // below.
    EXPECT_EQ(unchecked, 11);
    EXPECT_EQ(shared, 17);
}

// Before Initialize every member that checks the connection is refused with message 12 under its
// own interface's identifier, leaving the caller's variables alone (an IVI member never enters
// the nested one, whose identifier would show); the navigation getters answer the object itself.
TEST(TriggerArmInterfaceTables, BeforeInitializeCheckingMembersAreRefusedAndNavigationAnswers)
{
    // Declared before the driver object and the interface pointers, so it is destroyed after all
    // of them have been released.
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    for (const triggerrows::Interface& expected : triggerrows::Interfaces()) {
        SCOPED_TRACE(expected.name);
        ComPtr<IUnknown> answered;
        ASSERT_EQ(d.reference->QueryInterface(expected.iid, answered.putVoid()), S_OK);
        EXPECT_EQ(d.reference->InterfaceSupportsErrorInfo(expected.iid), S_OK);
        for (std::size_t i = 0; i < expected.members.size(); ++i) {
            const triggerrows::Member& member = expected.members[i];
            SCOPED_TRACE("row " + std::to_string(i) + " " + member.name);
            // The mask says which parameters are passed as null, one bit for each position. Zero
            // passes none, so a refusal here is not about a null pointer.
            const triggerrows::Outcome outcome = member.call(d.reference.get(), 0);
            // COM keeps the error object per thread, so it is taken right after the call. Left in
            // place, one row's refusal could be read as the error of a later row that succeeds and
            // expects none.
            const ErrorInfoFields error = TakeErrorInfo();
            if (member.checksConnection) {
                EXPECT_EQ(outcome.result, kNotConnected);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
                EXPECT_EQ(error.iid, expected.iid);
            } else {
                EXPECT_EQ(outcome.result, S_OK);
                EXPECT_FALSE(outcome.untouched) << "the body wrote its result";
                EXPECT_FALSE(error.present);
            }
        }
    }
}

// Every navigation getter hands out the driver object itself, as the interface it names.
TEST(TriggerArmInterfaceTables, NavigationGettersAnswerTheDriverObjectsOwnInterfaces)
{
    halqdsatest::ScopedComInit com;
    const halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    ASSERT_TRUE(d);
    // COM identifies an object by the pointer it returns for IUnknown, so this value is the
    // reference for deciding whether two interfaces belong to the same object.
    ComPtr<IUnknown> identity;
    ASSERT_EQ(d.reference->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ComPtr<IIviLxiSync> root;
    ASSERT_EQ(d.reference->QueryInterface(IIviLxiSync::kIid, root.putVoid()), S_OK);
    ComPtr<IHalqDsaArm> arm;
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsaArm::kIid, arm.putVoid()), S_OK);
    ComPtr<IHalqDsaTrigger> trigger;
    ASSERT_EQ(d.reference->QueryInterface(IHalqDsaTrigger::kIid, trigger.putVoid()), S_OK);
    ComPtr<IIviLxiSyncArm> lxiArm;
    // Obtained through the getter because the nested getters need it below. The getter itself is
    // compared with QueryInterface later, as row 3 of the table.
    ASSERT_EQ(root->get_Arm(lxiArm.put()), S_OK);
    ComPtr<IIviLxiSyncTrigger> lxiTrigger;
    ASSERT_EQ(root->get_Trigger(lxiTrigger.put()), S_OK);

    struct Case {
        const char* getter;
        // Each lambda passes the caller's slot straight to the typed getter, so the address
        // arrives exactly as the getter stored it, with no QueryInterface in between. The address
        // comparison in the loop depends on that.
        std::function<HRESULT(IUnknown**)> get;
        IID iid;
    };
    const Case cases[] = {
        {"IIviLxiSync::get_EventLog", [&](IUnknown** p) { return root->get_EventLog(reinterpret_cast<IIviLxiSyncEventLog**>(p)); }, IIviLxiSyncEventLog::kIid},
        {"IIviLxiSync::get_Events", [&](IUnknown** p) { return root->get_Events(reinterpret_cast<IIviLxiSyncEvents**>(p)); }, IIviLxiSyncEvents::kIid},
        {"IIviLxiSync::get_Time", [&](IUnknown** p) { return root->get_Time(reinterpret_cast<IIviLxiSyncTime**>(p)); }, IIviLxiSyncTime::kIid},
        {"IIviLxiSync::get_Arm", [&](IUnknown** p) { return root->get_Arm(reinterpret_cast<IIviLxiSyncArm**>(p)); }, IIviLxiSyncArm::kIid},
        {"IIviLxiSync::get_Trigger", [&](IUnknown** p) { return root->get_Trigger(reinterpret_cast<IIviLxiSyncTrigger**>(p)); }, IIviLxiSyncTrigger::kIid},
        {"IIviLxiSyncArm::get_Sources", [&](IUnknown** p) { return lxiArm->get_Sources(reinterpret_cast<IIviLxiSyncArmSources**>(p)); }, IIviLxiSyncArmSources::kIid},
        {"IIviLxiSyncArm::get_Alarms", [&](IUnknown** p) { return lxiArm->get_Alarms(reinterpret_cast<IIviLxiSyncArmAlarms**>(p)); }, IIviLxiSyncArmAlarms::kIid},
        {"IIviLxiSyncTrigger::get_Sources", [&](IUnknown** p) { return lxiTrigger->get_Sources(reinterpret_cast<IIviLxiSyncTriggerSources**>(p)); }, IIviLxiSyncTriggerSources::kIid},
        {"IIviLxiSyncTrigger::get_Alarms", [&](IUnknown** p) { return lxiTrigger->get_Alarms(reinterpret_cast<IIviLxiSyncTriggerAlarms**>(p)); }, IIviLxiSyncTriggerAlarms::kIid},
        {"IHalqDsaArm::get_Sources", [&](IUnknown** p) { return arm->get_Sources(reinterpret_cast<IHalqDsaArmSources**>(p)); }, IHalqDsaArmSources::kIid},
        {"IHalqDsaTrigger::get_Sources", [&](IUnknown** p) { return trigger->get_Sources(reinterpret_cast<IHalqDsaTriggerSources**>(p)); }, IHalqDsaTriggerSources::kIid},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + c.getter);
        IUnknown* got = nullptr;
        ASSERT_EQ(c.get(&got), S_OK);
        ComPtr<IUnknown> same;
        ASSERT_EQ(d.reference->QueryInterface(c.iid, same.putVoid()), S_OK);
        // COM guarantees a stable address only for IUnknown. This asks for more: the getter must
        // return the very pointer that QueryInterface returns, so a separate helper object would
        // fail here.
        EXPECT_EQ(got, same.get()) << "the getter hands out the object's own interface";
        // And back to the identity: the same object.
        ComPtr<IUnknown> back;
        ASSERT_EQ(got->QueryInterface(IID_IUnknown, back.putVoid()), S_OK);
        EXPECT_EQ(back.get(), identity.get());
        ComPtr<IIviLxiSync> lxiRoot;
        ASSERT_EQ(got->QueryInterface(IIviLxiSync::kIid, lxiRoot.putVoid()), S_OK);
        // The way back is checked too: from any of these interfaces a client must reach the same
        // LXI root pointer it started from.
        EXPECT_EQ(lxiRoot.get(), root.get());
        // The getter handed out a counted reference and got is a raw pointer, so the reference is
        // given back by hand after its last use.
        got->Release();
    }
}

} // namespace
