// The checks every export of the catalogue shares, swept over the rows: each out-pointer the row
// checks, made null in turn, is refused with its own text before the session is looked at; a
// session that is not open gives 0xBFFA1190 from every row; item rows refuse a malformed selector
// before the collection is asked, and first-item rows a range and an empty selection. The calls are built from
// the rows' own argument lists, so a row added later is swept too; which pointers the Parts have
// checked, in which order, is typed here for the rows with more than one.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "HalqDsa.h"
#include "IvicSpies.h"
#include "ivic/FunctionTable.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::kNullPointer;
constexpr ViStatus kBadSession = ivictest::kInvalidSession;
using ivictest::kBadSelector;
using ivictest::kBadRange;
using ivictest::kUnmapped;

// The arguments of one call: valid storage for every pointer, except the checked pointer whose
// turn it is, which is null. Checked pointers are counted in argument order.
class Arguments {
public:
    explicit Arguments(int nullTurn) : nullTurn_(nullTurn) {}

    template <class T>
    T* Checked(const char* name)
    {
        names.push_back(name);
        const bool isNull = static_cast<int>(names.size()) - 1 == nullTurn_;
        return isNull ? nullptr : Store<T>();
    }
    template <class T>
    T* Store()
    {
        auto& cell = cells_.emplace_back();
        static_assert(sizeof(T) <= sizeof(cell.bytes[0]));
        std::memset(cell.bytes, 0, sizeof cell.bytes);
        return reinterpret_cast<T*>(cell.bytes);
    }
    ViChar* Text() { return Store<ViChar>(); }

    std::vector<std::string> names;

private:
    struct Cell {
        alignas(8) ViChar bytes[32][8];
    };
    int nullTurn_;
    std::deque<Cell> cells_;
};

// One C argument (or two, for a size and its buffer) per kind.
#define CAT_ARG(kind, ...) CAT_ARG_##kind(__VA_ARGS__)
#define CAT_ARG_SESSION(name) vi
#define CAT_ARG_SELECTOR(name) selector
#define CAT_ARG_IN_I32(name) ViInt32{0}
#define CAT_ARG_IN_I64(name) ViInt64{0}
#define CAT_ARG_IN_R64(name) ViReal64{0}
#define CAT_ARG_IN_BOOL(name) ViBoolean{0}
#define CAT_ARG_IN_STR(name) static_cast<ViConstString>("x")
#define CAT_ARG_OUT_I32(name) a.Checked<ViInt32>(#name)
#define CAT_ARG_OUT_I64(name) a.Checked<ViInt64>(#name)
#define CAT_ARG_OUT_R64(name) a.Checked<ViReal64>(#name)
#define CAT_ARG_OUT_BOOL(name) a.Checked<ViBoolean>(#name)
#define CAT_ARG_INOUT_I32(name) a.Checked<ViInt32>(#name)
#define CAT_ARG_INOUT_I16(name) a.Checked<ViInt16>(#name)
#define CAT_ARG_TEXT(size, buffer) ViInt32{256}, a.Text()
#define CAT_ARG_TEXT256(buffer) a.Text()
#define CAT_ARG_ARRAY_IN_R64(size, array) ViInt32{4}, a.Store<ViReal64>()
#define CAT_ARG_ARRAY_IN_I32(size, array) ViInt32{4}, a.Store<ViInt32>()
#define CAT_ARG_ARRAY_IN_I16(size, array) ViInt32{4}, a.Store<ViInt16>()
#define CAT_ARG_ARRAY_OUT_R64(size, array, actual) ViInt32{4}, a.Store<ViReal64>(), a.Store<ViInt32>()
#define CAT_ARG_ARRAY_INOUT_I8(size, array) ViInt64{4}, a.Store<ViInt8>()
#define CAT_ARG_ARRAY_INOUT_I16(size, array) ViInt64{4}, a.Store<ViInt16>()
#define CAT_ARG_ARRAY_INOUT_I32(size, array) ViInt64{4}, a.Store<ViInt32>()
#define CAT_ARG_ARRAY_INOUT_R64(size, array) ViInt64{4}, a.Store<ViReal64>()
#define CAT_ARG_ARRAY_INOUT_COUNTED_I8(size, array, actual) ViInt64{4}, a.Store<ViInt8>(), a.Checked<ViInt64>(#actual)
#define CAT_ARG_ARRAY_INOUT_COUNTED_I16(size, array, actual) ViInt64{4}, a.Store<ViInt16>(), a.Checked<ViInt64>(#actual)
#define CAT_ARG_ARRAY_INOUT_COUNTED_I32(size, array, actual) ViInt64{4}, a.Store<ViInt32>(), a.Checked<ViInt64>(#actual)
#define CAT_ARG_ARRAY_INOUT_COUNTED_R64(size, array, actual) ViInt64{4}, a.Store<ViReal64>(), a.Checked<ViInt64>(#actual)
#define CAT_ARG_ARRAY_GET_R64(size, array, actual) ViInt32{4}, a.Store<ViReal64>(), a.Checked<ViInt32>(#actual)
#define CAT_ARG_RECORD_R64(size, array, actual) ViInt32{4}, a.Store<ViReal64>(), a.Checked<ViInt32>(#actual)
#define CAT_ARG_ARRAY_GET_I16(size, array, actual) ViInt32{4}, a.Store<ViInt16>(), a.Checked<ViInt32>(#actual)
#define CAT_ARG_RECORDS_I64(count, array) a.Store<ViInt64>()
#define CAT_ARG_RECORDS_R64(count, array) a.Store<ViReal64>()

struct Row {
    std::string name;
    std::string shape;
    // The call with the given session and selector; the null turn picks the checked pointer that is
    // null (-1: none). Returns the status and the checked pointers' names in argument order.
    std::function<ViStatus(ViSession, ViConstString, int, std::vector<std::string>&)> call;
};

// The braced list evaluates the arguments in order, so the checked pointers are counted in order.
#define CAT_ROW(name, shape, access, Interface, member, args)                                            \
    Row{#name, #shape, [](ViSession vi, ViConstString selector, int turn, std::vector<std::string>& names) { \
            (void)selector;                                                                               \
            Arguments a(turn);                                                                            \
            auto values = std::tuple{HALQ_IVIC_EACH_COMMA(CAT_ARG, args)};                                \
            names = a.names;                                                                              \
            return std::apply(name, values);                                                              \
        }},

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {HALQ_IVIC_Digitizer(CAT_ROW) HALQ_IVIC_Transfer(CAT_ROW)
                                              HALQ_IVIC_LxiSync(CAT_ROW) HALQ_IVIC_System(CAT_ROW)
                                                  HALQ_IVIC_Channel(CAT_ROW)};
    return rows;
}

bool HasSelector(const Row& row) { return row.shape == "E" || row.shape == "F"; }

std::vector<std::string> CheckedNames(const Row& row)
{
    std::vector<std::string> names;
    row.call(VI_NULL, "a", -1, names);
    return names;
}

// The rows whose Parts name more than one checked pointer, with their order.
const std::map<std::string, std::vector<std::string>> kCheckedInOrder = {
    {"HalqDsa_FetchWaveform",
     {"WaveformArrayActualSize", "ActualPoints", "FirstValidPoint", "InitialXOffset", "InitialXTimeSeconds",
      "InitialXTimeFraction", "XIncrement"}},
    {"HalqDsa_ReadWaveform",
     {"WaveformArrayActualSize", "ActualPoints", "FirstValidPoint", "InitialXOffset", "InitialXTimeSeconds",
      "InitialXTimeFraction", "XIncrement"}},
    {"HalqDsa_ReadMeasurement", {"ActualRecords", "DataActualSize", "TimeSecondsActualSize", "TimeFractionActualSize"}},
    {"HalqDsa_MemoryRead", {"ActualRecords", "DataActualSize", "TimeSecondsActualSize", "TimeFractionActualSize"}},
    {"HalqDsa_MemoryReadEx", {"ActualRecords", "DataActualSize", "TimeSecondsActualSize", "TimeFractionActualSize"}},
    {"HalqDsa_GetSystemTime", {"TimeSeconds", "TimeFractional"}},
    {"HalqDsa_IviLxiSync_GetSystemTime", {"TimeSeconds", "TimeFractional"}},
    {"HalqDsa_ReadWaveformReal64",
     {"ActualPoints", "FirstValidPoint", "InitialXOffset", "InitialXTimeSeconds", "InitialXTimeFraction", "XIncrement"}},
    {"HalqDsa_FetchWaveformInt16",
     {"ActualPoints", "FirstValidPoint", "InitialXOffset", "InitialXTimeSeconds", "InitialXTimeFraction", "XIncrement",
      "ScaleFactor", "ScaleOffset"}},
    {"HalqDsa_FetchMultiRecordWaveformInt8",
     {"WaveformArrayActualSize", "ActualRecords", "XIncrement", "ScaleFactor", "ScaleOffset"}},
    {"HalqDsa_FetchMultiRecordWaveformReal64", {"WaveformArrayActualSize", "ActualRecords", "XIncrement"}},
    {"HalqDsa_SelfGetStatus", {"Status"}},
    {"HalqDsa_SelfTestGetStatus", {"Status"}},
    {"HalqDsa_GetLib", {"Val"}},
    {"HalqDsa_ReadTEDS", {"TEDSActualSize"}},
    {"HalqDsa_GetMeasurementFilterCoefficients", {"FilterCoefficientsActualSize"}},
    {"HalqDsa_DacArbitrarySequenceCreate", {"Handle"}},
    {"HalqDsa_MeasureLeadWireResistance", {"LeadWireResistance"}},
    {"HalqDsa_IsIdle", {"Status"}},
    {"HalqDsa_QueryMinWaveformMemory", {"NumSamples"}},
    {"HalqDsa_StorageDeviceGetCustomAttributes", {}},
    {"HalqDsa_TachChannelReadFIFO", {"ActualCounts", "TimeSecondsActualSize", "TimeFractionActualSize"}},
    {"HalqDsa_DacChannelArbitraryWrite", {"ActualSamples"}},
    {"HalqDsa_DacChannelArbitraryGetStatus", {"Status"}},
};

class CatalogueSweep : public testing::Test {
protected:
    ivictest::SpyClasses classes;
};

TEST_F(CatalogueSweep, TheCheckedPointersAreThoseThePartsName)
{
    std::map<std::string, std::vector<std::string>> seen;
    for (const Row& row : Rows())
        seen[row.name] = CheckedNames(row);
    for (const auto& [name, expected] : kCheckedInOrder) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(seen.count(name));
        EXPECT_EQ(seen[name], expected);
    }
}

TEST_F(CatalogueSweep, EachNullPointerIsRefusedWithItsTextBeforeTheSessionIsLookedAt)
{
    int refusals = 0;
    for (const Row& row : Rows()) {
        const std::vector<std::string> names = CheckedNames(row);
        for (size_t turn = 0; turn < names.size(); ++turn) {
            SCOPED_TRACE(testing::Message() << row.name << ", " << names[turn] << " null");
            std::vector<std::string> ignored;
            // Session 0 is open nowhere: a refusal that looked at it first would say so instead.
            EXPECT_EQ(row.call(VI_NULL, "a", static_cast<int>(turn), ignored), kNullPointer);
            const ivictest::Recorded recorded = ivictest::TakeError(VI_NULL);
            EXPECT_EQ(recorded.code, kNullPointer);
            EXPECT_EQ(recorded.text, "Parameter " + names[turn] + " is VI_NULL.");
            ++refusals;
        }
    }
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(classes.driver.answers->AllCalls(), 0);
}

TEST_F(CatalogueSweep, EveryRowOnASessionThatIsNotOpenGivesTheSessionStatus)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP0::127.0.0.1::INSTR"), VI_FALSE, VI_FALSE,
                                      "Simulate=true", &vi),
              VI_SUCCESS);
    ASSERT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> ignored;
        EXPECT_EQ(row.call(vi, "a", -1, ignored), kBadSession);
    }
}

TEST_F(CatalogueSweep, ItemRowsRefuseAMalformedSelectorAndFirstItemRowsARangeOrNoItem)
{
    struct Case {
        const char* selector;
        ViStatus every; // shape E
        ViStatus first; // shape F
    };
    const Case cases[] = {
        {"Channel 1", kBadSelector, kBadSelector},
        {"a,a", kBadSelector, kBadSelector},
        {"ch3-ch1", kBadRange, kBadSelector},
        // Well formed: on to the collection, which the spy driver does not have.
        {"ch1-ch2", kUnmapped, kBadSelector},
        {"[]", VI_SUCCESS, kUnmapped},
    };
    // The spy driver answers no collection, so nothing can reach a member.
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP0::127.0.0.1::INSTR"), VI_FALSE, VI_FALSE,
                                      "Simulate=true", &vi),
              VI_SUCCESS);
    const int opening = classes.driver.answers->AllCalls();
    int swept = 0;
    for (const Row& row : Rows()) {
        if (!HasSelector(row))
            continue;
        ++swept;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << row.name << ", case " << i << " \"" << cases[i].selector << "\"");
            std::vector<std::string> ignored;
            const ViStatus expected = row.shape == "E" ? cases[i].every : cases[i].first;
            EXPECT_EQ(row.call(vi, cases[i].selector, -1, ignored), expected);
            if (row.shape == "F" && std::string(cases[i].selector) == "[]") {
                EXPECT_EQ(ivictest::TakeError(vi).text, "The repeated capability selector names no item.");
            }
        }
    }
    EXPECT_GT(swept, 0);
    EXPECT_EQ(classes.driver.answers->AllCalls(), opening);
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
}

} // namespace

// Whatever refuses a call (the session, a selector, a lookup the spy driver does not answer, an
// item the selector does not name), the failure comes with its own description and its status has
// a message text.
TEST_F(CatalogueSweep, EveryFailureARowReturnsHasItsDescriptionAndAMessageText)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>("TCPIP0::127.0.0.1::INSTR"), VI_FALSE, VI_FALSE,
                                      "Simulate=true", &vi),
              VI_SUCCESS);
    int failures = 0;
    for (const Row& row : Rows()) {
        for (const char* selector : {"a", "ch1-ch2", "[]", "a,a"}) {
            SCOPED_TRACE(testing::Message() << row.name << " \"" << selector << "\"");
            HalqDsa_ClearError(vi);
            std::vector<std::string> ignored;
            const ViStatus status = row.call(vi, selector, -1, ignored);
            if (status >= 0)
                continue;
            ++failures;
            const ivictest::Recorded recorded = ivictest::TakeError(vi);
            EXPECT_EQ(recorded.code, status);
            EXPECT_FALSE(recorded.text.empty());
            ViChar message[256] = {};
            EXPECT_EQ(HalqDsa_error_message(vi, status, message), VI_SUCCESS);
            EXPECT_STRNE(message, "") << "status 0x" << std::hex << static_cast<unsigned>(status);
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS);
}
