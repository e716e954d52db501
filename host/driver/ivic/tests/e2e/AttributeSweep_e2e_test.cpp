// Every attribute id of the rows, through the installed library's typed exports, against the
// simulator. Each read answers as its row's expectation says. Each writable one takes the value it
// read and gives it back, and takes a second value (the opposite boolean, twice the number, 2^20
// and 1.0 for a zero, a source name for an empty text) that it either refuses or gives back as
// written; a channel range and a sample rate take one the modules offer, which they must give back.
// A write whose path is not the one its read asks shows there. An id that shares its
// setting with another shows through that one what was written through this one. The features the
// driver lacks answer with their exact status and store nothing. A failing row names its id and
// name.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SweptAttributeRows.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using halqtest::AttrType;
using halqtest::AttrValue;

using ivictest::kReadOnly;
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010U);
constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0012U);
constexpr ViStatus kNotImplemented = ivictest::kUnmapped;

using halqtest::Expect;
using halqtest::Hex;
using halqtest::Junk;
using Row = halqtest::SweptRow;
constexpr const auto& kRows = halqtest::kSweptRows;

// A number of the row's type (an integer, or a boolean when the type is ViBoolean).
AttrValue Number(AttrType type, long long number)
{
    AttrValue v;
    v.i32 = static_cast<ViInt32>(number);
    v.i64 = number;
    v.r64 = static_cast<ViReal64>(number);
    v.b = type == AttrType::ViBoolean ? static_cast<ViBoolean>(number != 0) : VI_FALSE;
    return v;
}

// The second value a writable row is offered: one that differs from what it holds and that a
// model either stores as it is or refuses.
AttrValue Another(const AttrValue& held)
{
    AttrValue v = held;
    v.b = held.b ? VI_FALSE : VI_TRUE;
    // Doubled as unsigned, so the largest values wrap instead of overflowing.
    v.i32 = held.i32 != 0 ? static_cast<ViInt32>(static_cast<uint32_t>(held.i32) * 2u) : 1 << 20;
    v.i64 = held.i64 != 0 ? static_cast<ViInt64>(static_cast<uint64_t>(held.i64) * 2u) : 1 << 20;
    v.r64 = held.r64 != 0 ? held.r64 * 2 : 1.0;
    v.s = "PXI0"; // a source name, which the source lists take as well as any text does
    return v;
}

// Rows whose doubled value the modules refuse (no such range or sample rate) take one of these
// instead, which the modules offer: the first that differs from what the row holds. Their write
// must then succeed and read back, through the row and through the one it shares its setting with.
struct SecondValue {
    ViAttr id;
    ViReal64 values[2];
};
constexpr SecondValue kSecondValues[] = {
    {1150056, {5.0, 2.0}},         // channel range
    {1250026, {5.0, 2.0}},         // the same through the class channel
    {1150216, {25600.0, 12800.0}}, // measurement sample rate
    {1250015, {25600.0, 12800.0}}, // the same through the class acquisition
};

const SecondValue* FindSecondValue(ViAttr id)
{
    for (const SecondValue& second : kSecondValues)
        if (second.id == id)
            return &second;
    return nullptr;
}

class AttributeSweep : public testing::Test {
protected:
    static void SetUpTestSuite() { session = new halqtest::AttributeSession(); }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }
    void SetUp() override { ASSERT_EQ(session->initStatus(), VI_SUCCESS) << session->Error(); }

    // The row's selector: none for the driver-level rows (which must ignore any), else the first
    // name of the collection its resolver reaches.
    static const char* Selector(const Row& row)
    {
        if (std::string_view(row.reach).starts_with("Resolve")) {
            const std::string* name = session->FirstName(row.reach);
            return name != nullptr && !name->empty() ? name->c_str() : "no collection";
        }
        return nullptr;
    }

    static std::string Refusal(const char* what, ViStatus got, ViStatus want)
    {
        return std::string(" ") + what + " " + Hex(got) + " (want " + Hex(want) + "): " + session->Error();
    }

    // Runs one row; the text of every departure from its expectation, "" when none.
    static std::string Sweep(const Row& row)
    {
        std::ostringstream fault;
        const char* selector = Selector(row);
        AttrValue value = Junk();
        const ViStatus read = session->Get(row.type, selector, row.id, value);
        switch (row.read.kind) {
        case Expect::NotSupported:
        case Expect::NotImplemented:
        case Expect::Refused: {
            const ViStatus want = row.read.kind == Expect::NotSupported     ? kNotSupported
                                  : row.read.kind == Expect::NotImplemented ? kNotImplemented
                                                                            : static_cast<ViStatus>(row.read.value);
            if (read != want)
                fault << Refusal("read", read, want);
            else if (!SameValue(row.type, value, Junk()))
                fault << " refused read stored " << Show(row.type, value);
            break;
        }
        case Expect::Constant:
        case Expect::Ok:
        case Expect::SameAs:
            if (read != VI_SUCCESS) {
                fault << " read " << Hex(read) << ": " << session->Error();
                return fault.str();
            }
            if (row.read.kind == Expect::Constant && !SameValue(row.type, value, Number(row.type, row.read.value)))
                fault << " read " << Show(row.type, value) << " (want always " << row.read.value << ")";
            if (row.read.kind == Expect::SameAs)
                fault << ReadsAlike(row, static_cast<ViAttr>(row.read.value), value);
            break;
        default:
            fault << " no such read expectation";
            break;
        }
        if (selector == nullptr) {
            AttrValue again = Junk();
            if (const ViStatus s = session->Get(row.type, "no such item,[", row.id, again); s != read)
                fault << " read with a badly formed selector " << Hex(s) << ", without one " << Hex(read);
        }
        fault << Write(row, selector, read >= 0 ? value : AttrValue{});
        return fault.str();
    }

    static std::string Write(const Row& row, const char* selector, const AttrValue& read)
    {
        std::ostringstream fault;
        if (row.writable != (row.write.kind != Expect::None))
            fault << " access and write expectation disagree";
        switch (row.write.kind) {
        case Expect::None:
            if (const ViStatus s = session->Set(row.type, selector, row.id, read); s != kReadOnly)
                fault << Refusal("write", s, kReadOnly);
            break;
        case Expect::NotSupported:
        case Expect::NotImplemented:
        case Expect::Refused: {
            const ViStatus want = row.write.kind == Expect::NotSupported     ? kNotSupported
                                  : row.write.kind == Expect::NotImplemented ? kNotImplemented
                                                                             : static_cast<ViStatus>(row.write.value);
            if (const ViStatus s = session->Set(row.type, selector, row.id, read); s != want)
                fault << Refusal("write", s, want);
            break;
        }
        case Expect::AcceptsOnly: {
            const AttrValue only = Number(row.type, row.write.value);
            if (const ViStatus s = session->Set(row.type, selector, row.id, only); s != VI_SUCCESS)
                fault << Refusal("write of the accepted value", s, VI_SUCCESS);
            const AttrValue other = Another(only);
            if (const ViStatus s = session->Set(row.type, selector, row.id, other); s != kInvalidValue)
                fault << Refusal("write of another value", s, kInvalidValue);
            break;
        }
        case Expect::Becomes: {
            const AttrValue written = Number(row.type, row.write.value);
            const AttrValue becomes = Number(row.type, row.write.other);
            fault << RoundTrip(row, selector, written, becomes);
            fault << RoundTrip(row, selector, becomes, becomes);
            break;
        }
        case Expect::Ok:
        case Expect::SameAs: {
            fault << RoundTrip(row, selector, read, read);
            // Refused or stored as written; then the value read is put back. A text only when it
            // is empty: a source list adds the sources it names to those enabled, and an empty one
            // reads as "Immediate".
            if (row.type == AttrType::ViString && !read.s.empty())
                break;
            if (const SecondValue* second = FindSecondValue(row.id)) {
                AttrValue other = read;
                other.r64 = second->values[0] != read.r64 ? second->values[0] : second->values[1];
                fault << RoundTrip(row, selector, other, other);
                fault << RoundTrip(row, selector, read, read);
                break;
            }
            const AttrValue other = Another(read);
            if (const ViStatus s = session->Set(row.type, selector, row.id, other); s == VI_SUCCESS)
                fault << ReadsBack(row, selector, other, other);
            else if (s > 0)
                fault << " write of " << Show(row.type, other) << " gave the warning " << Hex(s);
            fault << RoundTrip(row, selector, read, read);
            break;
        }
        default:
            fault << " no such write expectation";
            break;
        }
        return fault.str();
    }

    // The row and the one it shares its setting with read the same value.
    static std::string ReadsAlike(const Row& row, ViAttr otherId, const AttrValue& value)
    {
        std::ostringstream fault;
        const Row* other = halqtest::FindSweptRow(otherId);
        AttrValue theirs = Junk();
        if (other == nullptr || other->type != row.type)
            fault << " shares its setting with " << otherId << ", no row of its type";
        else if (const ViStatus s = session->Get(row.type, Selector(*other), other->id, theirs); s != VI_SUCCESS)
            fault << " read of " << other->id << " " << Hex(s) << ": " << session->Error();
        else if (!SameValue(row.type, value, theirs))
            fault << " reads " << Show(row.type, value) << ", " << other->id << " reads " << Show(row.type, theirs);
        return fault.str();
    }

    // The row takes the value and reads `back`, and so does the row it shares its setting with.
    static std::string RoundTrip(const Row& row, const char* selector, const AttrValue& value, const AttrValue& back)
    {
        std::string fault = halqtest::RoundTrip(*session, row, selector, value, back);
        return fault + Shared(row, back); // after the write: the operands of + come in no order
    }

    // After a write of `written`, the row reads `back`, and so does the row it shares its setting
    // with.
    static std::string ReadsBack(const Row& row, const char* selector, const AttrValue& written, const AttrValue& back)
    {
        std::string fault = halqtest::ReadsBack(*session, row, selector, written, back);
        return fault + Shared(row, back);
    }

    static std::string Shared(const Row& row, const AttrValue& back)
    {
        return row.write.kind == Expect::SameAs ? ReadsAlike(row, static_cast<ViAttr>(row.write.value), back)
                                                : std::string();
    }

    static halqtest::AttributeSession* session;
};

halqtest::AttributeSession* AttributeSweep::session = nullptr;

TEST_F(AttributeSweep, EveryRowAnswersAsItsExpectationSays)
{
    ASSERT_EQ(std::size(kRows), 408u);
    for (const Row& row : kRows) {
        const std::string fault = Sweep(row);
        EXPECT_TRUE(fault.empty()) << row.id << " " << row.name << " (selector "
                                   << (Selector(row) != nullptr ? Selector(row) : "none") << "):" << fault;
    }
}

// Every resolver the rows name reaches a collection that has a first item, so no row is swept
// with a selector that names nothing.
TEST_F(AttributeSweep, EveryRowsCollectionHasAFirstItem)
{
    std::set<std::string> reaches;
    for (const Row& row : kRows)
        if (std::string_view(row.reach).starts_with("Resolve"))
            reaches.insert(row.reach);
    for (const std::string& reach : reaches) {
        const std::string* name = session->FirstName(reach.c_str());
        ASSERT_NE(name, nullptr) << reach << " reaches no known collection";
        EXPECT_NE(*name, "") << reach << ": " << session->Error();
    }
}

} // namespace
