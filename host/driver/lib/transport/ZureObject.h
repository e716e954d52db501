#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zure {

class Encoder;
class Decoder;

// Raised when a value is used as a kind it is not, or an element or member is missing.
class BadAccess : public std::exception {
public:
    BadAccess(int actualKind, int requestedKind);
    BadAccess(size_t index, size_t length);
    explicit BadAccess(const std::string& memberName);

    const char* what() const noexcept override;

protected:
    BadAccess() = default;

    std::string message;
};

// A typed read of the wrong kind; a handler for BadAccess receives it too.
class BadConversion : public BadAccess {
public:
    BadConversion(int actualKind, int requestedKind);
};

// A self-describing tree value. Every copy is deep: two Objects never share anything.
// Layout is kept to the kind and one 64-bit payload cell (16 bytes), so an array of numbers costs
// no allocation per element. The class is final and its destructor not virtual: a vtable pointer
// would add half again to every element and a store to every element destroyed.
class Object final {
public:
    enum Kind : int32_t {
        undefined = 0,
        integer = 1,
        boolean = 2,
        real = 3,
        string = 4,
        array = 5,
        object = 6,
    };

    using Elements = std::vector<Object>;
    // std::string compares its characters as unsigned bytes, so the map keeps names in ascending
    // byte order, a name that is a prefix of another first; the encoder relies on that order.
    using Members = std::map<std::string, Object>;

    Object() noexcept : kind_(undefined) { cell_.i = 0; }
    Object(int value) noexcept : kind_(integer) { cell_.i = value; }
    Object(long value) noexcept : kind_(integer) { cell_.i = value; }
    Object(long long value) noexcept : kind_(integer) { cell_.i = value; }
    Object(bool value) noexcept : kind_(boolean) { cell_.i = 0; cell_.b = value ? 1 : 0; }
    Object(double value) noexcept : kind_(real) { cell_.d = value; }
    Object(const std::string& value);
    Object(std::string&& value);
    Object(const char* value);
    Object(const Object& other);
    Object(Object&& other) noexcept : kind_(other.kind_), cell_(other.cell_)
    {
        other.kind_ = undefined;
        other.cell_.i = 0;
    }
    ~Object()
    {
        if (kind_ >= string)
            setKind(undefined);
    }

    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;

    Kind kind() const noexcept { return static_cast<Kind>(kind_); }
    const char* kindName() const noexcept { return kindName(kind_); }
    static const char* kindName(int kind) noexcept;

    // Typed reads: no conversion between kinds is ever made (an integer is not a real).
    int64_t toInt64() const
    {
        if (kind_ != integer)
            throwConversion(integer);
        return cell_.i;
    }
    int toInt() const { return static_cast<int>(static_cast<uint32_t>(toInt64())); }
    bool toBool() const
    {
        if (kind_ != boolean)
            throwConversion(boolean);
        return cell_.b != 0;
    }
    double toDouble() const
    {
        if (kind_ != real)
            throwConversion(real);
        return cell_.d;
    }
    std::string toString() const { return stringRef(); }
    const std::string& stringRef() const;

    // Arrays. The mutable forms turn an undefined value into an empty array first and grow the
    // array with undefined elements up to the index.
    size_t size() const;
    Object& operator[](size_t index);
    Object& operator[](int index);
    const Object& at(size_t index) const;
    const Object& at(int index) const;
    size_t resize(size_t length);

    // Objects. The mutable forms turn an undefined value into an empty object first.
    Object& operator[](const std::string& name);
    Object& operator[](const char* name);
    const Object& at(const std::string& name) const;
    const Object& at(const char* name) const;
    Members::iterator insert(const std::string& name, const Object& value);

    // Read-only views for visiting every element or member (members in name order).
    const Elements& elements() const;
    const Members& members() const;

    bool operator==(const Object& other) const;

private:
    friend class Encoder;
    friend class Decoder;

    // Releases the string, array or member-map payload when the kind changes. It installs no
    // payload for the new kind: its callers do that at once.
    bool setKind(int newKind);
    [[noreturn]] void throwConversion(int requested) const;
    [[noreturn]] void throwAccess(int requested) const;
    Elements& makeArray();
    Members& makeObject();
    void copyFrom(const Object& other);

    int32_t kind_;
    union Cell {
        int64_t i;
        uint8_t b;
        double d;
        std::string* s;
        Elements* a;
        Members* o;
    } cell_;
};

// An independent copy of the elements of an array value.
class Array {
public:
    explicit Array(Object value);
    Array(const Array&) = default;
    Array& operator=(const Array&) = default;
    virtual ~Array() = default;

    size_t size() const noexcept { return elements.size(); }
    Object& operator[](size_t index) { return elements[index]; }
    const Object& operator[](size_t index) const { return elements[index]; }

private:
    Object::Elements elements;
};

// Writes the value as text. Numbers use the stream's own format settings; strings and names are
// written between double quotes exactly as stored, nothing escaped.
std::ostream& operator<<(std::ostream& out, const Object& value);

} // namespace zure
