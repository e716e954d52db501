/*
 * Turns driver values into scalar HDF5 attributes and HDF5 failures into readable text.
 * setAttribute picks a typed setter by the value's kind; arrays are first flattened to one string,
 * and every setter ends in WriteScalar, which creates, writes and closes the attribute. An
 * H5::Exception caught there becomes a HalqDiskStreamException whose text comes from the thread's
 * HDF5 error stack. That stack must be read before another HDF5 call clears it.
 */
#include "libHDFStreaming/ImpHDFStreamingAttribute.h"

#include <sstream>

#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"

namespace {

struct WalkRecord {
    hid_t minor = 0;
};

herr_t RecordMinor(unsigned, const H5E_error2_t* record, void* data)
{
    // Each visit overwrites the one before, so after a downward walk the innermost record's number
    // is left.
    static_cast<WalkRecord*>(data)->minor = record->min_num;
    return 0;
}

} // namespace

hid_t GetH5MinorError()
{
    WalkRecord walk;
    if (H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, RecordMinor, &walk) < 0) return 0;
    return walk.minor;
}

std::string H5ErrorText(const std::string& otherwise)
{
    const hid_t minor = GetH5MinorError();
    // An empty stack or a number without a message falls through to the caller's text.
    if (minor != 0) {
        char text[256] = {};
        H5E_type_t type;
        if (H5Eget_msg(minor, &type, text, sizeof text) > 0) return text;
    }
    return otherwise;
}

std::string H5ErrorText(const H5::Exception& error) { return H5ErrorText(error.getDetailMsg()); }

std::string FormatArrayAttribute(const zure::Object& array)
{
    if (array.kind() != zure::Object::array) throw zure::BadAccess(array.kind(), zure::Object::array);
    std::ostringstream text;
    text.precision(10);
    text << '[';
    bool first = true;
    for (const zure::Object& element : array.elements()) {
        // The comma goes out before the kind is looked at, so an element of another kind still
        // keeps its place: 1, undefined, 2 gives "[1,,2]".
        if (!first) text << ',';
        first = false;
        switch (element.kind()) {
        case zure::Object::integer: text << element.toInt64(); break;
        case zure::Object::boolean: text << (element.toBool() ? "True" : "False"); break;
        case zure::Object::real: text << element.toDouble(); break;
        case zure::Object::string: text << element.stringRef(); break;
        default: break;
        }
    }
    text << ']';
    return text.str();
}

namespace {

// Creates the scalar attribute and writes `value` of `memType` into it. The HDF5 objects live
// outside the try block: a destructor running during unwinding would clear the thread's error
// stack before H5ErrorText reads it.
template <class T>
void WriteScalar(T& location, const std::string& name, const H5::DataType& fileType,
                 const H5::DataType& memType, const void* value)
{
    H5::DataSpace space(H5S_SCALAR);
    H5::Attribute attribute;
    try {
        attribute = location.createAttribute(name, fileType, space);
        attribute.write(memType, value);
        // Closed inside the try so that a failing close is reported too; the destructor would not
        // throw it.
        attribute.close();
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
}

} // namespace

template <class T>
void ImpHDFStreamingAttribute<T>::setAttribute(const std::string& name, const zure::Object& value)
{
    switch (value.kind()) {
    case zure::Object::integer: setIntAttribute(name, value.toInt()); break;
    case zure::Object::boolean: setStringAttribute(name, value.toBool() ? "True" : "False"); break;
    case zure::Object::real: setDoubleAttribute(name, value.toDouble()); break;
    case zure::Object::string: setStringAttribute(name, value.stringRef()); break;
    case zure::Object::array: setArrayAttribute(name, value); break;
    default: break;
    }
}

template <class T>
void ImpHDFStreamingAttribute<T>::setStringAttribute(const std::string& name, const std::string& text)
{
    H5::StrType type(H5::PredType::C_S1);
    // HDF5 refuses a string size of 0, so an empty text keeps the 1 byte of C_S1. "abc" gets size
    // 3, with no byte for a terminating NUL: readers must take the length from the type.
    if (!text.empty()) type.setSize(text.size());
    // An empty text writes its terminating NUL as the one character of the type.
    WriteScalar(location, name, type, type, text.c_str());
}

template <class T>
void ImpHDFStreamingAttribute<T>::setDoubleAttribute(const std::string& name, double value)
{
    WriteScalar(location, name, H5::PredType::NATIVE_DOUBLE, H5::PredType::NATIVE_DOUBLE, &value);
}

template <class T>
void ImpHDFStreamingAttribute<T>::setFloatAttribute(const std::string& name, float value)
{
    WriteScalar(location, name, H5::PredType::NATIVE_FLOAT, H5::PredType::NATIVE_FLOAT, &value);
}

template <class T>
void ImpHDFStreamingAttribute<T>::setIntAttribute(const std::string& name, int value)
{
    WriteScalar(location, name, H5::PredType::NATIVE_INT, H5::PredType::NATIVE_INT, &value);
}

template <class T>
void ImpHDFStreamingAttribute<T>::setArrayAttribute(const std::string& name, const zure::Object& array)
{
    // The text is complete before HDF5 is called, so a value that is not an array throws without
    // creating an attribute.
    setStringAttribute(name, FormatArrayAttribute(array));
}

// The member templates are defined only in this source file, so another location type needs its
// own instantiation here to link.
template class ImpHDFStreamingAttribute<H5::H5File>;
template class ImpHDFStreamingAttribute<H5::Group>;
