/*
 * Checks the sampling settings of one address group that spans two modules: what is sent, what is
 * read back, which error is raised and what is traced. The fixture builds the sampling object and
 * a table with one row per property, so that shared checks can loop over the properties while the
 * methods get tests of their own. A test first sets replies, statuses or session state, then calls
 * through the object, and last inspects the recorded puts, the caught exception, the caller's
 * variable or the log. Statuses, puts and queued errors persist within a test, so loops clear what
 * they count or set.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/sampling/ImpDsaChannelSampling.h"
#include "dsa/tests/TwoModuleRowFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;

namespace {

// Relative to a channel address; the tests put card1 or card2 in front to get the full one.
const std::string coefficients = "sampling/filter_coefficients";

// The sampling settings of "channels/ALL/" on two modules.
class ChannelSamplingTest : public halqtest::TwoModuleRowFixture {
protected:
    ChannelSamplingTest()
        : TwoModuleRowFixture("channel_sampling", "http://127.0.0.1/card1/channels/ALL/",
                              "http://127.0.0.2/card2/channels/ALL/")
    {
        // Made in the constructor body because it takes the group and session of the base fixture,
        // and before the table, which takes the object itself.
        sampling = std::make_unique<ImpDsaSampling>(group, &session);
        using Lib = LibDsaSampling;
        const halqtest::PropertyRows<Lib> table(*sampling, "sampling/", "ImpDigitizerSampling");
        // The last two values of each row differ, so a variable that was set can be told from one
        // left alone. The record size is 2 to the power 33, which cut to 32 bits would become 0.
        // The clock frequency 13107200 shows that the trace keeps six significant digits.
        rows = {
            table.Row<double>(&Lib::ClockFrequency, "ClockFrequency", "clock_frequency", "val = 1.31072e+07",
                              13107200.0, -1.0),
            table.Row<int64_t>(&Lib::RecordSize, "RecordSize", "record_size", "val = 8589934592", int64_t{1} << 33,
                               -1),
            table.Row<double>(&Lib::SampleRate, "SampleRate", "sample_rate", "val = 51200", 51200.0, -1.0),
            // The one setter that logs no value.
            table.Row<double>(&Lib::Span, "Span", "span", "", 20000.0, -1.0),
            table.Row<bool>(&Lib::Oversample, "Oversample", "oversample", "val = true", true, false),
            table.Row<int32_t>(&Lib::Prescaler, "Prescaler", "prescaler", "val = 4", 4, -1),
            table.Row<bool>(&Lib::Multipass, "Multipass", "multipass", "val = true", true, false),
            table.Row<int32_t>(&Lib::DownsamplingFactor, "DownsamplingFactor", "downsampling_factor", "val = -2", -2,
                               99),
            table.Row<HalqDsaDecimationFilterEnum>(&Lib::FilterType, "FilterType", "filter_type", "val = 1003",
                                                   HalqDsaDecimationFilterHighPerformance, HalqDsaDecimationFilterNone),
            table.Row<double>(&Lib::GroupDelay, "GroupDelay", "group_delay", "val = 0.5", 0.5, -1.0),
        };
    }

    std::unique_ptr<ImpDsaSampling> sampling;
};

TEST_F(ChannelSamplingTest, EveryDelegateWritesItsPathAndReadsItBack)
{
    // The check walks the table, so a property added as a row is covered here without a new test.
    ExpectEveryRowWritesBothModulesAndReadsBack();
}

// The not-supported report names the interface property ("Span", not "span"); reads that fail
// leave the caller's variable alone.
TEST_F(ChannelSamplingTest, FailuresNameTheInterfaceProperty)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        // HTTP 404 (not found) and 405 (method not allowed) must both be reported as an
        // unsupported feature.
        for (int status : {404, 405}) {
            SCOPED_TRACE(row.name + " " + std::to_string(status));
            clients->statuses.clear();
            // Only the second module refuses. One refusal in the group has to fail the whole call,
            // even though the first module accepts.
            clients->statuses[card2 + row.path] = status;
            const std::string expected = "Does not support this class-compliant feature: property " + row.name;
            const Corvane::HalqException p = halqtest::failure(row.put);
            EXPECT_EQ(p.code, code(0x80047012U));
            EXPECT_EQ(p.message, expected);
            zure::Object read;
            const Corvane::HalqException g = halqtest::failure([&] { return row.get(read); });
            EXPECT_EQ(g.code, code(0x80047012U));
            EXPECT_EQ(g.message, expected);
            EXPECT_FALSE(read == row.sample);
        }
    }
}

TEST_F(ChannelSamplingTest, ConfigureSendsOneRecordOfThreeMembers)
{
    // A record size of -1 and a sample rate of 0 are sent as given, which shows that Configure
    // applies no range check of its own.
    EXPECT_EQ(sampling->Configure(-1, 0.0, true), 0);
    // One group put carries both modules' addresses, and oversample travels inside the record
    // rather than in a second put.
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "sampling/configure", card2 + "sampling/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    EXPECT_EQ(record.members().size(), 3u);
    EXPECT_TRUE(record.at("record_size") == zure::Object(-1));
    EXPECT_TRUE(record.at("sample_rate") == zure::Object(0.0));
    EXPECT_TRUE(record.at("oversample") == zure::Object(true));
    EXPECT_EQ(log.traces().back(),
              "ImpDigitizerSampling::Configure    record_size = -1, sample_rate = 0, oversample = true");
}

TEST_F(ChannelSamplingTest, MethodsReportUnsupportedPathsByTheirName)
{
    struct MethodRow {
        const char* name;
        std::string path;
        std::function<int32_t()> call;
    };
    // Declared ahead of the table because the getter's row keeps a reference to it.
    std::vector<double> out;
    const std::vector<MethodRow> methods = {
        {"Configure", "sampling/configure", [this] { return sampling->Configure(1024, 1.0, false); }},
        {"GetFilterCoefficients", coefficients, [&] { return sampling->GetFilterCoefficients(out); }},
        {"SetFilterCoefficients", coefficients, [this] { return sampling->SetFilterCoefficients({1.0}); }},
    };
    for (const MethodRow& method : methods) {
        for (int status : {404, 405}) {
            SCOPED_TRACE(std::string(method.name) + " " + std::to_string(status));
            clients->statuses.clear();
            // Here the first module refuses, while the property test uses the second, so between
            // them both positions in the group are tried.
            clients->statuses[card1 + method.path] = status;
            const Corvane::HalqException e = halqtest::failure(method.call);
            // Methods have their own code, one below that of properties, and their message ends in
            // a full stop where the property message has none.
            EXPECT_EQ(e.code, code(0x80047011U));
            EXPECT_EQ(e.message, std::string("Does not support this class-compliant feature: method ") + method.name +
                                     ".");
        }
    }
}

TEST_F(ChannelSamplingTest, GetFilterCoefficientsTakesRealsOnly)
{
    // An expected value of 0 means success; otherwise it is the code of the exception. The last
    // member is the caller's list after the call.
    struct Case {
        const char* label;
        zure::Object reply;
        int32_t expected;
        std::vector<double> kept;
    };
    // The resize is what makes this an empty array; a default object would be undefined instead.
    zure::Object empty;
    empty.resize(0);
    zure::Object three;
    three[0] = zure::Object(0.25);
    three[1] = zure::Object(-0.5);
    three[2] = zure::Object(1.0);
    // The third element becomes the integer 1, equal in number to the 1.0 it replaces, so the
    // refusal can only come from its kind. The two reals before it must not reach the caller
    // either.
    zure::Object integerThird = three;
    integerThird[2] = zure::Object(1);
    const std::vector<Case> cases = {
        {"three reals", three, 0, {0.25, -0.5, 1.0}},
        {"empty array", empty, 0, {}},
        {"a real, not an array", zure::Object(0.25), code(0x80044000U), {9.0, 9.0, 9.0, 9.0}},
        {"an integer third element", integerThird, code(0x80044000U), {9.0, 9.0, 9.0, 9.0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + " " + c.label);
        // Both modules give the same reply, so a failure cannot come from disagreement between
        // them.
        Answer(coefficients, c.reply, c.reply);
        // A good reply replaces the caller's list; a refused one leaves it as it was.
        std::vector<double> out = {9.0, 9.0, 9.0, 9.0};
        if (c.expected == 0) {
            EXPECT_EQ(sampling->GetFilterCoefficients(out), 0);
        } else {
            const Corvane::HalqException e = halqtest::failure([&] { return sampling->GetFilterCoefficients(out); });
            EXPECT_EQ(e.code, c.expected);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test; the rest of the message is left open.
            EXPECT_EQ(e.message.rfind("An internal error has occurred: cannot use '", 0), 0u) << e.message;
        }
        // The list starts with four entries so that a reply of three proves replacement: appending
        // would give seven, and overwriting in place would leave a 9.0 at the end.
        EXPECT_EQ(out, c.kept);
    }
}

TEST_F(ChannelSamplingTest, GetFilterCoefficientsOfDisagreeingModulesLeavesTheCallersList)
{
    zure::Object first;
    first[0] = zure::Object(1.0);
    zure::Object second;
    second[0] = zure::Object(2.0);
    // Each reply is valid alone, 1.0 from one module and 2.0 from the other; only the comparison
    // across the group can fail.
    Answer(coefficients, first, second);
    std::vector<double> out = {7.0};
    EXPECT_EQ(halqtest::failure([&] { return sampling->GetFilterCoefficients(out); }).code, code(0x80044050U));
    EXPECT_EQ(out, std::vector<double>{7.0});

    // The replies still disagree, yet the code changes, so the connection check comes before the
    // replies are compared.
    session.state->initialized = false;
    out = {7.0};
    EXPECT_EQ(halqtest::failure([&] { return sampling->GetFilterCoefficients(out); }).code, code(0x8004701DU));
    EXPECT_EQ(out, std::vector<double>{7.0});
}

TEST_F(ChannelSamplingTest, SetFilterCoefficientsWritesAnArrayInListOrder)
{
    for (size_t count : {size_t{0}, size_t{3}, size_t{100}}) {
        SCOPED_TRACE("count " + std::to_string(count));
        std::vector<double> list;
        // A count of 3 gives -1.0, -0.5 and 0.0. No value repeats, so elements written in the
        // wrong order would be noticed.
        for (size_t i = 0; i < count; ++i)
            list.push_back(static_cast<double>(i) * 0.5 - 1.0);
        // Each pass expects exactly one put, so those of the pass before must go.
        clients->puts.clear();
        EXPECT_EQ(sampling->SetFilterCoefficients(list), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + coefficients, card2 + coefficients}));
        const zure::Object& written = clients->puts[0].values[0];
        if (count == 0) {
            // An empty list writes the undefined value, not an empty array.
            EXPECT_EQ(written.kind(), zure::Object::undefined);
            continue;
        }
        ASSERT_EQ(written.kind(), zure::Object::array);
        ASSERT_EQ(written.size(), count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(written.at(i) == zure::Object(list[i])) << i;
    }
    // The trace names the method but not the coefficients, even after the pass with 100 of them.
    EXPECT_EQ(log.traces().back(), "ImpDigitizerSampling::SetFilterCoefficients    ");
}

// A pending driver-thread error: the transfer has happened, the plain getter has stored its
// value, the enum getter of the facade has not.
TEST_F(ChannelSamplingTest, PendingThreadErrorAfterTheTransfer)
{
    Answer("sampling/span", zure::Object(5000.0), zure::Object(5000.0));
    Answer("sampling/filter_type", zure::Object(1001), zure::Object(1001));
    // Queued once, yet all four calls below report it: a call that raises the error does not use
    // it up.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);

    EXPECT_EQ(halqtest::failure([&] { return sampling->put_Prescaler(2); }).code, code(0x80044011U));
    // The put is recorded although the call threw, so a caller that sees this error cannot assume
    // that nothing was written.
    EXPECT_EQ(clients->puts.size(), 1u);
    double span = -1.0;
    EXPECT_EQ(halqtest::failure([&] { return sampling->get_Span(span); }).code, code(0x80044011U));
    EXPECT_EQ(span, 5000.0);
    HalqDsaDecimationFilterEnum type = HalqDsaDecimationFilterNone;
    EXPECT_EQ(halqtest::failure([&] { return sampling->get_FilterType(type); }).code, code(0x80044011U));
    EXPECT_EQ(type, HalqDsaDecimationFilterNone);
    LibDigitizerSampling& digitizer = *sampling;
    DigitizerDecimationFilter number = 0;
    EXPECT_EQ(halqtest::failure([&] { return digitizer.get_FilterType(number); }).code, code(0x80044011U));
    // Through the digitizer interface the number goes straight into the caller's variable, so 1001
    // arrives despite the exception; the enum above kept its old value.
    EXPECT_EQ(number, 1001);
}

TEST_F(ChannelSamplingTest, NotConnectedSendsNothing)
{
    // GetFilterCoefficients is absent because the test of disagreeing modules already calls it
    // without a connection.
    std::vector<std::function<int32_t()>> calls = {[this] { return sampling->Configure(1, 1.0, true); },
                                                   [this] { return sampling->SetFilterCoefficients({1.0}); }};
    const std::vector<std::function<int32_t()>> rowCalls = RowCalls();
    calls.insert(calls.end(), rowCalls.begin(), rowCalls.end());
    ExpectRefusedWithoutAConnection(calls);
}

TEST_F(ChannelSamplingTest, BothInterfacesReachTheSameBodies)
{
    // Two base interfaces of one object, so any difference between the calls would come from the
    // interface and not from the state.
    LibDigitizerSampling& digitizer = *sampling;
    LibDsaSampling& dsa = *sampling;
    EXPECT_EQ(digitizer.put_FilterType(7), 0);
    // The cast hands the facade the same number 7, so that both puts and both traces can be
    // compared directly.
    EXPECT_EQ(dsa.put_FilterType(static_cast<HalqDsaDecimationFilterEnum>(7)), 0);
    EXPECT_EQ(digitizer.put_Multipass(false), 0);
    EXPECT_EQ(dsa.put_Multipass(false), 0);
    ASSERT_EQ(clients->puts.size(), 4u);
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(7));
    EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(7));
    const std::vector<std::string> traces = log.traces();
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "ImpDigitizerSampling::put_FilterType    val = 7");
    // Equal down to the class name: the facade's call is traced as ImpDigitizerSampling, which
    // shows that it ends in the digitizer body.
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[3], traces[2]);
    // Only the delegates of the LibDsaSampling side are bound to an owner; on the digitizer side
    // callers have to use the virtual methods.
    EXPECT_EQ(digitizer.SampleRate.owner, nullptr);
    EXPECT_EQ(dsa.GroupDelay.owner, &dsa);
}

} // namespace
