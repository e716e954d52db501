// The fourteen IVI digitizer source interfaces of the trigger-source and arm-source objects: each
// generated descriptor against its member as the interface is published and the class serves it
// (order, count, connection check, the cell that replaces the body, trace kinds and names, which
// outputs are checked and cleared). Rows are typed here in a short form, never read back from the
// production tables:
//   parameters "id Level, i4 Slope": kind and traced name, ! checked for null, ~ cleared first;
//   kinds i4/o4 (long or enumeration), id/od (double), oi (interface out);
//   target "body:<function>" or "shared:<function>", empty for the member's own body.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "COM/iface/IviDigitizerSources.h"

namespace {

// One expected member, in the same text form that Describe and Target give the generated
// descriptor, so a mismatch prints as two readable strings. For example {"get_Level", "od val!~",
// true, ""} is a checked and cleared double output served by the member's own body.
struct Row {
    std::string member;
    std::string parameters;
    bool checksConnection = true;
    std::string target;
};

// One interface's expectation beside the table it is held against. The span only views the
// generated table, while rows owns its strings. The two are matched by index, so the order of rows
// is part of what is tested.
struct Interface {
    std::string name;
    std::span<const MemberDescriptor> descriptors;
    std::vector<Row> rows;
};

// Targets of the members that answer "not supported", written as Target renders a shared cell: the
// prefix shared: and then the function's name. They must match that text exactly.
const std::string kProperty = "shared:ReportPropertyNotSupported";
const std::string kMethod = "shared:ReportMethodNotSupported";

// One interface's rows in table order.
class Rows {
public:
    // Appends one member that checks the connection. It returns the builder itself so that calls
    // chain, and the order of the calls becomes the order of the rows. Without a target the row
    // expects the member's own body.
    Rows& Method(const std::string& member, const std::string& parameters, const std::string& target = "")
    {
        rows_.push_back({member, parameters, true, target});
        return *this;
    }
    // get_<property> then put_<property>, of kind "4" or "d", both served by `target`.
    Rows& Property(const std::string& property, const std::string& kind, const std::string& target = "")
    {
        // Only the getter's parameter carries the two marks: kind "4" gives "o4 val!~" here and
        // "i4 val" for the setter below, so one call adds two rows.
        rows_.push_back({"get_" + property, "o" + kind + " val!~", true, target});
        rows_.push_back({"put_" + property, "i" + kind + " val", true, target});
        return *this;
    }
    // Appends a getter that hands out another interface. It is the one builder call that expects
    // no connection check, and it takes no target because these getters have bodies of their own.
    Rows& Navigation(const std::string& property)
    {
        rows_.push_back({"get_" + property, "oi val!~", false, ""});
        return *this;
    }
    // Returns a copy, so the chain may start from a temporary Rows() that is gone at the end of
    // the full expression.
    std::vector<Row> Done() { return rows_; }

private:
    std::vector<Row> rows_;
};

// Short names indexed by the numeric value of a parameter's kind, so their order has to follow
// that enumeration. A kind added in the middle would shift the later names, and one added at the
// end needs an entry here before Describe meets it.
const char* const kKinds[] = {"i4", "o4", "i8", "o8", "id", "od", "ib", "ob", "is", "os", "isecret", "ii", "oi", "oa", "ioa", "ia"};

// Renders a descriptor's parameters in the notation of the rows. A checked and cleared o4 output
// called val becomes "o4 val!~", two plain inputs become "id Level, i4 Slope", and a member
// without parameters gives an empty string.
std::string Describe(const MemberDescriptor& d)
{
    std::string text;
    for (int i = 0; i < d.parameterCount; ++i) {
        const ParameterDescriptor& p = d.parameters[i];
        text += (i > 0 ? ", " : "") + std::string(kKinds[static_cast<int>(p.kind)]) + " " + std::string(p.name) +
                (p.checked ? "!" : "") + (p.cleared ? "~" : "");
    }
    return text;
}

// Renders what replaces the member's body. A cell of another kind than the three named gives the
// empty string, which is how a row says that the member runs its own body. No row here expects a
// delegate, so one would show up as a mismatch with its name.
std::string Target(const MemberDescriptor& d)
{
    switch (d.target) {
    case CellKind::Body: return "body:" + std::string(d.targetName);
    case CellKind::Shared: return "shared:" + std::string(d.targetName);
    case CellKind::Delegate: return "delegate:" + std::string(d.targetName);
    default: return "";
    }
}

// The source interface of either class: level, hysteresis and coupling are the trigger-source
// class's bodies (its own rows, the arm source's cells), the type is the shared fixed-1 pair.
Rows SourceRows(bool arm)
{
    // With arm true, body("get_Level") gives "body:IIviDigitizerTriggerSource_get_Level"; with arm
    // false it gives the empty string, since the trigger source runs these bodies as its own. One
    // list can therefore stand for both classes.
    const std::string shared = arm ? "body:IIviDigitizerTriggerSource_" : "";
    auto body = [&](const std::string& member) { return arm ? shared + member : std::string(); };
    Rows rows;
    rows.Method("get_Coupling", "o4 val!~", body("get_Coupling"))
        .Method("put_Coupling", "i4 val", body("put_Coupling"))
        .Method("get_Hysteresis", "od val!~", body("get_Hysteresis"))
        .Method("put_Hysteresis", "id val", body("put_Hysteresis"))
        .Method("get_Level", "od val!~", body("get_Level"))
        .Method("put_Level", "id val", body("put_Level"))
        .Method("get_Type", "o4 val!~", "body:IIviLxiSyncTriggerAlarms_get_Count")
        .Method("put_Type", "i4 val", "body:IIviScopeAcquisition_put_NumberOfPointsMin")
        .Navigation("Edge")
        .Navigation("Glitch")
        .Navigation("Runt")
        .Navigation("TV")
        .Navigation("Width")
        .Navigation("Window");
    return rows;
}

// The edge members have bodies of their own, while the other five trigger types go to the shared
// property message, their Configure methods included. The member counts are 3, 7, 7, 9, 9, 7 and
// 14, which make the 56 the test expects.
std::vector<Interface> TriggerSourceInterfaces()
{
    return {
        {"IIviDigitizerTriggerEdge", kIIviDigitizerTriggerEdgeMembers,
         Rows().Method("Configure", "id Level, i4 Slope").Property("Slope", "4").Done()},
        {"IIviDigitizerTriggerGlitch", kIIviDigitizerTriggerGlitchMembers,
         Rows()
             .Method("Configure", "id Level, id Width, i4 Polarity, i4 Condition", kProperty)
             .Property("Width", "d", kProperty)
             .Property("Condition", "4", kProperty)
             .Property("Polarity", "4", kProperty)
             .Done()},
        {"IIviDigitizerTriggerRunt", kIIviDigitizerTriggerRuntMembers,
         Rows()
             .Method("Configure", "id ThresholdLow, id ThresholdHigh, i4 Polarity", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerTriggerTV", kIIviDigitizerTriggerTVMembers,
         Rows()
             .Method("Configure", "i4 SignalFormat, i4 Event, i4 Polarity", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("Event", "4", kProperty)
             .Property("LineNumber", "4", kProperty)
             .Property("SignalFormat", "4", kProperty)
             .Done()},
        {"IIviDigitizerTriggerWidth", kIIviDigitizerTriggerWidthMembers,
         Rows()
             .Method("Configure", "id Level, id ThresholdLow, id ThresholdHigh, i4 Polarity, i4 Condition", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("Condition", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerTriggerWindow", kIIviDigitizerTriggerWindowMembers,
         Rows()
             .Method("Configure", "id ThresholdLow, id ThresholdHigh, i4 Condition", kProperty)
             .Property("Condition", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerTriggerSource", kIIviDigitizerTriggerSourceMembers, SourceRows(false).Done()},
    };
}

// The arm twins: the glitch Configure reports the method message, and the glitch, TV and width
// members stand in another order.
std::vector<Interface> ArmSourceInterfaces()
{
    // The counts per interface match the trigger side, but the rows are compared by index and so
    // can't be copied from there: the glitch properties run Condition, Width, Polarity here and
    // Width, Condition, Polarity there.
    return {
        {"IIviDigitizerArmEdge", kIIviDigitizerArmEdgeMembers,
         Rows().Method("Configure", "id Level, i4 Slope").Property("Slope", "4").Done()},
        {"IIviDigitizerArmGlitch", kIIviDigitizerArmGlitchMembers,
         Rows()
             .Method("Configure", "id Level, id Width, i4 Polarity, i4 Condition", kMethod)
             .Property("Condition", "4", kProperty)
             .Property("Width", "d", kProperty)
             .Property("Polarity", "4", kProperty)
             .Done()},
        {"IIviDigitizerArmRunt", kIIviDigitizerArmRuntMembers,
         Rows()
             .Method("Configure", "id ThresholdLow, id ThresholdHigh, i4 Polarity", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerArmTV", kIIviDigitizerArmTVMembers,
         Rows()
             .Method("Configure", "i4 SignalFormat, i4 Event, i4 Polarity", kProperty)
             .Property("Event", "4", kProperty)
             .Property("LineNumber", "4", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("SignalFormat", "4", kProperty)
             .Done()},
        {"IIviDigitizerArmWidth", kIIviDigitizerArmWidthMembers,
         Rows()
             .Method("Configure", "id Level, id ThresholdLow, id ThresholdHigh, i4 Polarity, i4 Condition", kProperty)
             .Property("Condition", "4", kProperty)
             .Property("Polarity", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerArmWindow", kIIviDigitizerArmWindowMembers,
         Rows()
             .Method("Configure", "id ThresholdLow, id ThresholdHigh, i4 Condition", kProperty)
             .Property("Condition", "4", kProperty)
             .Property("ThresholdHigh", "d", kProperty)
             .Property("ThresholdLow", "d", kProperty)
             .Done()},
        {"IIviDigitizerArmSource", kIIviDigitizerArmSourceMembers, SourceRows(true).Done()},
    };
}

TEST(IviDigitizerSourceRows, EachDescriptorIsItsMemberAsTheInterfaceIsPublishedAndServed)
{
    struct Class {
        const char* name;
        std::vector<Interface> interfaces;
    };
    const Class classes[] = {{"trigger source", TriggerSourceInterfaces()}, {"arm source", ArmSourceInterfaces()}};
    for (const Class& c : classes) {
        SCOPED_TRACE(c.name);
        // Both counts guard the expectation itself: seven interfaces for each class here, and 56
        // members after the loop, so a row dropped together with its descriptor still fails.
        ASSERT_EQ(c.interfaces.size(), 7u);
        std::size_t members = 0;
        for (const Interface& expected : c.interfaces) {
            SCOPED_TRACE(expected.name);
            // This must stop the test, because the loop below indexes the descriptors by the row
            // number and would run past the end of a shorter table.
            ASSERT_EQ(expected.descriptors.size(), expected.rows.size());
            members += expected.rows.size();
            for (std::size_t i = 0; i < expected.rows.size(); ++i) {
                const Row& row = expected.rows[i];
                const MemberDescriptor& got = expected.descriptors[i];
                SCOPED_TRACE("row " + std::to_string(i) + " " + row.member);
                EXPECT_EQ(got.interfaceName, expected.name);
                EXPECT_EQ(got.member, row.member);
                EXPECT_EQ(got.dispid, 0) << "the IVI type library numbers its own members";
                EXPECT_EQ(got.checksConnection, row.checksConnection);
                EXPECT_EQ(got.simulation, nullptr) << "no class-compliant member answers from the store";
                EXPECT_EQ(Target(got), row.target);
                EXPECT_EQ(Describe(got), row.parameters);
            }
        }
        EXPECT_EQ(members, 56u);
    }
}

} // namespace
