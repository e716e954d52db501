// The IVI scope channel objects against the simulator: the channel's settings through the scope's
// view, the fixed and refused values, the sequences of entries, the waveform reads.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

using halqdsatest::kInvalidValue;
using halqdsatest::kMethodNotSupported;
using halqdsatest::kPropertyNotSupported;

// The PUT requests that reached the simulator since the last clear, as "<path>" each.
std::vector<std::string> Writes(Session& session)
{
    // The log holds reads and writes alike. Only the PUTs are kept, in the order they were logged,
    // so a test can check which setting was written first by index and the latest with back().
    std::vector<std::string> paths;
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        if (request.method == "PUT")
            paths.push_back(request.path);
    return paths;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test has to come first: with a text shorter than the ending the unsigned
    // subtraction would wrap to a huge position, and compare would throw std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class IviScopeChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests use both pointers
        // without checking them again.
        ASSERT_EQ(session.initialized(), S_OK);
        scope = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel");
        measurement = session.Get<IIviScopeMeasurement>("HalqDsaIviScopeChannel");
        ASSERT_TRUE(scope && measurement);
    }

    // Without the attribute cache every read reaches the simulator.
    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
    // Both pointers are declared after the session, so they are destroyed before it and release
    // their references while the session still exists.
    ComPtr<IIviScopeChannel> scope;
    ComPtr<IIviScopeMeasurement> measurement;
};

TEST_F(IviScopeChannelTest, RangeWrittenThroughTheScopeIsTheChannelsRange)
{
    // Two different values are written in turn, so a getter that answers with a constant or with
    // the starting range fails on at least one of them.
    ASSERT_EQ(scope->put_Range(5.0), S_OK);
    double range = 0;
    ASSERT_EQ(scope->get_Range(&range), S_OK);
    EXPECT_EQ(range, 5.0);
    ASSERT_EQ(scope->put_Range(10.0), S_OK);
    ASSERT_EQ(scope->get_Range(&range), S_OK);
    EXPECT_EQ(range, 10.0);
}

TEST_F(IviScopeChannelTest, AnyNonZeroFlagIsTrueAndTrueLeavesAsMinusOne)
{
    struct Case {
        VARIANT_BOOL written;
        VARIANT_BOOL read;
    };
    // VARIANT_TRUE is -1, a 16-bit value with all bits set. The rows 1 and 0x40 must therefore
    // read back as -1, not as the number that was written.
    const Case cases[] = {{1, VARIANT_TRUE}, {0, VARIANT_FALSE}, {VARIANT_TRUE, VARIANT_TRUE}, {0x40, VARIANT_TRUE}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + std::to_string(cases[i].written));
        session.sim()->clearRequests();
        ASSERT_EQ(scope->put_Enabled(cases[i].written), S_OK);
        const std::vector<std::string> writes = Writes(session);
        ASSERT_FALSE(writes.empty());
        EXPECT_TRUE(EndsWith(writes.back(), "/enabled")) << writes.back();
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that succeeds without filling
        // its output cannot pass.
        VARIANT_BOOL enabled = 7;
        ASSERT_EQ(scope->get_Enabled(&enabled), S_OK);
        EXPECT_EQ(enabled, cases[i].read);
    }
}

TEST_F(IviScopeChannelTest, FixedValuesAnswerWithoutTheInstrument)
{
    // Whatever the session's start logged is dropped here, so the empty log at the end speaks for
    // the two getters alone.
    session.sim()->clearRequests();
    double offset = -1;
    double attenuation = -1;
    EXPECT_EQ(scope->get_Offset(&offset), S_OK);
    EXPECT_EQ(scope->get_ProbeAttenuation(&attenuation), S_OK);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(attenuation, 1.0);
    EXPECT_TRUE(session.sim()->requests().empty());
}

// The accepted values lie 0.0005 from 1 and the nearest refused one lies 0.002 from it. The exact
// edge of the tolerance is not covered by a row.
TEST_F(IviScopeChannelTest, ProbeAttenuationWithinAThousandthOfOneIsAcceptedAndAnyOtherRefused)
{
    struct Case {
        double value;
        HRESULT expected;
        const char* description;
    };
    const Case cases[] = {
        {1.0, S_OK, ""},
        {1.0005, S_OK, ""},
        {0.9995, S_OK, ""},
        {1.002, kInvalidValue, "HalqDsa: Invalid value '1.002' for method 'put_ProbeAttenuation', parameter 'val'."},
        {10.0, kInvalidValue, "HalqDsa: Invalid value '10' for method 'put_ProbeAttenuation', parameter 'val'."},
        {0.0, kInvalidValue, "HalqDsa: Invalid value '0' for method 'put_ProbeAttenuation', parameter 'val'."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + ": " + std::to_string(cases[i].value));
        session.sim()->clearRequests();
        // An error left by an earlier call is taken away first, so the description read below
        // belongs to this put. The accepted rows expect it to be empty.
        TakeErrorInfo();
        EXPECT_EQ(scope->put_ProbeAttenuation(cases[i].value), cases[i].expected);
        const ErrorInfoFields info = TakeErrorInfo();
        EXPECT_EQ(info.description, cases[i].description);
        EXPECT_TRUE(session.sim()->requests().empty());
        double attenuation = 0;
        EXPECT_EQ(scope->get_ProbeAttenuation(&attenuation), S_OK);
        // An accepted value is not stored: after 1.0005 the getter still gives exactly 1.0, the
        // same as after a refused 10.0.
        EXPECT_EQ(attenuation, 1.0);
    }
}

TEST_F(IviScopeChannelTest, UnsupportedMembersReportTheirMessageAndTouchNothing)
{
    session.sim()->clearRequests();
    TakeErrorInfo();
    // Even 0.0, the very value get_Offset reports, is refused: the setter does not compare its
    // argument with the fixed offset.
    EXPECT_EQ(scope->put_Offset(0.0), kPropertyNotSupported);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Does not support this class-compliant feature: property 'put_Offset'.");
    double sense = 7;
    EXPECT_EQ(scope->get_ProbeSense(&sense), kPropertyNotSupported);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Does not support this class-compliant feature: property 'get_ProbeSense'.");

    // Real arrays are passed in, and copies of their pointers kept, to show that a refused call
    // neither replaces nor clears what the caller holds. The test still owns both arrays
    // afterwards and destroys them itself.
    SAFEARRAY* minimum = SafeArrayCreateVector(VT_R8, 0, 2);
    SAFEARRAY* maximum = SafeArrayCreateVector(VT_R8, 0, 2);
    SAFEARRAY* keptMinimum = minimum;
    SAFEARRAY* keptMaximum = maximum;
    double initialX = 4.0;
    double increment = 2.0;
    EXPECT_EQ(measurement->ReadWaveformMinMax(100, &minimum, &maximum, &initialX, &increment), kMethodNotSupported);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Does not support this class-compliant feature: method 'ReadWaveformMinMax'.");
    EXPECT_EQ(minimum, keptMinimum);
    EXPECT_EQ(maximum, keptMaximum);
    EXPECT_EQ(initialX, 4.0);
    EXPECT_EQ(increment, 2.0);
    SafeArrayDestroy(minimum);
    SafeArrayDestroy(maximum);
    EXPECT_TRUE(session.sim()->requests().empty());
}

TEST_F(IviScopeChannelTest, CouplingPassesAcDcAndGndAndRefusesAnyOtherValueBothWays)
{
    LONG coupling = -1;
    // The order matters to the rest of the test: the loop leaves the channel at 2, which is the
    // value expected after the refused 3.
    for (LONG value : {0L, 1L, 2L}) {
        SCOPED_TRACE("coupling " + std::to_string(value));
        ASSERT_EQ(scope->put_Coupling(value), S_OK);
        ASSERT_EQ(scope->get_Coupling(&coupling), S_OK);
        EXPECT_EQ(coupling, value);
    }

    session.sim()->clearRequests();
    TakeErrorInfo();
    EXPECT_EQ(scope->put_Coupling(3), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Invalid value '3' for method 'put_Coupling', parameter 'val'.");
    EXPECT_TRUE(session.sim()->requests().empty()); // refused before any lookup
    // This read does two jobs. It shows that the refused 3 left the channel at 2, and it puts a
    // coupling GET into the log just cleared, from which the loop below takes the card and path
    // for its fault. Without it no fault would be added.
    ASSERT_EQ(scope->get_Coupling(&coupling), S_OK);
    EXPECT_EQ(coupling, 2);

    // A value the channel holds outside the scope's three is refused on the way out.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        if (request.method == "GET" && EndsWith(request.path, "/coupling")) {
            halqsim::Fault fault;
            fault.card = request.card;
            fault.path = request.path;
            fault.method = "GET";
            fault.action = halqsim::FaultAction::ReplaceValue;
            // The simulator now answers the coupling read with 5 while the request itself
            // succeeds, so the refusal comes from the getter's check of the value and not from a
            // failed transfer.
            fault.value = zure::Object(int64_t{5});
            session.sim()->addFault(0, fault);
        }
    EXPECT_EQ(scope->get_Coupling(&coupling), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Invalid value '5' for method 'get_Coupling', parameter 'val'.");
    EXPECT_EQ(coupling, 0); // the wrapper's clear, not the refused value
}

TEST_F(IviScopeChannelTest, ConfigureWritesTheRangeThenStopsAtTheFixedOffset)
{
    session.sim()->clearRequests();
    TakeErrorInfo();
    // The steps run in the order range, offset and then the rest, with no rollback: the call fails
    // at the offset, but the range of 5.0 has already been written and stays.
    EXPECT_EQ(scope->Configure(5.0, 0.0, 0, 1.0, VARIANT_FALSE), kPropertyNotSupported);
    EXPECT_EQ(TakeErrorInfo().description,
              "HalqDsa: Does not support this class-compliant feature: property 'put_Offset'.");
    const std::vector<std::string> writes = Writes(session);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(EndsWith(writes[0], "/range")) << writes[0];
    double range = 0;
    ASSERT_EQ(scope->get_Range(&range), S_OK);
    EXPECT_EQ(range, 5.0);
    // This starts as VARIANT_FALSE, the flag passed to Configure, so only a getter that really
    // reports an enabled channel passes. The check relies on the channel being enabled when the
    // session starts.
    VARIANT_BOOL enabled = VARIANT_FALSE;
    ASSERT_EQ(scope->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE); // the step after the offset never ran
}

TEST_F(IviScopeChannelTest, ConfigureCharacteristicsStopsAtAFailingImpedanceWrite)
{
    session.sim()->clearRequests();
    halqsim::Fault fault;
    // The fault matches every path, so a filter write attempted after the failed impedance write
    // would still be logged, and the suffix check below would catch it.
    fault.path = "*";
    fault.method = "PUT";
    fault.status = 500;
    session.sim()->addFault(0, fault);
    EXPECT_TRUE(FAILED(scope->ConfigureCharacteristics(50.0, 1000.0)));
    session.sim()->clearFaults();
    std::vector<std::string> writes = Writes(session);
    ASSERT_FALSE(writes.empty());
    // The number of impedance writes is left open here; what counts is that no other setting was
    // tried.
    for (const std::string& path : writes)
        EXPECT_TRUE(EndsWith(path, "/impedance")) << path;

    session.sim()->clearRequests();
    // The same call with the fault gone shows the full sequence, impedance first and then the
    // filter's maximum frequency, and that the earlier failure does not hinder a later call.
    ASSERT_EQ(scope->ConfigureCharacteristics(50.0, 1000.0), S_OK);
    writes = Writes(session);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(EndsWith(writes[0], "/impedance")) << writes[0];
    EXPECT_TRUE(EndsWith(writes[1], "/filter/max_frequency")) << writes[1];
    double impedance = 0;
    double frequency = 0;
    ASSERT_EQ(scope->get_InputImpedance(&impedance), S_OK);
    ASSERT_EQ(scope->get_InputFrequencyMax(&frequency), S_OK);
    EXPECT_EQ(impedance, 50.0);
    EXPECT_EQ(frequency, 1000.0);
}

TEST_F(IviScopeChannelTest, WaveformReadsEndWithTheMeasurementsRefusalAndAZeroStartTime)
{
    SAFEARRAY* samples = SafeArrayCreateVector(VT_R8, 0, 3);
    SAFEARRAY* kept = samples;
    struct Case {
        const char* name;
        bool read;
    };
    for (const Case& c : {Case{"FetchWaveform", false}, Case{"ReadWaveform", true}}) {
        SCOPED_TRACE(c.name);
        // Both variables are set anew for each of the two calls, since the first one leaves
        // initialX at 0. The start time is cleared although the call is refused, while the
        // increment and the caller's array keep their values.
        double initialX = 5.0;
        double increment = 3.0;
        TakeErrorInfo();
        const HRESULT result = c.read ? measurement->ReadWaveform(100, &samples, &initialX, &increment)
                                      : measurement->FetchWaveform(&samples, &initialX, &increment);
        EXPECT_EQ(result, kMethodNotSupported);
        EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
        EXPECT_EQ(initialX, 0.0);
        EXPECT_EQ(increment, 3.0);
        EXPECT_EQ(samples, kept);
    }
    SafeArrayDestroy(samples);
}

TEST_F(IviScopeChannelTest, ANameTheModelDoesNotKnowIsItsRefusalWithThePrefix)
{
    // The first object of this kind has to be the one behind the fixture's scope pointer, because
    // the name is changed here and the read that must fail goes through scope.
    auto* object = dynamic_cast<CRepCap*>(repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel")[0]);
    // A copy is kept because SetIdentity replaces the object's name, and the old one is needed to
    // put it back.
    const std::string name = object->physicalName();
    object->SetIdentity("9!CH42", object->index());
    double range = 3;
    TakeErrorInfo();
    EXPECT_EQ(scope->get_Range(&range), static_cast<HRESULT>(0x80047065U));
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown name in selector.");
    object->SetIdentity(name, object->index());
    // Success after the old name is restored shows that the refusal came from the name alone and
    // left no lasting state in the object.
    EXPECT_EQ(scope->get_Range(&range), S_OK);
}

TEST_F(IviScopeChannelTest, AGroupWhoseChannelsDisagreeIsTheModelsRefusalWithThePrefix)
{
    // This list is taken before the group is added, so it does not contain the group's object. The
    // first two entries become the group's members.
    const std::vector<CNode*> channels = repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel");
    ASSERT_GE(channels.size(), 2u);
    // The group's member list is the two physical names joined by a comma.
    const std::string members = repcaptest::PhysicalName(channels[0]) + "," + repcaptest::PhysicalName(channels[1]);
    repcaptest::Text name("Disagreeing");
    repcaptest::Text list(members.c_str());
    HalqDsa* driver = session.driver();
    ASSERT_EQ(halqdsatest::RunBody(driver, IID_IHalqDsaChannels, "IHalqDsaChannels", "AddChannelGroup",
                                   [&] { return driver->IHalqDsaChannels_AddChannelGroup(name.value, list.value); }),
              S_OK);
    // Each member is set through its own object, to 5.0 and 10.0, so the group has no single range
    // to report.
    ASSERT_EQ(repcaptest::InterfaceOf<IIviScopeChannel>(channels[0])->put_Range(5.0), S_OK);
    ASSERT_EQ(repcaptest::InterfaceOf<IIviScopeChannel>(channels[1])->put_Range(10.0), S_OK);
    // The objects are listed again to find the new one; the test relies on the added group coming
    // last.
    const ComPtr<IIviScopeChannel> group = repcaptest::InterfaceOf<IIviScopeChannel>(
        repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel").back());
    ASSERT_TRUE(group);
    double range = 3;
    TakeErrorInfo();
    EXPECT_EQ(group->get_Range(&range), static_cast<HRESULT>(0x80044050U));
    EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
    // The output started at 3, so the 0.0 shows that it is cleared even when the read is refused.
    EXPECT_EQ(range, 0.0);
    // Writing through the group is allowed while its members disagree and brings them together:
    // the first goes from 5.0 to 10.0, the second already holds 10.0, and the group's read then
    // succeeds.
    ASSERT_EQ(group->put_Range(10.0), S_OK);
    ASSERT_EQ(group->get_Range(&range), S_OK);
    EXPECT_EQ(range, 10.0);
}

} // namespace
