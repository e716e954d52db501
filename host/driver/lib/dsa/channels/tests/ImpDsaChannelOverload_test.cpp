/*
 * Tests the overload object of a channel against two modules whose replies are scripted. The
 * constructor describes every property as a row with its path, trace text and values, and the
 * shared row fixture runs the common write, read and failure checks over those rows. The tests
 * written out here cover what a row cannot express: the Configure record, the Clear mask, how
 * unsupported methods are reported and the two interfaces of one object. Each of them looks at the
 * recorded puts, the traces or the exception.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelOverload.h"
#include "dsa/tests/TwoModuleRowFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;

namespace {

// The overload detection of CH2 on two modules.
class ChannelOverloadTest : public halqtest::TwoModuleRowFixture {
protected:
    // The two base addresses differ in host and card, so a request that reached one module twice
    // would not match the expected addresses.
    ChannelOverloadTest()
        : TwoModuleRowFixture("channel_overload", "http://127.0.0.1/card1/channels/CH2/",
                              "http://127.0.0.2/card2/channels/CH2/")
    {
        // Made in the body because it needs the address group and the session that the base
        // fixture has already set up.
        overload = std::make_unique<ImpDsaOverload>(group, &session);
        using Lib = LibDsaOverload;
        const halqtest::PropertyRows<Lib> table(*overload, "overload/", "ImpDigitizerOverload");
        // Bitmask settings take any 32-bit value, not only 0 and 1.
        rows = {
            table.Row<int32_t>(&Lib::Status, "Status", "status", "", 0x11, -7, {.other = 0x10}),
            table.Row<int32_t>(&Lib::LatchEnabled, "LatchEnabled", "latch_enabled", "val = -1", -1, 99, {.other = 3}),
            table.Row<int32_t>(&Lib::Indicator, "Indicator", "indicator", "val = 6", 6, 99, {.other = 2}),
            table.Row<int32_t>(&Lib::EventEnabled, "EventEnabled", "event_enabled", "val = 2147483647", 2147483647,
                               99, {.other = 1}),
            table.Row<bool>(&Lib::UserLimitEnabled, "UserLimitEnabled", "user_limit_enabled", "val = true", true,
                            false, {.other = false}),
            table.Row<double>(&Lib::UserUpperLimit, "UserUpperLimit", "user_upper_limit", "val = 5.5", 5.5, -1.0,
                              {.other = 6.0}),
            table.Row<double>(&Lib::UserLowerLimit, "UserLowerLimit", "user_lower_limit", "val = -5.5", -5.5, -1.0,
                              {.other = -6.0}),
            table.Row<bool>(&Lib::OTDEnabled, "OTDEnabled", "otd_enabled", "val = true", true, false,
                            {.other = false}),
        };
    }

    // Destroyed before the base fixture's members, so the session it points to outlives it.
    std::unique_ptr<ImpDsaOverload> overload;
};

TEST_F(ChannelOverloadTest, EveryDelegateReadsAndWritesItsPath)
{
    // The status is the one setting that takes no write.
    for (const PropertyRow& row : rows) {
        if (row.readOnly) {
            EXPECT_EQ(row.name, "Status");
        }
    }
    // Runs over all rows filled in by the constructor; a new setting is covered once it has a row
    // there.
    ExpectEveryRowWritesBothModulesAndReadsBack();
}

TEST_F(ChannelOverloadTest, ReadFailuresNameThePathKeyAndLeaveTheValue)
{
    ExpectReadFailuresLeaveTheValue();
}

TEST_F(ChannelOverloadTest, ARealLatchMaskIsAConversionError)
{
    // Both modules give the same answer, so a disagreement cannot be the cause of the failure. The
    // value 1.0 is whole, yet its kind is real and it is not turned into an integer.
    Answer("overload/latch_enabled", zure::Object(1.0), zure::Object(1.0));
    // A value the modules do not answer, so the last check can tell an untouched variable from a
    // written one.
    int32_t latch = 42;
    const Corvane::HalqException e = halqtest::failure([&] { return overload->get_LatchEnabled(latch); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'real' type as a 'integer'.");
    EXPECT_EQ(latch, 42);
}

TEST_F(ChannelOverloadTest, ConfigureSendsTheRecordUnderItsOwnKeys)
{
    // The lower limit comes first among the arguments; nothing checks that it is the lower one.
    EXPECT_EQ(overload->Configure(1, 2, true, 5.0, -5.0), 0);
    // One put carries both addresses: the record goes out as one batch, not as one call for each
    // module.
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "overload/configure", card2 + "overload/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    // Together with the five lookups below, the count proves that the record holds no further key.
    EXPECT_EQ(record.members().size(), 5u);
    EXPECT_TRUE(record.at("latch_enabled") == zure::Object(1));
    EXPECT_TRUE(record.at("indicator") == zure::Object(2));
    EXPECT_TRUE(record.at("user_limit_enabled") == zure::Object(true));
    // The fourth argument, 5.0, lands under the lower limit and the fifth, -5.0, under the upper
    // one, although 5.0 is the larger.
    EXPECT_TRUE(record.at("user_lower_limit") == zure::Object(5.0));
    EXPECT_TRUE(record.at("user_upper_limit") == zure::Object(-5.0));
    // The trace has its own names: "enabled" and "lower_limit" stand for the record's
    // "user_limit_enabled" and "user_lower_limit".
    EXPECT_EQ(log.traces().back(), "ImpDigitizerOverload::Configure    latch_enabled = 1, indicator = 2, "
                                   "enabled = true, lower_limit = 5, upper_limit = -5");
}

TEST_F(ChannelOverloadTest, ClearSendsTheMaskAsAnInteger)
{
    // A mask of 0 is sent like any other and -1 keeps its sign. The trace is decimal, so 0x40
    // appears as "mask = 64".
    for (int32_t mask : {-1, 0, 0x40}) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        // Emptied on every pass so that the count of one and index 0 refer to this mask's put.
        clients->puts.clear();
        EXPECT_EQ(overload->Clear(mask), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "overload/clear", card2 + "overload/clear"}));
        EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(mask));
        EXPECT_EQ(log.traces().back(), "ImpDigitizerOverload::Clear    mask = " + std::to_string(mask));
    }
}

// The report names the method as the caller knows it, "Clear", and not the path key "clear".
// Statuses 404 and 405 lead to the same code.
TEST_F(ChannelOverloadTest, MethodsReportUnsupportedPathsByTheirName)
{
    struct MethodRow {
        const char* name;
        const char* key;
        std::function<int32_t()> call;
    };
    const std::vector<MethodRow> methods = {
        {"Clear", "clear", [this] { return overload->Clear(0); }},
        {"Configure", "configure", [this] { return overload->Configure(0, 0, false, 0.0, 0.0); }},
    };
    for (const MethodRow& method : methods) {
        for (int status : {404, 405}) {
            SCOPED_TRACE(std::string(method.name) + " " + std::to_string(status));
            // Drops the status set by the previous pass, so that just the path under test fails.
            // Only the second module refuses it, which is enough to fail the whole call.
            clients->statuses.clear();
            clients->statuses[card2 + "overload/" + method.key] = status;
            const Corvane::HalqException e = halqtest::failure(method.call);
            EXPECT_EQ(e.code, code(0x80047011U));
            EXPECT_EQ(e.message, std::string("Does not support this class-compliant feature: method ") + method.name +
                                     ".");
        }
    }
}

TEST_F(ChannelOverloadTest, NotConnectedSendsNothing)
{
    std::vector<std::function<int32_t()>> calls = {[this] { return overload->Clear(0); },
                                                   [this] { return overload->Configure(1, 2, true, -1.0, 1.0); }};
    // Kept in a variable because begin and end must come from the same vector; two calls of
    // RowCalls could return two different ones.
    const std::vector<std::function<int32_t()>> rowCalls = RowCalls();
    calls.insert(calls.end(), rowCalls.begin(), rowCalls.end());
    ExpectRefusedWithoutAConnection(calls);
}

TEST_F(ChannelOverloadTest, BothInterfacesReachTheSameBodies)
{
    LibDigitizerOverload& digitizer = *overload;
    LibDsaOverload& dsa = *overload;
    EXPECT_EQ(digitizer.put_OTDEnabled(true), 0);
    EXPECT_EQ(dsa.put_OTDEnabled(true), 0);
    EXPECT_EQ(digitizer.Clear(3), 0);
    EXPECT_EQ(dsa.Clear(3), 0);
    // Two property writes and two clears, each made once through either interface; the traces are
    // in the same order, so neighbours can be compared in pairs.
    ASSERT_EQ(clients->puts.size(), 4u);
    const std::vector<std::string> traces = log.traces();
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "ImpDigitizerOverload::put_OTDEnabled    val = true");
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[3], traces[2]);
    // Each interface has a Status delegate of its own. The one in LibDsaOverload is bound to the
    // object, while the digitizer one has no owner, so properties are used through the former.
    EXPECT_EQ(digitizer.Status.owner, nullptr);
    EXPECT_EQ(dsa.Status.owner, &dsa);
}

} // namespace
