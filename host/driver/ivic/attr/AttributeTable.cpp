// The driver's attribute table, its compile-time checks, and the dispatch of the twelve exports.

#include "ivic/attr/AttributeTable.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "COM/iface/Alarms.h"
#include "COM/iface/Calibration.h"
#include "COM/iface/Channel.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelSampling.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/ChannelTemperature.h"
#include "COM/iface/Channels.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/DioChannel.h"
#include "COM/iface/EventObject.h"
#include "COM/iface/Events.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Sources.h"
#include "COM/iface/Storage.h"
#include "COM/iface/Streaming.h"
#include "COM/iface/System.h"
#include "COM/iface/TachChannel.h"
#include "COM/iface/TriggerArm.h"
#include "ivic/SessionBridge.h"
#include "ivic/attr/AttributeRows.h"
#include "platform/com/Unknown.h"

namespace halq::ivic::attr {

// The interface left in *out carries its own reference, which the caller must release; OnLookup
// does so after the getter has run. Clearing *out first means the early returns below leave null
// there.
ViStatus DriverIdentity(ViSession session, IIviDriverIdentity** out)
{
    *out = nullptr;
    IUnknown* unknown = nullptr;
    if (session == VI_NULL) {
        // Made for this one read, never initialized; the identity's last release ends it.
        if (FAILED(CreateDriverInstance(&unknown)) || unknown == nullptr)
            return kStatusUnmapped;
    } else if (const ViStatus status = GetDriverUnknown(session, &unknown); status != VI_SUCCESS) {
        // GetDriverUnknown's status goes back unchanged, unlike a failed creation, which gives
        // kStatusUnmapped.
        return status;
    }
    const HRESULT answered = unknown->QueryInterface(IID_IIviDriverIdentity, reinterpret_cast<void**>(out));
    // This must follow QueryInterface. For an object made here, `unknown` holds the creating
    // reference, so releasing it earlier could destroy the object before its identity was asked
    // for. After a failed query, this release is what ends the new object.
    unknown->Release();
    if (FAILED(answered))
        *out = nullptr;
    const ViStatus status = MapHResultToStatus(session, answered);
    // OnLookup calls the getter through the pointer whenever the status is VI_SUCCESS, so success
    // paired with a null pointer has to become an error here.
    return status == VI_SUCCESS && *out == nullptr ? kStatusUnmapped : status; // an answer with no object
}

namespace {

#define HALQ_IVIC_ATTR_COUNT_ROW(...) +1
// The leading 0 gives the chain of +1 terms a start: a family of three rows expands to (0 +1 +1
// +1), which is 3, and one without rows still counts as 0.
#define HALQ_IVIC_ATTR_FAMILY_COUNT(family) (0 HALQ_IVIC_ATTR_##family(HALQ_IVIC_ATTR_COUNT_ROW))
#define HALQ_IVIC_ATTR_FAMILY_TERM(family) +HALQ_IVIC_ATTR_FAMILY_COUNT(family)
// Counted from the same row macros that fill the array below, so its spelled-out size follows when
// a row is added or removed.
constexpr size_t kRowCount = 0 HALQ_IVIC_ATTRIBUTE_FAMILIES(HALQ_IVIC_ATTR_FAMILY_TERM);
#undef HALQ_IVIC_ATTR_FAMILY_TERM

// The array's type is spelled out: deducing it from all the rows passes clang's limit on the
// nesting of a fold expression.
#define HALQ_IVIC_ATTR_FAMILY_ENTRIES(family) HALQ_IVIC_ATTR_##family(HALQ_IVIC_ATTR_ENTRY)
// Sorting happens during constant evaluation, and FindAttribute's binary search depends on it
// because the families' ids interleave.
constexpr auto kAttributes =
    SortedById(std::array<AttributeEntry, kRowCount>{HALQ_IVIC_ATTRIBUTE_FAMILIES(HALQ_IVIC_ATTR_FAMILY_ENTRIES)});
#undef HALQ_IVIC_ATTR_FAMILY_ENTRIES

// Each row becomes a static_assert of its own, except kind E, which expands to nothing. A row
// marked R whose interface does have the put_ member compares true with false and stops the build,
// naming the id.
#define HALQ_IVIC_ATTR_FAMILY_CHECKS(family) HALQ_IVIC_ATTR_##family(HALQ_IVIC_ATTR_CHECK_ACCESS)
HALQ_IVIC_ATTRIBUTE_FAMILIES(HALQ_IVIC_ATTR_FAMILY_CHECKS)
#undef HALQ_IVIC_ATTR_FAMILY_CHECKS

// ---- What the table must hold ------------------------------------------------------------------
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(Inherent) == 21);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(LxiSync) == 37);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(DigitizerArmTrigger) == 60);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(DigitizerAcquisition) == 37);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(Measurement) == 48);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(ArmTrigger) == 40);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(Channel) == 47);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(Strain) == 25);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(TachDio) == 26);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(Dac) == 46);
static_assert(HALQ_IVIC_ATTR_FAMILY_COUNT(System) == 21);
#undef HALQ_IVIC_ATTR_FAMILY_COUNT
#undef HALQ_IVIC_ATTR_COUNT_ROW
// The eleven family counts add up to this total. Adding a row means updating its family's count,
// this one, and the type, shape and access counts below that it touches.
static_assert(kAttributes.size() == 408);

// The table is already sorted, so only a repeated id can fail the strict comparison: two
// neighbours with id 5 give 5 < 5, which is false.
constexpr bool IdsUniqueAndSorted()
{
    for (size_t i = 1; i < kAttributes.size(); ++i)
        if (!(kAttributes[i - 1].id < kAttributes[i].id))
            return false;
    return true;
}
static_assert(IdsUniqueAndSorted(), "an attribute id is listed twice");

// Each family lists its rows in id order, so a row out of place shows in review where it stands.
#define HALQ_IVIC_ATTR_ID_OF(id, ...) id,
// This tests the rows as written, before SortedById hides their order. Equal neighbours pass
// is_sorted, so repeats are left to IdsUniqueAndSorted.
#define HALQ_IVIC_ATTR_FAMILY_SORTED(family)                                                         \
    static_assert(std::ranges::is_sorted(std::array{HALQ_IVIC_ATTR_##family(HALQ_IVIC_ATTR_ID_OF)}), \
                  "the " #family " rows are not in id order");
HALQ_IVIC_ATTRIBUTE_FAMILIES(HALQ_IVIC_ATTR_FAMILY_SORTED)
#undef HALQ_IVIC_ATTR_FAMILY_SORTED
#undef HALQ_IVIC_ATTR_ID_OF

// Sorted first: comparing every pair passes clang's limit on the steps of a constant evaluation.
constexpr bool NamesUnique()
{
    std::array<std::string_view, kAttributes.size()> names{};
    for (size_t i = 0; i < kAttributes.size(); ++i)
        names[i] = kAttributes[i].name;
    std::ranges::sort(names);
    // Equal names are neighbours after the sort, so one pass finds any repeat.
    return std::ranges::adjacent_find(names) == names.end();
}
static_assert(NamesUnique(), "two attributes share a header name");

// The sum over the rows of what `count` gives each (0, 1, or 2 for a row's read and write).
template <class Count>
constexpr int Sum(Count count)
{
    int n = 0;
    for (const AttributeEntry& entry : kAttributes)
        n += count(entry);
    return n;
}
constexpr int CountType(AttributeType type)
{
    return Sum([=](const AttributeEntry& e) { return e.type == type; });
}
// The five nonzero type counts add up to 408: 148 + 18 + 120 + 61 + 61.
static_assert(CountType(AttributeType::Int32) == 148);
static_assert(CountType(AttributeType::Int64) == 18);
static_assert(CountType(AttributeType::Real64) == 120);
static_assert(CountType(AttributeType::Boolean) == 61);
static_assert(CountType(AttributeType::String) == 61);
// With no entry of this type, both ViSession exports end in a refusal: 0xBFFA0015 for a known id,
// 0xBFFA000C for an unknown one.
static_assert(CountType(AttributeType::Session) == 0);

constexpr int CountReadOnly()
{
    return Sum([](const AttributeEntry& e) { return e.readable && !e.writable; });
}
// The other 318 of the 408 rows are writable, which matches the write shapes below: 70 + 220 + 12
// + 16.
static_assert(CountReadOnly() == 90);

constexpr int CountShape(int shape)
{
    return Sum([=](const AttributeEntry& e) {
        // A row may count once for each direction. The writable test matters for shape 0, which
        // read-only rows also hold as their writeShape; without it CountShape(0) would be 110 (20
        // + 90) instead of 20.
        return (e.readable && e.readShape == shape) + (e.writable && e.writeShape == shape);
    });
}
static_assert(CountShape(1) == 109);
static_assert(CountShape(2) == 230);
static_assert(CountShape(3) == 70);
static_assert(CountShape(4) == 220);
static_assert(CountShape(5) == 31);
static_assert(CountShape(6) == 18);
static_assert(CountShape(7) == 12);
static_assert(CountShape(8) == 16);
static_assert(CountShape(0) == 20, "the inherent reads of their own kinds");

constexpr int CountKind(ReadKind kind)
{
    return Sum([=](const AttributeEntry& e) { return e.kind == kind; });
}
// These kinds add up to 20, the same reads that CountShape(0) counts.
static_assert(CountKind(ReadKind::A) == 5 && CountKind(ReadKind::B) == 1 && CountKind(ReadKind::C) == 6 &&
              CountKind(ReadKind::D) == 7 && CountKind(ReadKind::E) == 1);

} // namespace

std::span<const AttributeEntry> Attributes() { return kAttributes; }

ViStatus ReportDispatchError(ViSession session, ViStatus status)
{
    // SetSessionError's answer is dropped on purpose, so the caller gets the reason for the
    // refusal even if recording it fails.
    SetSessionError(session, status, LookupStatusMessage(status));
    return status;
}

// `name` is the selector handed to the accessor. `value` is not checked here: a null pointer with
// an unknown id reports the id, and only the accessor looks at the pointer.
ViStatus DispatchGetAttributeViInt32(ViSession session, ViConstString name, ViAttr id, ViInt32* value)
{
    return DispatchGet<AttributeType::Int32>(kAttributes, session, name, id, value);
}
ViStatus DispatchGetAttributeViInt64(ViSession session, ViConstString name, ViAttr id, ViInt64* value)
{
    return DispatchGet<AttributeType::Int64>(kAttributes, session, name, id, value);
}
ViStatus DispatchGetAttributeViReal64(ViSession session, ViConstString name, ViAttr id, ViReal64* value)
{
    return DispatchGet<AttributeType::Real64>(kAttributes, session, name, id, value);
}
ViStatus DispatchGetAttributeViBoolean(ViSession session, ViConstString name, ViAttr id, ViBoolean* value)
{
    return DispatchGet<AttributeType::Boolean>(kAttributes, session, name, id, value);
}
ViStatus DispatchGetAttributeViSession(ViSession session, ViConstString name, ViAttr id, ViSession* value)
{
    return DispatchGet<AttributeType::Session>(kAttributes, session, name, id, value);
}
// `size` comes before `value` because both are forwarded in the order ReadString takes them. A
// result other than 0 need not be an error: it can be the size that a cut text needs.
ViStatus DispatchGetAttributeViString(ViSession session, ViConstString name, ViAttr id, ViInt32 size, ViChar* value)
{
    return DispatchGet<AttributeType::String>(kAttributes, session, name, id, size, value);
}
// Through a resolver the write goes item by item without rollback. If the second of three items
// fails, the first has already been written and the third is never called.
ViStatus DispatchSetAttributeViInt32(ViSession session, ViConstString name, ViAttr id, ViInt32 value)
{
    return DispatchSet<AttributeType::Int32>(kAttributes, session, name, id, value);
}
ViStatus DispatchSetAttributeViInt64(ViSession session, ViConstString name, ViAttr id, ViInt64 value)
{
    return DispatchSet<AttributeType::Int64>(kAttributes, session, name, id, value);
}
ViStatus DispatchSetAttributeViReal64(ViSession session, ViConstString name, ViAttr id, ViReal64 value)
{
    return DispatchSet<AttributeType::Real64>(kAttributes, session, name, id, value);
}
ViStatus DispatchSetAttributeViBoolean(ViSession session, ViConstString name, ViAttr id, ViBoolean value)
{
    return DispatchSet<AttributeType::Boolean>(kAttributes, session, name, id, value);
}
ViStatus DispatchSetAttributeViSession(ViSession session, ViConstString name, ViAttr id, ViSession value)
{
    return DispatchSet<AttributeType::Session>(kAttributes, session, name, id, value);
}
ViStatus DispatchSetAttributeViString(ViSession session, ViConstString name, ViAttr id, ViConstString value)
{
    return DispatchSet<AttributeType::String>(kAttributes, session, name, id, value);
}

} // namespace halq::ivic::attr
