// The IVI scope channel objects against the simulator: the channel's settings through the scope's
// view, the fixed and refused values, the sequences of entries, the waveform reads.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010U);        // message 8
constexpr HRESULT kMethodNotSupported = static_cast<HRESULT>(0x80047011U);  // message 9
constexpr HRESULT kPropertyNotSupported = static_cast<HRESULT>(0x80047012U); // message 10

class IviScopeChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK);
        scope = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel");
        measurement = session.Get<IIviScopeMeasurement>("HalqDsaIviScopeChannel");
        ASSERT_TRUE(scope && measurement);
    }

    Session session;
    ComPtr<IIviScopeChannel> scope;
    ComPtr<IIviScopeMeasurement> measurement;
};

TEST_F(IviScopeChannelTest, RangeWrittenThroughTheScopeIsTheChannelsRange)
{
    ASSERT_EQ(scope->put_Range(5.0), S_OK);
    double range = 0;
    ASSERT_EQ(scope->get_Range(&range), S_OK);
    EXPECT_EQ(range, 5.0);
    ASSERT_EQ(scope->put_Range(10.0), S_OK);
    ASSERT_EQ(scope->get_Range(&range), S_OK);
    EXPECT_EQ(range, 10.0);
}

TEST_F(IviScopeChannelTest, FixedValuesAnswerWithoutTheInstrument)
{
    session.sim()->clearRequests();
    double offset = -1;
    double attenuation = -1;
    EXPECT_EQ(scope->get_Offset(&offset), S_OK);
    EXPECT_EQ(scope->get_ProbeAttenuation(&attenuation), S_OK);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(attenuation, 1.0);
    EXPECT_TRUE(session.sim()->requests().empty());
}

} // namespace
