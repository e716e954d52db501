#pragma once

// The one road of every exported function made from a table row (FunctionTable.h): the barrier
// that turns any exception into a status, the argument holders each kind makes, and the shapes
// S, E, F (and N) that find the interface or the items, check the out-pointers, call the member,
// map its HRESULT and store the outputs. HALQ_IVIC_DEFINE_ROW expands one row into its
// descriptor, its extern "C" definition and (for BODY rows) the call of its body.

#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ivic/FunctionTable.h"
#include "ivic/Marshalling.h"
#include "ivic/Resolvers.h"
#include "ivic/StatusCodes.h"

#define HALQ_IVIC_API __attribute__((visibility("default")))

namespace halq::ivic {

inline constexpr char kNoItemText[] = "The repeated capability selector names no item.";

// Every exported function ends here: nothing thrown reaches the C caller. Memory failure gives
// 0xBFFA0056, anything else 0xBFFA0000, each recorded with its table text; a failure the body
// returned without a text of its own gets its status's text.
template <class Body>
ViStatus RunBarrier(ViSession session, Body&& body) noexcept
{
    ViStatus status = kStatusFailure;
    try {
        return EnsureFailureText(session, body());
    } catch (const std::bad_alloc&) {
        status = kStatusOutOfMemory;
    } catch (...) {
        status = kStatusFailure;
    }
    try {
        SetSessionError(session, status, LookupStatusMessage(status));
    } catch (...) { // no memory even for the text: the status alone
    }
    return status;
}

// ---- Argument holders ------------------------------------------------------------------------
// Each gives the member its arguments (MemberArgs, a tuple of zero or one value), converts inputs
// before each call (Prepare, whose nonzero status stops the call before the member), stores
// outputs (Store) and copies texts and arrays back (Copy, 0 or the copy's result).
struct HolderBase {
    static constexpr const char* nullText = "";
    bool IsNull() const { return false; }
    ViStatus Prepare() { return VI_SUCCESS; }
    void Store() {}
    ViInt32 Copy() { return 0; }
};

struct SessionArg : HolderBase {
    ViSession value;
    explicit SessionArg(ViSession v) : value(v) {}
    std::tuple<> MemberArgs() { return {}; }
};

struct SelectorArg : HolderBase {
    ViConstString value;
    explicit SelectorArg(ViConstString v) : value(v) {}
    std::tuple<> MemberArgs() { return {}; }
};

// A 32-bit value for a member parameter that is LONG or one of the driver's 32-bit enumerations,
// which cross unchanged and unchecked.
struct Int32Value {
    LONG value;
    template <class T>
        requires(std::is_same_v<T, LONG> || (std::is_enum_v<T> && sizeof(T) == sizeof(LONG)))
    operator T() const
    {
        return static_cast<T>(value);
    }
};

// The address of a LONG local for a LONG* or 32-bit enumeration* output; an enumeration shares the
// representation (and, for the compiler, the aliasing) of its 32-bit underlying type.
struct Int32Slot {
    LONG* local;
    template <class T>
        requires(std::is_same_v<T, LONG> ||
                 (std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, int32_t>))
    operator T*() const
    {
        return reinterpret_cast<T*>(local);
    }
};

template <class C, class Com>
struct InValue : HolderBase {
    C value;
    explicit InValue(C v) : value(v) {}
    auto MemberArgs()
    {
        if constexpr (std::is_same_v<Com, LONG>)
            return std::tuple<Int32Value>{Int32Value{value}};
        else
            return std::tuple<Com>{static_cast<Com>(value)};
    }
};

struct InBool : HolderBase {
    ViBoolean value;
    explicit InBool(ViBoolean v) : value(v) {}
    std::tuple<VARIANT_BOOL> MemberArgs() { return {ToVariantBool(value)}; }
};

struct InText : HolderBase {
    ViConstString value;
    ScopedBstr text;
    explicit InText(ViConstString v) : value(v) {}
    ViStatus Prepare()
    {
        text = AnsiToBstr(value);
        return VI_SUCCESS;
    }
    std::tuple<BSTR> MemberArgs() { return {text.get()}; }
};

// A scalar output: the member writes a local of its own type, stored through the caller's pointer
// only when the status is not negative.
template <class C, class Com>
struct OutValue : HolderBase {
    C* target;
    const char* nullText;
    Com local{};
    OutValue(C* t, const char* n) : target(t), nullText(n) {}
    bool IsNull() const { return target == nullptr; }
    auto MemberArgs()
    {
        if constexpr (std::is_same_v<Com, LONG>)
            return std::tuple<Int32Slot>{Int32Slot{&local}};
        else
            return std::tuple<Com*>{&local};
    }
    void Store()
    {
        if constexpr (std::is_same_v<Com, VARIANT_BOOL>)
            *target = ToViBoolean(local);
        else
            *target = static_cast<C>(local);
    }
};

// An in-out 32-bit value; a 16-bit caller variable is widened with its sign and gets the low 16
// bits back.
template <class C>
struct InOutValue : HolderBase {
    C* target;
    const char* nullText;
    LONG local = 0;
    InOutValue(C* t, const char* n) : target(t), nullText(n) {}
    bool IsNull() const { return target == nullptr; }
    ViStatus Prepare()
    {
        local = static_cast<LONG>(*target);
        return VI_SUCCESS;
    }
    std::tuple<LONG*> MemberArgs() { return {&local}; }
    void Store() { *target = static_cast<C>(static_cast<std::make_unsigned_t<C>>(local)); }
};

struct TextOut : HolderBase {
    ViInt32 size;
    ViChar* buffer;
    ScopedBstr text;
    TextOut(ViInt32 s, ViChar* b) : size(s), buffer(b) {}
    std::tuple<BSTR*> MemberArgs() { return {text.put()}; }
    ViInt32 Copy() { return CopyBstrToBuffer(text, buffer, size); }
};

// A caller array as a new SAFEARRAY for each call; one whose data could not be locked stops the
// call with 0x80000000 before the member runs.
template <class C, class Count, ViStatus (*Create)(SAFEARRAY**, const C*, Count)>
struct ArrayIn : HolderBase {
    Count size;
    const C* source;
    ScopedSafeArray array;
    ArrayIn(Count n, const C* s) : size(n), source(s) {}
    ViStatus Prepare()
    {
        array = ScopedSafeArray();
        return Create(array.put(), source, size);
    }
    std::tuple<SAFEARRAY**> MemberArgs() { return {array.put()}; }
};

// The member's SAFEARRAY into the caller's array: min(size, its elements), the count into actual.
struct ArrayOutR64 : HolderBase {
    ViInt32 size;
    ViReal64* target;
    ViInt32* actual;
    ScopedSafeArray array;
    ArrayOutR64(ViInt32 n, ViReal64* t, ViInt32* a) : size(n), target(t), actual(a) {}
    ViStatus Prepare()
    {
        array = ScopedSafeArray();
        return VI_SUCCESS;
    }
    std::tuple<SAFEARRAY**> MemberArgs() { return {array.put()}; }
    ViInt32 Copy() { return CopySafeArrayToReal64Array(array.get(), size, target, actual); }
};

// The caller's array in, and what the member leaves back into it; the count copied goes to a
// variable of its own (the member reports its own count of points).
template <class C, class Actual, ViStatus (*Create)(SAFEARRAY**, const C*, ViInt64),
          ViStatus (*CopyBack)(SAFEARRAY*, ViInt32, C*, Actual*)>
struct ArrayInOut : HolderBase {
    ViInt64 size;
    C* target;
    ScopedSafeArray array;
    ArrayInOut(ViInt64 n, C* t) : size(n), target(t) {}
    ViStatus Prepare()
    {
        array = ScopedSafeArray();
        return Create(array.put(), target, size);
    }
    std::tuple<SAFEARRAY**> MemberArgs() { return {array.put()}; }
    ViInt32 Copy()
    {
        Actual copied = 0;
        return CopyBack(array.get(), ClampArrayCount(size), target, &copied);
    }
};

// ArrayInOut whose count copied goes to the caller's (checked) pointer.
template <class C, ViStatus (*Create)(SAFEARRAY**, const C*, ViInt64),
          ViStatus (*CopyBack)(SAFEARRAY*, ViInt32, C*, ViInt64*)>
struct ArrayInOutCounted : ArrayInOut<C, ViInt64, Create, CopyBack> {
    ViInt64* actual;
    const char* nullText;
    ArrayInOutCounted(ViInt64 n, C* t, ViInt64* a, const char* text)
        : ArrayInOut<C, ViInt64, Create, CopyBack>(n, t), actual(a), nullText(text)
    {
    }
    bool IsNull() const { return actual == nullptr; }
    ViInt32 Copy() { return CopyBack(this->array.get(), ClampArrayCount(this->size), this->target, actual); }
};

// A null SAFEARRAY to the member, which creates it; its elements back into the caller's array, the
// number copied into the caller's (checked) count.
template <class C, ViStatus (*CopyBack)(SAFEARRAY*, ViInt32, C*, ViInt32*)>
struct ArrayGet : HolderBase {
    ViInt32 size;
    C* target;
    ViInt32* actual;
    const char* nullText;
    ScopedSafeArray array;
    ArrayGet(ViInt32 n, C* t, ViInt32* a, const char* text) : size(n), target(t), actual(a), nullText(text) {}
    bool IsNull() const { return actual == nullptr; }
    ViStatus Prepare()
    {
        array = ScopedSafeArray();
        return VI_SUCCESS;
    }
    std::tuple<SAFEARRAY**> MemberArgs() { return {array.put()}; }
    ViInt32 Copy() { return CopyBack(array.get(), size, target, actual); }
};

// A read's record array (measurement and memory reads): ArrayGet, but actual receives the member's
// count, which is what the caller's array must hold; a count beyond the caller's size is
// 0xBFFA51A5, so that a cut record is never taken for a whole one. The caller's array is lent to
// the member (FADF_AUTO), which decodes the records straight into it and cuts it to what it wrote;
// a member that needs more room, or answers with an array of its own, puts another in its place,
// whose elements are copied as ArrayGet's are.
struct RecordArrayR64 : ArrayGet<ViReal64, &CopySafeArrayToReal64Array> {
    using ArrayGet::ArrayGet;
    ViStatus Prepare()
    {
        // Without memory for the descriptor the member makes the array, as for a null one.
        array = ScopedSafeArray(target != nullptr && size > 0
                                    ? platform::LendVector(VT_R8, target, static_cast<ULONG>(size))
                                    : nullptr);
        return VI_SUCCESS;
    }
    ViInt32 Copy()
    {
        SAFEARRAY* const lent = array.get();
        if (lent != nullptr && (lent->fFeatures & FADF_AUTO) != 0 && lent->pvData == target) {
            *actual = static_cast<ViInt32>(lent->rgsabound[0].cElements);
            return VI_SUCCESS;
        }
        const ViStatus copied = ArrayGet::Copy();
        SAFEARRAY* const result = array.get();
        if (copied != VI_SUCCESS || result == nullptr || SafeArrayGetDim(result) != 1)
            return copied;
        const ULONG count = result->rgsabound[0].cElements;
        if (count <= static_cast<ULONG>(size < 0 ? 0 : size))
            return VI_SUCCESS;
        *actual = count > 0x7FFFFFFFU ? 0x7FFFFFFF : static_cast<ViInt32>(count);
        return kStatusMaxSizeExceeded;
    }
};

// A per-record array of the multi-record fetch: passed null, copied back for min(records, its
// elements) entries. The count copied has no output of its own.
template <class C, class Actual, ViStatus (*CopyBack)(SAFEARRAY*, ViInt32, C*, Actual*)>
struct RecordsOut : HolderBase {
    ViInt64 count;
    C* target;
    ScopedSafeArray array;
    RecordsOut(ViInt64 n, C* t) : count(n), target(t) {}
    ViStatus Prepare()
    {
        array = ScopedSafeArray();
        return VI_SUCCESS;
    }
    std::tuple<SAFEARRAY**> MemberArgs() { return {array.put()}; }
    ViInt32 Copy()
    {
        Actual copied = 0;
        return CopyBack(array.get(), ClampArrayCount(count), target, &copied);
    }
};

// The Real64 waveform's count copied, for a 64-bit count that is stored only on success.
inline ViStatus CopySafeArrayToReal64Array64(SAFEARRAY* array, ViInt32 count, ViReal64* target, ViInt64* actual)
{
    ViInt32 copied = 0;
    const ViStatus status = CopySafeArrayToReal64Array(array, count, target, &copied);
    if (status == VI_SUCCESS)
        *actual = copied;
    return status;
}

// TEDS words come with a 32-bit count.
inline ViStatus SafeArrayFromInt16ArrayInt32Count(SAFEARRAY** out, const ViInt16* source, ViInt32 count)
{
    return SafeArrayFromInt16Array(out, source, count);
}

#define HALQ_IVIC_NULL_TEXT(name) "Parameter " #name " is VI_NULL."
#define HALQ_IVIC_HOLD(kind, ...) HALQ_IVIC_HOLD_##kind(__VA_ARGS__)
#define HALQ_IVIC_HOLD_SESSION(name) ::halq::ivic::SessionArg(name)
#define HALQ_IVIC_HOLD_SELECTOR(name) ::halq::ivic::SelectorArg(name)
#define HALQ_IVIC_HOLD_IN_I32(name) ::halq::ivic::InValue<ViInt32, LONG>(name)
#define HALQ_IVIC_HOLD_IN_I64(name) ::halq::ivic::InValue<ViInt64, LONGLONG>(name)
#define HALQ_IVIC_HOLD_IN_R64(name) ::halq::ivic::InValue<ViReal64, double>(name)
#define HALQ_IVIC_HOLD_IN_BOOL(name) ::halq::ivic::InBool(name)
#define HALQ_IVIC_HOLD_IN_STR(name) ::halq::ivic::InText(name)
#define HALQ_IVIC_HOLD_OUT_I32(name) ::halq::ivic::OutValue<ViInt32, LONG>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_OUT_I64(name) ::halq::ivic::OutValue<ViInt64, LONGLONG>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_OUT_R64(name) ::halq::ivic::OutValue<ViReal64, double>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_OUT_BOOL(name) ::halq::ivic::OutValue<ViBoolean, VARIANT_BOOL>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_INOUT_I32(name) ::halq::ivic::InOutValue<ViInt32>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_INOUT_I16(name) ::halq::ivic::InOutValue<ViInt16>(name, HALQ_IVIC_NULL_TEXT(name))
#define HALQ_IVIC_HOLD_TEXT(size, buffer) ::halq::ivic::TextOut(size, buffer)
#define HALQ_IVIC_HOLD_TEXT256(buffer) ::halq::ivic::TextOut(256, buffer)
#define HALQ_IVIC_HOLD_ARRAY_IN_R64(size, array) \
    ::halq::ivic::ArrayIn<ViReal64, ViInt32, &::halq::ivic::SafeArrayFromReal64Array>(size, array)
#define HALQ_IVIC_HOLD_ARRAY_IN_I32(size, array) \
    ::halq::ivic::ArrayIn<ViInt32, ViInt32, &::halq::ivic::SafeArrayFromInt32Array>(size, array)
#define HALQ_IVIC_HOLD_ARRAY_OUT_R64(size, array, actual) ::halq::ivic::ArrayOutR64(size, array, actual)
#define HALQ_IVIC_HOLD_ARRAY_INOUT_I8(size, array)                                                        \
    ::halq::ivic::ArrayInOut<ViInt8, ViInt64, &::halq::ivic::SafeArrayFromInt8Array,                      \
                             &::halq::ivic::CopySafeArrayToInt8Array>(size, array)
#define HALQ_IVIC_HOLD_ARRAY_INOUT_I16(size, array)                                                       \
    ::halq::ivic::ArrayInOut<ViInt16, ViInt64, &::halq::ivic::SafeArrayFromInt16Array,                    \
                             &::halq::ivic::CopySafeArrayToInt16Array>(size, array)
#define HALQ_IVIC_HOLD_ARRAY_INOUT_I32(size, array)                                                       \
    ::halq::ivic::ArrayInOut<ViInt32, ViInt64, &::halq::ivic::SafeArrayFromInt32ArrayInt64Count,          \
                             &::halq::ivic::CopySafeArrayToInt32Array>(size, array)
#define HALQ_IVIC_HOLD_ARRAY_INOUT_R64(size, array)                                                       \
    ::halq::ivic::ArrayInOut<ViReal64, ViInt32, &::halq::ivic::SafeArrayFromReal64ArrayInt64Count,        \
                             &::halq::ivic::CopySafeArrayToReal64Array>(size, array)

#define HALQ_IVIC_HOLD_ARRAY_INOUT_COUNTED_I8(size, array, actual)                                        \
    ::halq::ivic::ArrayInOutCounted<ViInt8, &::halq::ivic::SafeArrayFromInt8Array,                         \
                                    &::halq::ivic::CopySafeArrayToInt8Array>(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_INOUT_COUNTED_I16(size, array, actual)                                       \
    ::halq::ivic::ArrayInOutCounted<ViInt16, &::halq::ivic::SafeArrayFromInt16Array,                       \
                                    &::halq::ivic::CopySafeArrayToInt16Array>(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_INOUT_COUNTED_I32(size, array, actual)                                       \
    ::halq::ivic::ArrayInOutCounted<ViInt32, &::halq::ivic::SafeArrayFromInt32ArrayInt64Count,             \
                                    &::halq::ivic::CopySafeArrayToInt32Array>(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_INOUT_COUNTED_R64(size, array, actual)                                       \
    ::halq::ivic::ArrayInOutCounted<ViReal64, &::halq::ivic::SafeArrayFromReal64ArrayInt64Count,           \
                                    &::halq::ivic::CopySafeArrayToReal64Array64>(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_GET_R64(size, array, actual) \
    ::halq::ivic::ArrayGet<ViReal64, &::halq::ivic::CopySafeArrayToReal64Array>(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_RECORD_R64(size, array, actual) \
    ::halq::ivic::RecordArrayR64(size, array, actual, HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_GET_I16(size, array, actual)                                                 \
    ::halq::ivic::ArrayGet<ViInt16, &::halq::ivic::CopySafeArrayToInt16ArrayInt32Count>(size, array, actual, \
                                                                                       HALQ_IVIC_NULL_TEXT(actual))
#define HALQ_IVIC_HOLD_ARRAY_IN_I16(size, array) \
    ::halq::ivic::ArrayIn<ViInt16, ViInt32, &::halq::ivic::SafeArrayFromInt16ArrayInt32Count>(size, array)
#define HALQ_IVIC_HOLD_RECORDS_I64(count, array) \
    ::halq::ivic::RecordsOut<ViInt64, ViInt64, &::halq::ivic::CopySafeArrayToInt64Array>(count, array)
#define HALQ_IVIC_HOLD_RECORDS_R64(count, array) \
    ::halq::ivic::RecordsOut<ViReal64, ViInt32, &::halq::ivic::CopySafeArrayToReal64Array>(count, array)

// ---- Shapes ----------------------------------------------------------------------------------
namespace detail {

template <class... H>
ViStatus CheckOutPointers(ViSession session, const H&... holders)
{
    ViStatus status = VI_SUCCESS;
    // In argument order; the first null pointer is the one reported.
    (void)((holders.IsNull() ? (status = SetSessionError(session, kStatusNullPointer, holders.nullText), false)
                             : true) &&
           ...);
    return status;
}

// Converts the inputs, then calls the member and maps its HRESULT; a conversion that fails ends
// the call with its status before the member runs.
template <class Target, class Member, class... H>
ViStatus CallMember(ViSession session, Target* target, Member member, H&... holders)
{
    ViStatus prepared = VI_SUCCESS;
    (void)(((prepared = holders.Prepare()) == VI_SUCCESS) && ...);
    if (prepared != VI_SUCCESS)
        return prepared;
    return MapHResultToStatus(session, std::apply([&](auto... args) { return (target->*member)(args...); },
                                                  std::tuple_cat(holders.MemberArgs()...)));
}

// Outputs only when the status is not negative, every copy made. With a status of 0 the first copy
// that fails comes before a text's size (the size a cut text needs), which comes before 0; a
// member's warning comes before both, except a record cut short (0xBFFA51A5), which is an error
// whatever the member said. A failure chosen is recorded with its text.
template <class... H>
ViStatus StoreOutputs(ViSession session, ViStatus status, H&... holders)
{
    if (status < 0)
        return status;
    (holders.Store(), ...);
    ViInt32 failed = 0;
    ViInt32 copied = 0;
    const auto note = [&](ViInt32 result) {
        if (result < 0 && failed == 0)
            failed = result;
        else if (result > 0 && copied == 0)
            copied = result;
    };
    (note(holders.Copy()), ...);
    if (failed == kStatusMaxSizeExceeded || (failed != 0 && status == VI_SUCCESS))
        return SetDriverError(session, failed);
    return status == VI_SUCCESS ? copied : status;
}

template <class T>
struct Release {
    T* pointer = nullptr;
    ~Release()
    {
        if (pointer != nullptr)
            AsUnknown(pointer)->Release();
    }
};

template <class Lookup>
struct LookupTarget;
template <class T>
struct LookupTarget<ViStatus (*)(ViSession, T**)> {
    using type = T;
};

template <class Resolver>
struct ResolverItem;
template <class T>
struct ResolverItem<ViStatus (*)(ViSession, ViConstString, bool, RepCapItems<T>&)> {
    using type = T;
};

template <class Row>
using RowItems = RepCapItems<typename ResolverItem<std::remove_const_t<decltype(Row::kAccess)>>::type>;

// The items an item row's selector, its second argument, names, once the out-pointers have passed
// their check; `rangesAllowed` as the row's resolver takes it.
template <class Row, class... H>
ViStatus ResolveRowItems(ViSession session, bool rangesAllowed, RowItems<Row>& items, H&... holders)
{
    if (const ViStatus status = CheckOutPointers(session, holders...); status != VI_SUCCESS)
        return status;
    static_assert(std::is_same_v<std::tuple_element_t<1, std::tuple<H...>>, SelectorArg>,
                  "an item row's second argument is its selector");
    return Row::kAccess(session, std::get<1>(std::tie(holders...)).value, rangesAllowed, items);
}

} // namespace detail

struct ShapeS {
    template <class Row, class... H>
    static ViStatus Run(ViSession session, H&... holders)
    {
        if (const ViStatus status = detail::CheckOutPointers(session, holders...); status != VI_SUCCESS)
            return status;
        detail::Release<typename detail::LookupTarget<std::remove_const_t<decltype(Row::kAccess)>>::type> target;
        if (const ViStatus status = Row::kAccess(session, &target.pointer); status != VI_SUCCESS)
            return status;
        const ViStatus status = detail::CallMember(session, target.pointer, Row::kMember, holders...);
        return detail::StoreOutputs(session, status, holders...);
    }
};
using ShapeN = ShapeS;

struct ShapeE {
    template <class Row, class... H>
    static ViStatus Run(ViSession session, H&... holders)
    {
        detail::RowItems<Row> items;
        if (const ViStatus status = detail::ResolveRowItems<Row>(session, true, items, holders...);
            status != VI_SUCCESS)
            return status;
        ViStatus status = VI_SUCCESS;
        for (auto* item : items) {
            status = detail::CallMember(session, item, Row::kMember, holders...);
            if (status != VI_SUCCESS)
                break; // a warning ends the loop too
        }
        return status;
    }
};

struct ShapeF {
    template <class Row, class... H>
    static ViStatus Run(ViSession session, H&... holders)
    {
        detail::RowItems<Row> items;
        if (const ViStatus status = detail::ResolveRowItems<Row>(session, false, items, holders...);
            status != VI_SUCCESS)
            return status;
        if (items.empty()) // blanks only or empty brackets: nothing to read from
            return SetSessionError(session, kStatusUnmapped, kNoItemText);
        const ViStatus status = detail::CallMember(session, items[0], Row::kMember, holders...);
        return detail::StoreOutputs(session, status, holders...);
    }
};

template <class Row, class First, class... H>
ViStatus RunRow(First first, H... holders) noexcept
{
    static_assert(std::is_same_v<First, SessionArg>, "a shape row starts with its session");
    return RunBarrier(first.value, [&] { return Row::Shape::template Run<Row>(first.value, first, holders...); });
}

inline ViSession SessionOrNull() { return VI_NULL; }
inline ViSession SessionOrNull(ViSession session) { return session; }

} // namespace halq::ivic

// The shape cell: S, E, F, N, or BODY(body).
#define HALQ_IVIC_SHAPE_S ::halq::ivic::ShapeS
#define HALQ_IVIC_SHAPE_E ::halq::ivic::ShapeE
#define HALQ_IVIC_SHAPE_F ::halq::ivic::ShapeF
#define HALQ_IVIC_SHAPE_N ::halq::ivic::ShapeN
#define HALQ_IVIC_BODY_NAME_BODY(body) body

#define HALQ_IVIC_SESSION_ARG_SESSION(name) name
#define HALQ_IVIC_SESSION_ARG_RSRC(name)
#define HALQ_IVIC_NAMES_OF(kind, ...) __VA_ARGS__

// A shaped row: its descriptor type (lookup or resolver, member) and the definition.
#define HALQ_IVIC_DEFINE_SHAPED(name, shape, access, Interface, member, args)                       \
    namespace halq::ivic::rows {                                                                    \
    struct name {                                                                                   \
        using Shape = HALQ_IVIC_SHAPE_##shape;                                                      \
        static constexpr auto kAccess = &access;                                                    \
        static constexpr auto kMember = &Interface::member;                                         \
    };                                                                                              \
    }                                                                                               \
    extern "C" HALQ_IVIC_API ViStatus name(HALQ_IVIC_PARAMS(args))                                  \
    {                                                                                               \
        return ::halq::ivic::RunRow<::halq::ivic::rows::name>(HALQ_IVIC_EACH_COMMA(HALQ_IVIC_HOLD, args)); \
    }

// A BODY row: the body gets the C arguments; the barrier records for the row's session, or for
// session 0 (the calling thread) in a row without one.
#define HALQ_IVIC_DEFINE_BODY_ROW(name, body, args)                                                 \
    extern "C" HALQ_IVIC_API ViStatus name(HALQ_IVIC_PARAMS(args))                                  \
    {                                                                                               \
        return ::halq::ivic::RunBarrier(::halq::ivic::SessionOrNull(HALQ_IVIC_FIRST_SESSION(args)), \
                                        [&] { return ::halq::ivic::body(HALQ_IVIC_EACH_COMMA(HALQ_IVIC_NAMES_OF, args)); }); \
    }

#define HALQ_IVIC_FIRST_SESSION(args) HALQ_IVIC_FIRST_SESSION_I(HALQ_IVIC_UNPAREN args)
#define HALQ_IVIC_FIRST_SESSION_I(...) HALQ_IVIC_FIRST_SESSION_II(__VA_ARGS__)
#define HALQ_IVIC_FIRST_SESSION_II(first, ...) HALQ_IVIC_FIRST_SESSION_OF first
#define HALQ_IVIC_FIRST_SESSION_OF(kind, ...) HALQ_IVIC_SESSION_ARG_##kind(__VA_ARGS__)

// Dispatch on the shape cell: S/E/F/N rows and BODY(body) rows.
#define HALQ_IVIC_DEFINE_ROW(name, shape, access, Interface, member, args) \
    HALQ_IVIC_ROW_KIND_##shape(name, shape, access, Interface, member, args)
#define HALQ_IVIC_ROW_KIND_S HALQ_IVIC_DEFINE_SHAPED
#define HALQ_IVIC_ROW_KIND_E HALQ_IVIC_DEFINE_SHAPED
#define HALQ_IVIC_ROW_KIND_F HALQ_IVIC_DEFINE_SHAPED
#define HALQ_IVIC_ROW_KIND_N HALQ_IVIC_DEFINE_SHAPED
#define HALQ_IVIC_ROW_KIND_BODY(body) HALQ_IVIC_DEFINE_BODY_CELLS
#define HALQ_IVIC_DEFINE_BODY_CELLS(name, shape, access, Interface, member, args) \
    HALQ_IVIC_DEFINE_BODY_ROW(name, HALQ_IVIC_BODY_NAME_##shape, args)
