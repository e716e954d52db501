#pragma once

// The attribute table: one entry per attribute id, sorted by id, made at compile time from the
// family tables (AttributeRows.h), and the typed dispatch of the twelve attribute exports over it.
// There is nothing to build on first use, so two first callers cannot race and no call allocates.
//
// The dispatch checks in this order: the id is known (0xBFFA000C), the caller's type is the
// entry's (0xBFFA0015), the direction exists (0xBFFA000E for a read, 0xBFFA000D for a write). A
// refusal is recorded with its table text for the caller's session, VI_NULL included, whatever the
// recording answers; otherwise the accessor's status is returned unchanged.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "ivic/StatusCodes.h"
#include "ivic/attr/AttributeAccessors.h"

namespace halq::ivic::attr {

inline constexpr ViStatus kStatusUnknownAttribute = static_cast<ViStatus>(0xBFFA000CU);
inline constexpr ViStatus kStatusReadOnly = static_cast<ViStatus>(0xBFFA000DU);
inline constexpr ViStatus kStatusWriteOnly = static_cast<ViStatus>(0xBFFA000EU);
inline constexpr ViStatus kStatusWrongType = static_cast<ViStatus>(0xBFFA0015U);

using ReadInt32 = ViStatus (*)(ViSession, ViConstString, ViInt32*);
using ReadInt64 = ViStatus (*)(ViSession, ViConstString, ViInt64*);
using ReadReal64 = ViStatus (*)(ViSession, ViConstString, ViReal64*);
using ReadBoolean = ViStatus (*)(ViSession, ViConstString, ViBoolean*);
using ReadString = ViStatus (*)(ViSession, ViConstString, ViInt32, ViChar*);
using WriteInt32 = ViStatus (*)(ViSession, ViConstString, ViInt32);
using WriteInt64 = ViStatus (*)(ViSession, ViConstString, ViInt64);
using WriteReal64 = ViStatus (*)(ViSession, ViConstString, ViReal64);
using WriteBoolean = ViStatus (*)(ViSession, ViConstString, ViBoolean);
using WriteString = ViStatus (*)(ViSession, ViConstString, ViConstString);

// The accessors of one entry, the member of its type set; the dispatch reads a member only after
// it has compared the entry's type with the caller's.
union Reader {
    std::nullptr_t none;
    ReadInt32 int32;
    ReadInt64 int64;
    ReadReal64 real64;
    ReadBoolean boolean;
    ReadString string;
};
union Writer {
    std::nullptr_t none;
    WriteInt32 int32;
    WriteInt64 int64;
    WriteReal64 real64;
    WriteBoolean boolean;
    WriteString string;
};

struct AttributeEntry {
    ViAttr id;
    std::string_view name; // the header's HALQDSA_ATTR_<name>
    AttributeType type;
    ReadKind kind;
    Reader read;
    Writer write;
    bool readable;
    bool writable;
    int readShape;  // 1, 2, 5 or 6; 0 for the inherent kinds
    int writeShape; // 3, 4, 7 or 8; 0 without a write accessor
};

template <class Vi, class Read, class Write>
constexpr AttributeEntry MakeEntry(ViAttr id, std::string_view name, ReadKind kind, Read read, int readShape,
                                   Write write, int writeShape)
{
    AttributeEntry entry{id, name, ViType<Vi>::code, kind, Reader{nullptr}, Writer{nullptr}, false, false, 0, 0};
    if constexpr (!std::is_same_v<Read, std::nullptr_t>) {
        entry.readable = true;
        entry.readShape = readShape;
        if constexpr (std::is_same_v<Vi, ViInt32>)
            entry.read = Reader{.int32 = read};
        else if constexpr (std::is_same_v<Vi, ViInt64>)
            entry.read = Reader{.int64 = read};
        else if constexpr (std::is_same_v<Vi, ViReal64>)
            entry.read = Reader{.real64 = read};
        else if constexpr (std::is_same_v<Vi, ViBoolean>)
            entry.read = Reader{.boolean = read};
        else
            entry.read = Reader{.string = read};
    }
    if constexpr (!std::is_same_v<Write, std::nullptr_t>) {
        entry.writable = true;
        entry.writeShape = writeShape;
        if constexpr (std::is_same_v<Vi, ViInt32>)
            entry.write = Writer{.int32 = write};
        else if constexpr (std::is_same_v<Vi, ViInt64>)
            entry.write = Writer{.int64 = write};
        else if constexpr (std::is_same_v<Vi, ViReal64>)
            entry.write = Writer{.real64 = write};
        else if constexpr (std::is_same_v<Vi, ViBoolean>)
            entry.write = Writer{.boolean = write};
        else
            entry.write = Writer{.string = write};
    }
    return entry;
}

// True when the interface has put_<property>; a generic lambda, so that a missing member is an
// answer rather than an error.
#define HALQ_IVIC_ATTR_HAS_PUT(Interface, property) \
    ([]<class T = Interface>() { return requires { &T::put_##property; }; }())

// One row as its entry. Expanded inside namespace halq::ivic::attr, where the reach cell names a
// lookup, a resolver or kind D's and E's reach.
#define HALQ_IVIC_ATTR_ENTRY(id, name, ivi, type, access, Interface, property, reach, kind, read, write)                \
    ::halq::ivic::attr::MakeEntry<type>(id, #name, ::halq::ivic::attr::ReadKind::kind,                              \
                                        &HALQ_IVIC_ATTR_READER(type, Interface, property, reach, kind)::Run,       \
                                        HALQ_IVIC_ATTR_READER(type, Interface, property, reach, kind)::kShape,     \
                                        HALQ_IVIC_ATTR_WRITER_##access(type, Interface, property, reach)),
#define HALQ_IVIC_ATTR_READER(type, Interface, property, reach, kind) \
    ::halq::ivic::attr::ReadAccessor<type, &reach, HALQ_IVIC_ATTR_GETTER_##kind(Interface, property),             \
                                     ::halq::ivic::attr::ReadKind::kind>
#define HALQ_IVIC_ATTR_GETTER_PLAIN(Interface, property) &Interface::get_##property
#define HALQ_IVIC_ATTR_GETTER_A HALQ_IVIC_ATTR_GETTER_PLAIN
#define HALQ_IVIC_ATTR_GETTER_B HALQ_IVIC_ATTR_GETTER_PLAIN
#define HALQ_IVIC_ATTR_GETTER_C HALQ_IVIC_ATTR_GETTER_PLAIN
#define HALQ_IVIC_ATTR_GETTER_D HALQ_IVIC_ATTR_GETTER_PLAIN
#define HALQ_IVIC_ATTR_GETTER_E(Interface, property) nullptr
#define HALQ_IVIC_ATTR_WRITER_R(type, Interface, property, reach) nullptr, 0
#define HALQ_IVIC_ATTR_WRITER_RW(type, Interface, property, reach)                                \
    &::halq::ivic::attr::WriteAccessor<type, &reach, &Interface::put_##property>::Run,           \
        ::halq::ivic::attr::WriteAccessor<type, &reach, &Interface::put_##property>::kShape

// A read-only row's interface has no put_ (a writable row's put_ is taken by its write accessor,
// so a missing one does not compile). Kind E has no interface.
#define HALQ_IVIC_ATTR_CHECK_ACCESS(id, name, ivi, type, access, Interface, property, reach, kind, read, write) \
    HALQ_IVIC_ATTR_CHECK_##kind(access, Interface, property, id)
#define HALQ_IVIC_ATTR_CHECK_PLAIN(access, Interface, property, id) \
    static_assert(HALQ_IVIC_ATTR_HAS_PUT(Interface, property) == HALQ_IVIC_ATTR_WRITABLE_##access,  \
                  "attribute " #id ": the access cell disagrees with the interface's put_" #property);
#define HALQ_IVIC_ATTR_CHECK_A HALQ_IVIC_ATTR_CHECK_PLAIN
#define HALQ_IVIC_ATTR_CHECK_B HALQ_IVIC_ATTR_CHECK_PLAIN
#define HALQ_IVIC_ATTR_CHECK_C HALQ_IVIC_ATTR_CHECK_PLAIN
#define HALQ_IVIC_ATTR_CHECK_D HALQ_IVIC_ATTR_CHECK_PLAIN
#define HALQ_IVIC_ATTR_CHECK_E(access, Interface, property, id)
#define HALQ_IVIC_ATTR_WRITABLE_R false
#define HALQ_IVIC_ATTR_WRITABLE_RW true

// Sorted by id; a table whose ids repeat is refused at compile time by its user.
template <size_t N>
constexpr std::array<AttributeEntry, N> SortedById(std::array<AttributeEntry, N> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const AttributeEntry& a, const AttributeEntry& b) { return a.id < b.id; });
    return entries;
}

// The entry of the id in a table sorted by id, or null.
constexpr const AttributeEntry* FindAttribute(std::span<const AttributeEntry> table, ViAttr id)
{
    const auto found = std::lower_bound(table.begin(), table.end(), id,
                                        [](const AttributeEntry& entry, ViAttr key) { return entry.id < key; });
    return found != table.end() && found->id == id ? &*found : nullptr;
}

// The driver's 408 entries. A test's table is an array of the same entries, made from rows of
// the same form by HALQ_IVIC_ATTR_ENTRY and sorted by SortedById.
std::span<const AttributeEntry> Attributes();

ViStatus ReportDispatchError(ViSession session, ViStatus status);

// The dispatch over any sorted table (the driver's, or a test's).
template <AttributeType Type, class... Value>
ViStatus DispatchGet(std::span<const AttributeEntry> table, ViSession session, ViConstString name, ViAttr id,
                     Value... value)
{
    const AttributeEntry* entry = FindAttribute(table, id);
    if (entry == nullptr)
        return ReportDispatchError(session, kStatusUnknownAttribute);
    if (entry->type != Type)
        return ReportDispatchError(session, kStatusWrongType);
    if (!entry->readable)
        return ReportDispatchError(session, kStatusWriteOnly);
    if constexpr (Type == AttributeType::Int32)
        return entry->read.int32(session, name, value...);
    else if constexpr (Type == AttributeType::Int64)
        return entry->read.int64(session, name, value...);
    else if constexpr (Type == AttributeType::Real64)
        return entry->read.real64(session, name, value...);
    else if constexpr (Type == AttributeType::Boolean)
        return entry->read.boolean(session, name, value...);
    else if constexpr (Type == AttributeType::String)
        return entry->read.string(session, name, value...);
    else
        return ReportDispatchError(session, kStatusWrongType); // no entry has the ViSession type
}

template <AttributeType Type, class Value>
ViStatus DispatchSet(std::span<const AttributeEntry> table, ViSession session, ViConstString name, ViAttr id,
                     Value value)
{
    const AttributeEntry* entry = FindAttribute(table, id);
    if (entry == nullptr)
        return ReportDispatchError(session, kStatusUnknownAttribute);
    if (entry->type != Type)
        return ReportDispatchError(session, kStatusWrongType);
    if (!entry->writable)
        return ReportDispatchError(session, kStatusReadOnly);
    if constexpr (Type == AttributeType::Int32)
        return entry->write.int32(session, name, value);
    else if constexpr (Type == AttributeType::Int64)
        return entry->write.int64(session, name, value);
    else if constexpr (Type == AttributeType::Real64)
        return entry->write.real64(session, name, value);
    else if constexpr (Type == AttributeType::Boolean)
        return entry->write.boolean(session, name, value);
    else if constexpr (Type == AttributeType::String)
        return entry->write.string(session, name, value);
    else
        return ReportDispatchError(session, kStatusWrongType);
}

// The dispatch of the twelve exports over the driver's table; the exports forward to them unchanged.
ViStatus DispatchGetAttributeViInt32(ViSession session, ViConstString name, ViAttr id, ViInt32* value);
ViStatus DispatchGetAttributeViInt64(ViSession session, ViConstString name, ViAttr id, ViInt64* value);
ViStatus DispatchGetAttributeViReal64(ViSession session, ViConstString name, ViAttr id, ViReal64* value);
ViStatus DispatchGetAttributeViBoolean(ViSession session, ViConstString name, ViAttr id, ViBoolean* value);
ViStatus DispatchGetAttributeViSession(ViSession session, ViConstString name, ViAttr id, ViSession* value);
ViStatus DispatchGetAttributeViString(ViSession session, ViConstString name, ViAttr id, ViInt32 size, ViChar* value);
ViStatus DispatchSetAttributeViInt32(ViSession session, ViConstString name, ViAttr id, ViInt32 value);
ViStatus DispatchSetAttributeViInt64(ViSession session, ViConstString name, ViAttr id, ViInt64 value);
ViStatus DispatchSetAttributeViReal64(ViSession session, ViConstString name, ViAttr id, ViReal64 value);
ViStatus DispatchSetAttributeViBoolean(ViSession session, ViConstString name, ViAttr id, ViBoolean value);
ViStatus DispatchSetAttributeViSession(ViSession session, ViConstString name, ViAttr id, ViSession value);
ViStatus DispatchSetAttributeViString(ViSession session, ViConstString name, ViAttr id, ViConstString value);

} // namespace halq::ivic::attr
