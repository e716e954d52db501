// The one road of the table-made exports, on a table of this test over a spy interface: every
// shape and every kind once. Out-pointers are checked in order before anything else, outputs are
// stored only when the status is not negative, an every-item call stops at a warning, the first
// cut text decides a successful call's result, and nothing thrown gets out.

#include <gtest/gtest.h>

#include <cstring>

#include "IvicSpies.h"
#include "ivic/CallShapes.h"
#include "ivic/tests/IvicStatus.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Calls exports generated from a table and compares what the caller gets with what a spy member
// received. HALQ_IVIC_DEFINE_ROW turns each row of HALQ_IVIC_Spy into a Spy_ function, which gets
// its spy from QuerySpy or a list from ResolveSpy and then calls the named member. A spy's Answers
// object supplies the outputs and the HRESULT and records the inputs as text, so both sides of a
// conversion can be checked. SetUp must fill gSpies before an export is called, and TearDown
// checks that the references came back.
#define HALQ_IVI_ISpyCalls(M)                                                                    \
    M(Plain, (), ())                                                                             \
    M(TakeScalars, (LONG a, LONGLONG b, double c, VARIANT_BOOL d, BSTR e), (a, b, c, d, e))      \
    M(GiveScalars, (LONG* a, LONGLONG* b, double* c, VARIANT_BOOL* d), (a, b, c, d))             \
    M(InOut, (LONG* code, LONG* result), (code, result))                                         \
    M(GiveName, (LONG index, BSTR* name), (index, name))                                         \
    M(GiveTwoTexts, (BSTR* first, BSTR* second), (first, second))                                \
    M(TakeArrays, (SAFEARRAY** doubles, SAFEARRAY** longs), (doubles, longs))                   \
    M(GiveArray, (SAFEARRAY** data), (data))                                                     \
    M(ReadInto, (SAFEARRAY** data, LONGLONG* actual), (data, actual))
HALQ_IVI_INTERFACE(ISpyCalls, IUnknown, "5B0C3E64-7A55-4C1B-9E3D-2F8A6C1D0E71")

namespace {

// The members come from the same list as the interface, so the two cannot drift apart. Tests
// address a member's answer by its name as a string, such as "GiveScalars", which must match the
// list.
class SpyCalls final : public ISpyCalls {
public:
    explicit SpyCalls(std::string n) : name(std::move(n)) {}
    HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    // Does not delete; the fixture does, after reading the count.
    ULONG Release() override { return static_cast<ULONG>(--count); }
    HALQ_IVI_ISpyCalls(IVICTEST_SPY_MEMBER)

    std::shared_ptr<ivictest::Answers> answers = std::make_shared<ivictest::Answers>();
    std::string name;
    std::atomic<int> count{1};
};

SpyCalls* gSpies[3];
// Counted at the start of QuerySpy and ResolveSpy alike, so zero proves that neither was entered,
// not even to fail.
int gResolutions = 0;

} // namespace
#pragma GCC diagnostic pop

ViStatus QuerySpy(ViSession, ISpyCalls** out)
{
    ++gResolutions;
    // The export must release this one; TearDown expects the count to be back at 1.
    gSpies[0]->AddRef();
    *out = gSpies[0];
    return VI_SUCCESS;
}

// Names a, b and c are the three spies; any other name is refused as the driver would.
ViStatus ResolveSpy(ViSession session, ViConstString selector, bool rangesAllowed, halq::ivic::RepCapItems<ISpyCalls>& items)
{
    ++gResolutions;
    halq::ivic::RepCapSelector parsed(selector);
    // Syntax and ranges are judged before names: "a1-a3" fails here when ranges are not allowed,
    // although no spy is called a1.
    if (const ViStatus status = parsed.ParseSelector(session, rangesAllowed); status != VI_SUCCESS)
        return status;
    for (const auto& path : parsed.paths()) {
        SpyCalls* found = nullptr;
        for (SpyCalls* spy : gSpies)
            if (spy->name == path.front())
                found = spy;
        // For "a,x" the reference on a is already in the list when x fails, and it has to be given
        // back on that path too.
        if (found == nullptr)
            return halq::ivic::SetSessionError(session, static_cast<ViStatus>(0xBFFA0065U), "Unknown name in selector.");
        found->AddRef();
        items.Append(found);
    }
    return VI_SUCCESS;
}

// The parameters stand in the export's order, and one entry can stand for several: TEXT is a size
// and a buffer, ARRAY_OUT_R64 a size, the data and the count returned. TEXT256 takes a buffer
// alone. The names matter as well, since the null-pointer message quotes them, as in "Parameter
// Code is VI_NULL."
#define HALQ_IVIC_Spy(ROW)                                                                                        \
    ROW(Spy_Plain, S, QuerySpy, ISpyCalls, Plain, ((SESSION, Vi)))                                                \
    ROW(Spy_TakeScalars, E, ResolveSpy, ISpyCalls, TakeScalars,                                                   \
      ((SESSION, Vi), (SELECTOR, Name), (IN_I32, A), (IN_I64, B), (IN_R64, C), (IN_BOOL, D), (IN_STR, E)))      \
    ROW(Spy_GiveScalars, F, ResolveSpy, ISpyCalls, GiveScalars,                                                   \
      ((SESSION, Vi), (SELECTOR, Name), (OUT_I32, A), (OUT_I64, B), (OUT_R64, C), (OUT_BOOL, D)))               \
    ROW(Spy_InOut, S, QuerySpy, ISpyCalls, InOut, ((SESSION, Vi), (INOUT_I32, Code), (INOUT_I16, Result)))        \
    ROW(Spy_GiveName, N, QuerySpy, ISpyCalls, GiveName, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(Spy_GiveTwoTexts, S, QuerySpy, ISpyCalls, GiveTwoTexts, ((SESSION, Vi), (TEXT256, First), (TEXT, SecondSize, Second))) \
    ROW(Spy_TakeArrays, E, ResolveSpy, ISpyCalls, TakeArrays,                                                   \
      ((SESSION, Vi), (SELECTOR, Name), (ARRAY_IN_R64, DoubleCount, Doubles), (ARRAY_IN_I32, LongCount, Longs))) \
    ROW(Spy_GiveArray, S, QuerySpy, ISpyCalls, GiveArray, ((SESSION, Vi), (ARRAY_OUT_R64, DataSize, Data, ActualSize))) \
    ROW(Spy_ReadInto, F, ResolveSpy, ISpyCalls, ReadInto,                                                       \
      ((SESSION, Vi), (SELECTOR, Name), (ARRAY_INOUT_I16, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints)))
HALQ_IVIC_Spy(HALQ_IVIC_DEFINE_ROW)

namespace {

using ivictest::Answers;
using ivictest::TakeError;

constexpr ViStatus kNull = ivictest::kNullPointer;

class CallShapesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Names the spies "a", "b" and "c", the names the selectors use.
        for (int i = 0; i < 3; ++i)
            gSpies[i] = new SpyCalls(std::string(1, static_cast<char>('a' + i)));
        gResolutions = 0;
        ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    }
    void TearDown() override
    {
        for (SpyCalls*& spy : gSpies) {
            // A count other than 1 means that an export kept a reference or released one too many,
            // also after a failure or an exception.
            EXPECT_EQ(spy->count, 1) << spy->name << ": every reference given back";
            delete spy;
        }
        IviSession_Dispose(vi);
    }
    int Calls() const { return gSpies[0]->answers->AllCalls() + gSpies[1]->answers->AllCalls() + gSpies[2]->answers->AllCalls(); }

    ViSession vi = VI_NULL;
};

TEST_F(CallShapesTest, OutPointersAreCheckedInOrderBeforeAnythingElse)
{
    ViInt32 a = 0;
    ViInt64 b = 0;
    ViReal64 c = 0;
    ViBoolean d = 0;
    ViInt16 result = 0;
    struct Case {
        std::function<ViStatus(ViSession)> call;
        const char* text;
    };
    // The first two cases leave two or more pointers null, and the message must name the earliest:
    // with B and C null it is B, with A and D null it is A.
    const Case cases[] = {
        {[&](ViSession s) { return Spy_GiveScalars(s, "a", &a, nullptr, nullptr, &d); }, "Parameter B is VI_NULL."},
        {[&](ViSession s) { return Spy_GiveScalars(s, "a", nullptr, &b, &c, nullptr); }, "Parameter A is VI_NULL."},
        {[&](ViSession s) { return Spy_GiveScalars(s, "a", &a, &b, &c, nullptr); }, "Parameter D is VI_NULL."},
        {[&](ViSession s) { return Spy_InOut(s, nullptr, &result); }, "Parameter Code is VI_NULL."},
        {[&](ViSession s) { return Spy_InOut(s, &a, nullptr); }, "Parameter Result is VI_NULL."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(cases[i].call(vi), kNull);
        const auto recorded = TakeError(vi);
        EXPECT_EQ(recorded.code, kNull);
        EXPECT_EQ(recorded.text, cases[i].text);
    }
    // The pointers are checked before a spy is even looked for, so a caller's mistake costs no
    // call on the interface.
    EXPECT_EQ(gResolutions, 0) << "no lookup and no resolution";
    EXPECT_EQ(Calls(), 0);
}

TEST_F(CallShapesTest, OutputsAreStoredOnlyWhenTheStatusIsNotNegative)
{
    struct Case {
        HRESULT result;
        ViStatus status;
        bool stored;
    };
    // 0x00047066 has its top bit clear, so it is a warning and its outputs count. S_FALSE is a
    // success HRESULT too, but its status is negative, and the status decides.
    const Case cases[] = {
        {S_OK, VI_SUCCESS, true},
        {0x00047066, 0x3FFA0066, true},
        {static_cast<HRESULT>(0x80044001U), static_cast<ViStatus>(0xBFFA51A7U), false},
        {S_FALSE, static_cast<ViStatus>(0x80000000U), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        gSpies[0]->answers->Set("GiveScalars", Answers::Gives("", -9, cases[i].result));
        // Starting values that differ from the -9 handed out; d starts at 7 because 1 would look
        // like a stored VI_TRUE.
        ViInt32 a = 1;
        ViInt64 b = 1;
        ViReal64 c = 1;
        ViBoolean d = 7;
        EXPECT_EQ(Spy_GiveScalars(vi, "a", &a, &b, &c, &d), cases[i].status);
        EXPECT_EQ(a, cases[i].stored ? -9 : 1);
        EXPECT_EQ(b, cases[i].stored ? -9 : 1);
        EXPECT_EQ(c, cases[i].stored ? -9.0 : 1.0);
        EXPECT_EQ(d, cases[i].stored ? VI_TRUE : 7) << "VARIANT_TRUE arrives as VI_TRUE";
    }
}

TEST_F(CallShapesTest, EveryItemGetsItsOwnTextAndAWarningEndsTheLoop)
{
    // Set on all three spies, because the check below asks whether each one sees the caller's text
    // after another spy has had its turn.
    for (SpyCalls* spy : gSpies) {
        Answers::Answer scribbler;
        scribbler.scribble = true;
        spy->answers->Set("TakeScalars", scribbler);
    }
    // The values sit at edges: 1 << 40 is lost if cut to 32 bits, and 256 has a zero low byte but
    // must still arrive as VARIANT_TRUE, recorded as -1.
    EXPECT_EQ(Spy_TakeScalars(vi, "a,b,c", -5, ViInt64{1} << 40, 2.5, 256, "text"), VI_SUCCESS);
    const std::vector<std::string> inputs{"LONG -5", "I64 1099511627776", "R64 2.500000", "BOOL -1", "BSTR text"};
    for (SpyCalls* spy : gSpies)
        EXPECT_EQ(spy->answers->Inputs(), inputs) << spy->name << " saw the caller's text, not another item's";

    // Despite the helper's name this HRESULT is a warning, not a failure; the loop ends on it all
    // the same.
    gSpies[1]->answers->Set("TakeScalars", Answers::Fails(0x00047066, "warned"));
    EXPECT_EQ(Spy_TakeScalars(vi, "[a,b,c]", 0, 0, 0, 0, nullptr), 0x3FFA0066);
    // The 1 is from the call before this one.
    EXPECT_EQ(gSpies[2]->answers->Calls("TakeScalars"), 1) << "c is not called after b's warning";
    // The null string reaches the member as a null BSTR, not as an empty text.
    EXPECT_EQ(gSpies[0]->answers->Inputs().back(), "BSTR null");
    EXPECT_EQ(TakeError(vi).text, "warned");

    EXPECT_EQ(Spy_TakeScalars(vi, "a,x", 0, 0, 0, 0, ""), static_cast<ViStatus>(0xBFFA0065U));
    // Two calls from before and none from this one: a is a good name, but the whole selector must
    // resolve before the first member call.
    EXPECT_EQ(gSpies[0]->answers->Calls("TakeScalars"), 2) << "no member while the selector fails";
    EXPECT_EQ(Spy_TakeScalars(vi, "  ", 0, 0, 0, 0, ""), VI_SUCCESS) << "no item: nothing to do";
}

TEST_F(CallShapesTest, AFirstItemCallReadsTheFirstItemOnlyAndRefusesRangesAndNoItem)
{
    ViInt32 a = 0;
    ViInt64 b = 0;
    ViReal64 c = 0;
    ViBoolean d = 0;
    // "b" is listed first, so it alone is called, though "a" is the first spy.
    EXPECT_EQ(Spy_GiveScalars(vi, "b,a", &a, &b, &c, &d), VI_SUCCESS);
    EXPECT_EQ(gSpies[1]->answers->Calls("GiveScalars"), 1);
    EXPECT_EQ(gSpies[0]->answers->Calls("GiveScalars"), 0);
    EXPECT_EQ(Spy_GiveScalars(vi, "a1-a3", &a, &b, &c, &d), static_cast<ViStatus>(0xBFFA0066U));
    // A call that must return values cannot succeed without an item, whereas Spy_TakeScalars with
    // a blank selector does.
    EXPECT_EQ(Spy_GiveScalars(vi, "[]", &a, &b, &c, &d), static_cast<ViStatus>(0x80000000U));
    EXPECT_EQ(TakeError(vi).text, "The repeated capability selector names no item.");
    EXPECT_EQ(Calls(), 1);
}

TEST_F(CallShapesTest, InOutValuesAreWidenedAndCutBack)
{
    // 65537 is 0x10001, one more than 16 bits can hold, so the two outputs must come out
    // different.
    gSpies[0]->answers->Set("InOut", Answers::Gives("", 65537));
    ViInt32 code = 5;
    ViInt16 result = -2;
    EXPECT_EQ(Spy_InOut(vi, &code, &result), VI_SUCCESS);
    // The 16-bit -2 is widened with its sign; without it the member would see 65534.
    EXPECT_EQ(gSpies[0]->answers->Inputs(), (std::vector<std::string>{"LONG 5", "LONG -2"}));
    EXPECT_EQ(code, 65537);
    EXPECT_EQ(result, 1) << "the low 16 bits";
}

TEST_F(CallShapesTest, TheFirstCutTextDecidesASuccessfulCallsResult)
{
    struct Case {
        HRESULT result;
        ViInt32 size;
        ViStatus status;
        const char* written; // null: untouched
    };
    // "Channel1" has 8 characters and needs 9 with the terminator. Size 3 keeps "Ch" and returns
    // 9, size 9 fits exactly, and size 0 only asks. A warning or an error is returned in place of
    // the 9.
    const Case cases[] = {
        {S_OK, 3, 9, "Ch"},
        {S_OK, 9, VI_SUCCESS, "Channel1"},
        {S_OK, 0, 9, nullptr},
        {0x00047066, 3, 0x3FFA0066, "Ch"},
        {static_cast<HRESULT>(0x80044001U), 3, static_cast<ViStatus>(0xBFFA51A7U), nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        gSpies[0]->answers->Set("GiveName", Answers::Gives("Channel1", 0, cases[i].result));
        char name[16];
        // Filled without a terminator, so where nothing is written only the first character may be
        // looked at.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(Spy_GiveName(vi, 4, cases[i].size, name), cases[i].status);
        if (cases[i].written == nullptr)
            EXPECT_EQ(name[0], 'x');
        else
            EXPECT_STREQ(name, cases[i].written);
    }
    // Both texts are 300 characters long. The first is cut to 255 and a terminator, the second to
    // 3 and a terminator, and the size reported is 300 plus 1.
    gSpies[0]->answers->Set("GiveTwoTexts", Answers::Gives(std::string(300, 'r')));
    char first[256];
    char second[4];
    EXPECT_EQ(Spy_GiveTwoTexts(vi, first, 4, second), 301) << "the first cut text, though the second is cut too";
    EXPECT_EQ(std::strlen(first), 255U);
    // The cut of the first text does not stop the second from being written.
    EXPECT_STREQ(second, "rrr");
}

// Stands in for the function that opens an array's data, to reach the path where an array was made
// but cannot be filled.
HRESULT FailingAccess(SAFEARRAY*, void** data)
{
    *data = nullptr;
    return E_UNEXPECTED;
}

TEST_F(CallShapesTest, ArraysInAreCopiedForEveryItemAndAnUnlockableOneStopsTheCall)
{
    ViReal64 doubles[] = {1.5, 2.5, 3.5};
    ViInt32 longs[] = {7, 8};
    EXPECT_EQ(Spy_TakeArrays(vi, "a,b", 3, doubles, 2, longs), VI_SUCCESS);
    // The record reads: element type as a VARTYPE (5 for doubles, 3 for 32-bit integers), element
    // count, first and last value.
    for (SpyCalls* spy : {gSpies[0], gSpies[1]})
        EXPECT_EQ(spy->answers->Inputs(), (std::vector<std::string>{"ARRAY 5 3 1.5 3.5", "ARRAY 3 2 7.0 8.0"})) << spy->name;
    // One call covers both ways to a null array: doubles has a count of 3 but no source, longs has
    // a source but a count of -1.
    EXPECT_EQ(Spy_TakeArrays(vi, "c", 3, nullptr, -1, longs), VI_SUCCESS);
    EXPECT_EQ(gSpies[2]->answers->Inputs(), (std::vector<std::string>{"ARRAY null", "ARRAY null"}))
        << "a null source or a negative count give a null array";

    // The replacement applies beyond this fixture, so the old function is put back below. The
    // check between the two must stay an EXPECT: a failed ASSERT would return early and leave it
    // in place.
    const auto previous = halq::ivic::SetArrayDataAccessForTest(&FailingAccess);
    EXPECT_EQ(Spy_TakeArrays(vi, "a", 3, doubles, 2, longs), static_cast<ViStatus>(0x80000000U));
    halq::ivic::SetArrayDataAccessForTest(previous);
    // The one call is from the start of the test; the failed export did not reach the member.
    EXPECT_EQ(gSpies[0]->answers->Calls("TakeArrays"), 1) << "no member with zeros for the caller's values";
}

TEST_F(CallShapesTest, ArraysOutCopyTheSmallerCountAndReportIt)
{
    struct Case {
        LONG given; // elements the member hands out
        HRESULT result;
        ViInt32 size;
        bool nullArray;
        ViStatus status;
        ViInt32 actual; // -7: untouched
    };
    // The count copied is the smaller of given and size: 250 into 100 gives 100, 40 into 100 gives
    // 40. With a null array or an error the count is not written either and stays at -7.
    const Case cases[] = {
        {250, S_OK, 100, false, VI_SUCCESS, 100},
        {40, S_OK, 100, false, VI_SUCCESS, 40},
        {40, S_OK, 100, true, static_cast<ViStatus>(0x80000000U), -7},
        {40, static_cast<HRESULT>(0x80044001U), 100, false, static_cast<ViStatus>(0xBFFA51A7U), -7},
        {40, 0x00047066, 100, false, 0x3FFA0066, 40},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        gSpies[0]->answers->Set("GiveArray", Answers::Gives("", c.given, c.result));
        // Longer than any count in the cases, so a copy past the caller's size of 100 would change
        // a -1.
        std::vector<ViReal64> data(300, -1.0);
        ViInt32 actual = -7;
        EXPECT_EQ(Spy_GiveArray(vi, c.size, c.nullArray ? nullptr : data.data(), &actual), c.status);
        EXPECT_EQ(actual, c.actual);
        // The member fills in 10, 20, 30 and so on, so element k should be (k + 1) * 10 below the
        // count and -1 from there on. The max turns the -7 mark into zero elements.
        for (size_t k = 0; k < data.size(); ++k)
            ASSERT_EQ(data[k], static_cast<ViInt32>(k) < std::max(c.actual, 0) ? (k + 1) * 10.0 : -1.0) << "element " << k;
    }
    EXPECT_EQ(gSpies[0]->answers->Inputs().back(), "ARRAY null") << "the member gets a null array to fill";
}

TEST_F(CallShapesTest, ArraysInOutGoInAndComeBackLimitedToTheCallersSize)
{
    // The member hands back 8 elements, more than the caller's 5.
    gSpies[1]->answers->Set("ReadInto", Answers::Gives("", 8));
    // The 99 lies just past the size passed in and must survive both calls.
    ViInt16 waveform[6] = {1, 2, 3, 4, 5, 99};
    ViInt64 points = 0;
    EXPECT_EQ(Spy_ReadInto(vi, "b", 5, waveform, &points), VI_SUCCESS);
    EXPECT_EQ(gSpies[1]->answers->Inputs().front(), "ARRAY 2 5 1.0 5.0");
    // Comes from the member's own output parameter and is not lowered to the 5 elements copied.
    EXPECT_EQ(points, 8) << "the member's own count";
    EXPECT_EQ(std::vector<ViInt16>(waveform, waveform + 6), (std::vector<ViInt16>{10, 20, 30, 40, 50, 99}))
        << "no further than the caller's size";
    gSpies[1]->answers->Set("ReadInto", Answers::Gives("", 3));
    const ViInt16 fresh[6] = {1, 2, 3, 4, 5, 99};
    // The first call overwrote the array, so it is refilled before the shorter answer.
    std::copy(std::begin(fresh), std::end(fresh), waveform);
    EXPECT_EQ(Spy_ReadInto(vi, "b", 5, waveform, &points), VI_SUCCESS);
    // Only 3 elements come back, and the caller's 4 and 5 stay as they were.
    EXPECT_EQ(std::vector<ViInt16>(waveform, waveform + 6), (std::vector<ViInt16>{10, 20, 30, 4, 5, 99}));
    EXPECT_EQ(points, 3);
}

TEST_F(CallShapesTest, NothingThrownReachesTheCaller)
{
    Answers::Answer noMemory;
    noMemory.throwBadAlloc = true;
    // QuerySpy has taken its reference by the time the member throws, so TearDown also checks that
    // it is released on this path.
    gSpies[0]->answers->Set("Plain", noMemory);
    EXPECT_EQ(Spy_Plain(vi), static_cast<ViStatus>(0xBFFA0056U));
    auto recorded = TakeError(vi);
    EXPECT_EQ(recorded.code, static_cast<ViStatus>(0xBFFA0056U));
    EXPECT_EQ(recorded.text, "Could not allocate necessary memory.");
    // A fresh answer, so that the flag for the allocation failure is not set along with this one.
    Answers::Answer other;
    other.throwOther = true;
    gSpies[0]->answers->Set("Plain", other);
    // An exception that is not an allocation failure gets a general status and text of its own.
    EXPECT_EQ(Spy_Plain(vi), static_cast<ViStatus>(0xBFFA0000U));
    EXPECT_EQ(TakeError(vi).text, "Failure cannot recover.");
}

} // namespace
