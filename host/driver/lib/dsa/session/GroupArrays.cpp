/*
 * Converts between vectors and zure arrays on top of WriteGroupObject and ReadGroupObject, so the
 * agreement check applies to the whole array, not to single elements. The two templates hold the
 * loops; the four public functions choose the element conversion.
 */
#include "dsa/session/GroupArrays.h"

#include <utility>

#include "dsa/session/ImpHalqInherent.h"
#include "transport/ZureObject.h"

namespace {

// `Wire` is the type each element is cast to before it is wrapped, which decides the kind of
// number sent.
template <class Element, class Wire>
void WriteArray(ImpHalqInherent& root, int32_t group, const std::string& path, const std::vector<Element>& values)
{
    zure::Object value;
    if (!values.empty()) {
        value.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            value[i] = zure::Object(static_cast<Wire>(values[i]));
    }
    root.WriteGroupObject(group, path, value);
}

template <class Element, class Convert>
void ReadArray(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<Element>& values,
               Convert&& convert)
{
    zure::Object reply;
    root.ReadGroupObject(group, path, reply);
    // An undefined reply or a single number is refused here; an array without elements passes and
    // gives an empty list.
    if (reply.kind() != zure::Object::array)
        throw zure::BadAccess(reply.kind(), zure::Object::array);
    std::vector<Element> taken;
    taken.reserve(reply.elements().size());
    for (const zure::Object& element : reply.elements())
        taken.push_back(convert(element));
    // Reached only when no conversion threw.
    values = std::move(taken);
}

} // namespace

void WriteGroupRealArray(ImpHalqInherent& root, int32_t group, const std::string& path,
                         const std::vector<double>& values)
{
    WriteArray<double, double>(root, group, path, values);
}

void ReadGroupRealArray(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<double>& values)
{
    ReadArray(root, group, path, values, [](const zure::Object& element) { return element.toDouble(); });
}

void WriteGroupInt16Array(ImpHalqInherent& root, int32_t group, const std::string& path,
                          const std::vector<int16_t>& values)
{
    WriteArray<int16_t, long long>(root, group, path, values);
}

void ReadGroupInt16Array(ImpHalqInherent& root, int32_t group, const std::string& path, std::vector<int16_t>& values)
{
    ReadArray(root, group, path, values, [](const zure::Object& element) {
        // The cast to uint16_t drops the upper bits, then int16_t reinterprets the rest: 40000
        // becomes -25536.
        return static_cast<int16_t>(static_cast<uint16_t>(element.toInt64()));
    });
}
