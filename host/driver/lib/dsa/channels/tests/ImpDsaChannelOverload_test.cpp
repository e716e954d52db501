#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelOverload.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;

namespace {

const std::string card1 = "http://127.0.0.1/card1/channels/CH2/";
const std::string card2 = "http://127.0.0.2/card2/channels/CH2/";

// The overload detection of CH2 on two modules.
class ChannelOverloadTest : public halqtest::PropertyRowFixture<> {
protected:
    ChannelOverloadTest() : PropertyRowFixture("channel_overload")
    {
        session.state->initialized = true;
        group = clients->addAddressGroup({card1, card2});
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

    void Answer(const std::string& key, const zure::Object& first, const zure::Object& second)
    {
        clients->values[card1 + "overload/" + key] = first;
        clients->values[card2 + "overload/" + key] = second;
    }

    int32_t group = -1;
    std::unique_ptr<ImpDsaOverload> overload;
    std::vector<PropertyRow> rows;
};

TEST_F(ChannelOverloadTest, EveryDelegateReadsAndWritesItsPath)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        const std::string path = "overload/" + row.key;
        clients->puts.clear();
        const size_t tracesBefore = Traces().size();

        if (row.readOnly) {
            EXPECT_EQ(row.name, "Status");
            Answer(row.key, row.sample, row.sample);
        } else {
            EXPECT_EQ(row.put(), 0);
            ASSERT_EQ(clients->puts.size(), 1u);
            EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + path, card2 + path}));
            EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();
        }

        zure::Object read;
        EXPECT_EQ(row.get(read), 0);
        EXPECT_TRUE(read == row.sample);

        const std::vector<std::string> traces = Traces();
        ASSERT_EQ(traces.size(), tracesBefore + (row.readOnly ? 1 : 2));
        if (!row.readOnly) {
            EXPECT_EQ(traces[tracesBefore], row.putTrace);
        }
        EXPECT_EQ(traces.back(), "ImpDigitizerOverload::get_" + row.name + "    ");
    }
}

TEST_F(ChannelOverloadTest, ReadFailuresNameThePathKeyAndLeaveTheValue)
{
    struct FailureRow {
        const char* cause;
        // Status of card 2's URL; 0: card 2 answers another value; -1: both answer a text.
        int status;
        int32_t expected;
        // "%s" stands for the key; "" accepts any text.
        std::string message;
    };
    const std::vector<FailureRow> failures = {
        {"404", 404, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"405", 405, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"503", 503, code(0x80044001U), "A network error has occurred: error during transfer (503)."},
        {"warning", 202, code(0x80047001U), "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
        {"modules differ", 0, code(0x80044050U), "Virtual instrument not consistent across slots."},
        {"wrong kind", -1, code(0x80044000U), ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        for (size_t f = 0; f < failures.size(); ++f) {
            const FailureRow& failure = failures[f];
            SCOPED_TRACE(row.name + " failure " + std::to_string(f) + " " + failure.cause);
            clients->statuses.clear();
            Answer(row.key, row.sample, failure.status == 0 ? row.other : row.sample);
            if (failure.status > 0)
                clients->statuses[card2 + "overload/" + row.key] = failure.status;
            if (failure.status < 0)
                Answer(row.key, zure::Object("text"), zure::Object("text"));

            zure::Object read;
            const Corvane::HalqException e = halqtest::failure([&] { return row.get(read); });
            EXPECT_EQ(e.code, failure.expected);
            std::string message = failure.message;
            if (auto at = message.find("%s"); at != std::string::npos)
                message.replace(at, 2, row.key);
            if (!message.empty()) {
                EXPECT_EQ(e.message, message);
            }
            EXPECT_FALSE(read == row.sample);
        }
    }
}

TEST_F(ChannelOverloadTest, ARealLatchMaskIsAConversionError)
{
    Answer("latch_enabled", zure::Object(1.0), zure::Object(1.0));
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
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "overload/configure", card2 + "overload/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    EXPECT_EQ(record.members().size(), 5u);
    EXPECT_TRUE(record.at("latch_enabled") == zure::Object(1));
    EXPECT_TRUE(record.at("indicator") == zure::Object(2));
    EXPECT_TRUE(record.at("user_limit_enabled") == zure::Object(true));
    EXPECT_TRUE(record.at("user_lower_limit") == zure::Object(5.0));
    EXPECT_TRUE(record.at("user_upper_limit") == zure::Object(-5.0));
    EXPECT_EQ(Traces().back(), "ImpDigitizerOverload::Configure    latch_enabled = 1, indicator = 2, enabled = true, "
                               "lower_limit = 5, upper_limit = -5");
}

TEST_F(ChannelOverloadTest, ClearSendsTheMaskAsAnInteger)
{
    for (int32_t mask : {-1, 0, 0x40}) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        clients->puts.clear();
        EXPECT_EQ(overload->Clear(mask), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "overload/clear", card2 + "overload/clear"}));
        EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(mask));
        EXPECT_EQ(Traces().back(), "ImpDigitizerOverload::Clear    mask = " + std::to_string(mask));
    }
}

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
    session.state->initialized = false;
    std::vector<std::function<int32_t()>> calls = {[this] { return overload->Clear(0); },
                                                   [this] { return overload->Configure(1, 2, true, -1.0, 1.0); }};
    for (const PropertyRow& row : rows) {
        if (!row.readOnly)
            calls.push_back(row.put);
        calls.push_back([&row] {
            zure::Object read;
            return row.get(read);
        });
    }
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(halqtest::failure(calls[i]).code, code(0x8004701DU));
    }
    EXPECT_TRUE(clients->puts.empty());
    EXPECT_TRUE(clients->gets.empty());
}

TEST_F(ChannelOverloadTest, BothInterfacesReachTheSameBodies)
{
    LibDigitizerOverload& digitizer = *overload;
    LibDsaOverload& dsa = *overload;
    EXPECT_EQ(digitizer.put_OTDEnabled(true), 0);
    EXPECT_EQ(dsa.put_OTDEnabled(true), 0);
    EXPECT_EQ(digitizer.Clear(3), 0);
    EXPECT_EQ(dsa.Clear(3), 0);
    ASSERT_EQ(clients->puts.size(), 4u);
    const std::vector<std::string> traces = Traces();
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "ImpDigitizerOverload::put_OTDEnabled    val = true");
    EXPECT_EQ(traces[1], traces[0]);
    EXPECT_EQ(traces[3], traces[2]);
    EXPECT_EQ(digitizer.Status.owner, nullptr);
    EXPECT_EQ(dsa.Status.owner, &dsa);
}

} // namespace
