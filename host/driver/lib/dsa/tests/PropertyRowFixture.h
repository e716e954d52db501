#pragma once

// The tables the tests of a model object run its properties from: one row per property, typed out
// in the test (its name, its key below the object's path, the argument its setter logs, a value to
// write and the value the getter's variable starts at), the delegate's get and put over zure values
// so that one table serves every value type, and the fixture that opens the function log.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/PropertyDelegate.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/TestSession.h"
#include "transport/ZureObject.h"

namespace halqtest {

// A value as the module holds it: booleans and reals as they are, every integer and enumeration as
// an integer.
template <class T>
zure::Object ToZure(T value)
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>)
        return zure::Object(value);
    else
        return zure::Object(static_cast<int64_t>(value));
}

// A value of a kind that a property of type T must refuse.
template <class T>
zure::Object OtherKind()
{
    if constexpr (std::is_same_v<T, bool>)
        return zure::Object(int64_t{1});
    else if constexpr (std::is_same_v<T, double>)
        return zure::Object(int64_t{2});
    else
        return zure::Object(1.5);
}

// A value of the same kind that differs from `value`.
inline zure::Object Different(const zure::Object& value)
{
    if (value.kind() == zure::Object::boolean)
        return zure::Object(!value.toBool());
    if (value.kind() == zure::Object::integer)
        return zure::Object(static_cast<long long>(value.toInt64() + 1));
    return zure::Object(value.toDouble() + 1.0);
}

// A failure table's message with its "%s" standing for `name`.
inline std::string MessageFor(std::string message, const std::string& name)
{
    if (auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, name);
    return message;
}

struct PropertyRow {
    // The property as the interface and its traces name it.
    std::string name;
    // Below the object's path prefix; `path` is prefix and key, what the module's URL ends in.
    std::string key;
    std::string path;
    // What a not-supported report names.
    std::string notSupportedName;
    // "" where the table names no trace class; putTrace is "" for a read-only property too.
    std::string getTrace;
    std::string putTrace;
    zure::Object sample;
    // What the getter's variable starts at.
    zure::Object sentinel;
    // Another value of the sample's kind, and a value of another kind.
    zure::Object other;
    zure::Object otherKind;
    bool readOnly = false;
    // Reads through the delegate into a variable that starts at the sentinel; `out` gets the
    // variable afterwards, also when the getter throws.
    std::function<int32_t(zure::Object&)> get;
    // Writes the sample through the delegate; empty for a read-only property.
    std::function<int32_t()> put;
    // The same through the get_ and put_ the delegate names, called on the table's own object
    // rather than on the delegate's owner.
    std::function<int32_t(zure::Object&)> interfaceGet;
    std::function<int32_t()> interfacePut;
};

// The cells a row of some tables names; each left out takes the value its comment gives. (The
// initializers let a row name only the cells it sets without a missing-initializer warning.)
struct RowCells {
    // "": the key.
    std::string notSupportedName = {};
    // Undefined: Different(sample).
    zure::Object other = {};
    // Undefined: OtherKind<T>().
    zure::Object otherKind = {};
};

// The rows of one object of type Lib: the object, the prefix of its keys below its address, and
// the class its traces name (putTraceClass, where it is not "", the class of the put_ traces).
template <class Lib>
class PropertyRows {
public:
    PropertyRows(Lib& object, std::string pathPrefix, std::string traceClass = "", std::string putTraceClass = "")
        : object_(object), pathPrefix_(std::move(pathPrefix)), getTraceClass_(std::move(traceClass)),
          putTraceClass_(putTraceClass.empty() ? getTraceClass_ : std::move(putTraceClass))
    {
    }

    // `putArgument` is what the setter logs after its name ("val = 2.5"; "" for a setter that logs
    // none).
    template <class T>
    PropertyRow Row(PropertyDelegate<Lib, T> Lib::*member, std::string name, std::string key,
                    const std::string& putArgument, T sample, T sentinel, RowCells cells = {}) const
    {
        Lib& object = object_;
        const PropertyDelegate<Lib, T>& delegate = object.*member;
        PropertyRow row;
        row.name = std::move(name);
        row.key = std::move(key);
        row.path = pathPrefix_ + row.key;
        row.notSupportedName = cells.notSupportedName.empty() ? row.key : std::move(cells.notSupportedName);
        row.readOnly = delegate.readOnly();
        if (!getTraceClass_.empty())
            row.getTrace = getTraceClass_ + "::get_" + row.name + "    ";
        if (!putTraceClass_.empty() && !row.readOnly)
            row.putTrace = putTraceClass_ + "::put_" + row.name + "    " + putArgument;
        row.sample = ToZure(sample);
        row.sentinel = ToZure(sentinel);
        row.other = cells.other.kind() == zure::Object::undefined ? Different(row.sample) : std::move(cells.other);
        row.otherKind = cells.otherKind.kind() == zure::Object::undefined ? OtherKind<T>() : std::move(cells.otherKind);
        row.get = [&object, member, sentinel](zure::Object& out) {
            return Read(out, sentinel, [&](T& value) { return (object.*member).get(value); });
        };
        row.interfaceGet = [&object, member, sentinel](zure::Object& out) {
            return Read(out, sentinel, [&](T& value) { return (object.*((object.*member).getter))(value); });
        };
        if (!row.readOnly) {
            row.put = [&object, member, sample] { return (object.*member).put(sample); };
            row.interfacePut = [&object, member, sample] { return (object.*((object.*member).setter))(sample); };
        }
        return row;
    }

private:
    template <class T, class Getter>
    static int32_t Read(zure::Object& out, T sentinel, Getter&& getter)
    {
        T value = sentinel;
        try {
            const int32_t status = getter(value);
            out = ToZure(value);
            return status;
        } catch (...) {
            out = ToZure(value);
            throw;
        }
    }

    Lib& object_;
    std::string pathPrefix_;
    std::string getTraceClass_;
    std::string putTraceClass_;
};

// A session of type Session with a Manager over a URL table as its client manager and its
// function log open. The test marks the session connected: some check the refusal before that.
template <class Session = TestSession, class Manager = UrlClientManager>
class PropertyRowFixture : public ::testing::Test {
protected:
    explicit PropertyRowFixture(const std::string& logStem)
        : log(logStem), clients(InstallClientManager<Manager>(session))
    {
        session.functionLogger.openFile(log.path(), "w");
    }

    Session session;
    FunctionLog log;
    Manager* clients;
};

} // namespace halqtest
