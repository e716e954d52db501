#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;

namespace {

const std::string card1 = "http://127.0.0.1/card1/channels/CH1/";
const std::string card2 = "http://127.0.0.2/card2/channels/CH1/";

// The filter of CH1 on two modules.
class ChannelFilterTest : public halqtest::PropertyRowFixture<> {
protected:
    ChannelFilterTest() : PropertyRowFixture("channel_filter")
    {
        session.state->initialized = true;
        group = clients->addAddressGroup({card1, card2});
        filter = std::make_unique<ImpDsaFilter>(group, &session);
        const halqtest::PropertyRows<LibDsaFilter> table(*filter, "filter/", "ImpDigitizerFilter");
        rows = {
            table.Row<bool>(&LibDsaFilter::Bypass, "Bypass", "bypass", "val = true", true, false),
            table.Row<double>(&LibDsaFilter::MaxFrequency, "MaxFrequency", "max_frequency", "val = 0", 0.0, -1.0),
            table.Row<double>(&LibDsaFilter::MinFrequency, "MinFrequency", "min_frequency", "val = 12.5", 12.5, -1.0),
            table.Row<HalqDsaFilterEnum>(&LibDsaFilter::Type, "Type", "type", "val = 1003", HalqDsaFilterButterworth,
                                         HalqDsaFilterFIR),
        };
    }

    int32_t group = -1;
    std::unique_ptr<ImpDsaFilter> filter;
    std::vector<PropertyRow> rows;
};

TEST_F(ChannelFilterTest, EveryDelegateWritesItsPathOnEveryModuleAndReadsItBack)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        clients->puts.clear();
        const size_t tracesBefore = Traces().size();

        EXPECT_EQ(row.put(), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + row.path, card2 + row.path}));
        EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();

        zure::Object read;
        EXPECT_EQ(row.get(read), 0);
        EXPECT_TRUE(read == row.sample);

        const std::vector<std::string> traces = Traces();
        ASSERT_EQ(traces.size(), tracesBefore + 2);
        EXPECT_EQ(traces[tracesBefore], row.putTrace);
        EXPECT_EQ(traces[tracesBefore + 1], "ImpDigitizerFilter::get_" + row.name + "    ");
    }
}

// What a failing reply becomes; the caller's variable keeps its value every time.
TEST_F(ChannelFilterTest, FailuresNameThePathKeyAndLeaveTheValue)
{
    struct FailureRow {
        const char* cause;
        // Status of card 2's URL; 0: card 2 answers a different value; -1: both answer a text.
        int status;
        int32_t expected;
        // "%s" stands for the key; "" accepts any text.
        std::string message;
    };
    const std::vector<FailureRow> failures = {
        {"404", 404, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"405", 405, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"500", 500, code(0x80044001U), "A network error has occurred: error during transfer (500)."},
        {"warning", 201, code(0x80047001U), "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
        {"modules differ", 0, code(0x80044050U), "Virtual instrument not consistent across slots."},
        {"wrong kind", -1, code(0x80044000U), ""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const PropertyRow& row = rows[i];
        for (size_t f = 0; f < failures.size(); ++f) {
            const FailureRow& failure = failures[f];
            SCOPED_TRACE(row.name + " failure " + std::to_string(f) + " " + failure.cause);
            clients->statuses.clear();
            clients->values[card1 + row.path] = row.sample;
            clients->values[card2 + row.path] = row.sample;
            if (failure.status > 0)
                clients->statuses[card2 + row.path] = failure.status;
            else if (failure.status == 0)
                clients->values[card2 + row.path] = row.other;
            else
                clients->values[card1 + row.path] = clients->values[card2 + row.path] = zure::Object("text");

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
    EXPECT_EQ(filter->Configure(20000.0, 10.0), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{card1 + "filter/configure", card2 + "filter/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    EXPECT_EQ(record.members().size(), 2u);
    EXPECT_EQ(record.at("min_frequency").toDouble(), 20000.0);
    EXPECT_EQ(record.at("max_frequency").toDouble(), 10.0);
    EXPECT_EQ(Traces().back(), "ImpDigitizerFilter::Configure    min_frequency = 20000, max_frequency = 10");

    clients->statuses[card1 + "filter/configure"] = 405;
    const Corvane::HalqException e = halqtest::failure([&] { return filter->Configure(1.0, 2.0); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
}

TEST_F(ChannelFilterTest, NotConnectedTracesAndSendsNothing)
{
    session.state->initialized = false;
    std::vector<std::function<int32_t()>> calls;
    for (const PropertyRow& row : rows) {
        calls.push_back(row.put);
        calls.push_back([&row] {
            zure::Object read;
            return row.get(read);
        });
    }
    calls.push_back([this] { return filter->Configure(1.0, 2.0); });
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const size_t tracesBefore = Traces().size();
        EXPECT_EQ(halqtest::failure(calls[i]).code, code(0x8004701DU));
        EXPECT_EQ(Traces().size(), tracesBefore + 1);
    }
    EXPECT_TRUE(clients->puts.empty());
    EXPECT_TRUE(clients->gets.empty());
}

// A pending driver-thread error: the write has gone out and the plain getters have stored their
// value, but the enum getter of the facade copies only on success.
TEST_F(ChannelFilterTest, PendingThreadErrorAfterTheTransfer)
{
    clients->values[card1 + "filter/max_frequency"] = clients->values[card2 + "filter/max_frequency"] = 5000.0;
    clients->values[card1 + "filter/type"] = clients->values[card2 + "filter/type"] = zure::Object(1002);
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);

    EXPECT_EQ(halqtest::failure([&] { return filter->put_MinFrequency(3.0); }).code, code(0x80044011U));
    ASSERT_EQ(clients->puts.size(), 1u);

    double maximum = -1.0;
    EXPECT_EQ(halqtest::failure([&] { return filter->get_MaxFrequency(maximum); }).code, code(0x80044011U));
    EXPECT_EQ(maximum, 5000.0);

    HalqDsaFilterEnum type = HalqDsaFilterFIR;
    EXPECT_EQ(halqtest::failure([&] { return filter->get_Type(type); }).code, code(0x80044011U));
    EXPECT_EQ(type, HalqDsaFilterFIR);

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
    ASSERT_EQ(clients->puts.size(), 4u);
    EXPECT_TRUE(clients->puts[2].values[0] == zure::Object(7));
    EXPECT_TRUE(clients->puts[3].values[0] == zure::Object(7));
    const std::vector<std::string> traces = Traces();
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
