// Texts into caller buffers by the string-buffer rule, caller arrays to SAFEARRAYs and back, with
// the buffers filled with junk first so that a byte written where nothing should be shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "ivic/CallShapes.h"
#include "ivic/Marshalling.h"
#include "ivic/StatusCodes.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using namespace halq::ivic;

using ivictest::kUnmapped;

TEST(Marshalling, TextsFollowTheStringBufferRule)
{
    struct Case {
        const char* text; // null: a null BSTR
        bool nullBuffer;
        ViInt32 size;
        const char* written; // null: nothing written
        ViInt32 result;
    };
    const Case cases[] = {
        {"0123456789", false, 10, "012345678", 11},
        {"0123456789", false, 11, "0123456789", 0},
        {"0123456789", false, 0, nullptr, 11},
        {"", false, 0, nullptr, 1},
        {"0123456789", true, 5, nullptr, 11},
        {nullptr, false, 5, "", 0},
        {"0123456789", false, -1, "0123456789", 0},
        {"0123456789", false, 1, "", 11},
        {"h\xC3\xA9", false, 3, "h\xC3", 4}, // UTF-8 bytes count, and a cut may split a character
        // Texts longer than the runs of ASCII are copied in: cut inside a run, at its end, just fitting.
        {"0123456789abcdefghij", false, 10, "012345678", 21},
        {"0123456789abcdefghij", false, 18, "0123456789abcdefg", 21},
        {"0123456789abcdef\xC3\xA9", false, 18, "0123456789abcdef\xC3", 19},
        {"0123456789abcdef\xC3\xA9", false, 17, "0123456789abcdef", 19},
        {"0123456789abcdefghij", false, 21, "0123456789abcdefghij", 0},
        {"0123456789abcdef\xE2\x82\xAC!", false, 21, "0123456789abcdef\xE2\x82\xAC!", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": size " << c.size);
        const ScopedBstr text(c.text != nullptr ? platform::BstrFromUtf8(c.text) : nullptr);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(CopyBstrToBuffer(text, c.nullBuffer ? nullptr : buffer, c.size), c.result);
        if (c.written == nullptr) {
            EXPECT_EQ(buffer[0], 'x');
        } else {
            EXPECT_STREQ(buffer, c.written);
            EXPECT_EQ(buffer[std::strlen(c.written) + 1], 'x') << "nothing after the NUL";
        }
    }
}

TEST(Marshalling, AnsiToBstrKeepsANullTextNull)
{
    EXPECT_EQ(AnsiToBstr(nullptr).get(), nullptr);
    const ScopedBstr empty = AnsiToBstr("");
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0U);
    EXPECT_EQ(platform::Utf8FromBstr(AnsiToBstr("Channel1").get()), "Channel1");
}

ScopedSafeArray Doubles(ViInt32 count)
{
    std::vector<ViReal64> values(static_cast<size_t>(count));
    for (ViInt32 i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = i + 0.5;
    ScopedSafeArray array;
    EXPECT_EQ(SafeArrayFromReal64Array(array.put(), values.data(), count), VI_SUCCESS);
    return array;
}

TEST(Marshalling, CopiesBackTakeTheSmallerCountAndReportIt)
{
    struct Case {
        ViInt32 driverElements; // -1: a null SAFEARRAY
        ViInt32 callerCount;
        bool nullTarget;
        ViStatus result;
        ViInt32 actual32; // after the 32-bit-count copy (-7: left as it was)
    };
    const Case cases[] = {
        {250, 100, false, VI_SUCCESS, 100},
        {40, 100, false, VI_SUCCESS, 40},
        {-1, 100, false, VI_SUCCESS, 0},
        {40, -3, false, VI_SUCCESS, 0},
        {40, 100, true, kUnmapped, -7},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        ScopedSafeArray array = c.driverElements < 0 ? ScopedSafeArray() : Doubles(c.driverElements);
        std::vector<ViReal64> target(300, -1.0);
        ViInt32 actual = -7;
        EXPECT_EQ(CopySafeArrayToReal64Array(array.get(), c.callerCount, c.nullTarget ? nullptr : target.data(), &actual),
                  c.result);
        EXPECT_EQ(actual, c.actual32);
        for (size_t k = 0; k < target.size(); ++k)
            ASSERT_EQ(target[k], static_cast<ViInt32>(k) < std::max(actual, 0) ? k + 0.5 : -1.0) << "element " << k;
        ViInt32 ignored = 0;
        EXPECT_EQ(CopySafeArrayToReal64Array(array.get(), c.callerCount, target.data(), nullptr), VI_SUCCESS)
            << "a null count pointer is allowed" << ignored;
    }
}

TEST(Marshalling, SixtyFourBitCountsAreStoredOnlyOnSuccessAndNeedTheirPointer)
{
    const ViInt16 source[] = {1, -2, 3, -4};
    ScopedSafeArray array;
    ASSERT_EQ(SafeArrayFromInt16Array(array.put(), source, 4), VI_SUCCESS);
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array.get(), &vt);
    EXPECT_EQ(vt, VT_I2);
    ViInt16 target[8] = {};
    ViInt64 actual = -7;
    EXPECT_EQ(CopySafeArrayToInt16Array(array.get(), 8, target, nullptr), kUnmapped);
    EXPECT_EQ(CopySafeArrayToInt16Array(array.get(), 8, nullptr, &actual), kUnmapped);
    EXPECT_EQ(actual, -7);
    EXPECT_EQ(CopySafeArrayToInt16Array(array.get(), 8, target, &actual), VI_SUCCESS);
    EXPECT_EQ(actual, 4);
    EXPECT_EQ(target[3], -4);
    EXPECT_EQ(target[4], 0);
}

TEST(Marshalling, CreatorsRefuseNullSourcesAndNegativeCountsAndClampWideOnes)
{
    const ViReal64 values[] = {1.5, 2.5};
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayFromReal64ArrayInt64Count(&array, nullptr, 5), VI_SUCCESS);
    EXPECT_EQ(array, nullptr);
    array = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayFromReal64Array(&array, values, -1), VI_SUCCESS);
    EXPECT_EQ(array, nullptr);
    // The clamp decides the element count; 2^31 - 1 elements are not allocated here.
    EXPECT_EQ(ClampArrayCount(ViInt64{1} << 40), INT_MAX);
    EXPECT_EQ(ClampArrayCount(INT_MAX), INT_MAX);
    EXPECT_EQ(ClampArrayCount(ViInt64{INT_MAX} + 1), INT_MAX);
    EXPECT_EQ(ClampArrayCount(5), 5);
}

// A caller's 64-bit size below zero, however far: the waveform array goes in as a null array, and
// neither it nor a per-record array gets a byte back, whatever the member hands out. A size cut to
// its low 32 bits would make -2^32 + 100 a room of 100 elements and INT64_MIN one of none.
constexpr ViInt64 kNegativeSizes[] = {-1, INT_MIN, ViInt64{INT_MIN} - 1, -(ViInt64{1} << 32) + 100, INT64_MIN};

// 16 elements of 1, 2, ... as a member that was passed a null array would hand out.
SAFEARRAY* HandedOut(VARTYPE vt)
{
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, 16);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    auto* bytes = static_cast<unsigned char*>(data);
    const size_t width = SafeArrayGetElemsize(array);
    for (size_t i = 0; i < 16; ++i)
        bytes[i * width] = static_cast<unsigned char>(i + 1);
    SafeArrayUnaccessData(array);
    return array;
}

// The caller's 8 elements, in room for 64 so that a copy past them shows instead of crashing.
struct CallerRoom {
    alignas(8) unsigned char bytes[64 * 8];
    CallerRoom() { std::memset(bytes, 0xA5, sizeof bytes); }
    template <class C>
    C* as()
    {
        return reinterpret_cast<C*>(bytes);
    }
    bool untouched() const { return std::count(std::begin(bytes), std::end(bytes), 0xA5) == sizeof bytes; }
};

// One holder through its call: the SAFEARRAY it gives the member, the member's array put in its
// place, and the copy back.
template <class Holder>
void RunHolder(Holder& holder, VARTYPE vt, const CallerRoom& room)
{
    ASSERT_EQ(holder.Prepare(), VI_SUCCESS);
    SAFEARRAY** slot = std::get<0>(holder.MemberArgs());
    EXPECT_EQ(*slot, nullptr) << "the member gets a null array";
    SafeArrayDestroy(*slot);
    *slot = HandedOut(vt);
    EXPECT_EQ(holder.Copy(), VI_SUCCESS);
    EXPECT_TRUE(room.untouched()) << "a byte was copied into the caller's array";
}

// One kind of holder: the macro that makes it, over the caller's room.
struct Kind {
    const char* what;
    std::function<void(ViInt64, CallerRoom&)> run;
};
#define NEGATIVE_SIZE_ROW(kind, T, vt)                      \
    {#kind, [](ViInt64 n, CallerRoom& r) {                  \
         auto holder = HALQ_IVIC_HOLD_##kind(n, r.as<T>()); \
         RunHolder(holder, vt, r);                          \
     }}
// The counted kinds' count copied must come back 0.
#define NEGATIVE_SIZE_COUNTED_ROW(kind, T, vt)                       \
    {#kind, [](ViInt64 n, CallerRoom& r) {                           \
         ViInt64 actual = -7;                                        \
         auto holder = HALQ_IVIC_HOLD_##kind(n, r.as<T>(), &actual); \
         RunHolder(holder, vt, r);                                   \
         EXPECT_EQ(actual, 0);                                       \
     }}
// The platform's arrays carry 8-byte counts in doubles' width.
const Kind kKinds[] = {
    NEGATIVE_SIZE_ROW(ARRAY_INOUT_I8, ViInt8, VT_I1),
    NEGATIVE_SIZE_ROW(ARRAY_INOUT_I16, ViInt16, VT_I2),
    NEGATIVE_SIZE_ROW(ARRAY_INOUT_I32, ViInt32, VT_I4),
    NEGATIVE_SIZE_ROW(ARRAY_INOUT_R64, ViReal64, VT_R8),
    NEGATIVE_SIZE_COUNTED_ROW(ARRAY_INOUT_COUNTED_I8, ViInt8, VT_I1),
    NEGATIVE_SIZE_COUNTED_ROW(ARRAY_INOUT_COUNTED_I16, ViInt16, VT_I2),
    NEGATIVE_SIZE_COUNTED_ROW(ARRAY_INOUT_COUNTED_I32, ViInt32, VT_I4),
    NEGATIVE_SIZE_COUNTED_ROW(ARRAY_INOUT_COUNTED_R64, ViReal64, VT_R8),
    NEGATIVE_SIZE_ROW(RECORDS_I64, ViInt64, VT_R8),
    NEGATIVE_SIZE_ROW(RECORDS_R64, ViReal64, VT_R8),
};
#undef NEGATIVE_SIZE_ROW
#undef NEGATIVE_SIZE_COUNTED_ROW

TEST(Marshalling, EveryNegativeSizeIsANullArrayAndGetsNothingBack)
{
    for (const ViInt64 size : kNegativeSizes) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        EXPECT_LT(ClampArrayCount(size), 0);
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.what);
            CallerRoom room;
            kind.run(size, room);
        }
    }
}

HRESULT FailingAccess(SAFEARRAY*, void** data)
{
    *data = nullptr;
    return E_UNEXPECTED;
}

TEST(Marshalling, AnArrayWhoseDataCannotBeLockedFailsInsteadOfPassingZeros)
{
    ScopedSafeArray existing = Doubles(3);
    const ArrayDataAccess previous = SetArrayDataAccessForTest(&FailingAccess);
    const ViReal64 values[] = {1.5, 2.5};
    SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayFromReal64Array(&array, values, 2), kUnmapped);
    EXPECT_EQ(array, nullptr);
    ViReal64 target[3] = {};
    ViInt64 actual = -7;
    EXPECT_EQ(CopySafeArrayToInt64Array(existing.get(), 3, reinterpret_cast<ViInt64*>(target), &actual), kUnmapped);
    EXPECT_EQ(actual, -7);
    SetArrayDataAccessForTest(previous);
}

// A member that hands back elements of another width than the caller's array: nothing is copied
// (neither bytes read past the array's end nor doubles taken apart as words), and the copy fails.
TEST(Marshalling, ElementsOfAnotherWidthAreAFailedCopy)
{
    const ViInt16 words[] = {1, -2, 3, -4};
    const ViReal64 doubles[] = {1.5, -2.5};
    ScopedSafeArray narrow, wide;
    ASSERT_EQ(SafeArrayFromInt16Array(narrow.put(), words, 4), VI_SUCCESS);
    ASSERT_EQ(SafeArrayFromReal64Array(wide.put(), doubles, 2), VI_SUCCESS);
    struct Case {
        const char* what;
        std::function<ViStatus(ViInt32*, ViInt64*, unsigned char*)> copy;
        bool narrowCount; // the count is cleared first rather than kept
    };
    const Case cases[] = {
        {"words into doubles",
         [&](ViInt32* n, ViInt64*, unsigned char* t) {
             return CopySafeArrayToReal64Array(narrow.get(), 4, reinterpret_cast<ViReal64*>(t), n);
         },
         true},
        {"words into 64-bit integers",
         [&](ViInt32*, ViInt64* n, unsigned char* t) {
             return CopySafeArrayToInt64Array(narrow.get(), 4, reinterpret_cast<ViInt64*>(t), n);
         },
         false},
        {"doubles into words",
         [&](ViInt32* n, ViInt64*, unsigned char* t) {
             return CopySafeArrayToInt16ArrayInt32Count(wide.get(), 2, reinterpret_cast<ViInt16*>(t), n);
         },
         true},
        {"doubles into 32-bit integers",
         [&](ViInt32*, ViInt64* n, unsigned char* t) {
             return CopySafeArrayToInt32Array(wide.get(), 2, reinterpret_cast<ViInt32*>(t), n);
         },
         false},
        {"doubles into bytes",
         [&](ViInt32*, ViInt64* n, unsigned char* t) {
             return CopySafeArrayToInt8Array(wide.get(), 2, reinterpret_cast<ViInt8*>(t), n);
         },
         false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        alignas(8) unsigned char target[64];
        std::memset(target, 0xA5, sizeof target);
        ViInt32 narrowCount = -7;
        ViInt64 wideCount = -7;
        EXPECT_EQ(cases[i].copy(&narrowCount, &wideCount, target), kUnmapped);
        EXPECT_EQ(std::count(std::begin(target), std::end(target), 0xA5), 64) << "a byte was written";
        if (cases[i].narrowCount)
            EXPECT_EQ(narrowCount, 0);
        else
            EXPECT_EQ(wideCount, -7);
    }
}

} // namespace
