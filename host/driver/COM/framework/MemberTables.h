#pragma once

// The entry wrappers of the driver's COM interfaces, generated from their member tables.
//
// An interface is one table of rows M(member, (parameters), (arguments)) in binary-layout order:
// HALQ_DSA_<Interface>(M) for the driver's own interfaces (declared by HALQ_DSA_INTERFACE,
// COM/include/InterfaceTable.h), HALQ_IVI_<Interface>(M) for the IVI ones (IviInterfaces.h). Beside
// it, HALQ_CELLS_<Interface>(C) names the rows that differ from what their types say, one
// C(member, CELL) each; an interface without such rows still defines it empty (the expansion
// names it). A table may hand M (and C) on to a macro of its own that writes shared rows; at most 64
// rows a table. The CELL words are not macros. Cells:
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
//     HALQ_DESCRIPTORS(IHalqDsaFoo)     // const MemberDescriptor kIHalqDsaFooMembers[]
//
//     class CFoo : public CDriver, public ComObjectRoot, public Wrappers_IHalqDsaFoo<CFoo> {
//         HRESULT IHalqDsaFoo_get_Gain(double* val);        // one body per row, the row's
//         HRESULT IHalqDsaFoo_put_Gain(double val);         // parameters, named
//         HRESULT IHalqDsaFoo_Load(BSTR Name, SAFEARRAY** Data);   // <Interface>_<member>
//     };
//
//     // in CFoo.cpp, the one file that compiles CFoo's wrappers:
//     HALQ_INSTANTIATE_WRAPPERS(CFoo, IHalqDsaFoo)
//
// A layer declares its wrappers; their definitions (HALQ_WRAPPER_BODIES and the HALQ_INSTANTIATE_*
// forms) are expanded in one file, so the frame's compile-time work on a row is paid once per
// program, not in every file that includes the class.
//
// For IVI tables: HALQ_IVI_WRAPPERS(I) and HALQ_IVI_DESCRIPTORS(I); IIviDriverIdentity's layer also
// carries IIviComponentIdentity's rows: HALQ_IVI_WRAPPERS_WITH_BASE(IIviDriverIdentity,
// IIviComponentIdentity), their bodies IIviComponentIdentity_<member>. IIviDriver, a base of several
// interfaces of one object, is expanded once inside the class, HALQ_WRAPPERS_IN_CLASS(CFoo,
// IIviDriver), its definitions once outside it, HALQ_WRAPPER_BODIES_IN_CLASS(CFoo, IIviDriver), so
// its six wrappers override every copy (and CDriver's members of the same name, which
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
// self-><Interface>_<member>(arguments), so a missing body does not compile. The expansion refuses
// (static_assert) a row of more than 25 parameters, arguments that are not the parameters' names, a
// table whose rows are not its struct's kOwnMembers, a put of a driver table not right after its
// get, a cell naming no row or no fitting parameter, a store kind that is not the property's type,
// and a BODY or DELEGATE target with other parameter types than its row.
//
// A wrapper decides nothing at run time that its row decides: checks, clears, trace kinds and the
// simulation row are compile-time constants, so an untraced call allocates nothing.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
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
    const SimulatedProperty* simulation = nullptr; // the store row of a simulated property
    int simulationRow = -1;                         // its index in kProperties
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

// The index of the store row "<interface>.<property>", or -1. An index, not a pointer: compilers
// instrumenting for undefined behaviour cannot compare such a pointer in a constant expression.
constexpr int FindSimulated(std::string_view interfaceName, std::string_view member)
{
    const std::string_view property = PropertyName(member);
    for (std::size_t i = 0; i < std::size(kProperties); ++i) {
        const std::string_view key = kProperties[i].key;
        if (key.size() == interfaceName.size() + 1 + property.size() && key.starts_with(interfaceName) &&
            key[interfaceName.size()] == '.' && key.ends_with(property))
            return static_cast<int>(i);
    }
    return -1;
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

    row.simulationRow = FindSimulated(interfaceName, member);
    if (row.simulationRow >= 0) {
        const SimulatedProperty& store = kProperties[row.simulationRow];
        row.simulation = &store;
        const bool getter = member.starts_with("get_") && S::count == 1 && IsOut(S::shapes[0]);
        const bool setter = member.starts_with("put_") && S::count == 1 && !IsOut(S::shapes[0]);
        row.simulationFits = (getter || (setter && !store.fixed)) && ShapeFitsStore(S::shapes[0], store.kind) &&
                             row.target == CellKind::None;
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

// A row's descriptor, evaluated once per row.
template <class Row>
inline constexpr MemberDescriptor kRow = Row::Get();

// A descriptor's text as a null-terminated constant, for the frame's reports and records.
template <std::size_t N>
struct Name {
    std::array<char, N + 1> text{};
};
template <class Row, std::size_t I>
inline constexpr auto kParameterName = [] {
    constexpr std::string_view name = kRow<Row>.parameters[I].name;
    Name<name.size()> stored;
    std::copy(name.begin(), name.end(), stored.text.begin());
    return stored;
}();

template <class Row, std::size_t I, class P>
OutPointer OutOf(P* pointer)
{
    constexpr ParameterDescriptor parameter = kRow<Row>.parameters[I];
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
    constexpr ParameterKind kind = kRow<Row>.parameters[I].kind;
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

// The row's method record, built on its first call; null when that ran out of memory (the next
// call tries again).
template <class Row, class Interface>
const MethodInfo* RowInfo() noexcept
{
    try {
        static const MethodInfo info(Interface::kIid, std::string(kRow<Row>.interfaceName),
                                     std::string(kRow<Row>.member));
        return &info;
    } catch (...) {
        return nullptr;
    }
}

// The frame of one row: RunEntry with the row's checks, record and call, all decided at compile
// time from the row's descriptor. `call(self)` runs the body or the cell's target.
template <class Row, class Interface, class Self, class Call, class... P>
HRESULT Enter(Self* self, Call&& call, P... parameters) noexcept
{
    static constexpr const MemberDescriptor& row = kRow<Row>;
    const MethodInfo* record = RowInfo<Row, Interface>();
    if (record == nullptr)
        return E_OUTOFMEMORY;
    const MethodInfo& info = *record;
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
                if constexpr (row.simulationRow >= 0)
                    return SimulatedOrCall(static_cast<CNode&>(*self), kProperties[row.simulationRow],
                                           StoreValue(std::get<0>(values)), [&] { return call(self); });
                return call(self);
            });
    }(std::index_sequence_for<P...>{});
}

} // namespace membertables

// ---- Expansion ---------------------------------------------------------------------------------

#define HALQ_MT_UNPAREN(...) __VA_ARGS__
#define HALQ_MT_CAT(a, b) HALQ_MT_CAT_(a, b)
#define HALQ_MT_CAT_(a, b) a##b
#define HALQ_MT_APPLY(ROW, arguments) ROW arguments
// ROW(Self, Interface, <the row's cells>) for every row of TABLE, which hands each row to M as the
// tuple "(cells)"; M stays one token, so a table may pass it on to a macro of its own. At most 64
// rows; each step is a macro of its own, so none is painted by its own expansion.
#define HALQ_MT_FOR_ROWS(TABLE, ROW, Self, Interface) HALQ_MT_DISPATCH(ROW, Self, Interface TABLE(HALQ_MT_LIST))
#define HALQ_MT_LIST(...) , (__VA_ARGS__)
#define HALQ_MT_DISPATCH(...) HALQ_MT_DISPATCH_(__VA_ARGS__)
#define HALQ_MT_DISPATCH_(ROW, Self, Interface, ...) \
    HALQ_MT_CAT(HALQ_MT_R, HALQ_MT_COUNT(__VA_ARGS__))(ROW, Self, Interface __VA_OPT__(, ) __VA_ARGS__)
#define HALQ_MT_COUNT(...) HALQ_MT_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define HALQ_MT_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62, _63, _64, count, ...) count
#define HALQ_MT_R0(ROW, Self, Interface)
#define HALQ_MT_R1(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R0(ROW, Self, Interface)
#define HALQ_MT_R2(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R1(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R3(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R2(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R4(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R3(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R5(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R4(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R6(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R5(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R7(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R6(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R8(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R7(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R9(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R8(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R10(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R9(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R11(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R10(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R12(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R11(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R13(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R12(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R14(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R13(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R15(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R14(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R16(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R15(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R17(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R16(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R18(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R17(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R19(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R18(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R20(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R19(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R21(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R20(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R22(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R21(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R23(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R22(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R24(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R23(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R25(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R24(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R26(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R25(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R27(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R26(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R28(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R27(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R29(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R28(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R30(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R29(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R31(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R30(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R32(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R31(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R33(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R32(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R34(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R33(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R35(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R34(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R36(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R35(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R37(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R36(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R38(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R37(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R39(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R38(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R40(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R39(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R41(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R40(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R42(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R41(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R43(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R42(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R44(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R43(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R45(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R44(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R46(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R45(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R47(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R46(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R48(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R47(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R49(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R48(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R50(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R49(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R51(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R50(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R52(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R51(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R53(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R52(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R54(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R53(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R55(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R54(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R56(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R55(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R57(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R56(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R58(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R57(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R59(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R58(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R60(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R59(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R61(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R60(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R62(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R61(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R63(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R62(ROW, Self, Interface, __VA_ARGS__)
#define HALQ_MT_R64(ROW, Self, Interface, row, ...) \
    HALQ_MT_APPLY(ROW, (Self, Interface, HALQ_MT_UNPAREN row)) HALQ_MT_R63(ROW, Self, Interface, __VA_ARGS__)

// Cell data.
#define HALQ_MT_CELL(member, cell) MemberCell{#member, HALQ_MT_CELL_##cell},
#define HALQ_MT_CELL_NOCHECK CellKind::NoCheck, {}, {}, {}
#define HALQ_MT_CELL_IN_ARRAY(param) CellKind::InArray, #param, "*" #param, {}
#define HALQ_MT_CELL_INOUT_ARRAY(param) CellKind::InOutArray, #param, #param, {}
#define HALQ_MT_CELL_SECRET(param) CellKind::Secret, #param, #param, {}
#define HALQ_MT_CELL_BODY(function) CellKind::Body, {}, {}, #function
#define HALQ_MT_CELL_SHARED(function) CellKind::Shared, {}, {}, #function
#define HALQ_MT_CELL_DELEGATE(Interface, member) CellKind::Delegate, {}, {}, #Interface "::" #member

// Cell targets: halqTarget_<Interface>_<member>(arguments), named after the interface too so that
// two layers of one class with cells on same-named members (get_Count) stay apart; a member
// template so that it compiles only for the class that uses it.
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
    HRESULT halqTarget_##Interface##_##member(A... arguments)                                                                   \
    {                                                                                                             \
        static_assert(::membertables::kSameParameters<decltype(&HalqSelf_::function), decltype(&Interface::member)>, \
                      "BODY(" #function ") does not take the parameter types of " #Interface "::" #member);      \
        return static_cast<HalqSelf_*>(this)->function(arguments...);                                            \
    }
#define HALQ_MT_TARGET_EMIT_SHARED(function, Self, Interface, member)                                            \
    template <class HalqSelf_ = Self, class... A>                                                                 \
    HRESULT halqTarget_##Interface##_##member(A...)                                                                             \
    {                                                                                                             \
        static_assert(::membertables::Signature<decltype(&HalqSelf_::function)>::count == 0,                    \
                      "SHARED(" #function ") takes parameters");                                                \
        return static_cast<HalqSelf_*>(this)->function();                                                        \
    }
#define HALQ_MT_TARGET_EMIT_DELEGATE(Target, targetMember, Self, Interface, member)                              \
    template <class HalqSelf_ = Self, class... A>                                                                 \
    HRESULT halqTarget_##Interface##_##member(A... arguments)                                                                   \
    {                                                                                                             \
        static_assert(::membertables::kSameParameters<decltype(&Target::targetMember), decltype(&Interface::member)>, \
                      "DELEGATE(" #Target ", " #targetMember ") does not take the parameter types of " #Interface \
                      "::" #member);                                                                              \
        return static_cast<Target*>(static_cast<HalqSelf_*>(this))->targetMember(arguments...);                  \
    }

#define HALQ_MT_ROW_NAME(Self, Interface, member, parameters, arguments) std::string_view(#member),

// One wrapper's body, the class it is a member of being Self. The body call sits in a generic
// lambda, so a row served by a cell never names <Interface>_<member>.
#define HALQ_MT_BODY(Self, Interface, member, parameters, arguments)                                              \
    {                                                                                                             \
        struct HalqRow_ {                                                                                         \
            static constexpr MemberDescriptor Get()                                                               \
            {                                                                                                     \
                return ::membertables::MakeRow<decltype(&Interface::member)>(                                     \
                    #Interface, #member, #parameters, #arguments, kHalqCells_##Interface, kHalqRows_##Interface,  \
                    ::membertables::FirstDispid<Interface>());                                                    \
            }                                                                                                     \
        };                                                                                                        \
        return ::membertables::Enter<HalqRow_, Interface>(                                                       \
            static_cast<Self*>(this),                                                                             \
            [&](auto* self) -> HRESULT {                                                                          \
                if constexpr (::membertables::kRow<HalqRow_>.target != CellKind::None)                           \
                    return self->halqTarget_##Interface##_##member arguments;                                     \
                else                                                                                              \
                    return self->Interface##_##member arguments;                                                  \
            } HALQ_MT_COMMA_ARGUMENTS arguments);                                                                 \
    }
// A wrapper is declared in its layer and defined apart: a file that includes a class compiles none
// of its wrappers, and the one file that instantiates the layer for the class compiles each once.
#define HALQ_MT_DECLARATION(Self, Interface, member, parameters, arguments) HRESULT member parameters override;
#define HALQ_MT_DEFINITION_IN_LAYER(Layer, Interface, member, parameters, arguments)                              \
    template <class Self>                                                                                         \
    HRESULT Wrappers_##Layer<Self>::member parameters HALQ_MT_BODY(Self, Interface, member, parameters, arguments)
#define HALQ_MT_DEFINITION_IN_CLASS(Class, Interface, member, parameters, arguments)                              \
    HRESULT Class::member parameters HALQ_MT_BODY(Class, Interface, member, parameters, arguments)
#define HALQ_MT_COMMA_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__

// The rows of one table inside a class: cells, names, checks, targets, the wrappers' declarations.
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
    HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_DECLARATION, Self, Interface)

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

// The wrappers' definitions, one macro per declaring one, expanded once per program: in the file that
// instantiates the layer for its class (template class Wrappers_<Interface><Class>;), or, for a
// class inside one test, beside the class. HALQ_INSTANTIATE_WRAPPERS(Class, Interface) does both.
#define HALQ_WRAPPER_BODIES(Interface) HALQ_MT_FOR_ROWS(HALQ_DSA_##Interface, HALQ_MT_DEFINITION_IN_LAYER, Interface, Interface)
#define HALQ_IVI_WRAPPER_BODIES(Interface)                                                                        \
    HALQ_MT_FOR_ROWS(HALQ_IVI_##Interface, HALQ_MT_DEFINITION_IN_LAYER, Interface, Interface)
#define HALQ_IVI_WRAPPER_BODIES_WITH_BASE(Interface, Base)                                                        \
    HALQ_MT_FOR_ROWS(HALQ_IVI_##Base, HALQ_MT_DEFINITION_IN_LAYER, Interface, Base)                               \
    HALQ_MT_FOR_ROWS(HALQ_IVI_##Interface, HALQ_MT_DEFINITION_IN_LAYER, Interface, Interface)
#define HALQ_WRAPPER_BODIES_IN_CLASS(Class, Interface)                                                            \
    HALQ_MT_FOR_ROWS(HALQ_IVI_##Interface, HALQ_MT_DEFINITION_IN_CLASS, Class, Interface)
#define HALQ_INSTANTIATE_WRAPPERS(Class, Interface) HALQ_WRAPPER_BODIES(Interface) template class Wrappers_##Interface<Class>;
#define HALQ_INSTANTIATE_IVI_WRAPPERS(Class, Interface)                                                           \
    HALQ_IVI_WRAPPER_BODIES(Interface) template class Wrappers_##Interface<Class>;
#define HALQ_INSTANTIATE_IVI_WRAPPERS_WITH_BASE(Class, Interface, Base)                                           \
    HALQ_IVI_WRAPPER_BODIES_WITH_BASE(Interface, Base) template class Wrappers_##Interface<Class>;

#define HALQ_MT_DESCRIBE(Self, Interface, member, parameters, arguments)                                          \
    ::membertables::MakeRow<decltype(&Interface::member)>(#Interface, #member, #parameters, #arguments,          \
                                                          k##Interface##Cells, k##Interface##Rows,                \
                                                          ::membertables::FirstDispid<Interface>()),
#define HALQ_MT_DESCRIPTOR_TABLES(Interface, TABLE)                                                               \
    inline constexpr MemberCell k##Interface##Cells[] = {HALQ_CELLS_##Interface(HALQ_MT_CELL) MemberCell{}};      \
    inline constexpr std::string_view k##Interface##Rows[] = {                                                    \
        HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_ROW_NAME, ~, Interface) std::string_view{}};
// Declared where the interface is, defined in one file (the bound of the definition is its row
// count, so a table that does not hold its members does not compile there).
#define HALQ_MT_DESCRIPTORS_DECLARED(Interface, TABLE)                                                            \
    extern const MemberDescriptor k##Interface##Members[Interface::kOwnMembers];
#define HALQ_MT_DESCRIPTORS_DEFINED(Interface, TABLE)                                                             \
    HALQ_MT_DESCRIPTOR_TABLES(Interface, TABLE)                                                                   \
    HALQ_MT_DESCRIPTORS_DECLARED(Interface, TABLE)                                                                \
    constexpr MemberDescriptor k##Interface##Members[] = {HALQ_MT_FOR_ROWS(TABLE, HALQ_MT_DESCRIBE, ~, Interface)};
#ifdef HALQ_DEFINE_MEMBER_DESCRIPTORS
#define HALQ_MT_DESCRIPTORS HALQ_MT_DESCRIPTORS_DEFINED
#else
#define HALQ_MT_DESCRIPTORS HALQ_MT_DESCRIPTORS_DECLARED
#endif

// const MemberDescriptor k<Interface>Members[], one per row, for tests: evaluated once, in the file
// that defines HALQ_DEFINE_MEMBER_DESCRIPTORS before it includes the tables (COM/iface/Descriptors.cpp
// for the driver's, a test for its own), and only declared everywhere else.
#define HALQ_DESCRIPTORS(Interface) HALQ_MT_DESCRIPTORS(Interface, HALQ_DSA_##Interface)
#define HALQ_IVI_DESCRIPTORS(Interface) HALQ_MT_DESCRIPTORS(Interface, HALQ_IVI_##Interface)
