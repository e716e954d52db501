#pragma once

// The members of a model capability as one table: a row per method or property, in the slot
// order of the capability's interfaces, expanded by a macro for each use (the two interface faces,
// the implementations' declarations, the delegates and their binding, the accessor bodies and the
// facade's forwarders). A member is then typed once, in its row.
//
//   #define HALQ_FILTER_MEMBERS(METHOD, PROPERTY, C)
//       METHOD(C, Configure, ((double, minFrequency))((double, maxFrequency)), BODY, ())
//       PROPERTY(C, Bypass, bool, bool, RW, GROUP, ("filter/bypass", model::Key))
//       PROPERTY(C, Type, HalqDsaFilterEnum, DigitizerFilterType, RW, GROUP, ("filter/type", model::Key))
//
// (each row line but the last ends in a backslash).
//
// A METHOD row: the name; the parameters, a sequence of (type, name) or, where the faces differ,
// (LibDsa type, LibDigitizer type, name), left empty for none; the body cell and its arguments:
//   BODY () the implementation's body is written by hand, the facade forwards;
//   READ (path) the implementation reads the one out parameter at the path (`ReadGroupMethod`), the
//               trace and not-supported name being the method's own;
//   OWN  () the implementation and the facade both write their bodies by hand.
// A PROPERTY row: the name; its LibDsa type; its LibDigitizer type (the same where the faces agree);
// RW or RO (a read-only property has no put_ and its delegate no setter); the body cell:
//   GROUP (path, report, options...) one value at the path under the object's address group
//               (`ReadGroupProperty` / `WriteGroupProperty`), the trace "<Class>::get_<Name>". The
//               report names the not-supported member: model::Key (the key at the end of the path),
//               model::Member (the property's name) or a text. Options: TraceValue::No (the setter
//               logs no value), GroupCheck::Yes (an unset group is refused first). A getter that
//               read its value and fails only at the thread-error check has written the caller's
//               variable, but for an enumeration: its number is copied out when the getter returns 0;
//   GROUP_IN_FRAME (as GROUP) the getter converts into the caller's variable inside the operation
//               frame, so a read that fails only at the thread-error check has written it, an
//               enumeration too;
//   GROUP_AT (member, path, report, options...) GROUP on the address group held in that member;
//   BODY () and OWN () as for methods.
// C is the context a use passes to its rows; rows pass it on untouched.
//
// GROUP or GROUP_IN_FRAME for an enumeration: a class's own face (a DSA accessor, which no facade
// converts) writes the caller's variable once the read succeeded, so its enumerations are
// GROUP_IN_FRAME, as the DAC classes' are; a facade copies a converted value out on success only,
// whatever its digitizer part does, so the rows it forwards are GROUP. Either wrong choice does not
// compile.
//
// The uses, each over a table:
//   HALQ_MODEL_PURE(TABLE, FACE)       an interface face's pure virtual operations (FACE: DSA or DIGITIZER)
//   HALQ_MODEL_OVERRIDES(TABLE, FACE)  an implementation's declarations of them
//   HALQ_MODEL_FACADE(TABLE, Base)     a facade's declarations: its LibDsa forms, which answer both
//                                      faces where the types agree, and Base's (its digitizer part)
//                                      forms kept reachable where they differ
//   HALQ_MODEL_DELEGATES(TABLE, FACE, Face)  the face's PropertyDelegate members, in row order
//   HALQ_MODEL_BIND(TABLE, Face)       in a constructor: binds the delegates of Face to this object
//   HALQ_MODEL_ACCESSORS(TABLE, FACE, Class)  the bodies of Class's GROUP and READ rows; Class has
//                                      `root` (the model root) and `group` (its address group)
//   HALQ_MODEL_ACCESSORS_AT(TABLE, FACE, Class, Group)  the same where the address group's member
//                                      has another name
//   HALQ_MODEL_FORWARDERS(TABLE, Facade, Base)  the facade's bodies of BODY, READ and GROUP rows
//   HALQ_MODEL_PROPERTY_NAMES(TABLE)   the properties' names, for the layers above to check against
//
// What the filter's Type row becomes in each use (bodies abridged; Stored<DigitizerFilterType> is
// int32_t):
//   HALQ_MODEL_PURE(HALQ_FILTER_MEMBERS, DSA), and with DigitizerFilterType for DIGITIZER:
//       virtual int32_t get_Type(HalqDsaFilterEnum& value) = 0;
//       virtual int32_t put_Type(HalqDsaFilterEnum value) = 0;
//   HALQ_MODEL_OVERRIDES(HALQ_FILTER_MEMBERS, DIGITIZER):
//       int32_t get_Type(DigitizerFilterType& value) override;
//       int32_t put_Type(DigitizerFilterType value) override;
//   HALQ_MODEL_FACADE(HALQ_FILTER_MEMBERS, ImpDigitizerFilter):
//       int32_t get_Type(HalqDsaFilterEnum& value) override;
//       using ImpDigitizerFilter::get_Type;
//       int32_t put_Type(HalqDsaFilterEnum value) override;
//       using ImpDigitizerFilter::put_Type;
//   HALQ_MODEL_DELEGATES(HALQ_FILTER_MEMBERS, DSA, LibDsaFilter):
//       PropertyDelegate<LibDsaFilter, HalqDsaFilterEnum> Type;
//   HALQ_MODEL_BIND(HALQ_FILTER_MEMBERS, LibDsaFilter):
//       LibDsaFilter::Type = {this, &LibDsaFilter::get_Type, &LibDsaFilter::put_Type};
//   HALQ_MODEL_ACCESSORS(HALQ_FILTER_MEMBERS, DIGITIZER, ImpDigitizerFilter):
//       int32_t ImpDigitizerFilter::get_Type(DigitizerFilterType& value) {
//           static constexpr model::GroupCell cell = model::Group("Type", "filter/type", model::Key);
//           static constexpr GroupProperty<int32_t> row{"ImpDigitizerFilter::get_Type", ...};
//           return model::ForwardGet<int32_t>(value, [this](int32_t& stored) {
//               return ReadGroupProperty(*root, group, row, stored, check); });
//       }
//       int32_t ImpDigitizerFilter::put_Type(DigitizerFilterType value) {
//           ...  return WriteGroupProperty(*root, group, row, static_cast<int32_t>(value), check);
//       }
//   HALQ_MODEL_FORWARDERS(HALQ_FILTER_MEMBERS, ImpDsaFilter, ImpDigitizerFilter), the getter
//   converting through ReadConverted (the caller's variable is written on success only):
//       int32_t ImpDsaFilter::get_Type(HalqDsaFilterEnum& value) {
//           return model::ForwardGet<DigitizerFilterType>(value, [this](DigitizerFilterType& number) {
//               return ImpDigitizerFilter::get_Type(number); });
//       }
//       int32_t ImpDsaFilter::put_Type(HalqDsaFilterEnum value) {
//           return ImpDigitizerFilter::put_Type(model::Pass<DigitizerFilterType>(value));
//       }
//   HALQ_MODEL_PROPERTY_NAMES(HALQ_FILTER_MEMBERS):
//       model::PropertyName{"Type", true},
// Each use's context C is (Use, Table, FACE, Class, Group, Base), read by HALQ_MODEL_C_FACE(C) and
// its siblings below; Class is what the use declares or defines members of (DELEGATES' and BIND's
// Face, ACCESSORS' Class, FORWARDERS' Facade).
//
// A row whose body cell or access is none of the words above, or a parameter of another shape,
// fails to compile with a message of its own that names the table and the member, e.g.
// "HALQ_FILTER_MEMBERS, Bypass: the access Rw is neither RW nor RO"; so does a wrong choice between
// GROUP and GROUP_IN_FRAME. The cell words are not macros.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/preprocessor/arithmetic/sub.hpp>
#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/control/expr_iif.hpp>
#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/logical/not.hpp>
#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/punctuation/is_begin_parens.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/seq/seq.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/pop_front.hpp>
#include <boost/preprocessor/tuple/rem.hpp>
#include <boost/preprocessor/tuple/size.hpp>

#include "dsa/session/PropertyDelegate.h"

// Whether a setter's trace line carries its value as "val" (a few setters log no argument).
enum class TraceValue { Yes, No };

// Whether the operation refuses an unset address group (-1) as not supported before any
// transfer, after the connection check; objects whose group always exists do not need it.
enum class GroupCheck { No, Yes };

// A getter over another one that reads a `Number`: the caller's variable changes (converted) only
// when that read returned 0, so a failed read or a pending thread error leaves it as it was.
template <class Number, class Value, class Read>
int32_t ReadConverted(Value& value, Read&& read)
{
    Number number{};
    const int32_t status = read(number);
    if (status == 0)
        value = static_cast<Value>(number);
    return status;
}

namespace model {

// The not-supported report of a GROUP row: the key at the end of its path, or the property's name.
struct KeyReport {};
struct MemberReport {};
inline constexpr KeyReport Key{};
inline constexpr MemberReport Member{};

// The cells of a GROUP row, made at compile time from the row's arguments.
struct GroupCell {
    std::string_view path;
    std::string_view report;
    bool traceValue = true;
    bool checkGroup = false;
};

constexpr std::string_view Reported(KeyReport, std::string_view path, std::string_view)
{
    return path.substr(path.rfind('/') + 1);
}
constexpr std::string_view Reported(MemberReport, std::string_view, std::string_view name) { return name; }
constexpr std::string_view Reported(std::string_view text, std::string_view, std::string_view) { return text; }

constexpr void Apply(GroupCell& cell, TraceValue option) { cell.traceValue = option == TraceValue::Yes; }
constexpr void Apply(GroupCell& cell, GroupCheck option) { cell.checkGroup = option == GroupCheck::Yes; }

template <class Report, class... Options>
constexpr GroupCell Group(std::string_view name, std::string_view path, Report report, Options... options)
{
    GroupCell cell{path, Reported(report, path, name)};
    (Apply(cell, options), ...);
    return cell;
}

struct PropertyName {
    std::string_view name;
    bool writable = false;
};

// What the group-property path stores for a value type: an enumeration travels as its 32-bit number.
template <class T>
using Stored = std::conditional_t<std::is_enum_v<T>, int32_t, T>;

// A facade argument passed on to the digitizer operation: an out parameter as the same variable,
// an input converted (moved where it is taken by value).
template <class To, class From>
To Pass(From& value)
{
    if constexpr (std::is_lvalue_reference_v<To>)
        return value;
    else
        return static_cast<To>(std::move(value));
}

// A getter over another one that reads a `Number`: the caller's variable itself where the types
// agree, else `ReadConverted`.
template <class Number, class Value, class Read>
int32_t ForwardGet(Value& value, Read&& read)
{
    if constexpr (std::is_same_v<Number, Value>)
        return read(value);
    else
        return ReadConverted<Number>(value, read);
}

} // namespace model

// ---- The context of a use ----

// Each use hands its rows one context C = (Use, Table, FACE, Class, Group, Base), read through
// these names; a slot a use does not need holds ~.
#define HALQ_MODEL_C_USE(C) BOOST_PP_TUPLE_ELEM(0, C)   // the prefix of the use's row macros
#define HALQ_MODEL_C_TABLE(C) BOOST_PP_TUPLE_ELEM(1, C) // the table's name, a string, for the faults
#define HALQ_MODEL_C_FACE(C) BOOST_PP_TUPLE_ELEM(2, C)  // DSA or DIGITIZER: whose types the rows take
#define HALQ_MODEL_C_CLASS(C) BOOST_PP_TUPLE_ELEM(3, C) // the class whose members the use declares or defines
#define HALQ_MODEL_C_GROUP(C) BOOST_PP_TUPLE_ELEM(4, C) // Class's member that holds its address group
#define HALQ_MODEL_C_BASE(C) BOOST_PP_TUPLE_ELEM(5, C)  // the facade's digitizer part
#define HALQ_MODEL_EXPAND(TABLE, Use, FACE, Class, Group, Base)                                                    \
    TABLE(HALQ_MODEL_ROW_METHOD, HALQ_MODEL_ROW_PROPERTY, (Use, #TABLE, FACE, Class, Group, Base))

// ---- The rows' check ----

// Every row passes here on its way to its use (<Use>METHOD, <Use>PROPERTY). A row with a cell word
// that is none of those below, or a parameter of another shape, becomes instead one static check
// (<Use>FAULT) that names the table, the member and what is wrong, so the first message is the row's.
#define HALQ_MODEL_KNOWN(Words, word) BOOST_PP_IS_BEGIN_PARENS(BOOST_PP_CAT(Words, word))
#define HALQ_MODEL_METHOD_CELL_BODY ()
#define HALQ_MODEL_METHOD_CELL_READ ()
#define HALQ_MODEL_METHOD_CELL_OWN ()
#define HALQ_MODEL_PROPERTY_CELL_GROUP ()
#define HALQ_MODEL_PROPERTY_CELL_GROUP_IN_FRAME ()
#define HALQ_MODEL_PROPERTY_CELL_GROUP_AT ()
#define HALQ_MODEL_PROPERTY_CELL_BODY ()
#define HALQ_MODEL_PROPERTY_CELL_OWN ()
#define HALQ_MODEL_ACCESS_RW ()
#define HALQ_MODEL_ACCESS_RO ()
// A parameter is (type, name) or (LibDsa type, LibDigitizer type, name); each other one adds ().
// The sequence is walked by two macros that call each other, lighter than a BOOST_PP_SEQ loop,
// which each method row would pay in every use.
#define HALQ_MODEL_PARAM_SHAPE_2 ()
#define HALQ_MODEL_PARAM_SHAPE_3 ()
#define HALQ_MODEL_PARAM_SIZED(p) HALQ_MODEL_KNOWN(HALQ_MODEL_PARAM_SHAPE_, BOOST_PP_TUPLE_SIZE(p))
#define HALQ_MODEL_PARAM_UNSIZED(...) 0
#define HALQ_MODEL_PARAM_FITS(...)                                                                                 \
    BOOST_PP_IIF(BOOST_PP_IS_BEGIN_PARENS(__VA_ARGS__), HALQ_MODEL_PARAM_SIZED, HALQ_MODEL_PARAM_UNSIZED)(__VA_ARGS__)
#define HALQ_MODEL_PARAM_MISFIT(...) BOOST_PP_EXPR_IIF(BOOST_PP_NOT(HALQ_MODEL_PARAM_FITS(__VA_ARGS__)), ())
#define HALQ_MODEL_PARAMS_A(...) HALQ_MODEL_PARAM_MISFIT(__VA_ARGS__) HALQ_MODEL_PARAMS_B
#define HALQ_MODEL_PARAMS_B(...) HALQ_MODEL_PARAM_MISFIT(__VA_ARGS__) HALQ_MODEL_PARAMS_A
#define HALQ_MODEL_PARAMS_A_END
#define HALQ_MODEL_PARAMS_B_END
#define HALQ_MODEL_PARAMS_SHAPED(Params)                                                                           \
    BOOST_PP_NOT(BOOST_PP_IS_BEGIN_PARENS(BOOST_PP_CAT(HALQ_MODEL_PARAMS_A Params, _END)))

#define HALQ_MODEL_ROW_METHOD(C, Name, Params, Kind, Args)                                                         \
    BOOST_PP_IIF(HALQ_MODEL_KNOWN(HALQ_MODEL_METHOD_CELL_, Kind),                                                  \
                 BOOST_PP_IIF(HALQ_MODEL_PARAMS_SHAPED(Params), BOOST_PP_CAT(HALQ_MODEL_C_USE(C), METHOD),         \
                              HALQ_MODEL_FAULT_PARAMETER),                                                         \
                 HALQ_MODEL_FAULT_METHOD_CELL)(C, Name, Params, Kind, Args)
#define HALQ_MODEL_ROW_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                       \
    BOOST_PP_IIF(HALQ_MODEL_KNOWN(HALQ_MODEL_PROPERTY_CELL_, Kind),                                                \
                 BOOST_PP_IIF(HALQ_MODEL_KNOWN(HALQ_MODEL_ACCESS_, Access),                                        \
                              BOOST_PP_CAT(HALQ_MODEL_C_USE(C), PROPERTY), HALQ_MODEL_FAULT_ACCESS),               \
                 HALQ_MODEL_FAULT_PROPERTY_CELL)(C, Name, Dsa, Digitizer, Access, Kind, Args)

#define HALQ_MODEL_FAULT(C, Name, text)                                                                            \
    BOOST_PP_CAT(HALQ_MODEL_C_USE(C), FAULT)(HALQ_MODEL_C_TABLE(C) ", " #Name ": " text)
#define HALQ_MODEL_FAULT_METHOD_CELL(C, Name, Params, Kind, Args)                                                  \
    HALQ_MODEL_FAULT(C, Name, "the body cell " #Kind " is not one of a method's: BODY, READ, OWN")
#define HALQ_MODEL_FAULT_PARAMETER(C, Name, Params, Kind, Args)                                                    \
    HALQ_MODEL_FAULT(C, Name, "a parameter is neither (type, name) nor (LibDsa type, LibDigitizer type, name)")
#define HALQ_MODEL_FAULT_PROPERTY_CELL(C, Name, Dsa, Digitizer, Access, Kind, Args)                                \
    HALQ_MODEL_FAULT(C, Name,                                                                                      \
                     "the body cell " #Kind " is not one of a property's: GROUP, GROUP_IN_FRAME, GROUP_AT, BODY, OWN")
#define HALQ_MODEL_FAULT_ACCESS(C, Name, Dsa, Digitizer, Access, Kind, Args)                                       \
    HALQ_MODEL_FAULT(C, Name, "the access " #Access " is neither RW nor RO")
// The fault where a use writes declarations or statements, and where it writes a list's items.
#define HALQ_MODEL_FAULT_DECLARATION(text) static_assert(false, text);
#define HALQ_MODEL_FAULT_ITEM(text) [] { static_assert(false, text); return model::PropertyName{}; }(),

// ---- Cells ----

#define HALQ_MODEL_TYPE_DSA(Dsa, Digitizer) Dsa
#define HALQ_MODEL_TYPE_DIGITIZER(Dsa, Digitizer) Digitizer
#define HALQ_MODEL_TYPE(FACE, Dsa, Digitizer) BOOST_PP_CAT(HALQ_MODEL_TYPE_, FACE)(Dsa, Digitizer)

// One parameter (type, name) or (LibDsa type, LibDigitizer type, name).
#define HALQ_MODEL_PARAM_NAME(p) BOOST_PP_TUPLE_ELEM(BOOST_PP_SUB(BOOST_PP_TUPLE_SIZE(p), 1), p)
#define HALQ_MODEL_PARAM_DSA(p) BOOST_PP_TUPLE_ELEM(0, p)
#define HALQ_MODEL_PARAM_DIGITIZER(p) BOOST_PP_TUPLE_ELEM(BOOST_PP_SUB(BOOST_PP_TUPLE_SIZE(p), 2), p)
#define HALQ_MODEL_PARAM_DECL(r, FACE, i, p)                                                                       \
    BOOST_PP_COMMA_IF(i) BOOST_PP_CAT(HALQ_MODEL_PARAM_, FACE)(p) HALQ_MODEL_PARAM_NAME(p)
#define HALQ_MODEL_PARAM_PASS(r, _, i, p)                                                                          \
    BOOST_PP_COMMA_IF(i) model::Pass<HALQ_MODEL_PARAM_DIGITIZER(p)>(HALQ_MODEL_PARAM_NAME(p))
#define HALQ_MODEL_PARAMS(FACE, Params) (BOOST_PP_SEQ_FOR_EACH_I(HALQ_MODEL_PARAM_DECL, FACE, Params))
// The row's value type on the context's face.
#define HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer) HALQ_MODEL_TYPE(HALQ_MODEL_C_FACE(C), Dsa, Digitizer)

// The put_ declaration of an RW row, nothing for an RO row.
#define HALQ_MODEL_IF_RW_RW(...) __VA_ARGS__
#define HALQ_MODEL_IF_RW_RO(...)
#define HALQ_MODEL_IF_RW(Access, ...) HALQ_MODEL_IF_RW_##Access(__VA_ARGS__)
#define HALQ_MODEL_SETTER_RW(Face, Name) &Face::put_##Name
#define HALQ_MODEL_SETTER_RO(Face, Name) nullptr

// ---- Interface faces ----

#define HALQ_MODEL_PURE_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_PURE_METHOD(C, Name, Params, Kind, Args)                                                        \
    virtual int32_t Name HALQ_MODEL_PARAMS(HALQ_MODEL_C_FACE(C), Params) = 0;
#define HALQ_MODEL_PURE_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                      \
    virtual int32_t get_##Name(HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer) & value) = 0;                               \
    HALQ_MODEL_IF_RW(Access, virtual int32_t put_##Name(HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer) value) = 0;)
#define HALQ_MODEL_PURE(TABLE, FACE) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_PURE_, FACE, ~, ~, ~)

#define HALQ_MODEL_DELEGATE_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_DELEGATE_METHOD(C, Name, Params, Kind, Args)
#define HALQ_MODEL_DELEGATE_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                  \
    PropertyDelegate<HALQ_MODEL_C_CLASS(C), HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer)> Name;
#define HALQ_MODEL_DELEGATES(TABLE, FACE, Face) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_DELEGATE_, FACE, Face, ~, ~)

// ---- Implementations' declarations ----

#define HALQ_MODEL_OVERRIDE_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_OVERRIDE_METHOD(C, Name, Params, Kind, Args)                                                    \
    int32_t Name HALQ_MODEL_PARAMS(HALQ_MODEL_C_FACE(C), Params) override;
#define HALQ_MODEL_OVERRIDE_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                  \
    int32_t get_##Name(HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer) & value) override;                                  \
    HALQ_MODEL_IF_RW(Access, int32_t put_##Name(HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer) value) override;)
#define HALQ_MODEL_OVERRIDES(TABLE, FACE) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_OVERRIDE_, FACE, ~, ~, ~)

// The facade's own form overrides the operation of both faces where the types agree; the
// using-declaration keeps its digitizer part's form reachable where they differ (where they agree,
// the facade's declaration hides it).
#define HALQ_MODEL_FACADE_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_FACADE_METHOD(C, Name, Params, Kind, Args)                                                      \
    int32_t Name HALQ_MODEL_PARAMS(DSA, Params) override;                                                          \
    using HALQ_MODEL_C_BASE(C)::Name;
#define HALQ_MODEL_FACADE_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                    \
    int32_t get_##Name(Dsa& value) override;                                                                       \
    using HALQ_MODEL_C_BASE(C)::get_##Name;                                                                        \
    HALQ_MODEL_IF_RW(Access, int32_t put_##Name(Dsa value) override; using HALQ_MODEL_C_BASE(C)::put_##Name;)
#define HALQ_MODEL_FACADE(TABLE, Base) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_FACADE_, DSA, ~, ~, Base)

// ---- Constructor ----

#define HALQ_MODEL_BIND_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_BIND_METHOD(C, Name, Params, Kind, Args)
#define HALQ_MODEL_BIND_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                      \
    HALQ_MODEL_C_CLASS(C)::Name = {this, &HALQ_MODEL_C_CLASS(C)::get_##Name,                                       \
                                   HALQ_MODEL_SETTER_##Access(HALQ_MODEL_C_CLASS(C), Name)};
#define HALQ_MODEL_BIND(TABLE, Face) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_BIND_, ~, Face, ~, ~)

// ---- Names ----

// The table's properties as model::PropertyName values, each followed by a comma (for the checks
// of the layers above, which must reach every property).
#define HALQ_MODEL_WRITABLE_RW true
#define HALQ_MODEL_WRITABLE_RO false
#define HALQ_MODEL_NAME_FAULT HALQ_MODEL_FAULT_ITEM
#define HALQ_MODEL_NAME_METHOD(C, Name, Params, Kind, Args)
#define HALQ_MODEL_NAME_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                      \
    model::PropertyName{#Name, HALQ_MODEL_WRITABLE_##Access},
#define HALQ_MODEL_PROPERTY_NAMES(TABLE) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_NAME_, ~, ~, ~, ~)

// ---- Bodies ----

#define HALQ_MODEL_ACCESSOR_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_ACCESSOR_METHOD(C, Name, Params, Kind, Args)                                                    \
    HALQ_MODEL_ACCESSOR_METHOD_##Kind(HALQ_MODEL_C_FACE(C), HALQ_MODEL_C_CLASS(C), HALQ_MODEL_C_GROUP(C), Name,   \
                                      Params, Args)
#define HALQ_MODEL_ACCESSOR_METHOD_BODY(FACE, Class, Group, Name, Params, Args)
#define HALQ_MODEL_ACCESSOR_METHOD_OWN(FACE, Class, Group, Name, Params, Args)
#define HALQ_MODEL_ACCESSOR_METHOD_READ(FACE, Class, Group, Name, Params, Args)                                    \
    int32_t Class::Name HALQ_MODEL_PARAMS(FACE, Params)                                                            \
    {                                                                                                              \
        static constexpr GroupMethod<std::remove_reference_t<BOOST_PP_CAT(HALQ_MODEL_PARAM_, FACE)(                \
            BOOST_PP_SEQ_HEAD(Params))>>                                                                           \
            row{BOOST_PP_STRINGIZE(Class) "::" #Name, #Name, BOOST_PP_TUPLE_REM() Args};                           \
        return ReadGroupMethod(*root, Group, row, HALQ_MODEL_PARAM_NAME(BOOST_PP_SEQ_HEAD(Params)));              \
    }

#define HALQ_MODEL_ACCESSOR_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                  \
    HALQ_MODEL_ACCESSOR_PROPERTY_##Kind(C, HALQ_MODEL_C_GROUP(C), Name, HALQ_MODEL_FACE_TYPE(C, Dsa, Digitizer),   \
                                        Access, Args)
#define HALQ_MODEL_ACCESSOR_PROPERTY_BODY(C, Group, Name, Type, Access, Args)
#define HALQ_MODEL_ACCESSOR_PROPERTY_OWN(C, Group, Name, Type, Access, Args)
// The row of a GROUP property, a constant of each of its two bodies.
#define HALQ_MODEL_GROUP_ROW(Class, Name, Type, Args)                                                             \
    static constexpr model::GroupCell cell = model::Group(#Name, BOOST_PP_TUPLE_REM() Args);                       \
    static constexpr GroupProperty<model::Stored<Type>> row{                                                       \
        BOOST_PP_STRINGIZE(Class) "::get_" #Name, BOOST_PP_STRINGIZE(Class) "::put_" #Name, cell.report, cell.path, \
        cell.traceValue ? TraceValue::Yes : TraceValue::No};                                                       \
    constexpr GroupCheck check = cell.checkGroup ? GroupCheck::Yes : GroupCheck::No;
#define HALQ_MODEL_GROUP_SETTER(C, Group, Name, Type, Access, Args)                                               \
    HALQ_MODEL_IF_RW(                                                                                              \
        Access, int32_t HALQ_MODEL_C_CLASS(C)::put_##Name(Type value) {                                            \
            HALQ_MODEL_GROUP_ROW(HALQ_MODEL_C_CLASS(C), Name, Type, Args)                                          \
            return WriteGroupProperty(*root, Group, row, static_cast<model::Stored<Type>>(value), check);          \
        })
// An enumeration on the DSA face, which no facade converts, is stored into the caller's variable
// inside the frame; GROUP's read would copy it out on success only.
#define HALQ_MODEL_ENUM_CHECK_DIGITIZER(C, Name, Type, fix)
#define HALQ_MODEL_ENUM_CHECK_DSA(C, Name, Type, fix)                                                              \
    static_assert(!std::is_enum_v<Type>, HALQ_MODEL_C_TABLE(C) ", " #Name ": an enumeration on a class's own "     \
                                                               "face is stored inside the frame: " fix);
#define HALQ_MODEL_GROUP_GETTER(C, Group, Name, Type, Access, Args, fix)                                         \
    int32_t HALQ_MODEL_C_CLASS(C)::get_##Name(Type& value)                                                         \
    {                                                                                                              \
        BOOST_PP_CAT(HALQ_MODEL_ENUM_CHECK_, HALQ_MODEL_C_FACE(C))(C, Name, Type, fix)                             \
        HALQ_MODEL_GROUP_ROW(HALQ_MODEL_C_CLASS(C), Name, Type, Args)                                              \
        return model::ForwardGet<model::Stored<Type>>(                                                             \
            value, [this](model::Stored<Type>& stored) { return ReadGroupProperty(*root, Group, row, stored, check); }); \
    }                                                                                                              \
    HALQ_MODEL_GROUP_SETTER(C, Group, Name, Type, Access, Args)
#define HALQ_MODEL_ACCESSOR_PROPERTY_GROUP(C, Group, Name, Type, Access, Args)                                     \
    HALQ_MODEL_GROUP_GETTER(C, Group, Name, Type, Access, Args,                                                    \
                            "GROUP_IN_FRAME, not GROUP (which copies it out on success only)")
// GROUP_IN_FRAME (path, report, options...): a GROUP row whose getter stores into the caller's
// variable inside the operation frame, converted as soon as the read has succeeded, so that a
// getter that fails only at the thread-error check has stored what it read (as a GROUP getter
// whose value type is the stored one does). The setter is the GROUP row's.
#define HALQ_MODEL_ACCESSOR_PROPERTY_GROUP_IN_FRAME(C, Group, Name, Type, Access, Args)                            \
    int32_t HALQ_MODEL_C_CLASS(C)::get_##Name(Type& value)                                                         \
    {                                                                                                              \
        HALQ_MODEL_GROUP_ROW(HALQ_MODEL_C_CLASS(C), Name, Type, Args)                                              \
        return RunModelOperation(*root, Ladder::P, row.getTrace, row.notSupportedName, [&] {                       \
            if (check == GroupCheck::Yes)                                                                          \
                grouptable::RequireGroup(*root, Ladder::P, Group, row.notSupportedName);                           \
            model::Stored<Type> stored{};                                                                          \
            grouptable::Read(*root, Group, std::string(row.path), stored);                                         \
            value = static_cast<Type>(stored);                                                                     \
        });                                                                                                        \
    }                                                                                                              \
    HALQ_MODEL_GROUP_SETTER(C, Group, Name, Type, Access, Args)

// GROUP_AT (member, path, report, options...): a GROUP row on the address group in that member of
// the class, for an object whose properties each have a group of their own.
#define HALQ_MODEL_ACCESSOR_PROPERTY_GROUP_AT(C, Group, Name, Type, Access, Args)                                  \
    HALQ_MODEL_GROUP_GETTER(C, BOOST_PP_TUPLE_ELEM(0, Args), Name, Type, Access, BOOST_PP_TUPLE_POP_FRONT(Args),   \
                            "a BODY row, not GROUP_AT (which copies it out on success only)")

#define HALQ_MODEL_ACCESSORS(TABLE, FACE, Class) HALQ_MODEL_ACCESSORS_AT(TABLE, FACE, Class, group)
#define HALQ_MODEL_ACCESSORS_AT(TABLE, FACE, Class, Group)                                                         \
    HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_ACCESSOR_, FACE, Class, Group, ~)

#define HALQ_MODEL_FORWARD_FAULT HALQ_MODEL_FAULT_DECLARATION
#define HALQ_MODEL_FORWARD_METHOD(C, Name, Params, Kind, Args)                                                     \
    HALQ_MODEL_FORWARD_METHOD_##Kind(HALQ_MODEL_C_CLASS(C), HALQ_MODEL_C_BASE(C), Name, Params)
#define HALQ_MODEL_FORWARD_METHOD_OWN(Facade, Base, Name, Params)
#define HALQ_MODEL_FORWARD_METHOD_BODY(Facade, Base, Name, Params)                                                 \
    int32_t Facade::Name HALQ_MODEL_PARAMS(DSA, Params)                                                            \
    {                                                                                                              \
        return Base::Name(BOOST_PP_SEQ_FOR_EACH_I(HALQ_MODEL_PARAM_PASS, _, Params));                              \
    }
#define HALQ_MODEL_FORWARD_METHOD_READ HALQ_MODEL_FORWARD_METHOD_BODY

#define HALQ_MODEL_FORWARD_PROPERTY(C, Name, Dsa, Digitizer, Access, Kind, Args)                                   \
    HALQ_MODEL_FORWARD_PROPERTY_##Kind(C, Name, Dsa, Digitizer, Access)
#define HALQ_MODEL_FORWARD_PROPERTY_OWN(C, Name, Dsa, Digitizer, Access)
#define HALQ_MODEL_FORWARD_PROPERTY_BODY(C, Name, Dsa, Digitizer, Access)                                          \
    HALQ_MODEL_FORWARD_PROPERTY_BODIES(HALQ_MODEL_C_CLASS(C), HALQ_MODEL_C_BASE(C), Name, Dsa, Digitizer, Access)
#define HALQ_MODEL_FORWARD_PROPERTY_BODIES(Facade, Base, Name, Dsa, Digitizer, Access)                             \
    int32_t Facade::get_##Name(Dsa& value)                                                                         \
    {                                                                                                              \
        return model::ForwardGet<Digitizer>(value, [this](Digitizer& number) { return Base::get_##Name(number); }); \
    }                                                                                                              \
    HALQ_MODEL_IF_RW(                                                                                              \
        Access, int32_t Facade::put_##Name(Dsa value) { return Base::put_##Name(model::Pass<Digitizer>(value)); })
#define HALQ_MODEL_FORWARD_PROPERTY_GROUP HALQ_MODEL_FORWARD_PROPERTY_BODY
#define HALQ_MODEL_FORWARD_PROPERTY_GROUP_AT HALQ_MODEL_FORWARD_PROPERTY_BODY
// A facade's getter copies a converted value out on success only, whatever its digitizer part does.
#define HALQ_MODEL_FORWARD_PROPERTY_GROUP_IN_FRAME(C, Name, Dsa, Digitizer, Access)                                \
    HALQ_MODEL_FAULT(C, Name, "GROUP_IN_FRAME is the getter of a class's own face, under a facade its row is GROUP")

#define HALQ_MODEL_FORWARDERS(TABLE, Facade, Base) HALQ_MODEL_EXPAND(TABLE, HALQ_MODEL_FORWARD_, DSA, Facade, ~, Base)
