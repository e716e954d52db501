#pragma once

// The accessors behind the attribute table: one read accessor per row and one write accessor per
// writable row, each a template over the row's reach (a lookup or a resolver), its COM getter or
// setter and its read kind. The shape follows from the reach's signature, the value type and the
// direction; nothing in a row names it.
//
//   shape 1 scalar read, lookup      2 scalar read, resolver (first item, ranges refused)
//   shape 3 scalar write, lookup     4 scalar write, resolver (every item, ranges allowed)
//   shape 5 text read, lookup        6 text read, resolver
//   shape 7 text write, lookup       8 text write, resolver
//
// The inherent reads depart from their shape by kind: A stores a boolean whenever the getter's
// HRESULT succeeded, B checks its pointer only after the call, C copies a text whenever the HRESULT
// succeeded, D reads the driver's own identity (on a driver object made for the one read when the
// session is VI_NULL), E answers the driver prefix without any COM call.

#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "ivic/CallShapes.h"
#include "ivic/Marshalling.h"
#include "ivic/Resolvers.h"
#include "ivic/StatusCodes.h"
#include "platform/ivi/IviInterfaces.h"

namespace halq::ivic::attr {

inline constexpr char kNullValueText[] = "Parameter AttributeValue is VI_NULL.";

enum class ReadKind { PLAIN, A, B, C, D, E };

// The IVI-C type codes.
enum class AttributeType : int32_t { Int32 = 1, Int64 = 2, Real64 = 3, Boolean = 4, Session = 5, String = 6 };

// A row type's code and the type its Set function takes.
template <AttributeType Code, class W>
struct ViTypeOf {
    static constexpr AttributeType code = Code;
    using Write = W;
};
template <class Vi>
struct ViType;
template <>
struct ViType<ViInt32> : ViTypeOf<AttributeType::Int32, ViInt32> {};
template <>
struct ViType<ViInt64> : ViTypeOf<AttributeType::Int64, ViInt64> {};
template <>
struct ViType<ViReal64> : ViTypeOf<AttributeType::Real64, ViReal64> {};
template <>
struct ViType<ViBoolean> : ViTypeOf<AttributeType::Boolean, ViBoolean> {};
template <>
struct ViType<ViString> : ViTypeOf<AttributeType::String, ViConstString> {};

// The COM type a row's IVI-C type stands for: a 32-bit integer also for the driver's enumerations.
template <class Com>
constexpr bool IsInt32OrEnum()
{
    if constexpr (std::is_enum_v<Com>)
        return std::is_same_v<std::underlying_type_t<Com>, int32_t>;
    else
        return std::is_same_v<Com, LONG>;
}
template <class Vi, class Com>
inline constexpr bool kComTypeFits = false;
template <class Com>
inline constexpr bool kComTypeFits<ViInt32, Com> = IsInt32OrEnum<Com>();
template <>
inline constexpr bool kComTypeFits<ViInt64, LONGLONG> = true;
template <>
inline constexpr bool kComTypeFits<ViReal64, double> = true;
template <>
inline constexpr bool kComTypeFits<ViBoolean, VARIANT_BOOL> = true;
template <>
inline constexpr bool kComTypeFits<ViString, BSTR> = true;

template <class Member>
struct Getter;
template <class C, class Com>
struct Getter<HRESULT (C::*)(Com*)> {
    using Class = C;
    using Value = Com;
};

template <class Member>
struct Setter;
template <class C, class Com>
struct Setter<HRESULT (C::*)(Com)> {
    using Class = C;
    using Value = Com;
};

// A lookup (session to one interface) or a resolver (session and selector to items).
template <class Reach>
struct ReachOf;
template <class T>
struct ReachOf<ViStatus (*)(ViSession, T**)> {
    static constexpr bool resolver = false;
    using Target = T;
};
template <class T>
struct ReachOf<ViStatus (*)(ViSession, ViConstString, bool, RepCapItems<T>&)> {
    static constexpr bool resolver = true;
    using Target = T;
};

// Whether the property `Member` (of Getter or Setter `Access`) belongs to the interface `Reach` gives.
template <template <class> class Access, auto Member, auto Reach>
inline constexpr bool kMemberOfReach =
    std::is_base_of_v<typename Access<decltype(Member)>::Class, typename ReachOf<decltype(Reach)>::Target>;

// Kind D's reach: the driver object's identity, on a new driver object when the session is
// VI_NULL (whose creation failing is 0x80000000 without text), else on the session's object.
ViStatus DriverIdentity(ViSession session, IIviDriverIdentity** out);
// Kind E's reach.
constexpr std::string_view GetDriverPrefix() { return "HalqDsa"; }

namespace detail {

// The interface of a lookup, released after the call.
template <auto Reach, class Call>
ViStatus OnLookup(ViSession session, Call& call)
{
    ivic::detail::Release<typename ReachOf<decltype(Reach)>::Target> target;
    if (const ViStatus status = Reach(session, &target.pointer); status != VI_SUCCESS)
        return status;
    return call(target.pointer);
}

// The interface of a lookup, or the first item a resolver names (ranges refused; every name of the
// selector resolved first). A resolver that names no item gives 0x80000000 and calls nothing.
template <auto Reach, class Call>
ViStatus OnFirst(ViSession session, ViConstString selector, Call&& call)
{
    using R = ReachOf<decltype(Reach)>;
    if constexpr (R::resolver) {
        RepCapItems<typename R::Target> items;
        if (const ViStatus status = Reach(session, selector, false, items); status != VI_SUCCESS)
            return status;
        if (items.empty())
            return SetSessionError(session, kStatusUnmapped, kNoItemText);
        return call(items[0]);
    } else {
        (void)selector;
        return OnLookup<Reach>(session, call);
    }
}

// The interface of a lookup, or every item in selector order (ranges allowed), stopping after the
// first item whose status is not 0, a warning included. No item at all is 0.
template <auto Reach, class Call>
ViStatus OnEvery(ViSession session, ViConstString selector, Call&& call)
{
    using R = ReachOf<decltype(Reach)>;
    if constexpr (R::resolver) {
        RepCapItems<typename R::Target> items;
        if (const ViStatus status = Reach(session, selector, true, items); status != VI_SUCCESS)
            return status;
        ViStatus status = VI_SUCCESS;
        for (auto* item : items)
            if ((status = call(item)) != VI_SUCCESS)
                break;
        return status;
    } else {
        (void)selector;
        return OnLookup<Reach>(session, call);
    }
}

template <class Vi, class Com>
Vi FromCom(Com value)
{
    if constexpr (std::is_same_v<Com, VARIANT_BOOL>)
        return ToViBoolean(value);
    else
        return static_cast<Vi>(value);
}

template <class Com, class Vi>
Com ToCom(Vi value)
{
    if constexpr (std::is_same_v<Com, VARIANT_BOOL>)
        return ToVariantBool(value);
    else
        return static_cast<Com>(value);
}

// The shape of a read: 0 for the inherent kinds, whose reaches need not be lookups or resolvers.
template <auto Reach, ReadKind Kind, int LookupShape>
constexpr int ReadShape()
{
    if constexpr (Kind != ReadKind::PLAIN)
        return 0;
    else
        return ReachOf<decltype(Reach)>::resolver ? LookupShape + 1 : LookupShape;
}

} // namespace detail

// ---- Reads -------------------------------------------------------------------------------------
template <class Vi, auto Reach, auto Get, ReadKind Kind>
struct ReadAccessor {
    using Com = typename Getter<decltype(Get)>::Value;
    static_assert(kComTypeFits<Vi, Com>, "the row's type is not its property's COM type");
    static_assert(kMemberOfReach<Getter, Get, Reach>, "the property is not a member of the interface the row reaches");
    static_assert(Kind != ReadKind::C && Kind != ReadKind::E, "kinds C and E read texts");
    static constexpr int kShape = detail::ReadShape<Reach, Kind, 1>();

    static ViStatus Run(ViSession session, ViConstString selector, Vi* value)
    {
        if (Kind != ReadKind::B && value == nullptr)
            return SetSessionError(session, kStatusNullPointer, kNullValueText);
        return detail::OnFirst<Reach>(session, selector, [&](auto* target) {
            Com local{};
            const HRESULT answered = (target->*Get)(&local);
            ViStatus status = MapHResultToStatus(session, answered);
            // A plain read stores with any status that is not an error; the inherent kinds with
            // any HRESULT that is not one (S_FALSE maps to 0x80000000, yet gave a value).
            const bool store = Kind == ReadKind::PLAIN ? status >= 0 : SUCCEEDED(answered);
            if (store) {
                if (value != nullptr)
                    *value = detail::FromCom<Vi>(local);
                else if (status == VI_SUCCESS) // kind B: the value had nowhere to go
                    status = SetSessionError(session, kStatusUnmapped, kNullValueText);
            }
            return status;
        });
    }
};

// The copy's result (0, or the size a cut text needs) becomes the status only when the getter's
// status was 0: a warning reaches the caller, and the text is copied all the same.
template <auto Reach, auto Get, ReadKind Kind>
struct ReadAccessor<ViString, Reach, Get, Kind> {
    static_assert(Kind == ReadKind::PLAIN || Kind == ReadKind::C || Kind == ReadKind::D || Kind == ReadKind::E,
                  "a text read is plain or of kind C, D or E");
    static constexpr int kShape = detail::ReadShape<Reach, Kind, 5>();

    static ViStatus Run(ViSession session, ViConstString selector, ViInt32 size, ViChar* buffer)
    {
        if constexpr (Kind == ReadKind::E) {
            (void)session;
            (void)selector;
            const ScopedBstr prefix(platform::BstrFromUtf8(Reach()));
            if (prefix.get() == nullptr)
                throw std::bad_alloc();
            return CopyBstrToBuffer(prefix, buffer, size);
        } else {
            static_assert(kComTypeFits<ViString, typename Getter<decltype(Get)>::Value>,
                          "the row's type is not its property's COM type");
            static_assert(kMemberOfReach<Getter, Get, Reach>,
                          "the property is not a member of the interface the row reaches");
            return detail::OnFirst<Reach>(session, selector, [&](auto* target) {
                ScopedBstr text;
                const HRESULT answered = (target->*Get)(text.put());
                ViStatus status = MapHResultToStatus(session, answered);
                const bool copy = Kind == ReadKind::PLAIN ? status >= 0 : SUCCEEDED(answered);
                if (copy) {
                    const ViInt32 copied = CopyBstrToBuffer(text, buffer, size);
                    if (status == VI_SUCCESS)
                        status = copied;
                }
                return status;
            });
        }
    }
};

// ---- Writes ------------------------------------------------------------------------------------
template <class Vi, auto Reach, auto Put>
struct WriteAccessor {
    using Com = typename Setter<decltype(Put)>::Value;
    static_assert(kComTypeFits<Vi, Com>, "the row's type is not its property's COM type");
    static_assert(kMemberOfReach<Setter, Put, Reach>, "the property is not a member of the interface the row reaches");
    static constexpr bool kText = std::is_same_v<Vi, ViString>;
    static constexpr int kShape = (kText ? 7 : 3) + (ReachOf<decltype(Reach)>::resolver ? 1 : 0);

    static ViStatus Run(ViSession session, ViConstString selector, typename ViType<Vi>::Write value)
    {
        return detail::OnEvery<Reach>(session, selector, [&](auto* target) {
            if constexpr (kText) {
                // A BSTR of its own for each item, which a member may keep or scribble on.
                const ScopedBstr text = AnsiToBstr(value);
                return MapHResultToStatus(session, (target->*Put)(text.get()));
            } else {
                return MapHResultToStatus(session, (target->*Put)(detail::ToCom<Com>(value)));
            }
        });
    }
};

} // namespace halq::ivic::attr
