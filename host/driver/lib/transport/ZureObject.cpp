/*
 * Implements a tree value made of one kind tag and one payload cell, and the errors raised when it
 * is used as something it is not. Strings, arrays and member maps live on the heap, owned by the
 * one value whose cell points at them. A change of kind releases the old payload first, and the
 * caller then installs the new one. Mutable access may create containers on the way, while const
 * access throws on a wrong kind or a missing element. Copying, comparing and printing recurse
 * through nested values.
 */
#include "transport/ZureObject.h"

#include <cmath>
#include <cstring>
#include <ostream>

namespace zure {

namespace {

// Kinds 1 and 5 give: cannot use 'integer' type as a 'array'.
std::string kindMismatchText(int actualKind, int requestedKind)
{
    std::string text = "cannot use '";
    text += Object::kindName(actualKind);
    text += "' type as a '";
    text += Object::kindName(requestedKind);
    text += "'";
    return text;
}

// A negative index names no element; it is reported in the index form with the signed index
// instead of being taken as a huge unsigned one.
class NegativeIndex : public BadAccess {
public:
    NegativeIndex(int index, size_t length)
    {
        // Set here through the protected default constructor: the size_t one would turn -1 into
        // 18446744073709551615 where size_t has 64 bits.
        message = "no element '" + std::to_string(index) + "' in array of length " + std::to_string(length);
    }
};

} // namespace

BadAccess::BadAccess(int actualKind, int requestedKind) : message(kindMismatchText(actualKind, requestedKind)) {}

BadAccess::BadAccess(size_t index, size_t length)
    : message("no element '" + std::to_string(index) + "' in array of length " + std::to_string(length))
{
}

BadAccess::BadAccess(const std::string& memberName) : message("no member '" + memberName + "' in object") {}

const char* BadAccess::what() const noexcept
{
    return message.c_str();
}

BadConversion::BadConversion(int actualKind, int requestedKind)
{
    message = kindMismatchText(actualKind, requestedKind);
}

Object::Object(const std::string& value) : kind_(string)
{
    cell_.s = new std::string(value);
}

Object::Object(std::string&& value) : kind_(string)
{
    cell_.s = new std::string(std::move(value));
}

Object::Object(const char* value) : kind_(string)
{
    // A null pointer becomes an empty string, not an undefined value; std::string must not be
    // built from null.
    cell_.s = value ? new std::string(value) : new std::string();
}

Object::Object(const Object& other) : kind_(undefined)
{
    // The value starts out undefined so that copyFrom finds no old payload to release.
    cell_.i = 0;
    copyFrom(other);
}

// Installs a deep copy of other's payload into an undefined value. The copy is made before
// anything is released, so other may be an element or member of this value's old payload.
void Object::copyFrom(const Object& other)
{
    // If an allocation below throws, this value still has its old kind and payload.
    Cell fresh;
    fresh.i = 0;
    switch (other.kind_) {
    case string:
        fresh.s = new std::string(*other.cell_.s);
        break;
    case array:
        fresh.a = new Elements(*other.cell_.a);
        break;
    case object:
        fresh.o = new Members(*other.cell_.o);
        break;
    default:
        fresh = other.cell_;
        break;
    }
    // Read before setKind, which may destroy other along with the old payload.
    const int32_t newKind = other.kind_;
    setKind(undefined);
    kind_ = newKind;
    cell_ = fresh;
}

Object& Object::operator=(const Object& other)
{
    if (this == &other)
        return *this;
    // Two strings assign in place, which can reuse the buffer; a string payload holds no Objects,
    // so other cannot live inside it.
    if (kind_ == string && other.kind_ == string) {
        *cell_.s = *other.cell_.s;
        return *this;
    }
    copyFrom(other);
    return *this;
}

Object& Object::operator=(Object&& other) noexcept
{
    if (this == &other)
        return *this;
    // other may live inside this value's payload: detach it before the old payload goes.
    const int32_t newKind = other.kind_;
    const Cell fresh = other.cell_;
    // Emptying other keeps its destructor from deleting the payload taken over, even when setKind
    // destroys other itself. Nothing may touch other after that call.
    other.kind_ = undefined;
    other.cell_.i = 0;
    setKind(undefined);
    kind_ = newKind;
    cell_ = fresh;
    return *this;
}

bool Object::setKind(int newKind)
{
    // The same kind keeps its payload: setting array on an array does not clear it.
    if (newKind == kind_)
        return false;
    switch (kind_) {
    case string:
        delete cell_.s;
        break;
    case array:
        delete cell_.a;
        break;
    case object:
        delete cell_.o;
        break;
    default:
        break;
    }
    // Until the caller installs a payload, a string, array or object kind stands over a null
    // pointer, so nothing that can throw belongs in between.
    cell_.i = 0;
    kind_ = newKind;
    return true;
}

// Takes a plain int, so a number outside the enum is named too, as undefined.
const char* Object::kindName(int kind) noexcept
{
    switch (kind) {
    case integer:
        return "integer";
    case boolean:
        return "boolean";
    case real:
        return "real";
    case string:
        return "string";
    case array:
        return "array";
    case object:
        return "object";
    default:
        return "undefined";
    }
}

void Object::throwConversion(int requested) const
{
    throw BadConversion(kind_, requested);
}

// Raised by element and member access; typed reads go through throwConversion, so a handler can
// tell the two apart by catching BadConversion first.
void Object::throwAccess(int requested) const
{
    throw BadAccess(kind_, requested);
}

const std::string& Object::stringRef() const
{
    if (kind_ != string)
        throwConversion(string);
    return *cell_.s;
}

Object::Elements& Object::makeArray()
{
    if (kind_ != array) {
        // Allocated before the kind changes: a failed allocation then leaves the old value whole
        // instead of an array without a payload.
        Elements* fresh = new Elements();
        setKind(array);
        cell_.a = fresh;
    }
    return *cell_.a;
}

Object::Members& Object::makeObject()
{
    if (kind_ != object) {
        Members* fresh = new Members();
        setKind(object);
        cell_.o = fresh;
    }
    return *cell_.o;
}

size_t Object::size() const
{
    // An undefined value throws here; it does not count as an empty array.
    if (kind_ != array)
        throwAccess(array);
    return cell_.a->size();
}

Object& Object::operator[](size_t index)
{
    if (kind_ != array && kind_ != undefined)
        throwAccess(array);
    Elements& elements = makeArray();
    // Index 4 on two elements grows the array to five, with 2 to 4 undefined. Growing may move the
    // elements, so references handed out earlier can dangle.
    if (index >= elements.size())
        elements.resize(index + 1);
    return elements[index];
}

Object& Object::operator[](int index)
{
    if (kind_ != array && kind_ != undefined)
        throwAccess(array);
    // Refused before makeArray runs, so an undefined value stays undefined and is reported with
    // length 0.
    if (index < 0)
        throw NegativeIndex(index, kind_ == array ? cell_.a->size() : 0);
    // The cast selects the size_t overload; without it this would call itself forever.
    return (*this)[static_cast<size_t>(index)];
}

const Object& Object::at(size_t index) const
{
    if (kind_ != array)
        throwAccess(array);
    if (index >= cell_.a->size())
        throw BadAccess(index, cell_.a->size());
    return (*cell_.a)[index];
}

const Object& Object::at(int index) const
{
    if (kind_ != array)
        throwAccess(array);
    if (index < 0)
        throw NegativeIndex(index, cell_.a->size());
    return at(static_cast<size_t>(index));
}

size_t Object::resize(size_t length)
{
    // There is no kind check, unlike in operator[]: a string or object loses its content and
    // becomes an array of undefined elements. A shorter length drops the tail.
    makeArray().resize(length);
    return length;
}

Object& Object::operator[](const std::string& name)
{
    if (kind_ != object && kind_ != undefined)
        throwAccess(object);
    // A missing name is added with an undefined value, so even a read through this form changes
    // the object; at() throws instead.
    return makeObject()[name];
}

Object& Object::operator[](const char* name)
{
    return (*this)[std::string(name ? name : "")];
}

const Object& Object::at(const std::string& name) const
{
    if (kind_ != object)
        throwAccess(object);
    const auto found = cell_.o->find(name);
    if (found == cell_.o->end())
        throw BadAccess(name);
    return found->second;
}

const Object& Object::at(const char* name) const
{
    return at(std::string(name ? name : ""));
}

Object::Members::iterator Object::insert(const std::string& name, const Object& value)
{
    if (kind_ != object && kind_ != undefined)
        throwAccess(object);
    Members& members = makeObject();
    const auto found = members.find(name);
    // An existing member keeps its value and the new one is ignored; the returned iterator does
    // not tell which case occurred.
    if (found != members.end())
        return found;
    return members.emplace_hint(found, name, value);
}

const Object::Elements& Object::elements() const
{
    if (kind_ != array)
        throwAccess(array);
    return *cell_.a;
}

const Object::Members& Object::members() const
{
    if (kind_ != object)
        throwAccess(object);
    return *cell_.o;
}

bool Object::operator==(const Object& other) const
{
    // Kinds are never converted, so integer 1 and real 1.0 differ.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case integer:
        return cell_.i == other.cell_.i;
    case boolean:
        return cell_.b == other.cell_.b;
    case real:
        // NaN counts as equal to NaN, so a tree holding one still equals its copy.
        return cell_.d == other.cell_.d || (std::isnan(cell_.d) && std::isnan(other.cell_.d));
    case string:
        return *cell_.s == *other.cell_.s;
    case array:
        return *cell_.a == *other.cell_.a;
    case object:
        return *cell_.o == *other.cell_.o;
    default:
        return true;
    }
}

Array::Array(Object value)
{
    // An undefined value is refused too, not taken as empty.
    if (value.kind() != Object::array)
        throw BadAccess(value.kind(), Object::array);
    elements = value.elements();
}

std::ostream& operator<<(std::ostream& out, const Object& value)
{
    switch (value.kind()) {
    case Object::integer:
        out << value.toInt64();
        break;
    case Object::boolean:
        out << (value.toBool() ? "true" : "false");
        break;
    case Object::real:
        // With a stream's default precision of six digits, 0.1234567 comes out as 0.123457.
        out << value.toDouble();
        break;
    case Object::string:
        out << '"';
        // Written by length, so zero bytes inside the string go out as well.
        out.write(value.stringRef().data(), static_cast<std::streamsize>(value.stringRef().size()));
        out << '"';
        break;
    case Object::array: {
        out << '[';
        const char* separator = "";
        for (const Object& element : value.elements()) {
            out << separator << element;
            separator = ", ";
        }
        out << ']';
        break;
    }
    case Object::object: {
        out << '{';
        const char* separator = "";
        // Members a = 1 and b = [2, 3] print as {"a": 1, "b": [2, 3]}.
        for (const auto& [name, member] : value.members()) {
            out << separator << '"';
            out.write(name.data(), static_cast<std::streamsize>(name.size()));
            out << "\": " << member;
            separator = ", ";
        }
        out << '}';
        break;
    }
    default:
        // Unquoted, which sets it apart from a string holding the same word.
        out << "undefined";
        break;
    }
    return out;
}

} // namespace zure
