/*
 * Checks the OLE automation types (BSTR, VARIANT and SAFEARRAY) for two things: which values
 * convert to what, and who owns the memory and references behind them. Conversions run from a
 * table through sourceOf, VariantChangeType and numberOf. Ownership is checked by counting
 * references on a CountedObject and, under ASan, by leaks and double frees, so the tests must
 * themselves release exactly what they hold. Bstr and VariantHolder do that at the end of a scope;
 * plain VARIANT locals are cleared by hand where they own something.
 */
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CountedObject.h"
#include "platform/OleAuto.h"
#include "platform/Text.h"

namespace {

using platform::testing::CountedObject;

// A BSTR has to go back through SysFreeString, as its pointer is not one that delete or free could
// take.
struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

// Clears its VARIANT at the end of the scope. Assigning to the fields takes no reference, so a
// test that stores an interface pointer must call AddRef itself.
struct VariantHolder {
    VARIANT value;
    VariantHolder() { VariantInit(&value); }
    ~VariantHolder() { VariantClear(&value); }
};

// The returned VARIANT owns its text, so the caller must clear it or convert it in place.
VARIANT textVariant(const char* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = platform::BstrFromUtf8(text);
    return v;
}

TEST(BstrBoundary, NarrowTextEndsAtItsFirstNul)
{
    // The length of 7 keeps the inner NUL and what follows it, which a bare literal would lose.
    const std::string withNul("abc\0def", 7);
    Bstr cut(platform::BstrFromNarrow(withNul));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(SysStringLen(cut.get()), 3u);
    EXPECT_EQ(platform::Utf8FromBstr(cut.get()), "abc");

    // The landed converter keeps the NUL; only the boundary form drops the rest.
    Bstr kept(platform::BstrFromUtf8(withNul));
    EXPECT_EQ(SysStringLen(kept.get()), 7u);

    // The NUL comes first, so the cut leaves nothing; the result must still be an allocated empty
    // string and not null.
    Bstr leading(platform::BstrFromNarrow(std::string("\0x", 2)));
    ASSERT_NE(leading, nullptr); // allocated, empty
    EXPECT_EQ(SysStringLen(leading.get()), 0u);

    // Six UTF-8 bytes turn into four UTF-16 units, which shows the boundary form decodes the text
    // instead of widening byte by byte.
    Bstr plain(platform::BstrFromNarrow("Gr\xC3\xBC\xC3\x9F"));
    EXPECT_EQ(std::u16string(plain.get(), SysStringLen(plain.get())), u"Grüß");
}

// One conversion: either number or text feeds the source, depending on from. Where result is a
// failure, expected is not looked at.
struct ChangeRow {
    VARTYPE from;
    double number;       // I4, R8 and BOOL sources
    const char* text;    // BSTR sources
    VARTYPE to;
    HRESULT result;
    double expected;     // the value read back as a number (BOOL as -1/0)
};

// For a BSTR row the result owns a new string, so it must be cleared after use.
VARIANT sourceOf(const ChangeRow& row)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = row.from;
    switch (row.from) {
    case VT_I4: v.lVal = static_cast<LONG>(row.number); break;
    case VT_R8: v.dblVal = row.number; break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(row.number); break;
    case VT_BSTR: v.bstrVal = platform::BstrFromUtf8(row.text); break;
    default: break;
    }
    return v;
}

double numberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal;
    // NaN equals nothing, not even itself, so a result of an unforeseen kind fails the comparison.
    default: return std::nan("");
    }
}

TEST(VariantChangeType, ConversionTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round to the even neighbour, and the range is checked after rounding: 2147483647.5
    // becomes 2147483648 and overflows, while -2147483648.5 becomes -2147483648 and fits. A
    // conversion to BOOL tests for nonzero without rounding first, so 0.25 is true. Text goes
    // through the number grammar, here with spaces around it allowed, and then follows the same
    // rules: "2.5" gives 2 as an integer.
    const ChangeRow rows[] = {
        {VT_I4, 7, nullptr, VT_R8, S_OK, 7},
        {VT_I4, 0, nullptr, VT_BOOL, S_OK, VARIANT_FALSE},
        {VT_I4, -3, nullptr, VT_BOOL, S_OK, VARIANT_TRUE},
        {VT_R8, 2.5, nullptr, VT_I4, S_OK, 2},     // half to even
        {VT_R8, 3.5, nullptr, VT_I4, S_OK, 4},
        {VT_R8, -2.5, nullptr, VT_I4, S_OK, -2},
        {VT_R8, 2.4999, nullptr, VT_I4, S_OK, 2},
        {VT_R8, 2147483647.4, nullptr, VT_I4, S_OK, 2147483647},
        {VT_R8, 2147483647.5, nullptr, VT_I4, DISP_E_OVERFLOW, 0},
        {VT_R8, -2147483648.5, nullptr, VT_I4, S_OK, -2147483648.0}, // even neighbour is in range
        {VT_R8, -2147483649.0, nullptr, VT_I4, DISP_E_OVERFLOW, 0},
        {VT_R8, nan, nullptr, VT_I4, DISP_E_OVERFLOW, 0},
        {VT_R8, 0.25, nullptr, VT_BOOL, S_OK, VARIANT_TRUE},
        {VT_R8, 0.0, nullptr, VT_BOOL, S_OK, VARIANT_FALSE},
        {VT_BOOL, VARIANT_TRUE, nullptr, VT_I4, S_OK, -1},
        {VT_BOOL, VARIANT_TRUE, nullptr, VT_R8, S_OK, -1},
        {VT_BOOL, 5, nullptr, VT_BOOL, S_OK, 5}, // same kind: a copy, unchanged
        {VT_BSTR, 0, "42", VT_I4, S_OK, 42},
        {VT_BSTR, 0, " -17 ", VT_I4, S_OK, -17},
        {VT_BSTR, 0, "2.5", VT_I4, S_OK, 2},
        {VT_BSTR, 0, "+1e3", VT_R8, S_OK, 1000},
        {VT_BSTR, 0, "1.5e-3", VT_R8, S_OK, 0.0015},
        {VT_BSTR, 0, "1,5", VT_R8, DISP_E_TYPEMISMATCH, 0}, // C locale: the point only
        {VT_BSTR, 0, "12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {VT_BSTR, 0, "", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {VT_BSTR, 0, "0x10", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {VT_BSTR, 0, "inf", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {VT_BSTR, 0, "nan", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {VT_BSTR, 0, "1e400", VT_R8, DISP_E_OVERFLOW, 0},
        {VT_BSTR, 0, "3000000000", VT_I4, DISP_E_OVERFLOW, 0},
        {VT_BSTR, 0, "TRUE", VT_BOOL, S_OK, VARIANT_TRUE},
        {VT_BSTR, 0, "fAlSe", VT_BOOL, S_OK, VARIANT_FALSE},
        {VT_BSTR, 0, "true", VT_I4, DISP_E_TYPEMISMATCH, 0}, // words only for BOOL
        {VT_BSTR, 0, "0.0", VT_BOOL, S_OK, VARIANT_FALSE},
        {VT_BSTR, 0, "-2", VT_BOOL, S_OK, VARIANT_TRUE},
        {VT_BSTR, 0, "yes", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
        {VT_I4, 1, nullptr, VT_BSTR, DISP_E_TYPEMISMATCH, 0}, // no conversion to text
        {VT_I4, 1, nullptr, VT_I2, DISP_E_TYPEMISMATCH, 0},
    };
    int index = 0;
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << index++ << ": from " << row.from << " "
                                        << (row.text ? row.text : std::to_string(row.number)) << " to " << row.to);
        VARIANT source = sourceOf(row);
        VARIANT target;
        VariantInit(&target);
        // The target starts as a recognisable integer, so the failure rows can prove that neither
        // its kind nor its value was touched.
        target.vt = VT_I4;
        target.lVal = 99;
        EXPECT_EQ(VariantChangeType(&target, &source, 0, row.to), row.result);
        if (row.result == S_OK) {
            EXPECT_EQ(target.vt, row.to);
            EXPECT_EQ(numberOf(target), row.expected);
        } else {
            EXPECT_EQ(target.vt, VT_I4); // untouched on failure
            EXPECT_EQ(target.lVal, 99);
        }
        // Frees the text of the BSTR rows; for the numeric kinds there is nothing to free.
        VariantClear(&source);
        VariantClear(&target);
    }
}

TEST(VariantChangeType, InPlaceAndByReference)
{
    VARIANT value = textVariant("12");
    // Source and target are the same object, so the text must be read before it is freed and the
    // number stored only after that.
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_R8), S_OK); // the text is freed (ASan)
    EXPECT_EQ(value.vt, VT_R8);
    EXPECT_EQ(value.dblVal, 12.0);

    double held = 4.5;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_R8 | VT_BYREF;
    // The VARIANT only points at held. The conversion follows the pointer, and 4.5 rounds to the
    // even 4.
    reference.pdblVal = &held;
    VARIANT target;
    VariantInit(&target);
    ASSERT_EQ(VariantChangeType(&target, &reference, 0, VT_I4), S_OK);
    EXPECT_EQ(target.lVal, 4);
}

TEST(VariantChangeType, IgnoresTheProcessLocale)
{
    // Where a comma locale is installed, parsing must still take the point (and refuse the comma).
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // If this locale is not installed, setlocale changes nothing and the checks below run under
    // the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    VARIANT value = textVariant("1.25");
    VARIANT target;
    VariantInit(&target);
    EXPECT_EQ(VariantChangeType(&target, &value, 0, VT_R8), S_OK);
    // A parser that followed a comma locale would stop at the point and yield 1, or refuse the
    // text.
    EXPECT_EQ(target.dblVal, 1.25);
    EXPECT_EQ(platform::FormatC("%.2f", 1.25), "1.25");
    VariantClear(&value);
    // The locale belongs to the whole process, so leaving it changed would affect the tests that
    // run later.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(Variant, ReferencesArraysAndTextsAreOwnedOnce)
{
    std::atomic<int> destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    {
        VariantHolder unknown;
        unknown.value.vt = VT_UNKNOWN;
        unknown.value.punkVal = object;
        object->AddRef(); // the VARIANT's reference
        VariantHolder copy;
        ASSERT_EQ(VariantCopy(&copy.value, &unknown.value), S_OK);
        // Three references: the one the test was given by new, the one added by hand for the first
        // VARIANT, and the one VariantCopy took for itself.
        EXPECT_EQ(object->count, 3);
        // A dispatch pointer is held and released through its IUnknown members.
        VariantHolder dispatch;
        dispatch.value.vt = VT_DISPATCH;
        dispatch.value.punkVal = object;
        object->AddRef();
        EXPECT_EQ(object->count, 4);
    }
    // The three holders have released theirs at the end of the scope, leaving only the test's own
    // reference.
    EXPECT_EQ(object->count, 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);

    // An array VARIANT owns a deep copy; a by-reference one owns nothing.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(texts, nullptr);
    LONG index = 1;
    Bstr word(platform::BstrFromUtf8("two"));
    // The array stores a copy of the string, so word still frees its own. Element 0 is never set
    // and stays null.
    ASSERT_EQ(SafeArrayPutElement(texts, &index, word.get()), S_OK);
    VariantHolder array;
    array.value.vt = VT_ARRAY | VT_BSTR;
    // From here on the holder owns the array, and the test must not destroy it as well.
    array.value.parray = texts;
    VariantHolder arrayCopy;
    ASSERT_EQ(VariantCopy(&arrayCopy.value, &array.value), S_OK);
    ASSERT_NE(arrayCopy.value.parray, texts);
    BSTR back = nullptr;
    ASSERT_EQ(SafeArrayGetElement(arrayCopy.value.parray, &index, &back), S_OK);
    EXPECT_EQ(platform::Utf8FromBstr(back), "two");
    // SafeArrayGetElement hands out a fresh copy of the string, which the caller has to free.
    SysFreeString(back);

    SAFEARRAY* referenced = texts;
    VariantHolder byReference;
    byReference.value.vt = VT_ARRAY | VT_BSTR | VT_BYREF;
    // Points to a local variable that holds the array pointer; clearing this VARIANT must leave
    // both the variable and the array alone.
    byReference.value.pparray = &referenced;
    EXPECT_EQ(VariantClear(&byReference.value), S_OK);
    EXPECT_EQ(SafeArrayGetDim(texts), 1u); // still alive: freed once, by `array`

    // A locked array is not freed and the VARIANT keeps it.
    SafeArrayLock(texts);
    EXPECT_EQ(VariantClear(&array.value), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array.value.parray, texts);
    // Without the unlock, the holder's own clear at the end of the scope would be refused too and
    // the array would leak.
    SafeArrayUnlock(texts);
}

TEST(Variant, KindsAccepted)
{
    struct Row {
        VARTYPE vt;
        bool valid;
    };
    // A VARIANT may hold another only by reference or as array elements, so VT_VARIANT alone is
    // refused. VT_NULL has no value, so there is nothing a reference to it could point at.
    const Row rows[] = {
        {VT_NULL, true}, {VT_I1, true}, {VT_UI1, true}, {VT_I2, true}, {VT_UI2, true}, {VT_UI4, true},
        {VT_INT, true}, {VT_I8, true}, {VT_UI8, true}, {VT_R4, true}, {VT_BOOL, true},
        {VT_VARIANT | VT_BYREF, true}, {VT_I2 | VT_ARRAY, true}, {VT_VARIANT | VT_ARRAY, true},
        {VT_VARIANT, false}, {VT_NULL | VT_BYREF, false}, {7, false}, {VT_I4 | 0x8000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "vt " << row.vt);
        VARIANT source;
        VariantInit(&source);
        source.vt = row.vt;
        source.byref = nullptr; // null array and reference payloads are allowed
        VARIANT copy;
        VariantInit(&copy);
        EXPECT_EQ(VariantCopy(&copy, &source), row.valid ? S_OK : E_INVALIDARG);
        // Clear checks the kind just as copy does, so an unknown one is reported and not silently
        // reset.
        EXPECT_EQ(VariantClear(&source), row.valid ? S_OK : E_INVALIDARG);
        VariantClear(&copy);
    }
}

TEST(SafeArray, SmallIntegerKindsAndCountLimit)
{
    struct Row {
        VARTYPE vt;
        UINT size;
    };
    for (const Row row : {Row{VT_I1, 1}, Row{VT_UI1, 1}, Row{VT_I2, 2}}) {
        SCOPED_TRACE(testing::Message() << "vt " << row.vt);
        // Three elements from a lower bound of -1 have the indexes -1, 0 and 1, so 1 is the last
        // valid one and 2 is already outside.
        SAFEARRAY* array = SafeArrayCreateVector(row.vt, -1, 3);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(array), row.size);
        LONG index = 1;
        const int16_t value = -2; // the low bytes suffice for the one-byte kinds
        ASSERT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
        int16_t back = 0;
        ASSERT_EQ(SafeArrayGetElement(array, &index, &back), S_OK);
        // Compares only as many bytes as the element has; for the one-byte kinds the upper half of
        // back was never written.
        EXPECT_EQ(std::memcmp(&back, &value, row.size), 0);
        index = 2;
        EXPECT_EQ(SafeArrayPutElement(array, &index, &value), DISP_E_BADINDEX);
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
        // The copy must keep the lower bound of -1, or index 1 would name a different element.
        index = 1;
        back = 0;
        ASSERT_EQ(SafeArrayGetElement(copy, &index, &back), S_OK);
        EXPECT_EQ(std::memcmp(&back, &value, row.size), 0);
        SafeArrayDestroy(copy);
        SafeArrayDestroy(array);
    }
    // A count beyond LONG cannot be indexed from a LONG bound: refused, not allocated.
    EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0, 0x80000000u), nullptr);
    // A resize has to obey the same limit as creation: 0x80000000 is one more than the largest
    // LONG.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 1);
    const SAFEARRAYBOUND huge{0x80000000u, 0};
    EXPECT_EQ(SafeArrayRedim(bytes, &huge), E_INVALIDARG);
    // The refused resize leaves the array at its old size, so it can still be used and destroyed.
    EXPECT_EQ(bytes->rgsabound[0].cElements, 1u);
    SafeArrayDestroy(bytes);
}

TEST(SafeArray, VariantArrayOfNewKindsIsFreedWhole)
{
    // Under ASan a leak or double free of any element fails the run.
    std::atomic<int> destroyed = 0;
    auto* object = new CountedObject(&destroyed);
    // The four elements differ in what they own: an object reference, an inner array, a text, and
    // a plain number that owns nothing.
    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 4);
    ASSERT_NE(values, nullptr);
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_UNKNOWN;
    element.punkVal = object; // PutElement copies: adds its own reference
    LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(values, &index, &element), S_OK);
    // One reference is the test's and one the array's. The local element merely borrowed the
    // test's, so it is not cleared; clearing it would release a reference it never added.
    EXPECT_EQ(object->count, 2);
    VARIANT nested;
    VariantInit(&nested);
    nested.vt = VT_ARRAY | VT_I2;
    nested.parray = SafeArrayCreateVector(VT_I2, 0, 8);
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(values, &index, &nested), S_OK);
    // The array holds its own deep copy, so the local one with its inner array is freed here.
    VariantClear(&nested);
    VARIANT text = textVariant("kept");
    index = 2;
    ASSERT_EQ(SafeArrayPutElement(values, &index, &text), S_OK);
    VariantClear(&text);
    VARIANT wide;
    VariantInit(&wide);
    wide.vt = VT_I8;
    // -(2^40) does not fit in 32 bits, so storing only the lower half would show when the value is
    // read back.
    wide.llVal = -(1LL << 40);
    index = 3;
    ASSERT_EQ(SafeArrayPutElement(values, &index, &wide), S_OK);
    VARIANT back;
    ASSERT_EQ(SafeArrayGetElement(values, &index, &back), S_OK);
    EXPECT_EQ(back.llVal, -(1LL << 40));

    EXPECT_EQ(SafeArrayDestroy(values), S_OK);
    // Destroying the outer array cleared its elements and thereby gave back the one reference it
    // had taken.
    EXPECT_EQ(object->count, 1);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
