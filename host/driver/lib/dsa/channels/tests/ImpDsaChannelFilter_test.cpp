/*
 * Exercises the channel filter object against a fake transport that holds one channel path on each
 * of two modules. The fixture constructor builds the filter and a table with one row per property,
 * and the inherited helpers run their generic checks over those rows. The remaining tests cover
 * what a row cannot express: Configure, the strict number type, an error pending from the driver
 * thread, and the two interfaces. They preset replies in the values and statuses of the fake, then
 * look at its recorded puts and at the trace log.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/tests/TwoModuleRowFixture.h"
#include "transport/HalqException.h"

using halqtest::code;

namespace {

// The filter of CH1 on two modules.
class ChannelFilterTest : public halqtest::TwoModuleRowFixture {
protected:
    ChannelFilterTest()
        : TwoModuleRowFixture("channel_filter", "http://127.0.0.1/card1/channels/CH1/",
                              "http://127.0.0.2/card2/channels/CH1/")
    {
        // The inherited group and session are already constructed when this body runs, so the
        // filter can be built from them here.
        filter = std::make_unique<ImpDsaFilter>(group, &session);
        // The traces carry the name ImpDigitizerFilter although the class under test is
        // ImpDsaFilter.
        const halqtest::PropertyRows<LibDsaFilter> table(*filter, "filter/", "ImpDigitizerFilter");
        // The last two values of each row differ, so a value that was read can be told from a
        // variable left alone. Enums are traced as numbers, Butterworth as 1003.
        rows = {
            table.Row<bool>(&LibDsaFilter::Bypass, "Bypass", "bypass", "val = true", true, false),
            table.Row<double>(&LibDsaFilter::MaxFrequency, "MaxFrequency", "max_frequency", "val = 0", 0.0, -1.0),
            table.Row<double>(&LibDsaFilter::MinFrequency, "MinFrequency", "min_frequency", "val = 12.5", 12.5, -1.0),
            table.Row<HalqDsaFilterEnum>(&LibDsaFilter::Type, "Type", "type", "val = 1003", HalqDsaFilterButterworth,
                                         HalqDsaFilterFIR),
        };
    }

    // Destroyed before the inherited session whose address it was given, since derived members go
    // before the base.
    std::unique_ptr<ImpDsaFilter> filter;
};

TEST_F(ChannelFilterTest, EveryDelegateWritesItsPathOnEveryModuleAndReadsItBack)
{
    ExpectEveryRowWritesBothModulesAndReadsBack();
}

// What a failing reply becomes; the caller's variable keeps its value every time.
TEST_F(ChannelFilterTest, FailuresNameThePathKeyAndLeaveTheValue)
{
    ExpectReadFailuresLeaveTheValue();
}

// Both modules hold the same integer, so the kind of the number is all that is wrong with the
// reply. It is refused before the caller's variable is written.
TEST_F(ChannelFilterTest, AnIntegerIsNotTakenAsAFrequency)
{
    clients->values[card1 + "filter/max_frequency"] = zure::Object(20000);
    clients->values[card2 + "filter/max_frequency"] = zure::Object(20000);
    double value = -1.0;
    const Corvane::HalqException e = halqtest::failure([&] { return filter->get_MaxFrequency(value); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'integer' type as a 'real'.");
    EXPECT_EQ(value, -1.0);
}

TEST_F(ChannelFilterTest, ConfigureSendsOneRecordOfBothFrequenciesUnchecked)
{
    // The minimum comes first, so this asks for a range from 20000 down to 10, and the call still
    // succeeds.
    EXPECT_EQ(filter->Configure(20000.0, 10.0), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "filter/configure", card2 + "filter/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    EXPECT_EQ(record.members().size(), 2u);
    EXPECT_EQ(record.at("min_frequency").toDouble(), 20000.0);
    EXPECT_EQ(record.at("max_frequency").toDouble(), 10.0);
    EXPECT_EQ(log.traces().back(), "ImpDigitizerFilter::Configure    min_frequency = 20000, max_frequency = 10");

    // Only the first module refuses, and that is enough to fail the whole call. The message names
    // the method and not a path.
    clients->statuses[card1 + "filter/configure"] = 405;
    const Corvane::HalqException e = halqtest::failure([&] { return filter->Configure(1.0, 2.0); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
}

TEST_F(ChannelFilterTest, NotConnectedTracesAndSendsNothing)
{
    std::vector<std::function<int32_t()>> calls = RowCalls();
    // Configure is not a property and has no row, so it is added to the row calls by hand.
    calls.push_back([this] { return filter->Configure(1.0, 2.0); });
    ExpectRefusedWithoutAConnection(calls);
}

// A pending driver-thread error: the write has gone out and the plain getters have stored their
// value, but the enum getter of the facade copies only on success.
TEST_F(ChannelFilterTest, PendingThreadErrorAfterTheTransfer)
{
    clients->values[card1 + "filter/max_frequency"] = clients->values[card2 + "filter/max_frequency"] = 5000.0;
    clients->values[card1 + "filter/type"] = clients->values[card2 + "filter/type"] = zure::Object(1002);
    // Queued once, yet all four calls below fail with it: reporting the error does not use it up.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);

    EXPECT_EQ(halqtest::failure([&] { return filter->put_MinFrequency(3.0); }).code, code(0x80044011U));
    ASSERT_EQ(clients->puts.size(), 1u);

    double maximum = -1.0;
    EXPECT_EQ(halqtest::failure([&] { return filter->get_MaxFrequency(maximum); }).code, code(0x80044011U));
    EXPECT_EQ(maximum, 5000.0);

    HalqDsaFilterEnum type = HalqDsaFilterFIR;
    EXPECT_EQ(halqtest::failure([&] { return filter->get_Type(type); }).code, code(0x80044011U));
    EXPECT_EQ(type, HalqDsaFilterFIR);

    // On this interface the type is a plain number, stored before the error is raised, so 1002
    // arrives although the call throws.
    LibDigitizerFilter& digitizer = *filter;
    DigitizerFilterType number = 0;
    EXPECT_EQ(halqtest::failure([&] { return digitizer.get_Type(number); }).code, code(0x80044011U));
    EXPECT_EQ(number, 1002);
}

TEST_F(ChannelFilterTest, BothInterfacesReachTheSameBodies)
{
    LibDigitizerFilter& digitizer = *filter;
    LibDsaFilter& dsa = *filter;
    EXPECT_EQ(digitizer.put_Bypass(true), 0);
    EXPECT_EQ(dsa.put_Bypass(true), 0);
    // A number outside the enum goes out unchanged through either interface.
    EXPECT_EQ(digitizer.put_Type(7), 0);
    EXPECT_EQ(dsa.put_Type(static_cast<HalqDsaFilterEnum>(7)), 0);
    // Puts 0 and 1 are the two Bypass writes, 2 and 3 the two Type writes; the traces below have
    // the same order.
    ASSERT_EQ(clients->puts.size(), 4u);
    EXPECT_TRUE(clients->puts[2].values[0] == zure::Object(7));
    EXPECT_TRUE(clients->puts[3].values[0] == zure::Object(7));
    const std::vector<std::string> traces = log.traces();
    // Exactly one trace per call: an interface that went through a second traced method would add
    // lines here.
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(traces[2], "ImpDigitizerFilter::put_Type    val = 7");
    EXPECT_EQ(traces[3], traces[2]);

    // The digitizer interface's delegates are never bound.
    EXPECT_EQ(digitizer.Bypass.owner, nullptr);
    EXPECT_EQ(digitizer.Type.getter, nullptr);
    EXPECT_EQ(dsa.Type.owner, &dsa);
}

} // namespace
