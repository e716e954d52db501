/*
 * Exercises the Automation types that carry data across COM calls: BSTR texts, their conversion to
 * and from UTF-8, and one-dimensional SAFEARRAYs. Two smart pointer aliases, Bstr and Array, free
 * what a test creates even when an assertion leaves it early. The array tests follow one set of
 * rules from several sides: bounds are a count plus a lower bound, a lock blocks resizing and
 * destruction, and elements are copied in and out. Several ownership rules show only as leaks or
 * bad accesses, so a sanitizer build checks more than the assertions do.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/OleAuto.h"

namespace {

struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

struct ArrayDestroy {
    void operator()(SAFEARRAY* array) const
    {
        // SafeArrayDestroy refuses a locked array, so an assertion that fails between lock and
        // unlock would otherwise leak it. unique_ptr does not call its deleter for null, which
        // makes reading cLocks here valid.
        while (array->cLocks != 0)
            SafeArrayUnlock(array);
        SafeArrayDestroy(array);
    }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDestroy>;

TEST(Bstr, LengthPrefixAndTerminator)
{
    // Six code units with a NUL in the middle: a length found by searching for a terminator would
    // be 3, not 6.
    const char16_t text[] = u"abc\0de";
    Bstr value(SysAllocStringLen(text, 6));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(SysStringLen(value.get()), 6u);
    EXPECT_EQ(SysStringByteLen(value.get()), 12u);
    uint32_t prefix = 0;
    // The byte length sits in the four bytes before the text and leaves out the terminator: 6
    // units of 2 bytes make 12. memcpy reads it without assuming anything about alignment or
    // aliasing.
    std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(value.get()) - 4, 4);
    EXPECT_EQ(prefix, 12u);
    EXPECT_EQ(std::u16string(value.get(), 6), std::u16string(text, 6));
    EXPECT_EQ(value.get()[6], u'\0');

    // A null source gives a text of NULs; SysAllocString stops at the first NUL.
    Bstr blank(SysAllocStringLen(nullptr, 3));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank.get()), 3u);
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(blank.get()[i], 0) << i;
    Bstr cut(SysAllocString(text));
    EXPECT_EQ(SysStringLen(cut.get()), 3u);

    // Null is the empty text.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // A length whose byte count does not fit 32 bits is refused, not wrapped.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

TEST(Utf8Conversion, RoundTripsAndReplacesMalformedInput)
{
    // Used in both directions for valid text, but only from UTF-8 to UTF-16 for the malformed
    // rows, since a replacement character cannot be turned back into the bytes it stood for.
    struct Row {
        std::string utf8;
        std::u16string utf16;
    };
    // Covers one- to four-byte forms, a surrogate pair (U+1F600), embedded NULs and the limits
    // U+FFFF and U+10FFFF. Rows with an embedded NUL pass an explicit length, because building a
    // string from a bare literal would stop at the NUL.
    const std::vector<Row> rows = {
        {"", u""},
        {"102!CH1,102!CH2", u"102!CH1,102!CH2"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Runs of ASCII longer than the blocks they are taken in, broken inside and at a block's end.
        {std::string(17, 'a') + "\xC3\xA9" + std::string(16, 'b') + "\xF0\x9F\x98\x80" + std::string(40, 'c'),
         std::u16string(17, u'a') + u"\u00E9" + std::u16string(16, u'b') + u"\U0001F600" + std::u16string(40, u'c')},
        {std::string(16, 'd') + "\xE2\x82\xAC" + std::string(15, 'e') + std::string("\0f", 2),
         std::u16string(16, u'd') + u"\u20AC" + std::u16string(15, u'e') + std::u16string(u"\0f", 2)},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(platform::Utf16FromUtf8(rows[i].utf8), rows[i].utf16);
        EXPECT_EQ(platform::Utf8FromUtf16(rows[i].utf16), rows[i].utf8);
        Bstr text(platform::BstrFromUtf8(rows[i].utf8));
        ASSERT_NE(text, nullptr); // also for the empty text
        EXPECT_EQ(platform::Utf8FromBstr(text.get()), rows[i].utf8);
    }

    const std::u16string r = u"\uFFFD";
    // A sequence cut short gives one replacement for the valid part it had, so E2 82 becomes a
    // single U+FFFD. Where the second byte is already impossible, every byte is replaced by
    // itself: E0 80 AF gives three, because 80 may not follow E0. Literals such as "\xFF" "b" are
    // split because b would otherwise be read as another hexadecimal digit.
    const std::vector<Row> malformed = {
        {"\x80", r},                              // lone continuation
        {"a\xFF" "b", u"a" + r + u"b"},           // never a lead byte
        {"\xC0\xAF", r + r},                      // overlong '/'
        {"\xE0\x80\xAF", r + r + r},              // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},              // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},      // past U+10FFFF
        {"\xE2\x82", r},                          // cut off at the end
        {"\xE2\x82" "A", r + u"A"},               // cut off before an ASCII byte, which is kept
        {"\xF0\x9F\x98", r},                      // cut-off four-byte form
        {std::string(16, 'x') + "\x80" + std::string(20, 'y'), std::u16string(16, u'x') + r + std::u16string(20, u'y')},
    };
    for (size_t i = 0; i < malformed.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "malformed row " << i);
        EXPECT_EQ(platform::Utf16FromUtf8(malformed[i].utf8), malformed[i].utf16);
    }

    // Unpaired surrogates on the UTF-16 side.
    EXPECT_EQ(platform::Utf8FromUtf16(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
    // A low surrogate with nothing before it, then a high surrogate at the end of the text, where
    // there is no next unit to look at.
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::Utf8FromUtf16(std::u16string(16, u'a') + char16_t(0xD800) + std::u16string(16, u'b')),
              std::string(16, 'a') + "\xEF\xBF\xBD" + std::string(16, 'b'));
    EXPECT_EQ(platform::Utf8FromBstr(nullptr), "");
}

TEST(SafeArray, VectorBoundsAndZeroedElements)
{
    struct Row {
        VARTYPE vt;
        ULONG size;
    };
    const std::vector<Row> rows = {{VT_R8, 8}, {VT_I4, 4}, {VT_BSTR, sizeof(BSTR)}, {VT_VARIANT, sizeof(VARIANT)}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        // Five elements from lower bound -2 reach up to -2 + 5 - 1 = 2. A negative lower bound
        // tells a real bounds calculation from one that assumes zero.
        Array array(SafeArrayCreateVector(rows[i].vt, -2, 5));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(SafeArrayGetDim(array.get()), 1u);
        EXPECT_EQ(SafeArrayGetElemsize(array.get()), rows[i].size);
        VARTYPE vt = 0;
        EXPECT_EQ(SafeArrayGetVartype(array.get(), &vt), S_OK);
        EXPECT_EQ(vt, rows[i].vt);
        LONG low = 0, high = 0;
        EXPECT_EQ(SafeArrayGetLBound(array.get(), 1, &low), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array.get(), 1, &high), S_OK);
        EXPECT_EQ(low, -2);
        EXPECT_EQ(high, 2);
        // Dimensions are numbered from 1, so for a vector both 2 and 0 are out of range.
        EXPECT_EQ(SafeArrayGetLBound(array.get(), 2, &low), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetUBound(array.get(), 0, &high), DISP_E_BADINDEX);
        const auto* bytes = static_cast<const unsigned char*>(array->pvData);
        for (size_t b = 0; b < 5 * rows[i].size; ++b)
            ASSERT_EQ(bytes[b], 0) << b;
    }

    // An empty array is valid and not an error: its upper bound is 0 + 0 - 1 = -1, one below the
    // lower bound, so a loop from lower to upper runs zero times.
    Array empty(SafeArrayCreateVector(VT_R8, 0, 0));
    ASSERT_NE(empty, nullptr);
    LONG high = 7;
    EXPECT_EQ(SafeArrayGetUBound(empty.get(), 1, &high), S_OK);
    EXPECT_EQ(high, -1);

    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(7, 0, 1), nullptr);
    // Two dimensions are refused, while the same bounds passed with a dimension count of 1 work
    // and use just the first entry.
    const SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, two), nullptr);
    Array viaCreate(SafeArrayCreate(VT_R8, 1, two));
    ASSERT_NE(viaCreate, nullptr);
    EXPECT_EQ(viaCreate->rgsabound[0].cElements, 2u);
}

TEST(SafeArray, LocksRefuseDestroyAndRedim)
{
    // Held as a raw pointer because the test calls SafeArrayDestroy itself, first expecting
    // refusal and at last success.
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(array, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    // Accessing the data already took one lock, so this one brings the count to 2. SafeArrayUnlock
    // and SafeArrayUnaccessData lower the same count, which is why one of each brings it back to
    // 0.
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(data, array->pvData);
    EXPECT_EQ(array->cLocks, 2u);

    const SAFEARRAYBOUND bigger{8, 0};
    EXPECT_EQ(SafeArrayRedim(array, &bigger), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array->rgsabound[0].cElements, 4u);

    EXPECT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED); // one lock still held
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The extra call must leave the count at 0; cLocks is unsigned, and going below zero would
    // wrap to a huge value and lock the array for good.
    EXPECT_EQ(SafeArrayUnaccessData(array), E_FAIL); // unbalanced
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_EQ(SafeArrayRedim(array, &bigger), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);

    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayAccessData(nullptr, &data), E_INVALIDARG);
}

TEST(SafeArray, RedimKeepsValuesZeroesNewAndFreesRemoved)
{
    Array array(SafeArrayCreateVector(VT_R8, 0, 3));
    ASSERT_NE(array, nullptr);
    auto* values = static_cast<double*>(array->pvData);
    values[0] = 1.5;
    values[1] = -2.0;
    // NaN differs from itself, so it is checked with isnan after the resize.
    values[2] = NAN;

    const SAFEARRAYBOUND grow{1000, 0};
    ASSERT_EQ(SafeArrayRedim(array.get(), &grow), S_OK);
    // Resizing may move the elements, so the pointer is read from pvData again after each call.
    values = static_cast<double*>(array->pvData);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2.0);
    EXPECT_TRUE(std::isnan(values[2]));
    for (int i = 3; i < 1000; ++i)
        ASSERT_EQ(values[i], 0.0) << i;

    // The bounds are written as count, then lower bound: two elements starting at 5 end at 5 + 2 -
    // 1 = 6. Elements keep their position and not their index, so 1.5 moves from index 0 to index
    // 5.
    const SAFEARRAYBOUND shrink{2, 5};
    ASSERT_EQ(SafeArrayRedim(array.get(), &shrink), S_OK);
    values = static_cast<double*>(array->pvData);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2.0);
    LONG low = 0, high = 0;
    SafeArrayGetLBound(array.get(), 1, &low);
    SafeArrayGetUBound(array.get(), 1, &high);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 6);

    // Going through zero elements drops the old values, so growing again must give 0.0 and not
    // bring back 1.5.
    const SAFEARRAYBOUND none{0, 0};
    ASSERT_EQ(SafeArrayRedim(array.get(), &none), S_OK);
    EXPECT_EQ(array->rgsabound[0].cElements, 0u);
    ASSERT_EQ(SafeArrayRedim(array.get(), &grow), S_OK);
    EXPECT_EQ(static_cast<double*>(array->pvData)[0], 0.0);

    // With this flag set even a smaller size is refused, whereas the lent vector in the next test
    // still accepts a shrink.
    array->fFeatures |= FADF_FIXEDSIZE;
    EXPECT_EQ(SafeArrayRedim(array.get(), &shrink), E_INVALIDARG);
    EXPECT_EQ(array->rgsabound[0].cElements, 1000u);

    // Shrinking a BSTR array frees the texts cut off (the leak checker of a sanitizer build
    // reports them otherwise) and keeps the rest.
    Array texts(SafeArrayCreateVector(VT_BSTR, 0, 3));
    for (LONG i = 0; i < 3; ++i) {
        // text is freed at the end of each pass, so the array must hold its own copy for "t0" to
        // be readable later.
        Bstr text(platform::BstrFromUtf8("t" + std::to_string(i)));
        ASSERT_EQ(SafeArrayPutElement(texts.get(), &i, text.get()), S_OK);
    }
    const SAFEARRAYBOUND one{1, 0};
    ASSERT_EQ(SafeArrayRedim(texts.get(), &one), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(static_cast<BSTR*>(texts->pvData)[0]), "t0");
}

// An array lent over the caller's memory: elements read and written in place, a shrink only
// lowers the count, a grow fails with the array as it was, a copy owns its memory, and destroying
// it leaves the memory to the caller (under the sanitizers, a free of the caller's stack array or
// a use of it after a destroy would show).
TEST(SafeArray, ALentVectorLeavesItsMemoryToItsMaker)
{
    double mine[4] = {1, 2, 3, 4};
    // Refused: no memory for four elements, and then an element type that cannot be lent.
    EXPECT_EQ(platform::LendVector(VT_R8, nullptr, 4), nullptr);
    EXPECT_EQ(platform::LendVector(VT_DISPATCH, mine, 4), nullptr);
    Array lent(platform::LendVector(VT_R8, mine, 4));
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->pvData, static_cast<void*>(mine));
    EXPECT_EQ(SafeArrayGetDim(lent.get()), 1u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(lent.get(), &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    LONG index = 2;
    const double seven = 7;
    ASSERT_EQ(SafeArrayPutElement(lent.get(), &index, &seven), S_OK);
    EXPECT_EQ(mine[2], 7);

    const SAFEARRAYBOUND grow{5, 0};
    EXPECT_EQ(SafeArrayRedim(lent.get(), &grow), E_INVALIDARG);
    EXPECT_EQ(lent->rgsabound[0].cElements, 4u);
    EXPECT_EQ(lent->pvData, static_cast<void*>(mine));
    const SAFEARRAYBOUND shrink{3, 0};
    ASSERT_EQ(SafeArrayRedim(lent.get(), &shrink), S_OK);
    EXPECT_EQ(lent->rgsabound[0].cElements, 3u);
    EXPECT_EQ(lent->pvData, static_cast<void*>(mine));

    // The copy comes back through a plain out pointer, which the smart pointer then takes over.
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(lent.get(), &raw), S_OK);
    Array copy(raw);
    EXPECT_NE(copy->pvData, static_cast<void*>(mine));
    EXPECT_EQ(static_cast<double*>(copy->pvData)[2], 7);
    EXPECT_EQ(SafeArrayRedim(copy.get(), &grow), S_OK) << "the copy owns its memory and grows";

    // release gives up ownership first, otherwise the deleter would destroy the array a second
    // time.
    ASSERT_EQ(SafeArrayDestroy(lent.release()), S_OK);
    EXPECT_EQ(mine[0], 1) << "the caller's memory stays the caller's";
    EXPECT_EQ(mine[3], 4);
}

TEST(SafeArray, ElementsByIndexWithinTheBounds)
{
    Array numbers(SafeArrayCreateVector(VT_I4, 10, 2));
    const LONG value = -7;
    // Valid indexes are 10 and 11, so 9 and 12 lie just outside. The last value is the smallest
    // 32-bit number, for which subtracting the lower bound 10 in 32 bits would overflow; it is
    // written as a sum because its digits alone do not fit the type before the sign is applied.
    for (const LONG index : {9L, 12L, -2147483647L - 1}) {
        LONG i = static_cast<LONG>(index);
        EXPECT_EQ(SafeArrayPutElement(numbers.get(), &i, &value), DISP_E_BADINDEX) << index;
        LONG out = 0;
        EXPECT_EQ(SafeArrayGetElement(numbers.get(), &i, &out), DISP_E_BADINDEX) << index;
    }
    LONG index = 11;
    ASSERT_EQ(SafeArrayPutElement(numbers.get(), &index, &value), S_OK);
    LONG out = 0;
    ASSERT_EQ(SafeArrayGetElement(numbers.get(), &index, &out), S_OK);
    EXPECT_EQ(out, -7);
    // Index 11 minus lower bound 10 is slot 1 in the raw data.
    EXPECT_EQ(static_cast<LONG*>(numbers->pvData)[1], -7);

    // BSTR elements are copied in and out; replacing one frees the old text.
    Array texts(SafeArrayCreateVector(VT_BSTR, 0, 2));
    LONG first = 0;
    Bstr a(platform::BstrFromUtf8("first"));
    Bstr b(platform::BstrFromUtf8("second"));
    ASSERT_EQ(SafeArrayPutElement(texts.get(), &first, a.get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(texts.get(), &first, b.get()), S_OK);
    EXPECT_NE(static_cast<BSTR*>(texts->pvData)[0], b.get());
    BSTR copy = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts.get(), &first, &copy), S_OK);
    // held now owns the returned text, so copy can be reused for the next element without losing
    // it.
    Bstr held(copy);
    EXPECT_EQ(platform::Utf8FromBstr(copy), "second");
    EXPECT_NE(copy, static_cast<BSTR*>(texts->pvData)[0]);
    LONG second = 1;
    ASSERT_EQ(SafeArrayGetElement(texts.get(), &second, &copy), S_OK);
    EXPECT_EQ(copy, nullptr); // never set: the empty text

    // VARIANT elements own their BSTR payloads.
    Array variants(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_BSTR;
    in.bstrVal = platform::BstrFromUtf8("held");
    ASSERT_EQ(SafeArrayPutElement(variants.get(), &first, &in), S_OK);
    // Clearing the source before reading back proves that the array holds its own copy of "held".
    VariantClear(&in);
    VARIANT outVariant;
    ASSERT_EQ(SafeArrayGetElement(variants.get(), &first, &outVariant), S_OK);
    EXPECT_EQ(outVariant.vt, VT_BSTR);
    EXPECT_EQ(platform::Utf8FromBstr(outVariant.bstrVal), "held");
    VariantClear(&outVariant);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = 2.5;
    // Storing a number over the BSTR variant has to release the old text and replace both the type
    // tag and the value.
    ASSERT_EQ(SafeArrayPutElement(variants.get(), &first, &number), S_OK);
    EXPECT_EQ(static_cast<VARIANT*>(variants->pvData)[0].vt, VT_R8);
    EXPECT_EQ(static_cast<VARIANT*>(variants->pvData)[0].dblVal, 2.5);
}

} // namespace
