// The bodies of the row tables (HalqDsaRows.h): one definition per row kind.

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/Collections.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/session/CardNames.h"


// Generates the bodies of the driver object's table-driven COM members. Each row of the tables
// becomes one method: value and call rows pass a lambda to GetValue, PutValue or CallModel, which
// convert between COM and model types and reach the model inside Body. Navigation and framework
// text rows bypass the model and ask the object itself. Collection rows go through
// CollectionItemLookup, which may try a name both as given and normalized.
template <class Value, class Com, class Reader>
HRESULT HalqDsa::GetValue(Com* val, Reader&& read)
{
    if (val == nullptr)
        return E_POINTER;
    // The result is built in a local and stored last, so a reader that throws leaves the caller's
    // *val unwritten.
    return Body([&] {
        Value value{};
        read(Model(), value);
        *val = comconv::ToCom(value, val);
        return S_OK;
    });
}

template <class Value, class Com, class Write>
HRESULT HalqDsa::PutValue(Com val, Write&& write)
{
    return Body([&] {
        write(Model(), comconv::FromCom<Value>(val));
        return S_OK;
    });
}

template <class Call>
HRESULT HalqDsa::CallModel(Call&& call)
{
    return Body([&] {
        call(Model());
        return S_OK;
    });
}

// The getter is pasted as text, so the `m` in a row binds to this lambda's parameter and the two
// names must match. The interface prefix keeps equal property names apart: InstrumentModel is
// defined for both IIviDriverIdentity and IHalqDsaPlatform.
#define HALQDSA_DEFINE_GET(I, P, Com, Value, getter) \
    HRESULT HalqDsa::I##_get_##P(Com* val)           \
    {                                                \
        return GetValue<Value>(val, [](LibDsa& m, Value& v) { getter(v); }); \
    }
#define HALQDSA_DEFINE_GET_PUT(I, P, Com, Value, getter, setter)             \
    HALQDSA_DEFINE_GET(I, P, Com, Value, getter)                             \
    HRESULT HalqDsa::I##_put_##P(Com val)                                    \
    {                                                                        \
        return PutValue<Value>(val, [](LibDsa& m, Value v) { setter(std::move(v)); }); \
    }
#define HALQDSA_DEFINE_CALL(I, M, call) \
    HRESULT HalqDsa::I##_##M()          \
    {                                   \
        return CallModel([](LibDsa& m) { call(); }); \
    }
// The argument is converted inside the lambda, so a conversion that throws does so within Body,
// like the model call.
#define HALQDSA_DEFINE_ONE_ARGUMENT(I, M, Com, Value, parameter, call)                          \
    HRESULT HalqDsa::I##_##M(Com parameter)                                                     \
    {                                                                                           \
        return CallModel([&](LibDsa& m) { call(comconv::FromCom<Value>(parameter)); });         \
    }
// Hands out another interface of this same object; by COM rules the caller owns the returned
// reference and must release it.
#define HALQDSA_DEFINE_NAVIGATION(I, P, Target)                                   \
    HRESULT HalqDsa::I##_get_##P(Target** val)                                    \
    {                                                                             \
        return static_cast<CNode*>(this)->QueryInterface(IID_##Target, reinterpret_cast<void**>(val)); \
    }
#define HALQDSA_DEFINE_FRAMEWORK_TEXT(I, P) \
    HRESULT HalqDsa::I##_get_##P(BSTR* val) { return CDriver::get_##P(val); }

HALQDSA_GET_ROWS(HALQDSA_DEFINE_GET)
HALQDSA_GET_PUT_ROWS(HALQDSA_DEFINE_GET_PUT)
HALQDSA_CALL_ROWS(HALQDSA_DEFINE_CALL)
HALQDSA_ONE_ARGUMENT_ROWS(HALQDSA_DEFINE_ONE_ARGUMENT)
HALQDSA_NAVIGATION_ROWS(HALQDSA_DEFINE_NAVIGATION)
HALQDSA_FRAMEWORK_TEXT_ROWS(HALQDSA_DEFINE_FRAMEWORK_TEXT)

// ---- Collections ----

void HalqDsa::RefuseProtocolCardName(const std::string& name)
{
    if (!root_->clientManager)
        return;
    // An empty note means no refusal: the function returns and the caller's own lookup result
    // stands.
    const std::string note = ProtocolCardNoteOfName(*root_->clientManager, name);
    if (!note.empty())
        throw Corvane::HalqException(static_cast<int32_t>(0x80047067U),
                                     "Unknown physical repeated capability selector: " + note + ".");
}

// Makes one or two lookups, as the mode says. With AsGivenThenNormalized34, an unknown name is
// retried in normalized form, and if still unknown gives error 34; AsGivenOnce stops after the
// first try.
template <class X>
HRESULT HalqDsa::CollectionItemLookup(ItemLookup lookup, BSTR name, REFIID iid, void** item)
{
    constexpr HRESULT kUnknownPhysical = static_cast<HRESULT>(0x80047067U);
    const bool asGivenFirst = lookup == ItemLookup::AsGivenThenNormalized ||
                              lookup == ItemLookup::AsGivenThenNormalized34 || lookup == ItemLookup::AsGivenOnce;
    const bool unknownIs34 = lookup == ItemLookup::Normalized34 || lookup == ItemLookup::AsGivenThenNormalized34;
    return Body([&]() -> HRESULT {
        if (asGivenFirst) {
            // The helper frees the text it is given.
            BSTR copy = name != nullptr ? SysAllocStringLen(name, SysStringLen(name)) : nullptr;
            // A null copy of a non-null name can only be a failed allocation; a null name is
            // passed on as null.
            if (name != nullptr && copy == nullptr)
                throw std::bad_alloc();
            const HRESULT result = CNode::CollectionItem<X>(copy, iid, item);
            // Only the unknown-name result leads to the second try; success or any other failure
            // is final.
            if (result != kUnknownPhysical || lookup == ItemLookup::AsGivenOnce) {
                if (result == kUnknownPhysical)
                    RefuseProtocolCardName(comconv::TextIn(name));
                return result;
            }
        }
        // The caller's name is still intact here because the first try consumed only a copy.
        const std::string normalized = root_->NormalizeRepCapName(comconv::TextIn(name));
        const HRESULT result = CNode::CollectionItem<X>(comconv::TextOut(normalized), iid, item);
        // The modes ending in 34 return here, so they never reach the protocol card check below.
        if (result == kUnknownPhysical && unknownIs34)
            return ReportError(34);
        if (result == kUnknownPhysical)
            RefuseProtocolCardName(normalized);
        return result;
    });
}

// The item's IID selects the interface returned, so one class can serve two collections, as
// HalqDsaArmSource does for IHalqDsaArmSources and IIviLxiSyncArmSources.
#define HALQDSA_DEFINE_ITEM(I, Class, Item, lookup)                                                     \
    HRESULT HalqDsa::I##_get_Item(BSTR Name, Item** val)                                                \
    {                                                                                                   \
        return CollectionItemLookup<Class>(ItemLookup::lookup, Name, IID_##Item, reinterpret_cast<void**>(val));   \
    }
#define HALQDSA_DEFINE_COLLECTION(I, Class, Item, lookup)                                               \
    HRESULT HalqDsa::I##_get_Count(LONG* val) { return CollectionCount<Class>(val); }                   \
    HRESULT HalqDsa::I##_get_Name(LONG Index, BSTR* val)                                                \
    {                                                                                                   \
        return Body([&] { return CollectionName<Class>(Index, val); });                                 \
    }                                                                                                   \
    HALQDSA_DEFINE_ITEM(I, Class, Item, lookup)
HALQDSA_COLLECTION_ROWS(HALQDSA_DEFINE_COLLECTION)
HALQDSA_ITEM_ROWS(HALQDSA_DEFINE_ITEM)
