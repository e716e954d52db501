#pragma once

#include <string>

#include <H5Cpp.h>

#include "transport/ZureObject.h"

// Writes scalar attributes on one HDF5 location: the file's root group (ImpHDFStreaming) or a
// slot or channel group (ImpHDFStreamingInstrument, ImpHDFStreamingChannel). Every attribute is
// created with the default property list, written once and closed; a name that already exists on
// the location fails.
//
// Failures are thrown as HalqDiskStreamException 0x8004401a with the HDF5 error text
// (H5ErrorText): the callers' catch ladders then need no HDF5 types.
template <class T>
class ImpHDFStreamingAttribute {
public:
    ImpHDFStreamingAttribute() = default;
    explicit ImpHDFStreamingAttribute(T where) : location(std::move(where)) {}
    virtual ~ImpHDFStreamingAttribute() = default;
    ImpHDFStreamingAttribute(const ImpHDFStreamingAttribute&) = delete;
    ImpHDFStreamingAttribute& operator=(const ImpHDFStreamingAttribute&) = delete;

    // By kind: integer -> 32-bit integer (low 32 bits), boolean -> "True"/"False", real -> double,
    // string -> string, array -> setArrayAttribute; undefined and object values write nothing.
    virtual void setAttribute(const std::string& name, const zure::Object& value);
    // A fixed-length C string of the text's byte length (length 1 for an empty text).
    virtual void setStringAttribute(const std::string& name, const std::string& text);
    virtual void setDoubleAttribute(const std::string& name, double value);
    virtual void setFloatAttribute(const std::string& name, float value);
    virtual void setIntAttribute(const std::string& name, int value);
    // The string "[e1,e2,...]": integers in decimal, booleans "True"/"False", reals with 10
    // significant digits, strings as they are, other kinds empty. A value that is not an array
    // throws zure::BadAccess.
    virtual void setArrayAttribute(const std::string& name, const zure::Object& array);

    T& attributeLocation() { return location; }

protected:
    T location;
};

extern template class ImpHDFStreamingAttribute<H5::H5File>;
extern template class ImpHDFStreamingAttribute<H5::Group>;

// The text of an array attribute (see setArrayAttribute).
std::string FormatArrayAttribute(const zure::Object& array);

// The minor error number of the record at the bottom of the calling thread's HDF5 error stack
// (the last one a top-down walk visits); 0 when the stack is empty.
hid_t GetH5MinorError();
// The text of an HDF5 failure: the library's message for GetH5MinorError when it is not 0, else
// the exception's detail message.
std::string H5ErrorText(const H5::Exception& error);
// The same for a failed call of the C library: `otherwise` when the stack holds no message.
std::string H5ErrorText(const std::string& otherwise);
