/*
 * Implements BSTR, VARIANT and SAFEARRAY handling on the C heap, together with conversions between
 * UTF-8 and UTF-16. Copying duplicates owned texts and arrays, while interface pointers gain a
 * reference. The VARIANT and SAFEARRAY functions call each other, because an array can hold
 * variants and a variant can own an array, so copying and releasing walk down the nesting. A lock
 * count in the array blocks resizing and destruction until the locks are undone. The text
 * conversions take ASCII runs in blocks and pass the rest to a per-character path that turns
 * malformed input into U+FFFD instead of failing.
 */
#include "platform/OleAuto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Text.h"
#include "platform/com/Unknown.h"

namespace {

// Storage of a BSTR: [byte length: uint32][UTF-16 units][NUL]. The text pointer is 4 bytes into a
// malloc block, so it stays 2-byte aligned as char16_t needs.
constexpr size_t kPrefix = sizeof(uint32_t);

// Steps back from the text pointer to the start of the malloc block, which is the address free
// needs. The text must be non-null and must carry the length prefix.
unsigned char* blockOf(BSTR text)
{
    return reinterpret_cast<unsigned char*>(text) - kPrefix;
}

// The stored length counts bytes and leaves the terminator out: a text of three units stores 6.
uint32_t storedByteLength(BSTR text)
{
    uint32_t bytes;
    std::memcpy(&bytes, blockOf(text), sizeof bytes);
    return bytes;
}

// Zero means that the type cannot be an array element, and SafeArrayCreate and LendVector refuse
// on it. The set is narrower than that of isScalarKind: VT_BOOL may sit in a variant but not in an
// array.
ULONG elementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
        return sizeof(SHORT);
    case VT_I4:
        return sizeof(LONG);
    case VT_R8:
        return sizeof(double);
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// `offset` counts from zero, with the lower bound already taken off, and is not checked here;
// locateElement does that for indexes given by callers.
unsigned char* elementAt(SAFEARRAY* array, size_t offset)
{
    return static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
}

// Frees what elements [first, first + count) own; the bytes stay.
void releaseElements(SAFEARRAY* array, size_t first, size_t count)
{
    if (array->vt == VT_BSTR) {
        BSTR* texts = reinterpret_cast<BSTR*>(array->pvData);
        for (size_t i = first; i < first + count; ++i) {
            SysFreeString(texts[i]);
            // A null slot is a valid empty text, so releasing the same range twice frees nothing
            // twice.
            texts[i] = nullptr;
        }
    } else if (array->vt == VT_VARIANT) {
        VARIANT* values = reinterpret_cast<VARIANT*>(array->pvData);
        for (size_t i = first; i < first + count; ++i)
            VariantClear(&values[i]);
    }
}

// A copy of `source` in `copy`, the null text staying null.
HRESULT copyText(BSTR source, BSTR& copy)
{
    copy = nullptr;
    if (source == nullptr)
        return S_OK;
    // The length comes from the prefix and not from a search for NUL, so embedded NULs are copied
    // too.
    copy = SysAllocStringLen(source, SysStringLen(source));
    return copy == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The argument check every bound query shares: one-dimensional arrays only.
HRESULT checkBoundQuery(const SAFEARRAY* array, UINT dimension, const LONG* bound)
{
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    return dimension == 1 ? S_OK : DISP_E_BADINDEX;
}

// The element at *index, or DISP_E_BADINDEX when it lies outside the bounds.
HRESULT locateElement(SAFEARRAY* array, const LONG* index, unsigned char*& element)
{
    // Subtracted in 64 bits because the difference can leave the LONG range: index 2147483647 with
    // lower bound -1 gives 2147483648. In an array with lower bound 5 and 3 elements, index 7
    // gives 2 and passes, index 8 gives 3 and is refused.
    const int64_t relative = int64_t{*index} - array->rgsabound[0].lLbound;
    if (relative < 0 || relative >= int64_t{array->rgsabound[0].cElements})
        return DISP_E_BADINDEX;
    element = elementAt(array, static_cast<size_t>(relative));
    return S_OK;
}

bool isSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

constexpr char16_t kReplacement = 0xFFFD;

// Counts above LONG cannot be indexed from a LONG lower bound.
constexpr uint64_t kMaxElements = 0x7FFFFFFF;

// The types a variant may hold as a direct value. VT_VARIANT is absent because isVariantKind has a
// separate rule for it.
bool isScalarKind(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_I8:
    case VT_UI8:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return true;
    default:
        return false;
    }
}

// VariantClear, VariantCopy and VariantChangeType test the tag here before they touch the value,
// so an unknown tag gives E_INVALIDARG and its bytes are not taken for a pointer. VT_ARRAY |
// VT_BSTR passes; plain VT_VARIANT and VT_BYREF | VT_EMPTY do not.
bool isVariantKind(VARTYPE vt)
{
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    if (modifiers & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (base == VT_VARIANT)
        return modifiers != 0; // a VARIANT in a VARIANT only by reference or as array elements
    if (base == VT_EMPTY || base == VT_NULL)
        return modifiers == 0;
    return isScalarKind(base);
}

} // namespace

// Overwrites without freeing, so it suits memory with undefined content. On a variant that still
// owns a text, array or reference it would leak; VariantClear is the call for that.
void VariantInit(VARIANT* variant)
{
    if (variant == nullptr)
        return;
    variant->vt = VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
    variant->llVal = 0;
}

// Frees what the variant owns and leaves it VT_EMPTY. The variant must have been initialised,
// because its tag decides what is freed.
HRESULT VariantClear(VARIANT* variant)
{
    if (variant == nullptr || !isVariantKind(variant->vt))
        return E_INVALIDARG;
    if (variant->vt & VT_ARRAY) {
        if (!(variant->vt & VT_BYREF)) {
            // A locked array refuses destruction. Returning before the reset leaves the variant
            // owning it, so the caller can unlock and clear again.
            if (const HRESULT destroyed = SafeArrayDestroy(variant->parray); FAILED(destroyed))
                return destroyed;
        }
    } else if (variant->vt == VT_BSTR) {
        SysFreeString(variant->bstrVal);
    } else if (variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) {
        // Emptied first: a Release that reads this VARIANT again finds nothing to release.
        IUnknown* reference = variant->punkVal;
        VariantInit(variant);
        if (reference != nullptr)
            reference->Release();
    }
    // By-reference values arrive here with nothing freed, since they belong to someone else:
    // VT_BSTR | VT_BYREF differs from VT_BSTR and so misses the branch above.
    VariantInit(variant);
    return S_OK;
}

// The destination must hold a valid variant, because its old value is cleared before the copy is
// made. If the copy then runs out of memory, the destination stays VT_EMPTY and the old value is
// gone.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (destination == nullptr || source == nullptr || !isVariantKind(source->vt))
        return E_INVALIDARG;
    // Without this test, clearing the destination would destroy the value about to be copied.
    if (destination == source)
        return S_OK;
    const HRESULT cleared = VariantClear(destination);
    if (FAILED(cleared))
        return cleared;
    // An array held by value is copied in depth. One held by reference goes on to the plain
    // assignment below and shares the pointer.
    if ((source->vt & VT_ARRAY) && !(source->vt & VT_BYREF)) {
        SAFEARRAY* copy = nullptr;
        if (source->parray != nullptr) {
            if (const HRESULT copied = SafeArrayCopy(source->parray, &copy); FAILED(copied))
                return copied;
        }
        // The tag is written after the pointer and only on success, so a failed copy leaves no
        // array tag for a later VariantClear to act on. A null array is copied as null with its
        // tag kept.
        destination->parray = copy;
        destination->vt = source->vt;
        return S_OK;
    }
    if (source->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (const HRESULT copied = copyText(source->bstrVal, copy); FAILED(copied))
            return copied;
        destination->bstrVal = copy;
        destination->vt = VT_BSTR;
        return S_OK;
    }
    *destination = *source;
    // The comparison is with the exact tag, so a by-reference interface gains no count; this
    // matches VariantClear, which releases none for it.
    if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal != nullptr)
        source->punkVal->AddRef();
    return S_OK;
}

// A conversion to another type builds its result apart and clears the destination last. A failed
// conversion thus leaves the destination as it was, and source and destination may be the same
// variant.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT, VARTYPE vt)
{
    if (destination == nullptr || source == nullptr || !isVariantKind(source->vt))
        return E_INVALIDARG;
    // An equal tag is a plain copy, which also serves types that are not conversion targets below,
    // such as VT_BSTR.
    if (vt == source->vt)
        return VariantCopy(destination, source);
    if (vt != VT_I4 && vt != VT_R8 && vt != VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    // The source's value as a double (exact for every LONG and VARIANT_BOOL), or its text.
    double number = 0;
    bool isText = false;
    BSTR text = nullptr;
    switch (source->vt) {
    case VT_I4: number = source->lVal; break;
    case VT_R8: number = source->dblVal; break;
    // VARIANT_TRUE is -1, so a true value becomes -1 as VT_I4 and -1.0 as VT_R8, not 1.
    case VT_BOOL: number = source->boolVal; break;
    case VT_BSTR: isText = true; text = source->bstrVal; break;
    case VT_I4 | VT_BYREF: number = *source->plVal; break;
    case VT_R8 | VT_BYREF: number = *source->pdblVal; break;
    case VT_BOOL | VT_BYREF: number = *source->pboolVal; break;
    case VT_BSTR | VT_BYREF: isText = true; text = *source->pbstrVal; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    VARIANT result;
    VariantInit(&result);
    if (isText) {
        std::string narrow;
        // The conversion allocates a string; the catch turns that failure into an HRESULT so that
        // no bad_alloc leaves the function.
        try {
            narrow = platform::Utf8FromBstr(text);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        const std::string_view trimmed = platform::TrimAsciiSpace(narrow);
        // The words are recognised for a VT_BOOL target alone. For VT_I4 or VT_R8 the text "true"
        // goes to ParseCDouble like other text, and so does a number meant as a VT_BOOL.
        if (vt == VT_BOOL && platform::EqualsIgnoreAsciiCase(trimmed, "true"))
            number = 1;
        else if (vt == VT_BOOL && platform::EqualsIgnoreAsciiCase(trimmed, "false"))
            number = 0;
        else if (const HRESULT parsed = platform::ParseCDouble(trimmed, &number); FAILED(parsed))
            return parsed;
    }
    result.vt = vt;
    if (vt == VT_R8) {
        result.dblVal = number;
    } else if (vt == VT_BOOL) {
        // The test is on the unrounded value, so 0.4 is true although it would become 0 as VT_I4.
        result.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        // nearbyint rounds half to even in the default rounding mode; NaN fails both comparisons.
        const double rounded = std::nearbyint(number);
        // 2.5 becomes 2 and 3.5 becomes 4. The range is tested after rounding: 2147483647.4 still
        // fits, while 2147483647.5 rounds to 2147483648 and overflows. The cast below needs this
        // test, because converting an out-of-range double to an integer is undefined.
        if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
            return DISP_E_OVERFLOW;
        result.lVal = static_cast<LONG>(rounded);
    }
    if (const HRESULT cleared = VariantClear(destination); FAILED(cleared))
        return cleared;
    *destination = result;
    return S_OK;
}

// The length is found by searching for the first NUL, so a text with embedded NULs must go through
// SysAllocStringLen instead.
BSTR SysAllocString(const OLECHAR* text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

// `length` counts UTF-16 units without the terminator. A null `text` gives a zeroed buffer of that
// length for the caller to fill. Length 0 still allocates a block, so an empty BSTR is distinct
// from a null one and must be freed.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // The stored byte length is 32 bits.
    if (length > std::numeric_limits<uint32_t>::max() / sizeof(OLECHAR))
        return nullptr;
    const uint32_t bytes = static_cast<uint32_t>(length * sizeof(OLECHAR));
    // Prefix, text and terminator: 3 units take 4 + 6 + 2 = 12 bytes. The sum is made in size_t so
    // that it cannot wrap in 32 bits when the text is near the limit.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + size_t{bytes} + sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    if (text != nullptr)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = 0;
    return result;
}

// Null and empty texts both give 0, so callers can measure a BSTR without a null check.
UINT SysStringLen(BSTR text)
{
    return text == nullptr ? 0 : storedByteLength(text) / sizeof(OLECHAR);
}

UINT SysStringByteLen(BSTR text)
{
    return text == nullptr ? 0 : storedByteLength(text);
}

void SysFreeString(BSTR text)
{
    if (text != nullptr)
        std::free(blockOf(text));
}

// Returns null both for unsupported arguments and for lack of memory, so a caller cannot tell them
// apart. The caller owns the result and ends it with SafeArrayDestroy.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    if (dimensions != 1 || bounds == nullptr)
        return nullptr;
    const ULONG size = elementSize(vt);
    if (size == 0)
        return nullptr;
    // calloc leaves the lock count at zero and the data pointer null, which is already the right
    // state for an array without elements.
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (array == nullptr)
        return nullptr;
    const size_t count = bounds->cElements;
    if (count > kMaxElements) {
        std::free(array);
        return nullptr;
    }
    // calloc may return null for zero elements, which would look like a failure; an empty array
    // therefore keeps a null data pointer.
    if (count != 0) {
        // calloc zeroes: 0.0, 0, null BSTRs and VT_EMPTY variants alike.
        array->pvData = std::calloc(count, size);
        if (array->pvData == nullptr) {
            std::free(array);
            return nullptr;
        }
    }
    array->cDims = 1;
    array->cbElements = size;
    array->vt = vt;
    array->fFeatures = FADF_HAVEVARTYPE;
    if (vt == VT_BSTR)
        array->fFeatures |= FADF_BSTR;
    else if (vt == VT_VARIANT)
        array->fFeatures |= FADF_VARIANT;
    array->rgsabound[0] = *bounds;
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    // SAFEARRAYBOUND takes the element count first and the lower bound second, the reverse of the
    // parameters.
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

// The copy has its own data and a lock count of zero, even when the source is locked or its data
// is lent. On failure *copy stays null and the partial result is destroyed.
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (source == nullptr || copy == nullptr)
        return E_INVALIDARG;
    *copy = nullptr;
    SAFEARRAY* result = SafeArrayCreate(source->vt, 1, &source->rgsabound[0]);
    if (result == nullptr)
        return E_OUTOFMEMORY;
    const size_t count = source->rgsabound[0].cElements;
    if (source->vt == VT_BSTR) {
        BSTR* from = static_cast<BSTR*>(source->pvData);
        BSTR* to = static_cast<BSTR*>(result->pvData);
        for (size_t i = 0; i < count; ++i) {
            if (FAILED(copyText(from[i], to[i]))) {
                // The slots not reached yet are still null from SafeArrayCreate, so destroying the
                // partial copy frees just the texts already made.
                SafeArrayDestroy(result);
                return E_OUTOFMEMORY;
            }
        }
    } else if (source->vt == VT_VARIANT) {
        VARIANT* from = static_cast<VARIANT*>(source->pvData);
        VARIANT* to = static_cast<VARIANT*>(result->pvData);
        for (size_t i = 0; i < count; ++i) {
            // VariantCopy clears its destination first, which works because the new elements are
            // zeroed and so read as VT_EMPTY.
            if (const HRESULT copied = VariantCopy(&to[i], &from[i]); FAILED(copied)) {
                SafeArrayDestroy(result);
                return copied;
            }
        }
    } else if (count != 0) {
        std::memcpy(result->pvData, source->pvData, count * source->cbElements);
    }
    // FADF_AUTO is dropped because the copy's data was allocated here and SafeArrayDestroy has to
    // free it. The other flags carry over, FADF_FIXEDSIZE among them.
    result->fFeatures = source->fFeatures & ~FADF_AUTO;
    *copy = result;
    return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    // Null counts as success, which lets VariantClear pass on an array variant whose pointer is
    // null.
    if (array == nullptr)
        return S_OK;
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    // FADF_AUTO marks data lent by the caller: elements and buffer are left alone, and just the
    // descriptor is freed.
    if ((array->fFeatures & FADF_AUTO) == 0) {
        releaseElements(array, 0, array->rgsabound[0].cElements);
        std::free(array->pvData);
    }
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (array == nullptr)
        return E_INVALIDARG;
    // One more increment would wrap the count to zero and make a locked array look free to resize
    // or destroy.
    if (array->cLocks == std::numeric_limits<ULONG>::max())
        return E_FAIL;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (array == nullptr)
        return E_INVALIDARG;
    // An unlock without a lock would wrap the count to its maximum, and the array could then be
    // neither resized nor destroyed.
    if (array->cLocks == 0)
        return E_FAIL;
    --array->cLocks;
    return S_OK;
}

// Each success must be paired with one SafeArrayUnaccessData. Until then the pointer stays valid,
// because SafeArrayRedim and SafeArrayDestroy refuse a locked array. An empty array gives S_OK
// with a null pointer.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (array == nullptr || data == nullptr)
        return E_INVALIDARG;
    const HRESULT locked = SafeArrayLock(array);
    if (FAILED(locked))
        return locked;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    return SafeArrayUnlock(array);
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array == nullptr ? 0 : array->cDims;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array == nullptr ? 0 : array->cbElements;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (array == nullptr || vt == nullptr)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (const HRESULT checked = checkBoundQuery(array, dimension, bound); FAILED(checked))
        return checked;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The upper bound is inclusive: lower bound 5 with 3 elements gives 7. An empty array gives one
// less than its lower bound, so upper - lower + 1 is still the count.
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (const HRESULT checked = checkBoundQuery(array, dimension, bound); FAILED(checked))
        return checked;
    // Wraps as on the platform when the bounds leave the LONG range.
    const int64_t upper = int64_t{array->rgsabound[0].lLbound} + int64_t{array->rgsabound[0].cElements} - 1;
    *bound = static_cast<LONG>(static_cast<uint32_t>(upper));
    return S_OK;
}

// Elements keep their position, not their index. Going from lower bound 0 to 1 with the same count
// moves no data, and index 1 then reaches what index 0 did.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound)
{
    if (array == nullptr || bound == nullptr)
        return E_INVALIDARG;
    // A lock holder may be using the data pointer, and resizing can move or free the block.
    if (array->cLocks != 0)
        return DISP_E_ARRAYISLOCKED;
    if ((array->fFeatures & FADF_FIXEDSIZE) || bound->cElements > kMaxElements)
        return E_INVALIDARG;
    const size_t oldCount = array->rgsabound[0].cElements;
    const size_t newCount = bound->cElements;
    if (array->fFeatures & FADF_AUTO) {
        // A lent buffer cannot be reallocated and its size is not known beyond the old count, so
        // it may shrink but not grow. Shrinking changes the bound alone and leaves the cut-off
        // elements to their owner.
        if (newCount > oldCount)
            return E_INVALIDARG;
    } else if (newCount == 0) {
        // Handled apart because realloc to size zero has no dependable result. The pointer ends
        // null, as in an array created empty.
        releaseElements(array, 0, oldCount);
        std::free(array->pvData);
        array->pvData = nullptr;
    } else if (newCount != oldCount) {
        // realloc keeps the old block when it fails, so the array stays as it was; elements being
        // removed are freed only once the new block is in hand.
        if (newCount < oldCount && array->vt != VT_BSTR && array->vt != VT_VARIANT) {
            // Nothing to free in the elements: the block shrinks where it is, and one that cannot
            // is only longer than it needs to be.
            if (void* kept = std::realloc(array->pvData, newCount * array->cbElements))
                array->pvData = kept;
        } else if (newCount < oldCount) {
            void* kept = std::malloc(newCount * array->cbElements);
            if (kept == nullptr)
                return E_OUTOFMEMORY;
            // The byte copy hands the kept texts and variants over to the new block. Just the tail
            // is then released, and the old block is freed without touching the elements that
            // moved.
            std::memcpy(kept, array->pvData, newCount * array->cbElements);
            releaseElements(array, newCount, oldCount - newCount);
            std::free(array->pvData);
            array->pvData = kept;
        } else {
            // For an array that was empty the pointer is null, and realloc then acts as malloc.
            void* grown = std::realloc(array->pvData, newCount * array->cbElements);
            if (grown == nullptr)
                return E_OUTOFMEMORY;
            // Stored before the memset, because elementAt computes from pvData. The added bytes
            // are undefined after realloc; zeroing makes them null texts, empty variants or zeros,
            // as in a new array.
            array->pvData = grown;
            std::memset(elementAt(array, oldCount), 0, (newCount - oldCount) * array->cbElements);
        }
    }
    array->rgsabound[0] = *bound;
    return S_OK;
}

// Gives the caller a copy it owns: a BSTR has to be freed with SysFreeString and a VARIANT with
// VariantClear. For other types `value` must have room for one element.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* value)
{
    if (array == nullptr || index == nullptr || value == nullptr)
        return E_INVALIDARG;
    unsigned char* element = nullptr;
    if (const HRESULT found = locateElement(array, index, element); FAILED(found))
        return found;
    if (array->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (const HRESULT copied = copyText(*reinterpret_cast<BSTR*>(element), copy); FAILED(copied))
            return copied;
        *static_cast<BSTR*>(value) = copy;
        return S_OK;
    }
    if (array->vt == VT_VARIANT) {
        VARIANT* target = static_cast<VARIANT*>(value);
        // The caller's VARIANT is taken as raw memory, since VariantCopy would otherwise clear
        // whatever its bytes seem to hold. Something it already owns is therefore not freed.
        VariantInit(target);
        return VariantCopy(target, reinterpret_cast<const VARIANT*>(element));
    }
    std::memcpy(value, element, array->cbElements);
    return S_OK;
}

// Stores a copy of texts and variants, so the caller keeps its own value and still has to free it.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, const void* value)
{
    if (array == nullptr || index == nullptr)
        return E_INVALIDARG;
    unsigned char* element = nullptr;
    if (const HRESULT found = locateElement(array, index, element); FAILED(found))
        return found;
    if (array->vt == VT_BSTR) {
        // The BSTR itself is passed; null stores the empty text.
        BSTR copy = nullptr;
        if (const HRESULT copied = copyText(static_cast<BSTR>(const_cast<void*>(value)), copy); FAILED(copied))
            return copied;
        // The old text is freed after the copy has succeeded. A failure thus leaves the element as
        // it was, and passing the element's own text back in works.
        BSTR* slot = reinterpret_cast<BSTR*>(element);
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    // Tested after the BSTR branch because null is a valid value there; the remaining types read
    // through the pointer.
    if (value == nullptr)
        return E_INVALIDARG;
    if (array->vt == VT_VARIANT)
        return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

namespace platform {

namespace {

// Such texts are ASCII but for a few characters (a Read's additional data of megabytes among
// them): the conversions take runs of ASCII sixteen at a time and return where the run ends.
const unsigned char* widenAscii(const unsigned char* from, const unsigned char* end, char16_t*& out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // The mask gathers the top bit of each byte, so nonzero means a non-ASCII byte somewhere
        // in the sixteen. The block is then left whole to the caller, which takes its leading
        // ASCII bytes one by one.
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        // Interleaving with zero puts a zero byte after each text byte, so 0x41 becomes the
        // little-endian unit 0x0041. Eight units come from each half.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        from += 16;
        out += 16;
    }
#else
    (void)end;
    (void)out;
#endif
    // Up to fifteen ASCII bytes can remain, and without SSE2 the whole run does, so the caller
    // needs its own ASCII path.
    return from;
}

#if defined(__SSE2__)
// True when all eight units are below 0x80. The mask keeps bits 7 to 15, so 0x0141 is refused
// although its low byte looks like ASCII.
bool asciiUnits(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// `out` null: only counts.
const char16_t* narrowAscii(const char16_t* from, const char16_t* end, char* out)
{
#if defined(__SSE2__)
    while (end - from >= 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8));
        if (!asciiUnits(low) || !asciiUnits(high))
            break;
        if (out != nullptr) {
            // Stores sixteen bytes without looking at the room left, so a caller that passes `out`
            // must limit `end` to match. `out` is passed by value; the caller advances its own
            // pointer by the run returned.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
            out += 16;
        }
        from += 16;
    }
#else
    (void)end;
    (void)out;
#endif
    return from;
}

// The UTF-16 of `size` bytes of UTF-8 into `out`, which has room for `size` units (no byte makes
// more than one unit, a four-byte sequence makes two); returns the units written. Texts of
// megabytes (a Read's additional data) pass here, so each unit is one store, not a push_back.
size_t utf16Into(const unsigned char* bytes, size_t size, char16_t* out)
{
    char16_t* const begin = out;
    size_t i = 0;
    while (i < size) {
        // widenAscii moves `out` itself by reference, so just the input position has to be worked
        // out from the returned pointer.
        i = static_cast<size_t>(widenAscii(bytes + i, bytes + size, out) - bytes);
        if (i == size)
            break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte (which excludes overlong
        // forms, encoded surrogates and values past U+10FFFF).
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        uint32_t value = 0;
        // C0 and C1 could start nothing but overlong forms, and F5 upwards lies past U+10FFFF.
        // Those leads and stray continuation bytes reach the last branch, where each byte makes
        // one U+FFFD.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            // After E0 a second byte below A0 would be overlong: E0 9F BF would spell U+07FF,
            // which fits in two bytes. After ED a second byte above 9F would give a surrogate,
            // starting at U+D800.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            *out++ = kReplacement;
            ++i;
            continue;
        }
        size_t taken = 1;
        bool good = true;
        while (taken < length) {
            // A sequence cut off by the end of the input counts as malformed and gives one U+FFFD
            // for the bytes that were there.
            if (i + taken >= size) {
                good = false;
                break;
            }
            const unsigned char next = bytes[i + taken];
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            if (next < lo || next > hi) {
                good = false;
                break;
            }
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82
            // to 0x20AC.
            value = (value << 6) | (next & 0x3F);
            ++taken;
        }
        // In E2 82 41 the third byte breaks the sequence with `taken` at 2: one U+FFFD covers E2
        // 82, and 41 is then read as a letter.
        i += taken;
        if (!good) {
            // The bytes read so far form one maximal bad subsequence; the byte that broke it
            // starts over.
            *out++ = kReplacement;
            continue;
        }
        if (value >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give
            // DE00.
            value -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (value >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(value);
        }
    }
    return static_cast<size_t>(out - begin);
}

// One code point of UTF-16 from unit i on (a pair taken whole, an unpaired surrogate U+FFFD);
// i moves past it.
uint32_t codePointAt(std::u16string_view text, size_t& i)
{
    uint32_t value = text[i++];
    if (isSurrogate(value)) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the next unit is no low
        // surrogate it is not consumed, so it is read as a character of its own.
        if (value <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
            value = 0x10000 + ((value - 0xD800) << 10) + (text[i++] - 0xDC00);
        else
            value = kReplacement;
    }
    return value;
}

// Has to count exactly what utf8Into writes, because Utf8FromUtf16 sizes its buffer by it and does
// not look at utf8Into's result. An unpaired surrogate counts three bytes, the size of U+FFFD.
size_t utf8Length(std::u16string_view text)
{
    size_t length = 0;
    const char16_t* const begin = text.data();
    for (size_t i = 0; i < text.size();) {
        const size_t run = static_cast<size_t>(narrowAscii(begin + i, begin + text.size(), nullptr) - (begin + i));
        length += run;
        i += run;
        if (i == text.size())
            break;
        const uint32_t value = codePointAt(text, i);
        length += value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    }
    return length;
}

// The UTF-8 into [out, limit); the end of what was written, null when it needs more room (what
// was written is then the start of the text).
char* utf8Into(std::u16string_view text, char* out, char* const limit)
{
    const char16_t* const begin = text.data();
    for (size_t i = 0; i < text.size();) {
        // An ASCII unit makes one byte.
        const size_t room = static_cast<size_t>(limit - out);
        // Ending the run after `room` units keeps narrowAscii's block stores inside the buffer.
        // With no room left the run is empty and the size test below ends the conversion.
        const char16_t* const stop = begin + std::min(text.size(), i + room);
        const size_t run = static_cast<size_t>(narrowAscii(begin + i, stop, out) - (begin + i));
        out += run;
        i += run;
        if (i == text.size())
            break;
        const uint32_t value = codePointAt(text, i);
        const ptrdiff_t bytes = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
        // Tested for the whole character before its first byte is written, so output that stops
        // early does not end inside a sequence.
        if (limit - out < bytes)
            return nullptr;
        // U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
        if (value < 0x80) {
            *out++ = static_cast<char>(value);
        } else if (value < 0x800) {
            *out++ = static_cast<char>(0xC0 | (value >> 6));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (value >> 12));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (value >> 18));
            *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return out;
}

} // namespace

std::u16string Utf16FromUtf8(std::string_view text)
{
    // One unit per byte is the upper bound, so utf16Into has enough room; the string is then cut
    // to the units written.
    std::u16string out(text.size(), u'\0');
    out.resize(utf16Into(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data()));
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text)
{
    std::string out(utf8Length(text), '\0');
    utf8Into(text, out.data(), out.data() + out.size());
    return out;
}

BSTR BstrFromUtf8(std::string_view text)
{
    // Written in place in a BSTR with a unit for every byte, whose stored length is then the
    // units written.
    if (text.size() > std::numeric_limits<uint32_t>::max() / sizeof(OLECHAR))
        return nullptr;
    const size_t room = text.size();
    // The three bytes of U+20AC reserve 4 + (3 + 1) * 2 = 12 bytes. One unit is written, the
    // stored length becomes 2, and the tail of the block stays unused until the text is freed.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + (room + 1) * sizeof(OLECHAR)));
    if (block == nullptr)
        return nullptr;
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    const size_t units = utf16Into(reinterpret_cast<const unsigned char*>(text.data()), text.size(), result);
    const uint32_t bytes = static_cast<uint32_t>(units * sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    result[units] = 0;
    return result;
}

// Stops at the first NUL as a C string would, whereas BstrFromUtf8 converts NULs inside the view
// as text.
BSTR BstrFromNarrow(std::string_view text)
{
    const size_t end = text.find('\0');
    return BstrFromUtf8(end == std::string_view::npos ? text : text.substr(0, end));
}

// Null and empty texts both become an empty string, so the difference is lost on a round trip.
std::string Utf8FromBstr(BSTR text)
{
    if (text == nullptr)
        return {};
    return Utf8FromUtf16(std::u16string_view(text, SysStringLen(text)));
}

// The count has no terminator in it and is exactly the room Utf8FromBstrInto needs for the same
// text.
size_t Utf8LengthOfBstr(BSTR text)
{
    return text == nullptr ? 0 : utf8Length(std::u16string_view(text, SysStringLen(text)));
}

// Returns the end of the bytes written and adds no terminator. A null text writes nothing and
// returns `out`; a null result for a real text means that `room` was too small.
char* Utf8FromBstrInto(BSTR text, char* out, size_t room)
{
    return text == nullptr ? out : utf8Into(std::u16string_view(text, SysStringLen(text)), out, out + room);
}

// Wraps memory of the caller in an array with lower bound 0, without copying. The memory must
// outlive the array and remains the caller's to free. SafeArrayPutElement still frees the text it
// replaces, so lent BSTRs must come from the allocators here.
SAFEARRAY* LendVector(VARTYPE vt, void* data, ULONG elements)
{
    const ULONG size = elementSize(vt);
    if (size == 0 || data == nullptr || elements > kMaxElements)
        return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (array == nullptr)
        return nullptr;
    array->cDims = 1;
    array->cbElements = size;
    array->vt = vt;
    // Without FADF_AUTO, SafeArrayDestroy would free the caller's elements and buffer, and
    // SafeArrayRedim could reallocate it.
    array->fFeatures = FADF_AUTO | FADF_HAVEVARTYPE;
    if (vt == VT_BSTR)
        array->fFeatures |= FADF_BSTR;
    else if (vt == VT_VARIANT)
        array->fFeatures |= FADF_VARIANT;
    array->pvData = data;
    array->rgsabound[0] = SAFEARRAYBOUND{elements, 0};
    return array;
}

} // namespace platform
