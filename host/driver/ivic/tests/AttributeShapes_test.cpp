// The attribute accessors' shapes, on a table of this test over a spy interface reached through a
// lookup and through a collection of three spies: the pointer check before anything else, the first
// item of a fully resolved list for a read, every item up to the first refusal for a write, the
// empty selection, the conversions at their edges, and the text buffer rule with a getter's warning
// kept. Every path gives back every reference it took (checked after each case).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "IvicSpies.h"
#include "ivic/attr/AttributeTable.h"
#include "ivic/tests/IvicStatus.h"

// Drives the attribute dispatchers over a fourteen-row table whose rows lead to spies held by the
// fixture. Get, Set and GetText pick the dispatcher for a value type; the row then reaches a spy
// through QueryAttributeSpy, which hands out the first one, or through ResolveAttributeSpy, which
// turns a selector into a list. The spies keep what was written and answer with a settable
// HRESULT, so a test can compare the caller's status and value with what the member saw. SetUp
// must fill gItems before a dispatcher runs, and TearDown compares the reference counts.
enum SpyModeEnum : int32_t { SpyModeSlow = 1000, SpyModeFast = 1001 };

// Each entry holds a member's name, its typed parameters and the bare argument names. Status has a
// getter and no setter, which is why its table row is R with NONE for the write.
#define HALQ_IVI_ISpyAttributes(M)                  \
    M(get_Number, (LONG * val), (val))              \
    M(put_Number, (LONG val), (val))                \
    M(get_Wide, (LONGLONG * val), (val))            \
    M(put_Wide, (LONGLONG val), (val))              \
    M(get_Level, (double* val), (val))              \
    M(put_Level, (double val), (val))               \
    M(get_Flag, (VARIANT_BOOL * val), (val))        \
    M(put_Flag, (VARIANT_BOOL val), (val))          \
    M(get_Text, (BSTR * val), (val))                \
    M(put_Text, (BSTR val), (val))                  \
    M(get_Mode, (SpyModeEnum * val), (val))         \
    M(put_Mode, (SpyModeEnum val), (val))           \
    M(get_Status, (LONG * val), (val))
HALQ_IVI_INTERFACE(ISpyAttributes, IUnknown, "0E1C7B52-3D8A-4F61-A2E9-5B7C0D4E1F36")

namespace {

// The top bit is clear, so FAILED is false and the spy's Put stores the value, yet the mapped
// status is not VI_SUCCESS. The write test needs exactly this to tell "taken" from "go on to the
// next item".
constexpr HRESULT kWarningHr = static_cast<HRESULT>(0x00044003U); // data may have been lost
constexpr ViStatus kWarning = static_cast<ViStatus>(0x3FFA4003U);
constexpr HRESULT kRefusedHr = static_cast<HRESULT>(0x80044001U);
constexpr ViStatus kRefused = ivictest::kNetworkError;
constexpr ViStatus kNull = ivictest::kNullPointer;
using ivictest::kUnmapped;
using ivictest::kBadSelector;
constexpr ViStatus kUnknownName = static_cast<ViStatus>(0xBFFA0065U);

// One item: the values its properties hold, the HRESULT every member answers (a getter writes its
// output whatever it answers, so a stored failure would show), and what reached it.
class SpyItem final : public ISpyAttributes {
public:
    explicit SpyItem(std::string n) : name(std::move(n)) {}
    HRESULT QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    // Counts without deleting: the fixture owns the spies, so a count that ends too low can still
    // be read in TearDown.
    ULONG Release() override { return static_cast<ULONG>(--count); }

    HRESULT get_Number(LONG* val) override { return Get(val, number); }
    HRESULT put_Number(LONG val) override { return Put(number, val); }
    HRESULT get_Wide(LONGLONG* val) override { return Get(val, wide); }
    HRESULT put_Wide(LONGLONG val) override { return Put(wide, val); }
    HRESULT get_Level(double* val) override { return Get(val, level); }
    HRESULT put_Level(double val) override { return Put(level, val); }
    HRESULT get_Flag(VARIANT_BOOL* val) override { return Get(val, flag); }
    HRESULT put_Flag(VARIANT_BOOL val) override { return Put(flag, val); }
    HRESULT get_Mode(SpyModeEnum* val) override { return Get(val, mode); }
    HRESULT put_Mode(SpyModeEnum val) override { return Put(mode, val); }
    HRESULT get_Status(LONG* val) override { return Get(val, number); }
    HRESULT get_Text(BSTR* val) override
    {
        // No stored text gives a null BSTR, which is not the same as an empty one; the text test
        // expects the null to reach the caller as "".
        ++calls;
        *val = text ? platform::BstrFromUtf8(*text) : nullptr;
        return answer;
    }
    HRESULT put_Text(BSTR val) override
    {
        ++calls;
        // A refusal is counted but leaves the old text. A warning or S_FALSE is not FAILED, so it
        // goes on and stores.
        if (FAILED(answer))
            return answer;
        // A null BSTR is kept as nullopt, so a test can tell it from an empty text. Otherwise the
        // spy holds its own UTF-8 string and does not depend on the caller's BSTR after the call.
        text = val == nullptr ? std::nullopt : std::optional<std::string>(platform::Utf8FromBstr(val));
        return answer;
    }

    std::string name;
    // Starts at 1 for the fixture's own hold; the lookup and the resolver add one for each pointer
    // they hand out.
    std::atomic<int> count{1};
    // Counts reads and writes together, refused ones included.
    int calls = 0;
    // Stays in force until a test sets it again, so loops over cases must set it each time.
    HRESULT answer = S_OK;
    LONG number = 0;
    LONGLONG wide = 0;
    double level = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    SpyModeEnum mode = SpyModeSlow;
    std::optional<std::string> text;

private:
    // T is deduced from both arguments, so a field whose type differs from the property's does not
    // compile. The same holds for Put.
    template <class T>
    HRESULT Get(T* out, T value)
    {
        ++calls;
        *out = value;
        return answer;
    }
    template <class T>
    HRESULT Put(T& field, T value)
    {
        ++calls;
        // Only a failure HRESULT keeps the old value; with kWarningHr the field changes and the
        // warning is still returned.
        if (FAILED(answer))
            return answer;
        field = value;
        return answer;
    }
};

// Global because the lookup and the resolver are free functions whose parameters have no place for
// the fixture. SetUp creates the spies and TearDown deletes them.
SpyItem* gItems[3];
int gReached = 0;  // calls of the lookup or the resolver
int gResolved = 0; // names the resolver looked up

} // namespace

// The driver-level interface is the first spy.
ViStatus QueryAttributeSpy(ViSession, ISpyAttributes** out)
{
    ++gReached;
    // This reference belongs to whoever receives the pointer; if it is not released, the count in
    // TearDown is 2 instead of 1.
    gItems[0]->AddRef();
    *out = gItems[0];
    return VI_SUCCESS;
}

// Names s1, s2 and s3 are the three spies; any other name is refused, as a collection would.
ViStatus ResolveAttributeSpy(ViSession session, ViConstString selector, bool rangesAllowed,
                             halq::ivic::RepCapItems<ISpyAttributes>& items)
{
    ++gReached;
    halq::ivic::RepCapSelector parsed(selector);
    // A malformed selector, or a range where rangesAllowed is false, ends here with the parser's
    // own status, before a name is looked up.
    if (const ViStatus status = parsed.ParseSelector(session, rangesAllowed); status != VI_SUCCESS)
        return status;
    // A selector such as "[]" yields no path: the loop does not run and the result is success with
    // an empty list. What that means is left to the accessor, which fails a read and accepts a
    // write.
    for (const auto& path : parsed.paths()) {
        ++gResolved;
        SpyItem* found = nullptr;
        for (SpyItem* item : gItems)
            if (item->name == path.front())
                found = item;
        // Items found before the bad name stay in the list with their references: "s1,s2,nope"
        // leaves two, which must still be given back although the call fails.
        if (found == nullptr)
            return halq::ivic::SetSessionError(session, kUnknownName, "Unknown name in selector.");
        // Taken before Append, so the list holds a counted pointer for each entry it later lets
        // go.
        found->AddRef();
        items.Append(found);
    }
    return VI_SUCCESS;
}

// ROW(id, name, type, access, interface, property, reach, kind, read, write), as the driver's.
#define HALQ_IVIC_ATTR_Spy(ROW)                                                                              \
    ROW(1, NUMBER, , ViInt32, RW, ISpyAttributes, Number, QueryAttributeSpy, PLAIN, OK, OK)                    \
    ROW(2, ITEM_NUMBER, , ViInt32, RW, ISpyAttributes, Number, ResolveAttributeSpy, PLAIN, OK, OK)             \
    ROW(3, WIDE, , ViInt64, RW, ISpyAttributes, Wide, QueryAttributeSpy, PLAIN, OK, OK)                        \
    ROW(4, ITEM_WIDE, , ViInt64, RW, ISpyAttributes, Wide, ResolveAttributeSpy, PLAIN, OK, OK)                 \
    ROW(5, LEVEL, , ViReal64, RW, ISpyAttributes, Level, QueryAttributeSpy, PLAIN, OK, OK)                     \
    ROW(6, ITEM_FLAG, , ViBoolean, RW, ISpyAttributes, Flag, ResolveAttributeSpy, PLAIN, OK, OK)               \
    ROW(7, TEXT, , ViString, RW, ISpyAttributes, Text, QueryAttributeSpy, PLAIN, OK, OK)                       \
    ROW(8, ITEM_TEXT, , ViString, RW, ISpyAttributes, Text, ResolveAttributeSpy, PLAIN, OK, OK)                \
    ROW(9, ITEM_MODE, , ViInt32, RW, ISpyAttributes, Mode, ResolveAttributeSpy, PLAIN, OK, OK)                 \
    ROW(10, STATUS, , ViInt32, R, ISpyAttributes, Status, QueryAttributeSpy, PLAIN, OK, NONE)                  \
    ROW(11, FLAG_A, , ViBoolean, RW, ISpyAttributes, Flag, QueryAttributeSpy, A, OK, OK)                       \
    ROW(12, FLAG_B, , ViBoolean, RW, ISpyAttributes, Flag, QueryAttributeSpy, B, OK, OK)                       \
    ROW(13, TEXT_C, , ViString, RW, ISpyAttributes, Text, QueryAttributeSpy, C, OK, OK)                        \
    ROW(14, FLAG, , ViBoolean, RW, ISpyAttributes, Flag, QueryAttributeSpy, PLAIN, OK, OK)

// The row list is expanded here and once more for kSpyTable, so a new row reaches both places from
// one line.
HALQ_IVIC_ATTR_Spy(HALQ_IVIC_ATTR_CHECK_ACCESS)

namespace {

using halq::ivic::attr::AttributeType;
using ivictest::TakeError;

// The ids run from 1 to 14 without a gap, so after sorting the index is the id minus one:
// kSpyTable[6] is row 7, TEXT. The assertions below depend on that.
constexpr auto kSpyTable = halq::ivic::attr::SortedById(std::array{HALQ_IVIC_ATTR_Spy(HALQ_IVIC_ATTR_ENTRY)});
// Scalars read through the lookup and the resolver have shapes 1 and 2, texts 5 and 6. Row 11,
// with kind A, has 0 and so shares none of these four.
static_assert(kSpyTable[0].readShape == 1 && kSpyTable[1].readShape == 2 && kSpyTable[6].readShape == 5 &&
              kSpyTable[7].readShape == 6 && kSpyTable[10].readShape == 0);
// The write side in the same order: 3 and 4 for scalars, 7 and 8 for texts. Index 9 is STATUS, the
// one read-only row.
static_assert(kSpyTable[0].writeShape == 3 && kSpyTable[1].writeShape == 4 && kSpyTable[6].writeShape == 7 &&
              kSpyTable[7].writeShape == 8 && !kSpyTable[9].writable);

// V comes from the pointer, so a call with a bare nullptr must name it, as in Get<ViBoolean>. A
// type that is none of the three tested ones is taken as a boolean.
template <class V>
ViStatus Get(ViSession vi, ViConstString name, ViAttr id, V* value)
{
    if constexpr (std::is_same_v<V, ViInt32>)
        return halq::ivic::attr::DispatchGet<AttributeType::Int32>(kSpyTable, vi, name, id, value);
    else if constexpr (std::is_same_v<V, ViInt64>)
        return halq::ivic::attr::DispatchGet<AttributeType::Int64>(kSpyTable, vi, name, id, value);
    else if constexpr (std::is_same_v<V, ViReal64>)
        return halq::ivic::attr::DispatchGet<AttributeType::Real64>(kSpyTable, vi, name, id, value);
    else
        return halq::ivic::attr::DispatchGet<AttributeType::Boolean>(kSpyTable, vi, name, id, value);
}
// V is deduced from the value, so the type written at the call picks the dispatcher: ViInt32{5}
// asks for an Int32 row, ViBoolean{2} for a Boolean one.
template <class V>
ViStatus Set(ViSession vi, ViConstString name, ViAttr id, V value)
{
    if constexpr (std::is_same_v<V, ViInt32>)
        return halq::ivic::attr::DispatchSet<AttributeType::Int32>(kSpyTable, vi, name, id, value);
    else if constexpr (std::is_same_v<V, ViInt64>)
        return halq::ivic::attr::DispatchSet<AttributeType::Int64>(kSpyTable, vi, name, id, value);
    else if constexpr (std::is_same_v<V, ViReal64>)
        return halq::ivic::attr::DispatchSet<AttributeType::Real64>(kSpyTable, vi, name, id, value);
    else if constexpr (std::is_same_v<V, ViBoolean>)
        return halq::ivic::attr::DispatchSet<AttributeType::Boolean>(kSpyTable, vi, name, id, value);
    else
        return halq::ivic::attr::DispatchSet<AttributeType::String>(kSpyTable, vi, name, id, value);
}
// Text needs a size beside its buffer, hence a function apart from Get. A positive result may be
// the size needed: "abcdef" into 4 characters returns 7.
ViStatus GetText(ViSession vi, ViConstString name, ViAttr id, ViInt32 size, ViChar* buffer)
{
    return halq::ivic::attr::DispatchGet<AttributeType::String>(kSpyTable, vi, name, id, size, buffer);
}

class AttributeShapesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The spies are made before the session, since TearDown uses all three pointers and
        // googletest runs it even when the assertion below fails.
        for (int i = 0; i < 3; ++i)
            gItems[i] = new SpyItem("s" + std::to_string(i + 1));
        // These counters are globals and would carry over from the test before.
        gReached = gResolved = 0;
        ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    }
    void TearDown() override
    {
        for (SpyItem*& item : gItems) {
            // 1 is the fixture's own reference; more means one was kept, less means one was
            // released twice. EXPECT lets the loop go on, so the other spies are still checked and
            // deleted.
            EXPECT_EQ(item->count, 1) << item->name << ": every reference given back";
            delete item;
        }
        IviSession_Dispose(vi);
    }
    // Zero-based, while the names start at one: item(0) is "s1".
    SpyItem& item(int i) { return *gItems[i]; }
    int Calls() const { return gItems[0]->calls + gItems[1]->calls + gItems[2]->calls; }

    ViSession vi = VI_NULL;
};

TEST_F(AttributeShapesTest, AScalarReadWithoutAPointerIsRefusedBeforeTheSessionIsUsed)
{
    const ViSession notASession = 0x7777;
    // The text rows 7, 8 and 13 are left out because a null buffer is a legal question for the
    // size, and row 12 because kind B looks at its pointer only after the call.
    for (ViAttr id : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 14u}) {
        SCOPED_TRACE(id);
        ViStatus status = 0;
        // A null pointer carries no type, so the row's own type chooses which Get to call.
        switch (halq::ivic::attr::FindAttribute(kSpyTable, id)->type) {
        case AttributeType::Int32: status = Get<ViInt32>(notASession, "s1", id, nullptr); break;
        case AttributeType::Int64: status = Get<ViInt64>(notASession, "s1", id, nullptr); break;
        case AttributeType::Real64: status = Get<ViReal64>(notASession, "s1", id, nullptr); break;
        default: status = Get<ViBoolean>(notASession, "s1", id, nullptr); break;
        }
        EXPECT_EQ(status, kNull);
        EXPECT_EQ(gReached, 0) << "neither lookup nor resolver ran";
    }
    // Repeated with a real session, because the error text can only be read back from one.
    EXPECT_EQ(Get<ViInt32>(vi, "s1", 2, nullptr), kNull);
    EXPECT_EQ(TakeError(vi).text, "Parameter AttributeValue is VI_NULL.");
    EXPECT_EQ(Calls(), 0);
}

TEST_F(AttributeShapesTest, AReadResolvesEveryNameAndReadsTheFirstItemOnly)
{
    item(0).number = 11;
    item(1).number = 22;
    ViInt32 value = -1;
    // The list order decides, not the order of the spies: s2 comes first, so 22 is read and not
    // 11.
    ASSERT_EQ(Get(vi, "s2, s1", 2, &value), VI_SUCCESS);
    EXPECT_EQ(value, 22);
    EXPECT_EQ(gResolved, 2);
    EXPECT_EQ(item(0).calls, 0);

    // An unknown second name fails the read before any getter runs.
    value = -1;
    EXPECT_EQ(Get(vi, "s1,nope", 2, &value), kUnknownName);
    EXPECT_EQ(value, -1);
    // Still the one call from the first read: s1 was resolved here but its getter did not run.
    EXPECT_EQ(Calls(), 1);

    // Ranges are refused for a read, allowed for a write.
    EXPECT_EQ(Get(vi, "s1-s3", 2, &value), kBadSelector);
    // The range stands for s1, s2 and s3; checking both ends shows that the write went through to
    // the last.
    EXPECT_EQ(Set(vi, "s1-s3", 2, ViInt32{5}), VI_SUCCESS);
    EXPECT_EQ(item(0).number, 5);
    EXPECT_EQ(item(2).number, 5);

    // A driver-level row reaches its one interface whatever the name says, VI_NULL included.
    item(0).number = 9;
    // The cast is needed because a bare nullptr would keep the list from having one element type.
    // The last name is no valid selector, which shows that it is not parsed on this path.
    for (ViConstString name : {static_cast<ViConstString>(nullptr), "s3", "not:a,[selector"}) {
        value = -1;
        EXPECT_EQ(Get(vi, name, 1, &value), VI_SUCCESS);
        EXPECT_EQ(value, 9);
    }
}

TEST_F(AttributeShapesTest, AWriteStopsAtTheFirstItemThatDoesNotTakeTheValue)
{
    struct Case {
        const char* what;
        HRESULT second; // what the second item answers
        ViStatus status;
        // The number each spy should hold after writing 7 over 0. In the refused case the first
        // keeps its 7: earlier writes are not undone.
        LONG first, secondValue, third;
    };
    const Case cases[] = {
        {"all take it", S_OK, VI_SUCCESS, 7, 7, 7},
        {"the second refuses", kRefusedHr, kRefused, 7, 0, 0},
        {"the second warns: taken, but the third is not written", kWarningHr, kWarning, 7, 7, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        // The spies live through all cases, so numbers and answers go back to their start first;
        // the second spy's answer must be set after this loop or it would be lost.
        for (int k = 0; k < 3; ++k) {
            item(k).number = 0;
            item(k).answer = S_OK;
        }
        item(1).answer = c.second;
        EXPECT_EQ(Set(vi, "s1,s2,s3", 2, ViInt32{7}), c.status);
        EXPECT_EQ(item(0).number, c.first);
        EXPECT_EQ(item(1).number, c.secondValue);
        EXPECT_EQ(item(2).number, c.third);
    }
    // A bad name anywhere: nothing written.
    item(1).answer = S_OK;
    item(0).number = 1;
    // The whole selector is resolved before the first write, so s1 keeps its 1 although its name
    // is good.
    EXPECT_EQ(Set(vi, "s1,s2,nope", 2, ViInt32{8}), kUnknownName);
    EXPECT_EQ(item(0).number, 1);
}

TEST_F(AttributeShapesTest, AnEmptySelectionReadsNothingAndWritesNothing)
{
    ViInt32 value = -1;
    // A read of no item has no value to give and fails, leaving -1 in place; the writes below have
    // nothing to do and succeed.
    EXPECT_EQ(Get(vi, "[]", 2, &value), kUnmapped);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(TakeError(vi).text, halq::ivic::kNoItemText);
    ViChar buffer[8] = "*";
    EXPECT_EQ(GetText(vi, "[]", 8, sizeof buffer, buffer), kUnmapped);
    EXPECT_STREQ(buffer, "*");
    EXPECT_EQ(Set(vi, "[]", 2, ViInt32{3}), VI_SUCCESS);
    EXPECT_EQ(Set(vi, "[]", 8, static_cast<ViConstString>("x")), VI_SUCCESS);
    EXPECT_EQ(Calls(), 0);
}

TEST_F(AttributeShapesTest, ValuesCrossAtTheirEdges)
{
    // A boolean's every nonzero 16-bit value is VARIANT_TRUE; it reads back as 1.
    for (ViBoolean written : {ViBoolean{2}, ViBoolean{0x100}, ViBoolean{0xFFFF}}) {
        SCOPED_TRACE(written);
        item(0).flag = VARIANT_FALSE;
        ASSERT_EQ(Set(vi, "s1", 6, written), VI_SUCCESS);
        // VARIANT_TRUE is -1, so passing 2 through unchanged would fail here, and cutting 0x100 to
        // its low byte would give false.
        EXPECT_EQ(item(0).flag, VARIANT_TRUE);
        // 7 is neither boolean, so the 1 expected below must have been stored by the read.
        ViBoolean read = 7;
        ASSERT_EQ(Get(vi, "s1", 6, &read), VI_SUCCESS);
        EXPECT_EQ(read, VI_TRUE);
    }
    // All 64 bits, both ways, through both reaches.
    const ViInt64 wide = static_cast<ViInt64>(0x8000000100000002ULL);
    for (ViAttr id : {3u, 4u}) {
        // Cleared for each row, or the second pass would find the value written by the first. A
        // cut to 32 bits would leave only 2.
        item(0).wide = 0;
        ASSERT_EQ(Set(vi, "s1", id, wide), VI_SUCCESS);
        EXPECT_EQ(item(0).wide, wide);
        ViInt64 read = 0;
        ASSERT_EQ(Get(vi, "s1", id, &read), VI_SUCCESS);
        EXPECT_EQ(read, wide);
    }
    // An enumeration's number outside its members passes unchanged; the member answers for it.
    ASSERT_EQ(Set(vi, "s2", 9, ViInt32{-5}), VI_SUCCESS);
    // The enumeration has int32_t as its fixed underlying type, so it can hold -5 although no
    // member has that value.
    EXPECT_EQ(static_cast<int32_t>(item(1).mode), -5);
    ViInt32 mode = 0;
    ASSERT_EQ(Get(vi, "s2", 9, &mode), VI_SUCCESS);
    EXPECT_EQ(mode, -5);
    // A double unchanged, and a null text as a null BSTR.
    ASSERT_EQ(Set(vi, nullptr, 5, -0.125), VI_SUCCESS);
    EXPECT_EQ(item(0).level, -0.125);
    // Starts with a text so that the null write has something to clear.
    item(0).text = "old";
    ASSERT_EQ(Set(vi, nullptr, 7, static_cast<ViConstString>(nullptr)), VI_SUCCESS);
    EXPECT_FALSE(item(0).text.has_value());
}

TEST_F(AttributeShapesTest, AFailedOrNotQuiteSuccessfulGetterStoresOnlyWhatItsKindAllows)
{
    // The spies write their output whatever they answer: what reaches the caller is the
    // accessor's choice. S_FALSE maps to 0x80000000 (an error status from a success HRESULT).
    struct Case {
        const char* what;
        ViAttr id;
        HRESULT answer;
        ViStatus status;
        bool stored;
    };
    // The plain row and kind A differ on S_FALSE: it is no failure HRESULT, yet its status is
    // negative. The plain row then stores nothing, while kind A stores the value.
    const Case cases[] = {
        {"plain, refused", 14, kRefusedHr, kRefused, false},
        {"plain, warning", 14, kWarningHr, kWarning, true},
        {"plain, S_FALSE", 14, S_FALSE, kUnmapped, false},
        {"kind A, refused", 11, kRefusedHr, kRefused, false},
        {"kind A, S_FALSE: stored all the same", 11, S_FALSE, kUnmapped, true},
        {"kind B, warning", 12, kWarningHr, kWarning, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        // A stored value arrives as 1 and an untouched one stays 7, so the two outcomes cannot be
        // confused.
        item(0).flag = VARIANT_TRUE;
        item(0).answer = c.answer;
        ViBoolean value = 7;
        EXPECT_EQ(Get(vi, nullptr, c.id, &value), c.status);
        EXPECT_EQ(value, c.stored ? VI_TRUE : 7);
    }
    // Kind B looks for its pointer only after the call: 0x80000000 with the pointer's text, or the warning.
    item(0).answer = S_OK;
    // Takes what the cases above recorded, so that the code read after the next call belongs to
    // that call.
    TakeError(vi);
    const int before = item(0).calls;
    EXPECT_EQ(Get<ViBoolean>(vi, nullptr, 12, nullptr), kUnmapped);
    // The getter ran although there was nowhere to put its value, unlike the rows that check the
    // pointer first.
    EXPECT_EQ(item(0).calls, before + 1);
    EXPECT_EQ(TakeError(vi).code, kUnmapped);
    item(0).answer = kWarningHr;
    EXPECT_EQ(Get<ViBoolean>(vi, nullptr, 12, nullptr), kWarning);
}

TEST_F(AttributeShapesTest, TextReadsFollowTheBufferRuleAndKeepAWarning)
{
    struct Case {
        const char* what;
        ViAttr id;
        std::optional<std::string> text;
        HRESULT answer;
        ViInt32 size;
        bool nullBuffer;
        ViStatus status;
        const char* buffer; // afterwards; "*" untouched
    };
    // The size needed counts the terminator: "abcdef" needs 7, and a buffer of 4 gets "abc". A
    // warning or an error takes the place of that size, so the caller is not told of the cut.
    const Case cases[] = {
        {"fits", 7, "abc", S_OK, 8, false, 0, "abc"},
        {"cut: the size needed", 7, "abcdef", S_OK, 4, false, 7, "abc"},
        {"size 0: nothing written", 7, "abc", S_OK, 0, false, 4, "*"},
        {"null buffer", 8, "abc", S_OK, 16, true, 4, "*"},
        {"null BSTR: an empty text", 8, std::nullopt, S_OK, 8, false, 0, ""},
        {"lookup, warning kept, text copied", 7, "abc", kWarningHr, 8, false, kWarning, "abc"},
        {"item, warning kept over the cut", 8, "abcdef", kWarningHr, 4, false, kWarning, "abc"},
        {"refused: untouched", 8, "abc", kRefusedHr, 8, false, kRefused, "*"},
        {"plain, S_FALSE: nothing copied", 7, "abc", S_FALSE, 8, false, kUnmapped, "*"},
        {"kind C, S_FALSE: copied", 13, "abc", S_FALSE, 8, false, kUnmapped, "abc"},
        {"kind C, warning kept over the cut", 13, "abcdef", kWarningHr, 3, false, kWarning, "ab"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        item(0).text = c.text;
        item(0).answer = c.answer;
        ViChar buffer[16];
        std::memset(buffer, '*', sizeof buffer);
        // Ends the fill, so a string comparison stops inside the array even if the accessor wrote
        // nothing.
        buffer[15] = 0;
        EXPECT_EQ(GetText(vi, "s1", c.id, c.size, c.nullBuffer ? nullptr : buffer), c.status);
        // "*" only marks an untouched buffer, which really holds fifteen stars, so the first
        // character is compared instead of the string.
        if (std::strcmp(c.buffer, "*") == 0) {
            EXPECT_EQ(buffer[0], '*');
        } else {
            EXPECT_STREQ(buffer, c.buffer);
        }
    }
    // Through a list, the first item's text.
    item(0).answer = S_OK;
    item(1).text = "second";
    ViChar buffer[16] = {};
    EXPECT_EQ(GetText(vi, "s2,s1", 8, sizeof buffer, buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "second");
}

TEST_F(AttributeShapesTest, TextWritesGiveEachItemItsOwnCopy)
{
    // The é takes two bytes in UTF-8, so a conversion byte by byte would not bring the same text
    // back.
    ASSERT_EQ(Set(vi, "s1,s3", 8, static_cast<ViConstString>("név")), VI_SUCCESS);
    EXPECT_EQ(item(0).text, "név");
    EXPECT_FALSE(item(1).text.has_value());
    EXPECT_EQ(item(2).text, "név");
    item(2).answer = kRefusedHr;
    // The third spy refuses, so the first two have taken "x" and it keeps the text from the write
    // before.
    EXPECT_EQ(Set(vi, "s1-s3", 8, static_cast<ViConstString>("x")), kRefused);
    EXPECT_EQ(item(1).text, "x");
    EXPECT_EQ(item(2).text, "név");
}

} // namespace
