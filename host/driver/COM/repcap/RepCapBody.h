#pragma once

// The bodies of the repeated-capability classes: one frame and the cells a class's body rows are
// made of. A body runs inside its entry wrapper (object lock, call context, attachment check,
// trace); the frame adds what a repeated-capability object needs on top:
//   - the driver is the one the running call holds (CallContextScope::CallDriver), never the
//     object's link again: a Close on another thread may clear the link mid-call;
//   - the driver's model items are held shared (HalqDsa::ModelItemsLock) around every lookup and
//     model call, and the object's attachment is checked again under it: Close, Reset, group
//     changes and the devices' Update free model items only exclusively, so an attached object's
//     item outlives the call (HalqDsa::TakeModelItems: the wait's deadline, and a sink's call
//     refused at once while Close or Reset wait for its callback thread);
//   - the item is looked up by the object's physical name for every model call; nothing is kept;
//   - outputs are stored only after the model returned; a driver exception becomes the driver's
//     report ("HalqDsa: " and the text, its code), any other failure the driver body's handler.
// Array inputs are read before any of this: a refused array returns its HRESULT with no report
// and no model call.
//
// A body that calls other entries of its object (a sequence of puts, a delegation) does so outside
// Run: the model items' lock is not re-entrant, and a Close waiting for it between two shared
// holds of one thread would keep the inner one waiting its whole time limit (the items' wait lets
// a waiting step go first), and then fail the Close.
//
// Cells:
//   GetProperty / PutProperty<Lookup, Part, &PartT::Property>   a model property (PropertyDelegate)
//   GetMapped / PutMapped<..., Map>       the same through a value map (message 8 outside it)
//   CallModel<Lookup>(object, call)       a model method: call(item) after the lookup
//   Navigate<I>(object, val)              another interface of the same object
//   Fixed(val, value)                     a constant, no model call
//   MapIn / MapOut                        a value map's two directions, for delegations
// A Lookup is `Item& (*)(LibDsa&, const std::string& name)`, a Part `PartT& (*)(Item&)`.

#include <chrono>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/ArrayOutput.h"
#include "COM/framework/CallContext.h"
#include "COM/framework/ComConversions.h"
#include "COM/framework/RepCap.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/channels/ImpDsaChannelMeasurement.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "transport/HalqException.h"

namespace repcap {

// How long a body waits for Close, Reset or a group change on another thread to let go of the
// model items.
inline constexpr std::chrono::seconds kModelItemsWait = HalqDsa::kModelItemsWait;

// What a body's call reaches: the driver its call holds and the object's physical name.
struct BodyContext {
    HalqDsa& driver;
    const std::string& name;
    LibDsa& Model() const { return driver.Model(); }
};

// ---- Lookups: the class's model collection, asked by name ----

// The model refuses an unknown name itself; a null entry is refused the same way.
inline LibDsaChannel& ChannelItem(LibDsa& m, const std::string& name)
{
    LibDsaChannel* channel = Channels(m).Item.get(name);
    if (channel == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *channel;
}

// ---- Parts of an item ----

template <class Item>
Item& Whole(Item& item)
{
    return item;
}
inline LibDsaFilter& FilterPart(LibDsaChannel& c) { return *c.Filter; }
inline LibDsaChannelMeasurement& MeasurementPart(LibDsaChannel& c) { return *c.Measurement; }

// The model class a Part reaches, for a body row's member pointer: &PartT<Part>::Property.
template <class Accessor>
struct PartClass;
template <class Part, class Item>
struct PartClass<Part& (*)(Item&)> {
    using type = Part;
};
template <auto Part>
using PartT = typename PartClass<decltype(Part)>::type;

// ---- The frame ----

template <class Object, class Call>
HRESULT Run(Object& object, Call&& call) noexcept
{
    auto* driver = dynamic_cast<HalqDsa*>(CallContextScope::CallDriver(&object));
    if (driver == nullptr)
        return E_UNEXPECTED; // bodies run only inside their entry wrapper
    return driver->Body([&]() -> HRESULT {
        std::shared_lock items(driver->ModelItemsLock(), std::defer_lock);
        driver->TakeModelItems(items);
        if (!object.IsInitialized())
            return driver->GetErrorReporter()->NotInitialized();
        const BodyContext context{*driver, object.physicalName()};
        return call(context);
    });
}

template <class Owner, class Value>
Value ValueOf(const PropertyDelegate<Owner, Value>&);

template <auto Lookup, auto Part, auto Property>
auto& PartOf(const BodyContext& c)
{
    return Part(Lookup(c.Model(), c.name));
}

template <auto Lookup, auto Part, auto Property, class Object, class Com>
HRESULT GetProperty(Object& object, Com* val)
{
    return Run(object, [&](const BodyContext& c) {
        auto& property = PartOf<Lookup, Part, Property>(c).*Property;
        decltype(ValueOf(property)) value{};
        property.get(value);
        *val = comconv::ToCom(value, val);
        return S_OK;
    });
}

template <auto Lookup, auto Part, auto Property, class Object, class Com>
HRESULT PutProperty(Object& object, Com val)
{
    return Run(object, [&](const BodyContext& c) {
        auto& property = PartOf<Lookup, Part, Property>(c).*Property;
        using Value = decltype(ValueOf(property));
        Value value = comconv::FromCom<Value>(val);
        property.put(std::move(value));
        return S_OK;
    });
}

// ---- Value maps: pairs of (class-compliant value, driver value) ----

struct ValuePair {
    LONG classValue;
    LONG driverValue;
};
using ValueMap = std::span<const ValuePair>;

inline std::optional<LONG> MapIn(ValueMap map, LONG classValue)
{
    for (const ValuePair& pair : map)
        if (pair.classValue == classValue)
            return pair.driverValue;
    return std::nullopt;
}
inline std::optional<LONG> MapOut(ValueMap map, LONG driverValue)
{
    for (const ValuePair& pair : map)
        if (pair.driverValue == driverValue)
            return pair.classValue;
    return std::nullopt;
}

// Message 8 naming the refused value, the member and "val".
template <class Object>
HRESULT RefuseValue(Object& object, LONG value)
{
    CHalqDsaErrorReporter* reporter = object.GetErrorReporter();
    return reporter != nullptr ? reporter->InvalidValue(kCurrentMember, "val", value, "%d") : E_UNEXPECTED;
}

template <auto Lookup, auto Part, auto Property, const ValueMap& Map, class Object>
HRESULT GetMapped(Object& object, LONG* val)
{
    std::optional<LONG> refused;
    const HRESULT result = Run(object, [&](const BodyContext& c) -> HRESULT {
        auto& property = PartOf<Lookup, Part, Property>(c).*Property;
        decltype(ValueOf(property)) value{};
        property.get(value);
        const std::optional<LONG> mapped = MapOut(Map, static_cast<LONG>(value));
        if (!mapped) {
            refused = static_cast<LONG>(value);
            return S_FALSE;
        }
        *val = *mapped;
        return S_OK;
    });
    return refused ? RefuseValue(object, *refused) : result;
}

// A value outside the map is refused before any lookup.
template <auto Lookup, auto Part, auto Property, const ValueMap& Map, class Object>
HRESULT PutMapped(Object& object, LONG val)
{
    const std::optional<LONG> mapped = MapIn(Map, val);
    if (!mapped)
        return RefuseValue(object, val);
    return Run(object, [&](const BodyContext& c) {
        auto& property = PartOf<Lookup, Part, Property>(c).*Property;
        property.put(static_cast<decltype(ValueOf(property))>(*mapped));
        return S_OK;
    });
}

// A model method: `call(item)` after the lookup; it converts, calls once and stores its outputs.
template <auto Lookup, class Object, class Call>
HRESULT CallModel(Object& object, Call&& call)
{
    return Run(object, [&](const BodyContext& c) -> HRESULT {
        call(Lookup(c.Model(), c.name));
        return S_OK;
    });
}

// One COM argument of a plain model method, by the model parameter it fills: a scalar input
// converted; an [in] array read into a vector before the lookup (a refused array returns its
// HRESULT with no report and no model call); an [out] array filled by the model and stored as a
// new array in place of the caller's once it returned; an out scalar read into a local and stored
// once the model returned.
template <class Param, class Com>
struct MethodArgument {
    Com com;
    HRESULT Prepare() { return S_OK; }
    std::remove_cvref_t<Param> Model() { return comconv::FromCom<std::remove_cvref_t<Param>>(com); }
    void Finish() {}
};
template <class Element>
struct MethodArgument<std::vector<Element>, SAFEARRAY**> {
    SAFEARRAY** com;
    std::vector<Element> values{};
    HRESULT Prepare() { return ReadArrayInput(com, &values); }
    std::vector<Element> Model() { return std::move(values); }
    void Finish() {}
};
template <class Element>
struct MethodArgument<std::vector<Element>&, SAFEARRAY**> {
    SAFEARRAY** com;
    std::vector<Element> values{};
    HRESULT Prepare() { return S_OK; }
    std::vector<Element>& Model() { return values; }
    void Finish() { StoreArrayOutput(values, com); }
};
template <class Value, class Com>
struct MethodArgument<Value&, Com*> {
    Com* com;
    Value value{};
    HRESULT Prepare() { return S_OK; }
    Value& Model() { return value; }
    void Finish() { *com = comconv::ToCom(value, com); }
};

template <class PartT, class... Params, class... Com, std::size_t... I>
HRESULT InvokeMethod(auto&& run, int32_t (PartT::*method)(Params...), std::index_sequence<I...>, Com... com)
{
    std::tuple<MethodArgument<Params, Com>...> arguments{MethodArgument<Params, Com>{com}...};
    HRESULT prepared = S_OK;
    ((prepared = SUCCEEDED(prepared) ? std::get<I>(arguments).Prepare() : prepared), ...);
    if (FAILED(prepared))
        return prepared;
    return run([&](PartT& part) {
        (part.*method)(std::get<I>(arguments).Model()...);
        (std::get<I>(arguments).Finish(), ...);
    });
}

// A plain model method of a part of the item: each COM argument converted to its parameter (above),
// one call.
template <auto Lookup, auto Part, auto Method, class Object, class... Com>
HRESULT CallMethod(Object& object, Com... com)
{
    auto run = [&](auto&& call) {
        return Run(object, [&](const BodyContext& c) -> HRESULT {
            call(Part(Lookup(c.Model(), c.name)));
            return S_OK;
        });
    };
    return InvokeMethod(run, Method, std::index_sequence_for<Com...>{}, com...);
}

// Another interface of the same object, with a reference for the caller.
template <class I, class Object>
HRESULT Navigate(Object& object, I** val)
{
    return static_cast<CNode&>(object).QueryInterface(I::kIid, reinterpret_cast<void**>(val));
}

template <class Com>
HRESULT Fixed(Com* val, Com value)
{
    *val = value;
    return S_OK;
}

} // namespace repcap

// Body rows inside a class X: the bodies the class's member tables call, one line per row.
// HALQ_REPCAP_PROPERTY(I, P, Com, Lookup, Part, &PartT::P): I_get_P and I_put_P on the model property.
#define HALQ_REPCAP_GET(I, P, Com, Lookup, Part, Property) \
    HRESULT I##_get_##P(Com* val) { return ::repcap::GetProperty<Lookup, Part, Property>(*this, val); }
#define HALQ_REPCAP_PUT(I, P, Com, Lookup, Part, Property) \
    HRESULT I##_put_##P(Com val) { return ::repcap::PutProperty<Lookup, Part, Property>(*this, val); }
#define HALQ_REPCAP_PROPERTY(I, P, Com, Lookup, Part, Property) \
    HALQ_REPCAP_GET(I, P, Com, Lookup, Part, Property) HALQ_REPCAP_PUT(I, P, Com, Lookup, Part, Property)
#define HALQ_REPCAP_MAPPED_PROPERTY(I, P, Lookup, Part, Property, Map)                                            \
    HRESULT I##_get_##P(LONG* val) { return ::repcap::GetMapped<Lookup, Part, Property, Map>(*this, val); }     \
    HRESULT I##_put_##P(LONG val) { return ::repcap::PutMapped<Lookup, Part, Property, Map>(*this, val); }
#define HALQ_REPCAP_FIXED(I, P, Com, value) \
    HRESULT I##_get_##P(Com* val) { return ::repcap::Fixed<Com>(val, value); }
#define HALQ_REPCAP_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
// HALQ_REPCAP_METHOD(I, M, (parameters), (arguments), Lookup, Part, &PartT::M): I_M on the plain
// model method M of the part (CallMethod).
#define HALQ_REPCAP_METHOD(I, M, Parameters, Arguments, Lookup, Part, Method) \
    HRESULT I##_##M Parameters { return ::repcap::CallMethod<Lookup, Part, Method>(*this HALQ_REPCAP_ARGUMENTS Arguments); }
#define HALQ_REPCAP_NAVIGATION(I, P, Target) \
    HRESULT I##_get_##P(Target** val) { return ::repcap::Navigate<Target>(*this, val); }

// ---- Cells of the sources, alarms and events ----
// GetRootProperty / PutRootProperty<Part, &PartT::Property>   a property of a root object the
//                                       whole session shares (the trigger's Delay): no lookup
// GetThroughEntry / PutThroughEntry<&I::get_P or &I::put_P, Map>   a class-compliant value over the
//                                       driver entry of the same object, through a value map
// RefuseValue(object, parameter, value) message 8 naming a parameter other than "val"

namespace repcap {

template <auto Part, auto Property, class Object, class Com>
HRESULT GetRootProperty(Object& object, Com* val)
{
    return Run(object, [&](const BodyContext& c) {
        auto& property = Part(c.Model()).*Property;
        decltype(ValueOf(property)) value{};
        property.get(value);
        *val = comconv::ToCom(value, val);
        return S_OK;
    });
}

template <auto Part, auto Property, class Object, class Com>
HRESULT PutRootProperty(Object& object, Com val)
{
    return Run(object, [&](const BodyContext& c) {
        auto& property = Part(c.Model()).*Property;
        using Value = decltype(ValueOf(property));
        Value value = comconv::FromCom<Value>(val);
        property.put(std::move(value));
        return S_OK;
    });
}

template <class Object>
HRESULT RefuseValue(Object& object, const char* parameter, LONG value)
{
    CHalqDsaErrorReporter* reporter = object.GetErrorReporter();
    return reporter != nullptr ? reporter->InvalidValue(kCurrentMember, parameter, value, "%d") : E_UNEXPECTED;
}

// The interface and value type of a driver entry `HRESULT (I::*)(V*)` or `HRESULT (I::*)(V)`.
template <class Entry>
struct EntryTraits;
template <class I, class V>
struct EntryTraits<HRESULT (I::*)(V*)> {
    using Interface = I;
    using Value = V;
};
template <class I, class V>
struct EntryTraits<HRESULT (I::*)(V)> {
    using Interface = I;
    using Value = V;
};

// The entry runs whole, nested (its own record, checks and reports), into a local; its failure
// returns as it came. A driver value outside the map is message 8 and val keeps what it held.
template <auto Getter, const ValueMap& Map, class Object, class Com>
HRESULT GetThroughEntry(Object& object, Com* val)
{
    using Traits = EntryTraits<decltype(Getter)>;
    typename Traits::Value value{};
    const HRESULT result = (static_cast<typename Traits::Interface&>(object).*Getter)(&value);
    if (FAILED(result))
        return result;
    const std::optional<LONG> mapped = MapOut(Map, static_cast<LONG>(value));
    if (!mapped)
        return RefuseValue(object, static_cast<LONG>(value));
    *val = static_cast<Com>(*mapped);
    return result;
}

// A value outside the map is message 8 and the entry is not called.
template <auto Putter, const ValueMap& Map, class Object, class Com>
HRESULT PutThroughEntry(Object& object, Com val)
{
    using Traits = EntryTraits<decltype(Putter)>;
    const std::optional<LONG> mapped = MapIn(Map, static_cast<LONG>(val));
    if (!mapped)
        return RefuseValue(object, static_cast<LONG>(val));
    return (static_cast<typename Traits::Interface&>(object).*Putter)(static_cast<typename Traits::Value>(*mapped));
}

} // namespace repcap

// HALQ_REPCAP_ROOT_PROPERTY(I, P, Com, Part, Property): I_get_P and I_put_P on a root object's property.
#define HALQ_REPCAP_ROOT_PROPERTY(I, P, Com, Part, Property)                                            \
    HRESULT I##_get_##P(Com* val) { return ::repcap::GetRootProperty<Part, Property>(*this, val); }     \
    HRESULT I##_put_##P(Com val) { return ::repcap::PutRootProperty<Part, Property>(*this, val); }
// HALQ_REPCAP_MAPPED_ENTRY(I, P, Target, Map): I_get_P and I_put_P over Target's get_P and put_P
// entries of the same object, through Map.
#define HALQ_REPCAP_MAPPED_ENTRY(I, P, Target, Map)                                                                 \
    HRESULT I##_get_##P(LONG* val) { return ::repcap::GetThroughEntry<&Target::get_##P, Map>(*this, val); }        \
    HRESULT I##_put_##P(LONG val) { return ::repcap::PutThroughEntry<&Target::put_##P, Map>(*this, val); }
