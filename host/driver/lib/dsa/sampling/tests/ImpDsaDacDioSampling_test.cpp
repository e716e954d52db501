/*
 * Drives the sampling objects of one DAC and one DIO channel against a client manager that answers
 * from in-memory tables, and checks the URLs, values, trace lines and error codes that result. The
 * property tests walk rows of callbacks built by Rows, so one loop body covers both objects, while
 * the Configure tests call the objects directly. Replies are steered through clients->statuses and
 * clients->values, and what was sent is read back from clients->puts. These tables and the
 * function log live as long as the test, so loops clear them or count from an earlier trace total.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/sampling/ImpDsaDacChannelSampling.h"
#include "dsa/sampling/ImpDsaDioChannelSampling.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::PropertyRow;

namespace {

// Both bases end in a slash because URLs are made by plain concatenation: dacBase plus
// "sampling/span" must give a path ending in DAC2/sampling/span.
const std::string dacBase = "http://127.0.0.1/card1/dac/channels/DAC2/";
const std::string dioBase = "http://127.0.0.1/card1/dio/channels/DIO1/";

// The five properties of either interface; `spanArgument` is what put_Span logs.
template <class Lib>
std::vector<PropertyRow> Rows(Lib& object, const std::string& traceClass, const std::string& spanArgument)
{
    const halqtest::PropertyRows<Lib> table(object, "sampling/", traceClass);
    // The last argument of a row is the value the getter's variable starts from; it differs from
    // the sample, so a getter that writes nothing is caught. RecordSize uses 1 << 40 =
    // 1099511627776, which would become 0 if any step cut it to 32 bits.
    return {
        table.template Row<double>(&Lib::ClockFrequency, "ClockFrequency", "clock_frequency", "val = 1.024e+06",
                                   1.024e6, -1.0),
        table.template Row<int64_t>(&Lib::RecordSize, "RecordSize", "record_size", "val = 1099511627776",
                                    int64_t{1} << 40, -1),
        table.template Row<double>(&Lib::SampleRate, "SampleRate", "sample_rate", "val = 0", 0.0, -1.0),
        table.template Row<double>(&Lib::Span, "Span", "span", spanArgument, 2.5, -1.0),
        table.template Row<int32_t>(&Lib::Prescaler, "Prescaler", "prescaler", "val = -3", -3, 99),
    };
}

// A connected session with a client manager over a URL table, one address group of one base, and
// an open function log.
class SamplingTest : public halqtest::PropertyRowFixture<> {
protected:
    SamplingTest() : PropertyRowFixture("dac_dio_sampling")
    {
        // No Initialize call runs here, so the flag is set by hand. Without it each operation
        // would fail with 0x8004701D before sending a request.
        session.state->initialized = true;
        // Each group holds a single base, which is why the tests expect one URL in each recorded
        // write.
        dacGroup = clients->addAddressGroup({dacBase});
        dioGroup = clients->addAddressGroup({dioBase});
    }

    // Both numbers start at -1, meaning no group, until the constructor body stores the real ones.
    int32_t dacGroup = -1;
    int32_t dioGroup = -1;
};

// Both objects with their tables: the DAC logs put_Span's value, the DIO channel does not.
struct Subject {
    const char* label;
    std::string base;
    // The callbacks in the rows refer to the object they were built from, so that object has to
    // outlive this vector.
    std::vector<PropertyRow> rows;
};

// Member order matters here. The base class constructor makes the groups first, then dac and dio
// take the group numbers, and subjects comes last because its rows are bound to those two objects.
class PropertySamplingTest : public SamplingTest {
protected:
    // The two objects take session and group in opposite order. The DIO object also logs under the
    // class name ImpDigitizerDioChannelSampling, and the empty last argument says that its
    // put_Span trace shows no value.
    PropertySamplingTest()
        : dac(&session, dacGroup), dio(dioGroup, &session),
          subjects{{"DAC", dacBase, Rows<LibDsaDacChannelSampling>(dac, "ImpDsaDacChannelSampling", "val = 2.5")},
                   {"DIO", dioBase, Rows<LibDsaDioChannelSampling>(dio, "ImpDigitizerDioChannelSampling", "")}}
    {
    }

    ImpDsaDacChannelSampling dac;
    ImpDsaDioChannelSampling dio;
    std::vector<Subject> subjects;
};

// Goes through the put_ and get_ methods of the interface; the next test repeats the round trip
// through the property delegates.
TEST_F(PropertySamplingTest, EveryPropertyWritesItsPathAndReadsItBack)
{
    for (const Subject& subject : subjects) {
        for (size_t i = 0; i < subject.rows.size(); ++i) {
            const PropertyRow& row = subject.rows[i];
            SCOPED_TRACE(std::string(subject.label) + " row " + std::to_string(i) + " " + row.name);
            // The log keeps growing over all rows, so this row's two lines are found relative to
            // the count: the put at tracesBefore, the get at tracesBefore + 1.
            const size_t tracesBefore = log.traces().size();
            // Emptied for each row, so that puts[0] below is this row's write and not that of an
            // earlier one.
            clients->puts.clear();

            EXPECT_EQ(row.interfacePut(), 0);
            ASSERT_EQ(clients->puts.size(), 1u);
            EXPECT_EQ(clients->puts[0].urls, TextList{subject.base + row.path});
            EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();

            // No reply is prepared for this read. It finds the value that the write above left in
            // the table, so the put has to come first.
            zure::Object read;
            EXPECT_EQ(row.interfaceGet(read), 0);
            EXPECT_TRUE(read == row.sample);

            const std::vector<std::string> traces = log.traces();
            ASSERT_EQ(traces.size(), tracesBefore + 2);
            EXPECT_EQ(traces[tracesBefore], row.putTrace);
            EXPECT_EQ(traces[tracesBefore + 1], row.getTrace);
        }
    }
}

TEST_F(PropertySamplingTest, DelegatesReachTheSameOperations)
{
    for (const Subject& subject : subjects) {
        for (size_t i = 0; i < subject.rows.size(); ++i) {
            const PropertyRow& row = subject.rows[i];
            SCOPED_TRACE(std::string(subject.label) + " row " + std::to_string(i) + " " + row.name);
            const size_t tracesBefore = log.traces().size();
            EXPECT_EQ(row.put(), 0);
            zure::Object read;
            EXPECT_EQ(row.get(read), 0);
            EXPECT_TRUE(read == row.sample);
            const std::vector<std::string> traces = log.traces();
            ASSERT_EQ(traces.size(), tracesBefore + 2);
            EXPECT_EQ(traces[tracesBefore], row.putTrace);
            EXPECT_EQ(traces[tracesBefore + 1], row.getTrace);

            // The same put is repeated with its URL answering 404, to show that the exception of
            // the operation passes through the delegate with its code unchanged.
            clients->statuses[subject.base + row.path] = 404;
            EXPECT_EQ(halqtest::failure([&] { return row.put(); }).code, code(0x80047012U));
            clients->statuses.clear();
        }
    }
}

// What a failing reply becomes, and that the caller's variable keeps its value.
struct FailureRow {
    const char* cause;
    // Status of the URL, or 0 to answer a value of the wrong kind.
    int status;
    // The constants have their top bit set, so as a signed 32-bit number they are negative:
    // 0x80047012 is -2147192814.
    int32_t expected;
    // The message with "%s" standing for the property name, or "" for any text.
    std::string message;
};

TEST_F(PropertySamplingTest, FailuresNameTheInterfacePropertyAndLeaveTheValue)
{
    // Statuses 404 and 405 share one error that names the property, while 500 is reported as a
    // network error with the status in its text. Status 201 counts as a failure too, although it
    // lies in the 2xx range, because it signals an instrument warning.
    const std::vector<FailureRow> failures = {
        {"404", 404, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"405", 405, code(0x80047012U), "Does not support this class-compliant feature: property %s"},
        {"500", 500, code(0x80044001U), "A network error has occurred: error during transfer (500)."},
        {"warning", 201, code(0x80047001U),
         "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
        {"wrong kind", 0, code(0x80044000U), ""},
    };
    for (const Subject& subject : subjects) {
        for (size_t i = 0; i < subject.rows.size(); ++i) {
            const PropertyRow& row = subject.rows[i];
            for (size_t f = 0; f < failures.size(); ++f) {
                const FailureRow& failure = failures[f];
                SCOPED_TRACE(std::string(subject.label) + " " + row.name + " failure " + std::to_string(f) + " " +
                             failure.cause);
                const std::string url = subject.base + row.path;
                // A status left from the previous failure would hide the wrong-kind case, which
                // sets no status and depends on its value being read.
                clients->statuses.clear();
                if (failure.status)
                    clients->statuses[url] = failure.status;
                else
                    clients->values[url] = zure::Object("text");

                zure::Object read;
                const Corvane::HalqException e = halqtest::failure([&] { return row.interfaceGet(read); });
                EXPECT_EQ(e.code, failure.expected);
                // An empty message means that the text is not fixed, and then the code alone is
                // checked.
                const std::string message = halqtest::MessageFor(failure.message, row.name);
                if (!message.empty()) {
                    EXPECT_EQ(e.message, message);
                }
                // The sentinel the getter started from is still there.
                EXPECT_FALSE(read == row.sample);

                // The wrong-kind case is about the content of a reply to a read, so it has no
                // counterpart for writes. Status 201 differs by direction: a read reports
                // 0x80047001, a write reports 0x80044001, the same code as for status 500.
                if (failure.status) {
                    const Corvane::HalqException p = halqtest::failure(row.interfacePut);
                    EXPECT_EQ(p.code, failure.status == 201 ? code(0x80044001U) : failure.expected);
                }
            }
        }
    }
}

TEST_F(PropertySamplingTest, NotConnectedTracesAndSendsNothing)
{
    session.state->initialized = false;
    for (const Subject& subject : subjects) {
        for (size_t i = 0; i < subject.rows.size(); ++i) {
            const PropertyRow& row = subject.rows[i];
            SCOPED_TRACE(std::string(subject.label) + " row " + std::to_string(i) + " " + row.name);
            const size_t tracesBefore = log.traces().size();
            zure::Object read;
            // The read comes before the write here, so the expected traces are in the reverse
            // order of the tests above. Both lines appear although both calls fail, which means
            // that tracing comes before the connection check.
            EXPECT_EQ(halqtest::failure([&] { return row.interfaceGet(read); }).code, code(0x8004701DU));
            EXPECT_EQ(halqtest::failure(row.interfacePut).code, code(0x8004701DU));
            const std::vector<std::string> traces = log.traces();
            ASSERT_EQ(traces.size(), tracesBefore + 2);
            EXPECT_EQ(traces[tracesBefore], row.getTrace);
            EXPECT_EQ(traces[tracesBefore + 1], row.putTrace);
        }
    }
    // Looked at once after all ten rows, five for each object, so a single stray request from one
    // of them fails the test.
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(SamplingTest, DacConfigureWritesSampleRateThenRecordSize)
{
    ImpDsaDacChannelSampling dac(&session, dacGroup);
    // The negative record size and the zero rate are sent as they are, so Configure applies no
    // range check of its own.
    EXPECT_EQ(dac.Configure(-5, 0.0), 0);
    ASSERT_EQ(clients->puts.size(), 2u);
    EXPECT_EQ(clients->puts[0].urls, TextList{dacBase + "sampling/sample_rate"});
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(0.0));
    EXPECT_EQ(clients->puts[1].urls, TextList{dacBase + "sampling/record_size"});
    EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(-5L));
    // The trace names the record size first although the sample rate is written first. It is still
    // the last line of the log, so the two inner writes add no lines after it.
    EXPECT_EQ(log.traces().back(), "ImpDsaDacChannelSampling::Configure    record_size = -5, sample_rate = 0");
}

TEST_F(SamplingTest, DacConfigureStopsAtTheFailedWriteAndKeepsTheFirst)
{
    struct Case {
        const char* failing;
        int status;
        int32_t expected;
        // Writes that reached the module before the failure.
        std::vector<std::string> written;
    };
    // Inside Configure a 404 or 405 is blamed on the method, 0x80047011, and not on the property,
    // 0x80047012. When the record size fails, the sample rate has already been written and is not
    // rolled back.
    const std::vector<Case> cases = {
        {"sampling/sample_rate", 404, code(0x80047011U), {}},
        {"sampling/sample_rate", 405, code(0x80047011U), {}},
        {"sampling/record_size", 500, code(0x80044001U), {"sampling/sample_rate"}},
        {"sampling/record_size", 404, code(0x80047011U), {"sampling/sample_rate"}},
    };
    ImpDsaDacChannelSampling dac(&session, dacGroup);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        clients->puts.clear();
        // The assignment replaces the whole table, so the failing URL of the previous case answers
        // normally again.
        clients->statuses = {{dacBase + cases[i].failing, cases[i].status}};
        const Corvane::HalqException e = halqtest::failure([&] { return dac.Configure(64, 100.0); });
        EXPECT_EQ(e.code, cases[i].expected);
        if (cases[i].expected == code(0x80047011U)) {
            EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
        }
        // A refused write is not recorded in puts. A failing sample rate therefore leaves 0
        // entries, and a failing record size leaves 1.
        ASSERT_EQ(clients->puts.size(), cases[i].written.size());
        for (size_t w = 0; w < cases[i].written.size(); ++w)
            EXPECT_EQ(clients->puts[w].urls, TextList{dacBase + cases[i].written[w]});
    }
}

TEST_F(SamplingTest, DioConfigureSendsOneRecord)
{
    ImpDsaDioChannelSampling dio(dioGroup, &session);
    LibDsaDioChannelSampling& lib = dio;
    // Unlike the DAC object, the DIO object sends both settings in one request. The size 1 << 33 =
    // 8589934592 does not fit in 32 bits, so the full width has to survive in the record and in
    // the trace.
    EXPECT_EQ(lib.Configure(int64_t{1} << 33, 51200.0), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{dioBase + "sampling/configure"});
    const zure::Object& record = clients->puts[0].values[0];
    // Asserted because the member checks below make sense only for a value of the object kind.
    ASSERT_EQ(record.kind(), zure::Object::object);
    ASSERT_EQ(record.members().size(), 2u);
    EXPECT_TRUE(record.at("record_size") == zure::Object(int64_t{1} << 33));
    EXPECT_TRUE(record.at("sample_rate") == zure::Object(51200.0));
    EXPECT_EQ(log.traces().back(),
              "ImpDigitizerDioChannelSampling::Configure    record_size = 8589934592, sample_rate = 51200");

    // The digitizer interface reaches the same operation.
    LibDigitizerDioChannelSampling& digitizer = dio;
    clients->statuses[dioBase + "sampling/configure"] = 404;
    const Corvane::HalqException e = halqtest::failure([&] { return digitizer.Configure(1, 2.0); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
}

TEST_F(SamplingTest, ConfigureNotConnectedTracesItsArgumentsAndSendsNothing)
{
    session.state->initialized = false;
    ImpDsaDacChannelSampling dac(&session, dacGroup);
    ImpDsaDioChannelSampling dio(dioGroup, &session);
    EXPECT_EQ(halqtest::failure([&] { return dac.Configure(8, 1.5); }).code, code(0x8004701DU));
    LibDsaDioChannelSampling& lib = dio;
    EXPECT_EQ(halqtest::failure([&] { return lib.Configure(8, 1.5); }).code, code(0x8004701DU));
    // One line for each refused call, in call order, with the arguments already filled in: they
    // are logged before the connection is checked.
    const std::vector<std::string> traces = log.traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "ImpDsaDacChannelSampling::Configure    record_size = 8, sample_rate = 1.5");
    EXPECT_EQ(traces[1], "ImpDigitizerDioChannelSampling::Configure    record_size = 8, sample_rate = 1.5");
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(SamplingTest, DigitizerDelegatesOfTheDioObjectStayEmpty)
{
    ImpDsaDioChannelSampling dio(dioGroup, &session);
    const LibDigitizerDioChannelSampling& digitizer = dio;
    // The object inherits a set of delegates with the same names from each interface. The property
    // tests above work through the LibDsa set, while those of the digitizer interface keep a null
    // owner.
    EXPECT_EQ(digitizer.ClockFrequency.owner, nullptr);
    EXPECT_EQ(digitizer.RecordSize.owner, nullptr);
    EXPECT_EQ(digitizer.SampleRate.owner, nullptr);
    EXPECT_EQ(digitizer.Span.owner, nullptr);
    EXPECT_EQ(digitizer.Prescaler.owner, nullptr);
}

} // namespace
