#pragma once

// The attribute rows as the sweeps over a live session take them: each row's id, name, type,
// access and resolver, with what its read and its write are expected to give, and the round trip
// a sweep makes with a writable row (write a value, read it back, compare). A sweep runs them on
// anything with AttributeSession's typed Get, Set and Error.

#include <sstream>
#include <string>

#include "AttributeSession.h"
#include "ivic/attr/AttributeRows.h"

namespace halqtest {

enum class Expect { Ok, NotSupported, NotImplemented, Constant, AcceptsOnly, SameAs, Refused, Becomes, None };
struct Expectation {
    Expect kind;
    long long value = 0; // the constant, the one accepted or the written value, the status, the id
    long long other = 0; // Becomes: what the written value reads back as
};

struct SweptRow {
    ViAttr id;
    const char* name;
    AttrType type;
    bool writable;
    const char* reach;
    Expectation read;
    Expectation write;
};

#define SWEEP_EXPECT_OK {Expect::Ok}
#define SWEEP_EXPECT_NOTSUP {Expect::NotSupported}
#define SWEEP_EXPECT_NOTIMPL {Expect::NotImplemented}
#define SWEEP_EXPECT_CONST(v) {Expect::Constant, v}
#define SWEEP_EXPECT_ACCEPT(v) {Expect::AcceptsOnly, v}
#define SWEEP_EXPECT_SAME(id) {Expect::SameAs, id}
#define SWEEP_EXPECT_REFUSED(status) {Expect::Refused, status}
#define SWEEP_EXPECT_BECOMES(v, r) {Expect::Becomes, v, r}
#define SWEEP_EXPECT_NONE {Expect::None}
#define SWEEP_WRITABLE_R false
#define SWEEP_WRITABLE_RW true
#define SWEEP_ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write)                           \
    SweptRow{id, #name, AttrType::type, SWEEP_WRITABLE_##access, #reach, SWEEP_EXPECT_##read, SWEEP_EXPECT_##write},
#define SWEEP_FAMILY(family) HALQ_IVIC_ATTR_##family(SWEEP_ROW)
inline const SweptRow kSweptRows[] = {HALQ_IVIC_ATTRIBUTE_FAMILIES(SWEEP_FAMILY)};
#undef SWEEP_FAMILY
#undef SWEEP_ROW
#undef SWEEP_WRITABLE_RW
#undef SWEEP_WRITABLE_R
#undef SWEEP_EXPECT_NONE
#undef SWEEP_EXPECT_BECOMES
#undef SWEEP_EXPECT_REFUSED
#undef SWEEP_EXPECT_SAME
#undef SWEEP_EXPECT_ACCEPT
#undef SWEEP_EXPECT_CONST
#undef SWEEP_EXPECT_NOTIMPL
#undef SWEEP_EXPECT_NOTSUP
#undef SWEEP_EXPECT_OK

inline const SweptRow* FindSweptRow(ViAttr id)
{
    for (const SweptRow& row : kSweptRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

inline std::string Hex(ViStatus status)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << static_cast<unsigned>(status);
    return out.str();
}

// A value no read can have produced, so a store the row should not make shows.
inline AttrValue Junk()
{
    AttrValue v;
    v.i32 = -777;
    v.i64 = -777;
    v.r64 = -777.5;
    v.b = 77;
    v.s = "junk";
    return v;
}

// After a write of `written`, the row reads `back`: "" or what differs.
template <class Access>
std::string ReadsBack(const Access& access, const SweptRow& row, const char* selector, const AttrValue& written,
                      const AttrValue& back)
{
    AttrValue got = Junk();
    if (const ViStatus s = access.Get(row.type, selector, row.id, got); s != VI_SUCCESS)
        return " read after the write of " + Show(row.type, written) + " " + Hex(s) + ": " + access.Error();
    if (!SameValue(row.type, got, back))
        return " wrote " + Show(row.type, written) + ", reads back " + Show(row.type, got);
    return {};
}

// The row takes `value` and then reads `back`: "" or what went wrong.
template <class Access>
std::string RoundTrip(const Access& access, const SweptRow& row, const char* selector, const AttrValue& value,
                      const AttrValue& back)
{
    if (const ViStatus s = access.Set(row.type, selector, row.id, value); s != VI_SUCCESS)
        return " write of " + Show(row.type, value) + " " + Hex(s) + ": " + access.Error();
    return ReadsBack(access, row, selector, value, back);
}

} // namespace halqtest
