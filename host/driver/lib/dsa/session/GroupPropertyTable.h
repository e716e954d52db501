#pragma once

// A property of a model object that is one value at one path under the object's address group:
// its getter and setter are rows of a table, each run in the model operation frame.
//
//   constexpr GroupProperty<double> span{"ImpDigitizerSampling::get_Span", "ImpDigitizerSampling::put_Span",
//                                        "Span", "sampling/span", TraceValue::No};
//   int32_t ImpDigitizerSampling::get_Span(double& value) { return ReadGroupProperty(*root, group, span, value); }
//   int32_t ImpDigitizerSampling::put_Span(double value) { return WriteGroupProperty(*root, group, span, value); }

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dsa/session/GroupArrays.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModelTables.h"
#include "transport/InternalException.h"

template <class T>
struct GroupProperty {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
                      std::is_same_v<T, double> || std::is_same_v<T, std::string>,
                  "a group property holds a boolean, a 32- or 64-bit integer, a real or a text");

    std::string_view getTrace;
    std::string_view putTrace;
    // Named by the not-supported report of both operations.
    std::string_view notSupportedName;
    // Relative to every base address of the group.
    std::string_view path;
    TraceValue traceValue = TraceValue::Yes;
};

namespace grouptable {

// The unset-group refusal of GroupCheck::Yes, reported as the ladder's not-supported code.
inline void RequireGroup(ImpHalqInherent& root, Ladder ladder, int32_t group, std::string_view notSupportedName)
{
    if (group >= 0)
        return;
    const int32_t code = ladder == Ladder::M ? E_IVI_METHOD_NOT_SUPPORTED : E_IVI_ATTRIBUTE_NOT_SUPPORTED;
    throw InternalException(code, root.errorStore.formatMessage(code, notSupportedName));
}

template <class T>
void Read(ImpHalqInherent& root, int32_t group, const std::string& path, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        root.ReadGroupBoolean(group, path, value);
    else if constexpr (std::is_same_v<T, int32_t>)
        root.ReadGroupInt32(group, path, value);
    else if constexpr (std::is_same_v<T, int64_t>)
        root.ReadGroupInt64(group, path, value);
    else if constexpr (std::is_same_v<T, double>)
        root.ReadGroupReal64(group, path, value);
    else
        root.ReadGroupString(group, path, value);
}

template <class T>
void Write(ImpHalqInherent& root, int32_t group, const std::string& path, const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        root.WriteGroupBoolean(group, path, value);
    else if constexpr (std::is_same_v<T, int32_t>)
        root.WriteGroupInt32(group, path, value);
    else if constexpr (std::is_same_v<T, int64_t>)
        root.WriteGroupInt64(group, path, value);
    else if constexpr (std::is_same_v<T, double>)
        root.WriteGroupReal64(group, path, value);
    else
        root.WriteGroupString(group, path, value);
}

} // namespace grouptable

// The getter of `property`: `value` is written only after every base address answered alike.
template <class T>
int32_t ReadGroupProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<T>& property, T& value,
                          GroupCheck check = GroupCheck::No)
{
    return RunModelOperation(root, Ladder::P, property.getTrace, property.notSupportedName, [&] {
        if (check == GroupCheck::Yes)
            grouptable::RequireGroup(root, Ladder::P, group, property.notSupportedName);
        grouptable::Read(root, group, std::string(property.path), value);
    });
}

// The setter of `property`: one value to every base address of the group.
template <class T>
int32_t WriteGroupProperty(ImpHalqInherent& root, int32_t group, const GroupProperty<T>& property, const T& value,
                           GroupCheck check = GroupCheck::No)
{
    auto body = [&] {
        if (check == GroupCheck::Yes)
            grouptable::RequireGroup(root, Ladder::P, group, property.notSupportedName);
        grouptable::Write(root, group, std::string(property.path), value);
    };
    if (property.traceValue == TraceValue::No)
        return RunModelOperation(root, Ladder::P, property.putTrace, property.notSupportedName, body);
    return RunModelOperation(root, Ladder::P, property.putTrace, property.notSupportedName, {{"val", value}}, body);
}

// A method that reads or writes one value at one path: its trace and its not-supported name are the
// method's own, reported with 0x80047011. Lists of reals and of 16-bit integers travel as arrays.
//
//   constexpr GroupMethod<double> measureExcitationLevel{"ImpDigitizerStrain::MeasureExcitationLevel",
//                                                        "MeasureExcitationLevel", "strain/measure_excitation_level"};
template <class T>
struct GroupMethod {
    std::string_view trace;
    std::string_view notSupportedName;
    // Relative to every base address of the group.
    std::string_view path;
};

namespace grouptable {

inline void Read(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<double>& values)
{
    ReadGroupRealArray(root, group, path, values);
}

inline void Read(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<int16_t>& values)
{
    ReadGroupInt16Array(root, group, path, values);
}

inline void Write(ImpHalqInherent& root, int32_t group, const std::string& path, const std::vector<double>& values)
{
    WriteGroupRealArray(root, group, path, values);
}

inline void Write(ImpHalqInherent& root, int32_t group, const std::string& path, const std::vector<int16_t>& values)
{
    WriteGroupInt16Array(root, group, path, values);
}

} // namespace grouptable

// The method's result: `value` is written only after every base address answered alike.
template <class T>
int32_t ReadGroupMethod(ImpHalqInherent& root, int32_t group, const GroupMethod<T>& method, T& value)
{
    return RunModelOperation(root, Ladder::M, method.trace, method.notSupportedName,
                             [&] { grouptable::Read(root, group, std::string(method.path), value); });
}

// One value to every base address of the group; `arguments` are the trace line's (most methods
// log none).
template <class T>
int32_t WriteGroupMethod(ImpHalqInherent& root, int32_t group, const GroupMethod<T>& method, const T& value,
                         std::initializer_list<TraceArgument> arguments = {})
{
    return RunModelOperation(root, Ladder::M, method.trace, method.notSupportedName, arguments,
                             [&] { grouptable::Write(root, group, std::string(method.path), value); });
}
