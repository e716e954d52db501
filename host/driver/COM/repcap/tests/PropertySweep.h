#pragma once

// One loop over a table of properties of a repeated-capability object against the simulator, for
// the tables the tests type with an instrument path and a sample value per property: a put must
// write its path on the object's card, once, with the value the row says it sends; then the
// simulator holds the row's value there and the get must answer what the row says it reads.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace propertysweep {

using platform::com::ComPtr;

// The requests of one method the simulator logged since its log was last cleared, in order.
inline std::vector<halqsim::LoggedRequest> Requests(halqtest::SimFixture& sim, const std::string& method)
{
    std::vector<halqsim::LoggedRequest> found;
    for (const halqsim::LoggedRequest& request : sim->requests())
        if (request.method == method)
            found.push_back(request);
    return found;
}

// f on the object's interface I, as a client reaches it; an object without I answers its refusal.
template <class I, class F>
std::function<HRESULT(IUnknown*)> On(F f)
{
    return [f](IUnknown* object) {
        ComPtr<I> i;
        const HRESULT found = object->QueryInterface(I::kIid, i.putVoid());
        return FAILED(found) ? found : f(i.get());
    };
}

// A value a get answered, as the tables that read text type it. The text is freed.
inline std::string Show(BSTR value)
{
    return value == nullptr ? "<null>" : halqdsatest::TakeText(value);
}
inline std::string Show(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}
template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
std::string Show(T value)
{
    return std::to_string(static_cast<long long>(value));
}

// The put of one value through I. A text is a new BSTR for each call (null for a null text).
template <class I, class Com>
    requires(!std::is_same_v<Com, BSTR>)
std::function<HRESULT(IUnknown*)> Putter(HRESULT (I::*put)(Com), std::type_identity_t<Com> value)
{
    return On<I>([put, value](I* i) { return (i->*put)(value); });
}
template <class I>
std::function<HRESULT(IUnknown*)> Putter(HRESULT (I::*put)(BSTR), const char* text)
{
    return On<I>([put, text](I* i) {
        halqdsatest::Text value(text);
        return (i->*put)(value.value);
    });
}

// The get through I, read as a number or as text (Show). The output starts as junk, so a get that
// succeeds without writing it shows.
template <class Read = std::string, class I, class Com>
std::function<HRESULT(IUnknown*, Read*)> Getter(HRESULT (I::*get)(Com*))
{
    return [get](IUnknown* object, Read* read) {
        return On<I>([get, read](I* i) {
            Com value{};
            if constexpr (!std::is_same_v<Com, BSTR>)
                value = static_cast<Com>(99);
            const HRESULT result = (i->*get)(&value);
            if constexpr (std::is_same_v<Read, double>)
                *read = static_cast<double>(value);
            else
                *read = Show(value);
            return result;
        })(object);
    };
}

// One property of a table: Read is double for the tables that read numbers, std::string for text.
template <class Read>
struct PropertyRow {
    std::string name;
    std::string path;                      // under the object's prefix
    std::function<HRESULT(IUnknown*)> put; // empty for a read-only property
    zure::Object written;                  // what the put sends
    zure::Object stored;                   // what the simulator then holds for the get
    std::function<HRESULT(IUnknown*, Read*)> get;
    Read read;                             // what the get answers for `stored`
};

// The object a table's rows are called on, the card of its module and the path prefix it writes
// under there.
struct Target {
    IUnknown* object = nullptr;
    std::string card;
    std::string prefix;
};

// Whether a put may write other paths beside its own (a trigger source's Enabled also writes the
// trigger's analog flag) or must write its own alone.
enum class OtherWrites { Refused, Allowed };

// What a get's output holds before the call: no row reads it (a NaN equals no number).
template <class Read>
Read Unread()
{
    if constexpr (std::is_same_v<Read, double>)
        return std::nan("");
    else
        return "untouched";
}

// Each row in order: its put, then its get of what the simulator holds. A failure names the row.
template <class Read, std::size_t N>
void Sweep(halqtest::SimFixture& sim, const Target& target, const PropertyRow<Read> (&rows)[N], OtherWrites others)
{
    ASSERT_NE(target.object, nullptr);
    for (std::size_t i = 0; i < N; ++i) {
        const PropertyRow<Read>& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        const std::string path = target.prefix + row.path;
        if (row.put) {
            sim->clearRequests();
            ASSERT_EQ(row.put(target.object), S_OK) << TakeErrorInfo().description;
            const std::vector<halqsim::LoggedRequest> puts = Requests(sim, "PUT");
            std::vector<halqsim::LoggedRequest> writes;
            for (const halqsim::LoggedRequest& request : puts)
                if (request.path == path)
                    writes.push_back(request);
            ASSERT_EQ(writes.size(), 1u) << path;
            if (others == OtherWrites::Refused) {
                ASSERT_EQ(puts.size(), 1u) << "also " << (puts[0].path == path ? puts[1] : puts[0]).path;
            }
            EXPECT_EQ(writes[0].card, target.card);
            EXPECT_TRUE(writes[0].value == row.written);
        }
        sim->setValue(0, target.card, path, row.stored);
        Read read = Unread<Read>();
        ASSERT_EQ(row.get(target.object, &read), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(read, row.read);
    }
}

} // namespace propertysweep
