// One sweep over every member of the channel collection and of the analog channel object's
// seventeen interfaces, each called from its member table, for what all members share: a collection
// without a session and a detached channel or group object refuse with message 12 without touching
// the caller's variables; in a session each null pointer in turn is message 22 naming the member and
// the parameter, an [in] array pointer left null is E_POINTER, and none of them writes a record or
// sends a request.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/iface/Channels.h"
#include "COM/repcap/tests/MemberSweep.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;
using membersweep::AddMembers;
using membersweep::SweptMember;

using halqdsatest::kNotConnected;
using halqdsatest::kNullPointer;

std::string Hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Every member of the channel object's interfaces, on `channel`.
std::vector<SweptMember> ChannelMembers(CNode* channel)
{
    using repcaptest::InterfaceOf;
    std::vector<SweptMember> m;
#define SWEEP_DSA(I) AddMembers(m, InterfaceOf<I>(channel), k##I##Members, SWEEP_CALLS(HALQ_DSA_##I, I))
#define SWEEP_IVI(I) AddMembers(m, InterfaceOf<I>(channel), k##I##Members, SWEEP_CALLS(HALQ_IVI_##I, I))
    SWEEP_DSA(IHalqDsaChannel);
    SWEEP_IVI(IIviDigitizerChannel);
    SWEEP_IVI(IIviDigitizerChannelFilter);
    SWEEP_IVI(IIviDigitizerChannelMeasurement);
    SWEEP_IVI(IIviDigitizerChannelDownconversion);
    SWEEP_IVI(IIviDigitizerChannelMultiRecordMeasurement);
    SWEEP_DSA(IHalqDsaChannelFilter);
    SWEEP_DSA(IHalqDsaChannelMeasurement);
    SWEEP_DSA(IHalqDsaChannelOverload);
    SWEEP_DSA(IHalqDsaChannelStrain);
    SWEEP_DSA(IHalqDsaChannelTEDS);
    SWEEP_DSA(IHalqDsaChannelTemperature);
    SWEEP_DSA(IHalqDsaChannelTemperatureRTD);
    SWEEP_DSA(IHalqDsaChannelTemperatureThermocouple);
    SWEEP_DSA(IHalqDsaChannelTemperatureThermistor);
    SWEEP_DSA(IHalqDsaChannelTransducer);
    SWEEP_DSA(IHalqDsaChannelSampling);
#undef SWEEP_DSA
#undef SWEEP_IVI
    return m;
}

std::vector<SweptMember> CollectionMembers(HalqDsa* driver)
{
    std::vector<SweptMember> m;
    ComPtr<IHalqDsaChannels> channels;
    EXPECT_EQ(static_cast<ISupportErrorInfo*>(driver)->QueryInterface(IHalqDsaChannels::kIid, channels.putVoid()), S_OK);
    AddMembers(m, channels, kIHalqDsaChannelsMembers, SWEEP_CALLS(HALQ_DSA_IHalqDsaChannels, IHalqDsaChannels));
    return m;
}

std::string Name(const MemberDescriptor& row)
{
    return std::string(row.interfaceName) + "::" + std::string(row.member);
}

// Every member refuses with message 12 and leaves the junk in the caller's variables.
void ExpectEveryMemberRefused(const std::vector<SweptMember>& members, const char* state)
{
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(testing::Message() << state << ", row " << i << " " << Name(*members[i].descriptor));
        bool untouched = false;
        EXPECT_EQ(Hex(members[i].call(-1, true, &untouched)), Hex(kNotConnected));
        EXPECT_TRUE(untouched);
        TakeErrorInfo();
    }
}

// The records of the channel interfaces in a trace file.
std::vector<std::string> ChannelRecords(const std::string& file)
{
    static const std::regex method("<Method Name=\"([^\"]+)\" Interface=\"(IHalqDsaChannel[^\"]*|IIviDigitizerChannel[^\"]*)\"");
    std::vector<std::string> records;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), method); it != std::sregex_iterator(); ++it)
        records.push_back((*it)[2].str() + "::" + (*it)[1].str());
    return records;
}

TEST(ChannelSweep, TheCollectionRefusesEveryMemberWithoutASession)
{
    halqdsatest::ScopedComInit com;
    halqdsatest::HeldHalqDsa fresh = halqdsatest::MakeHalqDsa();
    ASSERT_TRUE(fresh);
    const std::vector<SweptMember> members = CollectionMembers(fresh.object);
    ASSERT_EQ(members.size(), 7u);
    for (const SweptMember& member : members) {
        SCOPED_TRACE(Name(*member.descriptor));
        bool untouched = false;
        EXPECT_EQ(Hex(member.call(-1, true, &untouched)), Hex(kNotConnected));
        EXPECT_TRUE(untouched);
        const ErrorInfoFields error = TakeErrorInfo();
        EXPECT_EQ(error.description, "HalqDsa: A connection to the instrument has not been established.");
        EXPECT_TRUE(error.iid == IHalqDsaChannels::kIid);
    }

    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    ASSERT_EQ(session.Close(), S_OK);
    ExpectEveryMemberRefused(CollectionMembers(session.driver()), "after Close");
}

// A channel kept across Close and a group kept across its removal are detached: every member,
// navigation included, is message 12, with no request.
TEST(ChannelSweep, AKeptChannelAfterCloseAndAKeptGroupAfterItsRemovalRefuseEveryMember)
{
    Session session;
    ASSERT_EQ(session.initialized(), S_OK);
    Text group("pair");
    Text members("101!CH1,101!CH2");
    ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IHalqDsaChannels, "IHalqDsaChannels", "AddChannelGroup",
                                   [&] { return session.driver()->IHalqDsaChannels_AddChannelGroup(group.value, members.value); }),
              S_OK)
        << TakeErrorInfo().description;
    const std::vector<CNode*> objects = repcaptest::ObjectsOf(session.driver(), "HalqDsaChannel");
    ASSERT_GE(objects.size(), 2u);
    ComPtr<IUnknown> channel = repcaptest::InterfaceOf<IUnknown>(objects.front());
    ComPtr<IUnknown> groupObject = repcaptest::InterfaceOf<IUnknown>(objects.back());
    ASSERT_EQ(repcaptest::PhysicalName(objects.back()), "pair");
    const std::vector<SweptMember> groupMembers = ChannelMembers(objects.back());
    const std::vector<SweptMember> channelMembers = ChannelMembers(objects.front());
    ASSERT_EQ(channelMembers.size(), 226u);

    ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IHalqDsaChannels, "IHalqDsaChannels", "RemoveChannelGroup",
                                   [&] { return session.driver()->IHalqDsaChannels_RemoveChannelGroup(group.value); }),
              S_OK)
        << TakeErrorInfo().description;
    session.sim()->clearRequests();
    ExpectEveryMemberRefused(groupMembers, "group removed");
    EXPECT_TRUE(session.sim()->requests().empty());

    ASSERT_EQ(session.Close(), S_OK);
    session.sim()->clearRequests();
    ExpectEveryMemberRefused(channelMembers, "after Close");
    EXPECT_TRUE(session.sim()->requests().empty());
}

TEST(ChannelSweep, InASessionEachNullPointerInTurnIsRefusedWithItsNamesAndNoRecord)
{
    platform::testing::TempDirectory dir;
    const std::string trace = dir.file("session");
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false, DriverSetup=Trace=true, TraceName=" + trace);
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    std::vector<SweptMember> members = CollectionMembers(session.driver());
    for (SweptMember& member : ChannelMembers(repcaptest::ObjectsOf(session.driver(), "HalqDsaChannel").front()))
        members.push_back(std::move(member));
    session.sim()->clearRequests();

    int refused = 0;
    int inArrays = 0;
    for (const SweptMember& member : members) {
        const MemberDescriptor& row = *member.descriptor;
        for (int j = 0; j < row.parameterCount; ++j) {
            const ParameterDescriptor& parameter = row.parameters[j];
            SCOPED_TRACE(testing::Message() << Name(row) << " parameter " << j << " " << parameter.name);
            if (parameter.kind == ParameterKind::InArray) {
                EXPECT_EQ(Hex(member.call(j, false, nullptr)), Hex(E_POINTER));
                EXPECT_EQ(TakeErrorInfo().description, "");
                ++inArrays;
            } else if (parameter.checked) {
                EXPECT_EQ(Hex(member.call(j, false, nullptr)), Hex(kNullPointer));
                EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Null pointer passed for method '" +
                                                           std::string(row.member) + "', parameter '" +
                                                           std::string(parameter.name) + "'.");
                ++refused;
            }
        }
    }
    // The collection's four getters; the channel's 20 and the IVI channel's 13 getters, the IVI
    // filter's 3, the IVI fetch and read members' 68 and multi-record members' 38 pointers, the
    // downconversion's 3, the filter's 4, the two waveform members' 14, the overload's 8, the
    // strain's 25 getters and five measurements, TEDS 3, temperature 5, RTD 2, thermocouple 5,
    // thermistor 1, transducer 3 and sampling 11.
    EXPECT_EQ(refused, 4 + 20 + 13 + 3 + 68 + 38 + 3 + 4 + 14 + 8 + 30 + 3 + 5 + 2 + 5 + 1 + 3 + 11);
    EXPECT_EQ(inArrays, 4) << "WriteTEDS, SetCustomCJCConversion, SetConversion, SetFilterCoefficients";
    EXPECT_TRUE(session.sim()->requests().empty());
    // One call that passes its checks, so the file shows what a record looks like.
    double range = 0;
    ASSERT_EQ(session.Get<IHalqDsaChannel>("HalqDsaChannel")->get_Range(&range), S_OK);
    ASSERT_EQ(session.Close(), S_OK);
    EXPECT_EQ(ChannelRecords(platform::testing::ReadWholeFile(trace + ".xml")),
              std::vector<std::string>{"IHalqDsaChannel::get_Range"});
}

} // namespace
