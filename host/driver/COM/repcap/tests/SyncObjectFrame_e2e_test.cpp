// The frame of the alarm, arm-source, trigger-source and event objects on the simulator, over every
// row of their ten tables: a kept object after Close, null pointers on a live session, and the
// arm source's one navigation getter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/repcap/tests/SyncObjectRows.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

using halqdsatest::kNotConnected;
using halqdsatest::kNullPointer;

// Objects kept across Close answer every member with message 12, the navigation getter and the
// members served by another entry or body included, and touch none of the caller's variables.
TEST(SyncObjectFrame, ObjectsKeptAcrossCloseRefuseEveryMemberWithMessage12)
{
    const std::vector<syncobjectrows::Interface> interfaces = syncobjectrows::Interfaces();
    std::vector<ComPtr<IUnknown>> kept;
    Session session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    for (const syncobjectrows::Interface& i : interfaces) {
        kept.push_back(session.Get<IUnknown>(i.className));
        ASSERT_TRUE(kept.back()) << i.className;
    }
    ASSERT_EQ(session.Close(), S_OK);
    int refused = 0;
    for (std::size_t n = 0; n < interfaces.size(); ++n) {
        const syncobjectrows::Interface& i = interfaces[n];
        for (std::size_t m = 0; m < i.members.size(); ++m) {
            SCOPED_TRACE(std::string(i.name) + "::" + i.members[m].name + " (row " + std::to_string(m) + ")");
            TakeErrorInfo();
            const syncobjectrows::Outcome outcome = i.members[m].call(kept[n].get(), 0);
            EXPECT_EQ(outcome.result, kNotConnected);
            EXPECT_TRUE(outcome.untouched);
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: A connection to the instrument has not been established.");
            ++refused;
        }
    }
    EXPECT_EQ(refused, 101);
}

// On a live session each checked pointer, null, is message 22 naming the member and the
// parameter under the member's own interface, before any record: the trace holds Close alone.
TEST(SyncObjectFrame, EachNullPointerIsMessage22NamingItsMemberAndLeavesNoRecord)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("nulls");
    Session session(halqtest::SimFixture::Layout::OneDigitizer,
                    "Cache=false, DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    int refusals = 0;
    for (const syncobjectrows::Interface& i : syncobjectrows::Interfaces()) {
        const ComPtr<IUnknown> object = session.Get<IUnknown>(i.className);
        ASSERT_TRUE(object) << i.className;
        for (std::size_t m = 0; m < i.members.size(); ++m) {
            const syncobjectrows::Member& member = i.members[m];
            for (std::size_t p = 0; p < member.parameters.size(); ++p) {
                if (!member.parameters[p].checked)
                    continue;
                SCOPED_TRACE(std::string(i.name) + "::" + member.name + " (row " + std::to_string(m) + "), parameter " +
                             std::to_string(p));
                const syncobjectrows::Outcome outcome = member.call(object.get(), 1U << p);
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_EQ(outcome.result, kNullPointer);
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") + member.name +
                                                 "', parameter '" + member.parameters[p].name + "'.");
                EXPECT_EQ(error.iid, i.iid);
                ++refusals;
            }
        }
    }
    EXPECT_EQ(refusals, 46);
    ASSERT_EQ(session.Close(), S_OK);
    EXPECT_EQ(halqdsatest::RecordNames(platform::testing::ReadWholeFile(trace + ".xml")),
              std::vector<std::string>{"Close"});
}

// get_RPM needs no model: it hands out the same object's RPM interface, a reference per call.
TEST(SyncObjectFrame, TheRpmGetterGivesTheSameObjectsInterfaceWithAReferenceEachCall)
{
    Session session;
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaArmSource> source = session.Get<IHalqDsaArmSource>("HalqDsaArmSource");
    ASSERT_TRUE(source);
    session.sim()->clearRequests();
    ComPtr<IHalqDsaArmSourceRPM> first, second, queried;
    ASSERT_EQ(source->get_RPM(first.put()), S_OK);
    ASSERT_EQ(source->get_RPM(second.put()), S_OK);
    ASSERT_EQ(source->QueryInterface(IHalqDsaArmSourceRPM::kIid, queried.putVoid()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first.get(), queried.get());
    EXPECT_TRUE(session.sim()->requests().empty());
    ComPtr<IUnknown> identity, rpmIdentity;
    ASSERT_EQ(source->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, rpmIdentity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), rpmIdentity.get());
    // Each reference is its own: dropping two leaves the third usable.
    first.reset();
    second.reset();
    double minimum = -1.0;
    EXPECT_EQ(queried->get_Minimum(&minimum), S_OK) << TakeErrorInfo().description;
}

} // namespace
