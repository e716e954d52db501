#pragma once

// The entry wrappers of the driver's COM interfaces, generated from their member tables.
//
// An interface is one table of rows M(member, (parameters), (arguments)) in binary-layout order:
// HALQ_DSA_<Interface>(M) for the driver's own interfaces (declared by HALQ_DSA_INTERFACE,
// COM/include/InterfaceTable.h), HALQ_IVI_<Interface>(M) for the IVI ones (IviInterfaces.h). Beside
// it, HALQ_CELLS_<Interface>(C) names the rows that differ from what their types say, one
// C(member, CELL) each; an interface without such rows still defines it empty. Cells:
//   NOCHECK                   no connection check
//   IN_ARRAY(param)           an [in] SAFEARRAY**: traced as "*param", the caller's array; null is
//                             E_POINTER before any record and is never read
//   INOUT_ARRAY(param)        an [in,out] SAFEARRAY** traced InOut (default: OutArray)
//   SECRET(param)             a BSTR traced as "(hidden)"
//   BODY(function)            self->function(arguments) instead of the row's own body
//   SHARED(function)          self->function(), a stub that takes no parameters
//   DELEGATE(Interface, m)    static_cast<Interface*>(self)->m(arguments): that entry runs whole,
//                             nested inside this one
//
// Example, a driver interface whose bodies are members of the class CFoo (every line of a table's
// #define but its last ends in a backslash):
//
//     #define HALQ_DSA_IHalqDsaFoo(M)
//         M(get_Gain, (double* val), (val))
//         M(put_Gain, (double val), (val))
//         M(Load, (BSTR Name, SAFEARRAY** Data), (Name, Data))
//     HALQ_DSA_INTERFACE(IHalqDsaFoo, IUnknown)
//     #define HALQ_CELLS_IHalqDsaFoo(C) C(Load, IN_ARRAY(Data))
//     HALQ_WRAPPERS(IHalqDsaFoo)        // template <class Self> class Wrappers_IHalqDsaFoo
//     HALQ_DESCRIPTORS(IHalqDsaFoo)     // constexpr MemberDescriptor kIHalqDsaFooMembers[]
//
//     class CFoo : public CDriver, public ComObjectRoot, public Wrappers_IHalqDsaFoo<CFoo> {
//         HRESULT IHalqDsaFoo_get_Gain(double* val);        // one body per row, the row's
//         HRESULT IHalqDsaFoo_put_Gain(double val);         // parameters, named
//         HRESULT IHalqDsaFoo_Load(BSTR Name, SAFEARRAY** Data);   // <Interface>_<member>
//     };
//
// For IVI tables: HALQ_IVI_WRAPPERS(I) and HALQ_IVI_DESCRIPTORS(I); IIviDriverIdentity's layer also
// carries IIviComponentIdentity's rows: HALQ_IVI_WRAPPERS_WITH_BASE(IIviDriverIdentity,
// IIviComponentIdentity), their bodies IIviComponentIdentity_<member>. IIviDriver, a base of several
// interfaces of one object, is expanded once inside the class, HALQ_WRAPPERS_IN_CLASS(CFoo,
// IIviDriver), so its six wrappers override every copy (and CDriver's members of the same name, which
// its bodies call qualified: CDriver::Initialize). A class derives from one layer per interface, so
// same-named members of different interfaces (get_Count) stay separate wrappers with their records.
//
// What each row's wrapper does comes from its types and names, never written: a parameter's trace
// kind from its type (LONG or an enumeration Int32, LONGLONG Int64, double, VARIANT_BOOL Boolean,
// BSTR String, each In; a pointer to one Out; I* InInterface; I** OutInterface; SAFEARRAY**
// OutArray); every pointer but BSTR and I* is checked for null in order (message 22); a pointer
// named val is the [out,retval], cleared first; a getter whose one parameter is an I** is exempt
// from the connection check; a property whose dotted name is a row of kProperties answers from the
// simulation store while simulating (SimulatedOrCall). The wrapper runs RunEntry around the call of
// self-><Interface>_<member>(arguments), so a missing body does not compile.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "COM/framework/CallContext.h"
#include "COM/framework/EntryContract.h"
#include "COM/framework/MethodTrace.h"
#include "COM/framework/SimulationStore.h"
#include "COM/include/InterfaceTable.h"

// How a parameter is traced, after TraceParameter's factories.
enum class ParameterKind : unsigned char {
    InInt32,
    OutInt32,
    InInt64,
    OutInt64,
    InDouble,
    OutDouble,
    InBoolean,
    OutBoolean,
    InString,
    OutString,
    InSecretString,
    InInterface,
    OutInterface,
    OutArray,
    InOutArray,
    InArray,
};

enum class CellKind : unsigned char { None, NoCheck, InArray, InOutArray, Secret, Body, Shared, Delegate };

// One C(member, CELL) row; `parameter` for the parameter cells, `target` for the call cells.
struct MemberCell {
    std::string_view member;
    CellKind kind = CellKind::None;
    std::string_view parameter;
    std::string_view traceName;
    std::string_view target;
};

struct ParameterDescriptor {
    ParameterKind kind = ParameterKind::InInt32;
    std::string_view name;      // the traced name: the parameter's, "*" before an [in] array's
    bool checked = false;       // null is message 22
    bool cleared = false;       // the [out,retval], cleared before the call
};

inline constexpr int kMaxTracedParameters = 25;

struct MemberDescriptor {
    std::string_view interfaceName;
    std::string_view member;
    LONG dispid = 0; // 0 for the IVI interfaces, whose ids are their type library's
    bool checksConnection = true;
    int parameterCount = 0;
    std::array<ParameterDescriptor, kMaxTracedParameters> parameters{};
    const SimulatedProperty* simulation = nullptr;
    CellKind target = CellKind::None; // Body, Shared or Delegate when a cell replaces the body
    std::string_view targetName;

    // Faults the expansion refuses to compile.
    bool argumentsMatch = true;
    bool typesSupported = true;
    bool cellsFit = true;
    bool simulationFits = true;
    bool tooManyParameters = false;
};

namespace membertables {

// The type of one parameter, as far as the frame cares.
enum class Shape : unsigned char {
    Long,
    Enum,
    LongLong,
    Double,
    Boolean,
    Text,
    Interface,
    LongOut,
    EnumOut,
    LongLongOut,
    DoubleOut,
    BooleanOut,
    TextOut,
    InterfaceOut,
    ArrayOut,
    Unsupported,
};

template <class T>
constexpr Shape ValueShape()
{
    if constexpr (std::is_same_v<T, LONG>)
        return Shape::Long;
    else if constexpr (std::is_enum_v<T> && sizeof(T) == sizeof(LONG))
        return Shape::Enum;
    else if constexpr (std::is_same_v<T, LONGLONG>)
        return Shape::LongLong;
    else if constexpr (std::is_same_v<T, double>)
        return Shape::Double;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return Shape::Boolean;
    else if constexpr (std::is_same_v<T, BSTR>)
        return Shape::Text;
    else
        return Shape::Unsupported;
}

// Interfaces may be incomplete where a table names them, so any class but SAFEARRAY counts as one.
template <class T>
constexpr Shape ShapeOf()
{
    using std::is_class_v, std::is_pointer_v, std::remove_pointer_t, std::is_same_v;
    if constexpr (!is_pointer_v<T> || is_same_v<T, BSTR>) {
        return ValueShape<T>();
    } else {
        using P = remove_pointer_t<T>;
        if constexpr (is_class_v<P> && !is_same_v<P, SAFEARRAY>)
            return Shape::Interface;
        else if constexpr (is_pointer_v<P> && is_same_v<remove_pointer_t<P>, SAFEARRAY>)
            return Shape::ArrayOut;
        else if constexpr (is_pointer_v<P> && is_class_v<remove_pointer_t<P>>)
            return Shape::InterfaceOut;
        else
            switch (ValueShape<P>()) {
            case Shape::Long: return Shape::LongOut;
            case Shape::Enum: return Shape::EnumOut;
            case Shape::LongLong: return Shape::LongLongOut;
            case Shape::Double: return Shape::DoubleOut;
            case Shape::Boolean: return Shape::BooleanOut;
            case Shape::Text: return Shape::TextOut;
            default: return Shape::Unsupported;
            }
    }
}

template <class Member>
struct Signature;
template <class C, class... P>
struct Signature<HRESULT (C::*)(P...)> {
    static constexpr std::size_t count = sizeof...(P);
    static constexpr std::array<Shape, sizeof...(P)> shapes{ShapeOf<P>()...};
    using Parameters = std::tuple<P...>;
};
template <class... P>
struct Signature<HRESULT (*)(P...)> {
    static constexpr std::size_t count = sizeof...(P);
    using Parameters = std::tuple<P...>;
};

// Whether a call target takes exactly the row's parameter types.
template <class Target, class Row>
constexpr bool kSameParameters =
    std::is_same_v<typename Signature<Target>::Parameters, typename Signature<Row>::Parameters>;

template <class I>
constexpr LONG FirstDispid()
{
    if constexpr (requires { I::kFirstDispid; })
        return I::kFirstDispid;
    else
        return 0;
}

constexpr bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The comma-separated items of a stringized "(a, b)", trimmed, each reduced to its last identifier
// (the name in "BSTR* val"). Returns the count, or -1 beyond `out`'s room.
constexpr int SplitNames(std::string_view text, std::span<std::string_view> out)
{
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return -1;
    text = text.substr(open + 1, close - open - 1);
    int count = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::size_t end = item.size();
        while (end > 0 && !IsIdentifierChar(item[end - 1]))
            --end;
        std::size_t begin = end;
        while (begin > 0 && IsIdentifierChar(item[begin - 1]))
            --begin;
        if (end > 0) {
            if (count == static_cast<int>(out.size()))
                return -1;
            out[count++] = item.substr(begin, end - begin);
        } else if (comma != std::string_view::npos) {
            return -1; // an empty item between commas
        }
        if (comma == std::string_view::npos)
            return count;
        text.remove_prefix(comma + 1);
    }
}

constexpr std::string_view PropertyName(std::string_view member)
{
    if (member.starts_with("get_") || member.starts_with("put_"))
        return member.substr(4);
    return member;
}

constexpr const SimulatedProperty* FindSimulated(std::string_view interfaceName, std::string_view member)
{
    const std::string_view property = PropertyName(member);
    for (const SimulatedProperty& row : kProperties) {
        const std::string_view key = row.key;
        if (key.size() == interfaceName.size() + 1 + property.size() && key.starts_with(interfaceName) &&
            key[interfaceName.size()] == '.' && key.ends_with(property))
            return &row;
    }
    return nullptr;
}

constexpr bool ShapeFitsStore(Shape shape, SimulatedKind kind)
{
    switch (shape) {
    case Shape::LongLong:
    case Shape::LongLongOut: return kind == SimulatedKind::Int64;
    case Shape::Long:
    case Shape::LongOut: return kind == SimulatedKind::Int32 || kind == SimulatedKind::Enum;
    case Shape::Enum:
    case Shape::EnumOut: return kind == SimulatedKind::Enum;
    case Shape::Double:
    case Shape::DoubleOut: return kind == SimulatedKind::Double;
    case Shape::Boolean:
    case Shape::BooleanOut: return kind == SimulatedKind::Boolean;
    case Shape::Text:
    case Shape::TextOut: return kind == SimulatedKind::Text;
    default: return false;
    }
}

constexpr bool IsOut(Shape shape)
{
    return shape >= Shape::LongOut && shape <= Shape::ArrayOut;
}

// The rows' names and cells end with an empty entry, so an empty cell table is one entry.
constexpr std::size_t Count(std::span<const std::string_view> rows)
{
    return rows.size() - 1;
}

constexpr bool CellsNameRows(std::span<const MemberCell> cells, std::span<const std::string_view> rows)
{
    for (const MemberCell& cell : cells.first(cells.size() - 1))
        if (std::find(rows.begin(), rows.end() - 1, cell.member) == rows.end() - 1)
            return false;
    return true;
}

// In a driver table a put sits right after the get of its property and takes its id.
constexpr bool PutsFollowGets(std::span<const std::string_view> rows)
{
    for (std::size_t i = 0; i < Count(rows); ++i)
        if (rows[i].starts_with("put_") &&
            (i == 0 || !rows[i - 1].starts_with("get_") || PropertyName(rows[i - 1]) != PropertyName(rows[i])))
            return false;
    return true;
}

template <class Member>
constexpr MemberDescriptor MakeRow(std::string_view interfaceName, std::string_view member,
                                   std::string_view parametersText, std::string_view argumentsText,
                                   std::span<const MemberCell> cells, std::span<const std::string_view> rows,
                                   LONG firstDispid)
{
    using S = Signature<Member>;
    MemberDescriptor row;
    row.interfaceName = interfaceName;
    row.member = member;

    std::array<std::string_view, kMaxTracedParameters + 1> declared{};
    std::array<std::string_view, kMaxTracedParameters + 1> arguments{};
    const int declaredCount = SplitNames(parametersText, declared);
    const int argumentCount = SplitNames(argumentsText, arguments);
    if (S::count > static_cast<std::size_t>(kMaxTracedParameters) || declaredCount < 0 || argumentCount < 0) {
        row.tooManyParameters = true;
        return row;
    }
    row.parameterCount = static_cast<int>(S::count);
    row.argumentsMatch = declaredCount == argumentCount && argumentCount == row.parameterCount &&
                         std::equal(arguments.begin(), arguments.begin() + argumentCount, declared.begin());

    bool noCheck = false;
    for (const MemberCell& cell : cells.first(cells.size() - 1)) {
        if (cell.member != member)
            continue;
        switch (cell.kind) {
        case CellKind::NoCheck: noCheck = true; break;
        case CellKind::Body:
        case CellKind::Shared:
        case CellKind::Delegate:
            if (row.target != CellKind::None)
                row.cellsFit = false;
            row.target = cell.kind;
            row.targetName = cell.target;
            break;
        default: {
            // A parameter cell names one of the row's parameters, of the type it fits.
            const auto found = std::find(arguments.begin(), arguments.begin() + argumentCount, cell.parameter);
            const std::size_t index = static_cast<std::size_t>(found - arguments.begin());
            if (index >= S::count) {
                row.cellsFit = false;
                break;
            }
            const Shape shape = S::shapes[index];
            if ((cell.kind == CellKind::Secret && shape != Shape::Text) ||
                (cell.kind != CellKind::Secret && shape != Shape::ArrayOut))
                row.cellsFit = false;
        }
        }
    }

    for (std::size_t i = 0; i < S::count; ++i) {
        ParameterDescriptor& parameter = row.parameters[i];
        parameter.name = arguments[i];
        CellKind cell = CellKind::None;
        for (const MemberCell& c : cells.first(cells.size() - 1))
            if (c.member == member && c.parameter == arguments[i] && c.kind != CellKind::None)
                cell = c.kind;
        switch (S::shapes[i]) {
        case Shape::Long:
        case Shape::Enum: parameter.kind = ParameterKind::InInt32; break;
        case Shape::LongLong: parameter.kind = ParameterKind::InInt64; break;
        case Shape::Double: parameter.kind = ParameterKind::InDouble; break;
        case Shape::Boolean: parameter.kind = ParameterKind::InBoolean; break;
        case Shape::Text:
            parameter.kind = cell == CellKind::Secret ? ParameterKind::InSecretString : ParameterKind::InString;
            break;
        case Shape::Interface: parameter.kind = ParameterKind::InInterface; break;
        case Shape::LongOut:
        case Shape::EnumOut: parameter.kind = ParameterKind::OutInt32; break;
        case Shape::LongLongOut: parameter.kind = ParameterKind::OutInt64; break;
        case Shape::DoubleOut: parameter.kind = ParameterKind::OutDouble; break;
        case Shape::BooleanOut: parameter.kind = ParameterKind::OutBoolean; break;
        case Shape::TextOut: parameter.kind = ParameterKind::OutString; break;
        case Shape::InterfaceOut: parameter.kind = ParameterKind::OutInterface; break;
        case Shape::ArrayOut:
            if (cell == CellKind::InArray) {
                parameter.kind = ParameterKind::InArray;
                for (const MemberCell& c : cells.first(cells.size() - 1))
                    if (c.member == member && c.parameter == arguments[i])
                        parameter.name = c.traceName;
            } else {
                parameter.kind = cell == CellKind::InOutArray ? ParameterKind::InOutArray : ParameterKind::OutArray;
            }
            break;
        default: row.typesSupported = false; break;
        }
        parameter.checked = IsOut(S::shapes[i]) && parameter.kind != ParameterKind::InArray;
        parameter.cleared = parameter.checked && arguments[i] == "val" && S::shapes[i] != Shape::ArrayOut;
    }

    const bool navigation = member.starts_with("get_") && S::count == 1 && S::shapes[0] == Shape::InterfaceOut;
    row.checksConnection = !noCheck && !navigation;

    row.simulation = FindSimulated(interfaceName, member);
    if (row.simulation != nullptr) {
        const bool getter = member.starts_with("get_") && S::count == 1 && IsOut(S::shapes[0]);
        const bool setter = member.starts_with("put_") && S::count == 1 && !IsOut(S::shapes[0]);
        row.simulationFits = (getter || (setter && !row.simulation->fixed)) &&
                             ShapeFitsStore(S::shapes[0], row.simulation->kind) && row.target == CellKind::None;
    }

    if (firstDispid != 0) {
        const auto at = std::find(rows.begin(), rows.end() - 1, member);
        std::size_t position = static_cast<std::size_t>(at - rows.begin());
        if (member.starts_with("put_") && position > 0 && rows[position - 1].starts_with("get_") &&
            PropertyName(rows[position - 1]) == PropertyName(member))
            --position;
        row.dispid = firstDispid + static_cast<LONG>(position);
    }
    return row;
}

// A descriptor's text as a null-terminated constant, for the frame's reports and records.
template <std::size_t N>
struct Name {
    std::array<char, N + 1> text{};
};
template <class Row, std::size_t I>
inline constexpr auto kParameterName = [] {
    constexpr std::string_view name = Row::Get().parameters[I].name;
    Name<name.size()> stored;
    std::copy(name.begin(), name.end(), stored.text.begin());
    return stored;
}();

template <class Row, std::size_t I, class P>
OutPointer OutOf(P* pointer)
{
    constexpr ParameterDescriptor parameter = Row::Get().parameters[I];
    if constexpr (parameter.kind == ParameterKind::InArray)
        return InArrayPointer(pointer);
    else if constexpr (parameter.cleared)
        return Retval(pointer, kParameterName<Row, I>.text.data());
    else
        return {pointer, kParameterName<Row, I>.text.data()};
}

template <class Row, std::size_t I, class P>
void AddTrace(CMethodTrace& trace, P value)
{
    constexpr ParameterKind kind = Row::Get().parameters[I].kind;
    const char* name = kParameterName<Row, I>.text.data();
    using K = ParameterKind;
    // Enumerations are 32-bit integers with an int32_t underlying type; the record reads them so.
    if constexpr (kind == K::InInt32)
        trace.AddParameter(TraceParameter::InInt32(name, static_cast<LONG>(value)));
    else if constexpr (kind == K::OutInt32)
        trace.AddParameter(TraceParameter::OutInt32(name, reinterpret_cast<LONG*>(value)));
    else if constexpr (kind == K::InInt64)
        trace.AddParameter(TraceParameter::InInt64(name, value));
    else if constexpr (kind == K::OutInt64)
        trace.AddParameter(TraceParameter::OutInt64(name, value));
    else if constexpr (kind == K::InDouble)
        trace.AddParameter(TraceParameter::InDouble(name, value));
    else if constexpr (kind == K::OutDouble)
        trace.AddParameter(TraceParameter::OutDouble(name, value));
    else if constexpr (kind == K::InBoolean)
        trace.AddParameter(TraceParameter::InBoolean(name, value));
    else if constexpr (kind == K::OutBoolean)
        trace.AddParameter(TraceParameter::OutBoolean(name, value));
    else if constexpr (kind == K::InString)
        trace.AddParameter(TraceParameter::InString(name, value));
    else if constexpr (kind == K::OutString)
        trace.AddParameter(TraceParameter::OutString(name, value));
    else if constexpr (kind == K::InSecretString)
        trace.AddParameter(TraceParameter::InSecretString(name));
    // COM interfaces derive from IUnknown alone, so their pointers are IUnknown pointers; the
    // interface may be incomplete here.
    else if constexpr (kind == K::InInterface)
        trace.AddParameter(TraceParameter::InInterface(name, reinterpret_cast<IUnknown*>(value)));
    else if constexpr (kind == K::OutInterface)
        trace.AddParameter(TraceParameter::OutInterface(name, reinterpret_cast<IUnknown**>(value)));
    else if constexpr (kind == K::OutArray)
        trace.AddParameter(TraceParameter::OutArray(name, value));
    else if constexpr (kind == K::InOutArray)
        trace.AddParameter(TraceParameter::InOutArray(name, value));
    else
        trace.AddParameter(TraceParameter::InArray(name, *value));
}

// The store's value type for a simulated row's parameter; an enumeration is kept as its LONG.
template <class P>
auto StoreValue(P value)
{
    if constexpr (std::is_enum_v<P>)
        return static_cast<LONG>(value);
    else if constexpr (std::is_pointer_v<P> && std::is_enum_v<std::remove_pointer_t<P>>)
        return reinterpret_cast<LONG*>(value);
    else
        return value;
}

// The frame of one row: RunEntry with the row's checks, record and call, all decided at compile
// time from Row::Get(). `call(self)` runs the body or the cell's target.
template <class Row, class Self, class Call, class... P>
HRESULT Enter(Self* self, const MethodInfo& info, Call&& call, P... parameters) noexcept
{
    static constexpr MemberDescriptor row = Row::Get();
    static_assert(!row.tooManyParameters, "a row has more than 25 parameters");
    static_assert(row.argumentsMatch, "a row's arguments are not its parameter names");
    static_assert(row.typesSupported, "a row has a parameter type the frame cannot trace");
    static_assert(row.cellsFit, "a cell names a parameter the row lacks, one of the wrong type, or a second target");
    static_assert(row.simulationFits, "the simulation store's kind for this property does not fit its type");
    std::tuple<P...> values(parameters...);
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> HRESULT {
        constexpr std::size_t checked = (std::size_t{0} + ... + (row.parameters[I].kind == ParameterKind::InArray ||
                                                                 row.parameters[I].checked));
        std::array<OutPointer, checked> outs{};
        [[maybe_unused]] std::size_t next = 0;
        [[maybe_unused]] auto collect = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            if constexpr (row.parameters[J].kind == ParameterKind::InArray || row.parameters[J].checked)
                outs[next++] = OutOf<Row, J>(std::get<J>(values));
        };
        (collect(std::integral_constant<std::size_t, I>{}), ...);
        return RunEntry(
            self, info, row.checksConnection ? Exemption::None : Exemption::Exempt,
            std::span<const OutPointer>(outs.data(), outs.size()),
            [&](CMethodTrace& trace) { (AddTrace<Row, I>(trace, std::get<I>(values)), ...); },
            [&]() -> HRESULT {
                if constexpr (row.simulation != nullptr)
                    return SimulatedOrCall(static_cast<CNode&>(*self), info, StoreValue(std::get<0>(values)),
                                           [&] { return call(self); });
                return call(self);
            });
    }(std::index_sequence_for<P...>{});
}

} // namespace membertables

// ---- Expansion ---------------------------------------------------------------------------------

#define HALQ_MT_EMPTY()
#define HALQ_MT_OPEN() (
#define HALQ_MT_EXPAND(...) __VA_ARGS__
#define HALQ_MT_UNPAREN(...) __VA_ARGS__
// A table's M is bound to (Self, Interface): each row becomes ROW(Self, Interface, member, ...).
// The opening parenthesis appears one scan late, so ROW is called by HALQ_MT_EXPAND's rescan, once
// the row's own cells have joined it.
#define HALQ_MT_BIND(ROW, ...) ROW HALQ_MT_OPEN HALQ_MT_EMPTY() () __VA_ARGS__ HALQ_MT_BIND_REST
#define HALQ_MT_BIND_REST(...) , __VA_ARGS__)
#define HALQ_MT_FOR_ROWS(TABLE, ROW, Self, Interface) HALQ_MT_EXPAND(TABLE(HALQ_MT_BIND(ROW, Self, Interface)))

// Cell data.
#define HALQ_MT_CELL(member, cell) MemberCell{#member, HALQ_MT_CELL_##cell},
#define HALQ_MT_CELL_NOCHECK CellKind::NoCheck, {}, {}, {}
#define HALQ_MT_CELL_IN_ARRAY(param) CellKind::InArray, #param, "*" #param, {}
#define HALQ_MT_CELL_INOUT_ARRAY(param) CellKind::InOutArray, #param, #param, {}
#define HALQ_MT_CELL_SECRET(param) CellKind::Secret, #param, #param, {}
#define HALQ_MT_CELL_BODY(function) CellKind::Body, {}, {}, #function
#define HALQ_MT_CELL_SHARED(function) CellKind::Shared, {}, {}, #function
#define HALQ_MT_CELL_DELEGATE(Interface, member) CellKind::Delegate, {}, {}, #Interface "::" #member

// Cell targets: halqTarget_<member>(arguments), a member template so that it compiles only for
// the class that uses it.
#define HALQ_MT_TARGET(Self, Interface, member, cell) HALQ_MT_TARGET_APPLY(HALQ_MT_TARGET_##cell, Self, Interface, member)
#define HALQ_MT_TARGET_APPLY(...) HALQ_MT_TARGET_APPLY_(__VA_ARGS__)
#define HALQ_MT_TARGET_APPLY_(emit, ...) emit(__VA_ARGS__)
#define HALQ_MT_TARGET_NOCHECK HALQ_MT_TARGET_NONE, ~
#define HALQ_MT_TARGET_IN_ARRAY(param) HALQ_MT_TARGET_NONE, ~
#define HALQ_MT_TARGET_INOUT_ARRAY(param) HALQ_MT_TARGET_NONE, ~
#define HALQ_MT_TARGET_SECRET(param) HALQ_MT_TARGET_NONE, ~
#define HALQ_MT_TARGET_BODY(function) HALQ_MT_TARGET_EMIT_BODY, function
#define HALQ_MT_TARGET_SHARED(function) HALQ_MT_TARGET_EMIT_SHARED, function
#define HALQ_MT_TARGET_DELEGATE(Target, targetMember) HALQ_MT_TARGET_EMIT_DELEGATE, Target, targetMember
#define HALQ_MT_TARGET_NONE(...)
#define HALQ_MT_TARGET_EMIT_BODY(function, Self, Interface, member)                                              \
    template <class HalqSelf_ = Self, class... A>                                                                 \
    HRESULT halqTarget_##member(A... arguments)                                                                   \
    {                                                                                                             \
        static_assert(::membertables::kSameParameters<decltype(&HalqSelf_::function), decltype(&Interface::member)>, \
                      "BODY(" #function ") does not take the parameter types of " #Interface "::" #member);      \
        return static_cast<HalqSelf_*>(this)->function(arguments...);                                            \
    }
#define HALQ_MT_TARGET_EMIT_SHARED(function, Self, Interface, member)                                            \
    template <class HalqSelf_ = Self, class... A>                                                                 \
    HRESULT halqTarget_##member(A...)                                                                             \
    {                                                                                                             \
        static_assert(::membertables::Signature<decltype(&HalqSelf_::function)>::count == 0,                    \
                      "SHARED(" #function ") takes parameters");                                                \
        return static_cast<HalqSelf_*>(this)->function();                                                        \
    }
#define HALQ_MT_TARGET_EMIT_DELEGATE(Target, targetMember, Self, Interface, member)                              \
    template <class HalqSelf_ = Self, class... A>                                                                 \
    HRESULT halqTarget_##member(A... arguments)                                                                   \
    {                                                                                                             \
        static_assert(::membertables::kSameParameters<decltype(&Target::targetMember), decltype(&Interface::member)>, \
                      "DELEGATE(" #Target ", " #targetMember ") does not take the parameter types of " #Interface \
                      "::" #member);                                                                              \
        return static_cast<Target*>(static_cast<HalqSelf_*>(this))->targetMember(arguments...);                  \
    }

#define HALQ_MT_ROW_NAME(Self, Interface, member, parameters, arguments) std::string_view(#member),

// One wrapper. The body call sits in a generic lambda, so a row served by a cell never names
// <Interface>_<member>.
#define HALQ_MT_WRAPPER(Self, Interface, member, parameters, arguments)                                           \
    HRESULT member parameters override                                                                            \
    {                                                                                                             \
        struct HalqRow_ {                                                                                         \
            static constexpr MemberDescriptor Get()                                                               \
            {                                                                                                     \
                return ::membertables::MakeRow<decltype(&Interface::member)>(                                     \
                    #Interface, #member, #parameters, #arguments, kHalqCells_##Interface, kHalqRows_##Interface,  \
                    ::membertables::FirstDispid<Interface>());                                                    \
            }                                                                                                     \
        };                                                                                                        \
        static const MethodInfo halqInfo_(Interface::kIid, #Interface, #member);                                  \
        return ::membertables::Enter<HalqRow_>(                                                                   \
            static_cast<Self*>(this), halqInfo_,                                                                  \
            [&](auto* self) -> HRESULT {                                                                          \
                if constexpr (HalqRow_::Get().target != CellKind::None)                                           \
                    return self->halqTarget_##member arguments;                                        \
                else                                                                                              \
                    return self->Interface##_##member arguments;                                                  \
            } HALQ_MT_COMMA_ARGUMENTS arguments);                                                                 \
    }
#define HALQ_MT_COMMA_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__

// The rows of one table inside a class: cells, names, checks, targets, wrappers.
#define HALQ_MT_PART(Self, Interface, TABLE)                                                                      \
    static constexpr MemberCell kHalqCells_##Interface[] = {HALQ_CELLS_##Interface(HALQ_MT_CELL) MemberCell{}};   \
    static constexpr std::string_view kHalqRows_##Interface[] = {                                                 \
        HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_ROW_NAME, Self, Interface) std::string_view{}};                           \
    static_assert(::membertables::Count(kHalqRows_##Interface) == Interface::kOwnMembers,                         \
                  "the table of " #Interface " does not hold its members");                                      \
    static_assert(::membertables::CellsNameRows(kHalqCells_##Interface, kHalqRows_##Interface),                   \
                  "a cell of " #Interface " names a member that is not one of its rows");                        \
    static_assert(::membertables::FirstDispid<Interface>() == 0 ||                                                \
                      ::membertables::PutsFollowGets(kHalqRows_##Interface),                                      \
                  "a put of " #Interface " does not follow the get of its property");                            \
    HALQ_MT_FOR_ROWS(HALQ_CELLS_##Interface, HALQ_MT_TARGET, Self, Interface)                                     \
    HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_WRAPPER, Self, Interface)

#define HALQ_MT_LAYER(Interface, Declared, PARTS)                                                                 \
    template <class Self>                                                                                         \
    class Wrappers_##Interface : public Declared {                                                                \
    public:                                                                                                       \
        PARTS                                                                                                     \
    protected:                                                                                                    \
        Wrappers_##Interface() = default;                                                                         \
        ~Wrappers_##Interface() = default;                                                                        \
    };

// template <class Self> class Wrappers_<Interface> : public Interface, one wrapper per row.
#define HALQ_WRAPPERS(Interface) HALQ_MT_LAYER(Interface, Interface, HALQ_MT_PART(Self, Interface, HALQ_DSA_##Interface))
#define HALQ_IVI_WRAPPERS(Interface)                                                                              \
    HALQ_MT_LAYER(Interface, Interface, HALQ_MT_PART(Self, Interface, HALQ_IVI_##Interface))
// The layer of Interface also holds the rows of Base, the interface it derives from.
#define HALQ_IVI_WRAPPERS_WITH_BASE(Interface, Base)                                                              \
    HALQ_MT_LAYER(Interface, Interface,                                                                           \
                  HALQ_MT_PART(Self, Base, HALQ_IVI_##Base) HALQ_MT_PART(Self, Interface, HALQ_IVI_##Interface))
// Inside the body of class Class: the wrappers of an interface the class inherits more than once.
#define HALQ_WRAPPERS_IN_CLASS(Class, Interface) HALQ_MT_PART(Class, Interface, HALQ_IVI_##Interface)

#define HALQ_MT_DESCRIBE(Self, Interface, member, parameters, arguments)                                          \
    ::membertables::MakeRow<decltype(&Interface::member)>(#Interface, #member, #parameters, #arguments,          \
                                                          k##Interface##Cells, k##Interface##Rows,                \
                                                          ::membertables::FirstDispid<Interface>()),
#define HALQ_MT_DESCRIPTORS(Interface, TABLE)                                                                     \
    inline constexpr MemberCell k##Interface##Cells[] = {HALQ_CELLS_##Interface(HALQ_MT_CELL) MemberCell{}};      \
    inline constexpr std::string_view k##Interface##Rows[] = {                                                    \
        HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_ROW_NAME, ~, Interface) std::string_view{}};                              \
    inline constexpr MemberDescriptor k##Interface##Members[] = {HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_DESCRIBE, ~, Interface)};

// constexpr MemberDescriptor k<Interface>Members[], one per row, for tests.
#define HALQ_DESCRIPTORS(Interface) HALQ_MT_DESCRIPTORS(Interface, HALQ_DSA_##Interface)
#define HALQ_IVI_DESCRIPTORS(Interface) HALQ_MT_DESCRIPTORS(Interface, HALQ_IVI_##Interface)
