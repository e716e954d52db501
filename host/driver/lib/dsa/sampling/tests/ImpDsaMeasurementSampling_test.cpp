/*
 * Checks how measurement-wide sampling settings are spread over the channels of several modules.
 * BuildAddressGroups takes the channel paths from the session, reads the "sampling/" listing under
 * each base and forms one address group for each setting from the bases that list it. A write then
 * goes to the whole group, and a read succeeds only when its addresses agree. The fixture fills
 * the listings, and Connect builds the groups and sets the connected flag; tests about failing or
 * missing groups call the build themselves or leave it out. A group number of -1 means that no
 * address offers the setting.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/tests/PropertyRowFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"

using halqtest::code;
using halqtest::Listing;
using halqtest::PropertyRow;
using halqtest::TestSession;

namespace {

// Two modules: analog channels on both, one DIO channel with sampling settings, two DAC channels.
const std::string all1 = "http://127.0.0.1/card1/channels/ALL/";
const std::string all2 = "http://127.0.0.2/card1/channels/ALL/";
const std::string dio1 = "http://127.0.0.1/card1/dio/channels/DIO1/";
const std::string dac1 = "http://127.0.0.2/card2/dac/channels/DAC1/";
const std::string dac2 = "http://127.0.0.2/card2/dac/channels/DAC2/";

// A session that answers the channel collections' address lists as a model root does.
class SourceSession : public TestSession, public SamplingChannelSource {
public:
    SamplingChannelPaths GetSamplingChannelPaths() override
    {
        ++asked;
        return paths;
    }
    SamplingChannelPaths paths;
    // Counts the calls, so a test can show that one build asks for the paths once.
    int asked = 0;
};

class MeasurementSamplingTest : public halqtest::PropertyRowFixture<SourceSession> {
protected:
    // The sampling object is created before the paths below are filled in. This works because it
    // asks for them in BuildAddressGroups and not in its constructor.
    MeasurementSamplingTest() : PropertyRowFixture("measurement_sampling"), sampling(&session)
    {
        // The channel dac1 appears twice: alone in the list of first DAC channels, which decides
        // who receives clock writes, and together with dac2 in the full DAC list.
        session.paths = {{dac1}, {all1, all2}, {dio1}, {dac1, dac2}};
        // The first module lists each setting that has a group, plus unknown_entry, which the
        // build has to skip without failing.
        clients->values[all1 + "sampling/"] =
            Listing({"configure", "clock_frequency", "record_size", "sample_rate", "span", "oversample",
                     "prescaler", "multipass", "downsampling_factor", "filter_coefficients", "filter_type",
                     "group_delay", "unknown_entry"});
        // The shorter listings, partly in another order, are what make the groups differ. For
        // example, dac2 offers neither sample_rate nor record_size, yet it joins the prescaler
        // group.
        clients->values[all2 + "sampling/"] = Listing({"record_size", "sample_rate", "clock_frequency"});
        clients->values[dio1 + "sampling/"] = Listing({"configure", "sample_rate", "clock_frequency", "span"});
        clients->values[dac1 + "sampling/"] = Listing({"sample_rate", "clock_frequency"});
        clients->values[dac2 + "sampling/"] = Listing({"clock_frequency", "prescaler"});
    }

    // Builds the groups as Initialize does and marks the session connected.
    void Connect()
    {
        // The build runs while the session is still marked as not connected, so it must not depend
        // on that flag.
        sampling.BuildAddressGroups();
        session.state->initialized = true;
    }

    // A negative number has no group behind it, so it is answered here as an empty list and never
    // reaches the client manager.
    TextList Members(int32_t group) { return group < 0 ? TextList{} : clients->getAddressGroup(group); }

    // Sets `path` under each of `bases` to `value`.
    void Store(const TextList& bases, const std::string& path, const zure::Object& value)
    {
        for (const std::string& base : bases)
            clients->values[base + path] = value;
    }

    // Keeps a pointer to the session of the base fixture, which is constructed before this member
    // and destroyed after it.
    ImpDsaMeasurementSampling sampling;
};

TEST_F(MeasurementSamplingTest, EachEntryGetsExactlyTheAddressesThatListIt)
{
    Connect();
    EXPECT_EQ(session.asked, 1);
    // The listing group holds all bases in the order analog, DIO, DAC, and the groups checked
    // below keep that order.
    EXPECT_EQ(Members(sampling.listingGroup), (TextList{all1, all2, dio1, dac1, dac2}));

    struct Row {
        const char* entry;
        // A pointer to member lets the table name a group once, while its number is read from the
        // object after the build.
        int32_t ImpDigitizerMeasurementSampling::*group;
        TextList members;
    };
    // Membership follows the listings alone. sample_rate is listed by all1, all2, dio1 and dac1
    // but not by dac2, so its group has four members, while configure is listed by all1 and dio1
    // and has two.
    const std::vector<Row> rows = {
        {"configure", &ImpDigitizerMeasurementSampling::configureGroup, {all1, dio1}},
        {"clock_frequency", &ImpDigitizerMeasurementSampling::clockFrequencyGroup, {all1, all2, dio1, dac1, dac2}},
        {"record_size", &ImpDigitizerMeasurementSampling::recordSizeGroup, {all1, all2}},
        {"sample_rate", &ImpDigitizerMeasurementSampling::sampleRateGroup, {all1, all2, dio1, dac1}},
        {"span", &ImpDigitizerMeasurementSampling::spanGroup, {all1, dio1}},
        {"oversample", &ImpDigitizerMeasurementSampling::oversampleGroup, {all1}},
        {"prescaler", &ImpDigitizerMeasurementSampling::prescalerGroup, {all1, dac2}},
        {"multipass", &ImpDigitizerMeasurementSampling::multipassGroup, {all1}},
        {"downsampling_factor", &ImpDigitizerMeasurementSampling::downsamplingFactorGroup, {all1}},
        {"filter_coefficients", &ImpDigitizerMeasurementSampling::filterCoefficientsGroup, {all1}},
        {"filter_type", &ImpDigitizerMeasurementSampling::filterTypeGroup, {all1}},
        {"group_delay", &ImpDigitizerMeasurementSampling::groupDelayGroup, {all1}},
        // Only each module's first DAC channel takes the clock frequency.
        {"clock write", &ImpDigitizerMeasurementSampling::clockFrequencyWriteGroup, {all1, all2, dio1, dac1}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + rows[i].entry);
        EXPECT_EQ(Members(sampling.*rows[i].group), rows[i].members);
    }
}

TEST_F(MeasurementSamplingTest, RebuildResetsGroupsNobodyListsAnyMore)
{
    Connect();
    // Guards the check below: if the group had not existed before the rebuild, finding -1
    // afterwards would prove nothing.
    ASSERT_GE(sampling.multipassGroup, 0);
    clients->values[all1 + "sampling/"] = Listing({"record_size"});
    sampling.BuildAddressGroups();
    // all1 was the only base listing multipass, so its group number falls back to -1 and the old
    // number is not kept. Groups that other bases still list stay: configure shrinks to dio1, and
    // record_size keeps both analog bases.
    EXPECT_EQ(sampling.multipassGroup, -1);
    EXPECT_EQ(Members(sampling.configureGroup), TextList{dio1});
    EXPECT_EQ(Members(sampling.recordSizeGroup), (TextList{all1, all2}));
}

TEST_F(MeasurementSamplingTest, NoChannelsMeansNoReadAndEveryOperationUnsupported)
{
    // With all four lists empty there is no listing address to read, so the build finishes without
    // sending a request.
    session.paths = {};
    Connect();
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_EQ(sampling.listingGroup, -1);
    EXPECT_EQ(sampling.clockFrequencyWriteGroup, -1);

    double real = 7.0;
    EXPECT_EQ(halqtest::failure([&] { return sampling.get_SampleRate(real); }).message,
              "Does not support this class-compliant feature: property SampleRate");
    EXPECT_EQ(real, 7.0);
    int32_t prescaler = 0;
    EXPECT_EQ(halqtest::failure([&] { return sampling.put_Prescaler(prescaler); }).code, code(0x80047012U));
    // The vector keeps its 1.0 because the missing group is noticed before the output is touched.
    // A malformed reply behaves differently: it is found after the old content has been dropped.
    std::vector<double> coefficients{1.0};
    const Corvane::HalqException get =
        halqtest::failure([&] { return sampling.GetFilterCoefficients(coefficients); });
    EXPECT_EQ(get.code, code(0x80047011U));
    EXPECT_EQ(get.message, "Does not support this class-compliant feature: method GetFilterCoefficients.");
    EXPECT_EQ(coefficients, std::vector<double>{1.0});
    EXPECT_EQ(halqtest::failure([&] { return sampling.SetFilterCoefficients({}); }).message,
              "Does not support this class-compliant feature: method SetFilterCoefficients.");
    // Configure has no group check: nothing to send is success.
    EXPECT_EQ(sampling.Configure(1024, 51200.0, true), 0);
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(MeasurementSamplingTest, MalformedListingsFailTheBuild)
{
    struct Case {
        const char* label;
        zure::Object reply;
        // True when the reply should raise BadConversion, false when it should raise BadAccess.
        bool conversion;
    };
    const std::vector<Case> cases = {
        {"not an array", zure::Object(3), false},
        {"not a string", Listing({"span"}), true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        zure::Object reply = cases[i].reply;
        // The second element is written over the listing afterwards, giving an array of "span" and
        // the number 5: the first entry is a valid name and the next is not a string.
        if (cases[i].conversion)
            reply[1] = zure::Object(5);
        clients->values[dio1 + "sampling/"] = reply;
        // The expected exception type depends on the row, while EXPECT_THROW needs it fixed at
        // compile time, so the handlers compare what arrived with the flag.
        try {
            sampling.BuildAddressGroups();
            ADD_FAILURE() << "no exception";
        } catch (const zure::BadConversion&) {
            EXPECT_TRUE(cases[i].conversion);
        } catch (const zure::BadAccess&) {
            EXPECT_FALSE(cases[i].conversion);
        }
        // In the second case "span" was listed by all1 and read from dio1 before the bad element
        // came, yet no span group exists. The listing group does exist, since the reads themselves
        // go through it.
        EXPECT_EQ(sampling.spanGroup, -1);
        EXPECT_NE(sampling.listingGroup, -1);
    }

    // The malformed listing of dio1 is still in the table. Getting BadTransfer here shows that a
    // failed transfer is reported before the contents of the replies are examined.
    clients->statuses[dac2 + "sampling/"] = 500;
    EXPECT_THROW(sampling.BuildAddressGroups(), zure::BadTransfer);
}

TEST_F(MeasurementSamplingTest, RootWithoutChannelListsIsRefused)
{
    // A plain TestSession does not implement SamplingChannelSource, so there is nowhere to get the
    // paths from. The object can still be constructed; the refusal comes from the build.
    TestSession plain;
    ImpDsaMeasurementSampling orphan(&plain);
    try {
        orphan.BuildAddressGroups();
        ADD_FAILURE() << "no exception";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044000U));
    }
}

TEST_F(MeasurementSamplingTest, EveryOperationChecksTheConnectionBeforeTheGroup)
{
    // Groups never built and not connected: the connection failure wins.
    double real = 0;
    EXPECT_EQ(halqtest::failure([&] { return sampling.get_Span(real); }).code, code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] { return sampling.put_ClockFrequency(1.0); }).code, code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] { return sampling.Configure(1, 2.0, false); }).code, code(0x8004701DU));
    std::vector<double> coefficients;
    EXPECT_EQ(halqtest::failure([&] { return sampling.GetFilterCoefficients(coefficients); }).code,
              code(0x8004701DU));
    // The whole log is compared, so each refused call left exactly one line. The class names
    // differ because put_ClockFrequency is handled by ImpDsaMeasurementSampling and the other
    // three by ImpDigitizerMeasurementSampling.
    EXPECT_EQ(log.traces(), (std::vector<std::string>{
                            "ImpDigitizerMeasurementSampling::get_Span    ",
                            "ImpDsaMeasurementSampling::put_ClockFrequency    val = 1",
                            "ImpDigitizerMeasurementSampling::Configure    record_size = 1, sample_rate = 2, "
                            "oversample = false",
                            "ImpDigitizerMeasurementSampling::GetFilterCoefficients    ",
                        }));
}

using Dig = ImpDigitizerMeasurementSampling;
using Lib = LibDsaMeasurementSampling;

// One property with the group its writes go to.
struct GroupRow : PropertyRow {
    // For the clock frequency this is not the group that reads use, so the tests that read treat
    // that row separately.
    int32_t ImpDigitizerMeasurementSampling::*group;
};

std::vector<GroupRow> GroupRows(Lib& sampling)
{
    // Rows made from this table expect one class name in both traces. The second table takes an
    // extra name for the put trace, while its get trace keeps the first.
    const halqtest::PropertyRows<Lib> table(sampling, "sampling/", "ImpDigitizerMeasurementSampling");
    // The facade writes the clock frequency itself.
    const halqtest::PropertyRows<Lib> facade(sampling, "sampling/", "ImpDigitizerMeasurementSampling",
                                             "ImpDsaMeasurementSampling");
    // RecordSize uses 1 << 36 = 68719476736 to go beyond 32 bits. The filter type is logged and
    // sent as its number, 1002 for HalqDsaDecimationFilterMedLatency. Span has an empty trace
    // argument because its write logs no value.
    return {
        {table.Row<double>(&Lib::SampleRate, "SampleRate", "sample_rate", "val = 51200", 51200.0, -1.0),
         &Dig::sampleRateGroup},
        {table.Row<int64_t>(&Lib::RecordSize, "RecordSize", "record_size", "val = 68719476736", int64_t{1} << 36, -1),
         &Dig::recordSizeGroup},
        {table.Row<double>(&Lib::Span, "Span", "span", "", 20000.0, -1.0), &Dig::spanGroup},
        {table.Row<bool>(&Lib::Oversample, "Oversample", "oversample", "val = true", true, false),
         &Dig::oversampleGroup},
        {table.Row<int32_t>(&Lib::Prescaler, "Prescaler", "prescaler", "val = -2", -2, 9), &Dig::prescalerGroup},
        {table.Row<bool>(&Lib::Multipass, "Multipass", "multipass", "val = true", true, false), &Dig::multipassGroup},
        {table.Row<int32_t>(&Lib::DownsamplingFactor, "DownsamplingFactor", "downsampling_factor", "val = 4", 4, 9),
         &Dig::downsamplingFactorGroup},
        {table.Row<HalqDsaDecimationFilterEnum>(&Lib::FilterType, "FilterType", "filter_type", "val = 1002",
                                                HalqDsaDecimationFilterMedLatency, HalqDsaDecimationFilterNone),
         &Dig::filterTypeGroup},
        {table.Row<double>(&Lib::GroupDelay, "GroupDelay", "group_delay", "val = 12.5", 12.5, -1.0),
         &Dig::groupDelayGroup},
        // Reads all five clock addresses, writes the four of the clock write group.
        {facade.Row<double>(&Lib::ClockFrequency, "ClockFrequency", "clock_frequency", "val = 1.31072e+07", 1.31072e7,
                            -1.0),
         &Dig::clockFrequencyWriteGroup},
    };
}

TEST_F(MeasurementSamplingTest, PropertiesWriteTheirGroupAndReadItBack)
{
    Connect();
    const std::vector<GroupRow> rows = GroupRows(sampling);
    for (size_t i = 0; i < rows.size(); ++i) {
        const GroupRow& row = rows[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + row.name);
        clients->puts.clear();
        EXPECT_EQ(row.put(), 0);
        // A write counts as one entry however many addresses it covers. Prescaler, for instance,
        // gives one entry with two URLs, the one under all1 and then the one under dac2.
        ASSERT_EQ(clients->puts.size(), 1u);
        TextList urls;
        for (const std::string& base : Members(sampling.*row.group))
            urls.push_back(base + row.path);
        EXPECT_EQ(clients->puts[0].urls, urls);
        EXPECT_TRUE(clients->puts[0].values[0] == row.sample) << clients->puts[0].values[0].kindName();
        EXPECT_EQ(log.traces().back(), row.putTrace);

        // The write leaves dac2 out but the read includes it. Without a matching value there, the
        // five addresses of the read group would not agree.
        if (std::string(row.name) == "ClockFrequency")
            Store({dac2}, row.path, row.sample);
        zure::Object read;
        EXPECT_EQ(row.get(read), 0);
        EXPECT_TRUE(read == row.sample);
        EXPECT_EQ(log.traces().back(), std::string("ImpDigitizerMeasurementSampling::get_") + row.name + "    ");
    }
}

TEST_F(MeasurementSamplingTest, ReadsRequireEveryAddressOfTheGroupToAgree)
{
    Connect();
    const std::vector<GroupRow> rows = GroupRows(sampling);
    for (size_t i = 0; i < rows.size(); ++i) {
        const GroupRow& row = rows[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + row.name);
        // Reads use the read group, which for the clock frequency also holds DAC2.
        const int32_t readGroup =
            std::string(row.name) == "ClockFrequency" ? sampling.clockFrequencyGroup : sampling.*row.group;
        const TextList members = Members(readGroup);
        Store(members, row.path, row.sample);
        // All members agree until the last one is given a text. In a group of several, such as
        // RecordSize with two, the disagreement is reported as 0x80044050. A group of one, such as
        // Multipass, has nothing to compare, so the text reaches the conversion and gives
        // 0x80044000.
        clients->values[members.back() + row.path] = zure::Object("other");
        zure::Object read;
        const Corvane::HalqException e = halqtest::failure([&] { return row.get(read); });
        if (members.size() > 1) {
            EXPECT_EQ(e.code, code(0x80044050U));
            EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
        } else {
            EXPECT_EQ(e.code, code(0x80044000U));
        }
        EXPECT_FALSE(read == row.sample);
    }
}

TEST_F(MeasurementSamplingTest, UnsupportedReplyNamesTheInterfaceProperty)
{
    Connect();
    const std::vector<GroupRow> rows = GroupRows(sampling);
    for (int status : {404, 405}) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const GroupRow& row = rows[i];
            SCOPED_TRACE(std::string("status ") + std::to_string(status) + " row " + row.name);
            // all1 belongs to the group of each row, so refusing its URL alone is enough to fail
            // both the read and the write, whatever the other members answer.
            clients->statuses = {{all1 + row.path, status}};
            zure::Object read;
            const Corvane::HalqException e = halqtest::failure([&] { return row.get(read); });
            EXPECT_EQ(e.code, code(0x80047012U));
            EXPECT_EQ(e.message, std::string("Does not support this class-compliant feature: property ") + row.name);
            EXPECT_EQ(halqtest::failure([&] { return row.put(); }).message, e.message);
        }
    }
}

TEST_F(MeasurementSamplingTest, ConfigureSendsTheRecordAndOversampleToTheirOwnGroups)
{
    Connect();
    EXPECT_EQ(sampling.Configure(-1, 0.0, true), 0);
    // Two writes are needed because the groups differ: all1 and dio1 take the record, while all1
    // alone offers oversample.
    ASSERT_EQ(clients->puts.size(), 2u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{all1 + "sampling/configure", dio1 + "sampling/configure"}));
    const zure::Object& record = clients->puts[0].values[0];
    ASSERT_EQ(record.kind(), zure::Object::object);
    // Two members, because oversample travels in its own write and must not appear in the record.
    EXPECT_EQ(record.members().size(), 2u);
    EXPECT_TRUE(record.at("record_size") == zure::Object(-1));
    EXPECT_TRUE(record.at("sample_rate") == zure::Object(0.0));
    EXPECT_EQ(clients->puts[1].urls, TextList{all1 + "sampling/oversample"});
    EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(true));
    EXPECT_EQ(log.traces().back(),
              "ImpDigitizerMeasurementSampling::Configure    record_size = -1, sample_rate = 0, oversample = true");

    // One refusing address out of two fails the call, and the message names the method rather than
    // a property.
    clients->statuses = {{dio1 + "sampling/configure", 404}};
    const Corvane::HalqException e = halqtest::failure([&] { return sampling.Configure(8, 1.0, false); });
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
}

TEST_F(MeasurementSamplingTest, FilterCoefficientsTravelAsAnArrayOfReals)
{
    Connect();
    const std::string path = "sampling/filter_coefficients";
    EXPECT_EQ(sampling.SetFilterCoefficients({0.5, 0.25}), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{all1 + path});
    zure::Object expected;
    expected[0] = zure::Object(0.5);
    expected[1] = zure::Object(0.25);
    EXPECT_TRUE(clients->puts[0].values[0] == expected);

    // The variable starts with one element and ends with exactly the two that were sent, so the
    // old content is replaced and not appended to.
    std::vector<double> coefficients{9.0};
    EXPECT_EQ(sampling.GetFilterCoefficients(coefficients), 0);
    EXPECT_EQ(coefficients, (std::vector<double>{0.5, 0.25}));

    // An empty vector is sent as an undefined value, not as an empty array. In the other direction
    // an empty array is accepted, as the first case below shows.
    EXPECT_EQ(sampling.SetFilterCoefficients({}), 0);
    EXPECT_EQ(clients->puts.back().values[0].kind(), zure::Object::undefined);

    struct Case {
        const char* label;
        zure::Object reply;
        int32_t expected;
        // What the caller's vector holds after the call, whether it succeeded or threw.
        std::vector<double> kept;
    };
    zure::Object mixed = expected;
    mixed[1] = zure::Object(3);
    // The vector is emptied first and then filled element by element. The reply of 0.5 and the
    // integer 3 fails at index 1 and leaves 0.5 behind, and a reply that is no array leaves
    // nothing. In no case does the starting 9.0 survive, so a caller cannot count on its old
    // values after a failure.
    const std::vector<Case> cases = {
        {"empty array", Listing({}), 0, {}},
        {"integer element", mixed, code(0x80044000U), {0.5}},
        {"not an array", zure::Object(0.5), code(0x80044000U), {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        clients->values[all1 + path] = cases[i].reply;
        coefficients = {9.0};
        if (cases[i].expected == 0) {
            EXPECT_EQ(sampling.GetFilterCoefficients(coefficients), 0);
        } else {
            EXPECT_EQ(halqtest::failure([&] { return sampling.GetFilterCoefficients(coefficients); }).code,
                      cases[i].expected);
        }
        EXPECT_EQ(coefficients, cases[i].kept);
    }
}

TEST_F(MeasurementSamplingTest, FilterTypeReachesTheCallerOnlyOnSuccess)
{
    Connect();
    // The getter of this interface takes the enum, while the digitizer interface further down
    // takes a plain number.
    Lib& lib = sampling;
    clients->values[all1 + "sampling/filter_type"] = zure::Object(1002);
    HalqDsaDecimationFilterEnum type = HalqDsaDecimationFilterNone;
    EXPECT_EQ(lib.get_FilterType(type), 0);
    EXPECT_EQ(type, HalqDsaDecimationFilterMedLatency);

    // A real number does not convert to the filter type, even though the same getter accepted the
    // integer 1002.
    clients->values[all1 + "sampling/filter_type"] = zure::Object(1.5);
    // Starts from another enumerator than before, so the check below cannot pass because of a
    // value left by the first read.
    type = HalqDsaDecimationFilterLowLatency;
    EXPECT_EQ(halqtest::failure([&] { return lib.get_FilterType(type); }).code, code(0x80044000U));
    EXPECT_EQ(type, HalqDsaDecimationFilterLowLatency);

    // The digitizer side carries the plain number.
    LibDigitizerMeasurementSampling& digitizer = sampling;
    EXPECT_EQ(digitizer.put_FilterType(1003), 0);
    EXPECT_TRUE(clients->puts.back().values[0] == zure::Object(1003));
    EXPECT_EQ(digitizer.FilterType.owner, nullptr);
}

TEST_F(MeasurementSamplingTest, DigitizerSideReachesTheFacadeClockWrite)
{
    Connect();
    LibDigitizerMeasurementSampling& digitizer = sampling;
    // The call is made on the digitizer interface, but the trace names ImpDsaMeasurementSampling.
    // The write therefore uses the clock write group with its four addresses and leaves dac2 out,
    // as a call through the other interface does.
    EXPECT_EQ(digitizer.put_ClockFrequency(2.5e6), 0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls.size(), Members(sampling.clockFrequencyWriteGroup).size());
    EXPECT_EQ(log.traces().back(), "ImpDsaMeasurementSampling::put_ClockFrequency    val = 2.5e+06");
}

} // namespace
