/*
 * Assigns bodies to the members of the digitizer's trigger-source and arm-source interfaces, seven
 * for each class, and proves at compile time that the resulting tables have the expected make-up.
 * The cell lists come first, then one interface list per class, which is expanded once to produce
 * wrappers and descriptors and again to gather the descriptor tables. Count tallies those tables
 * into a RowCounts, and static assertions compare the tallies with fixed numbers. The check is
 * compiled where HALQ_DEFINE_MEMBER_DESCRIPTORS is defined, so a wrong cell stops the build there
 * and not in other translation units.
 */
#pragma once

// The IVI digitizer trigger-source and arm-source interfaces of the source objects: their rows are
// the IVI tables of IviInterfaces.h; the cells name the bodies both classes share (Type's two, and
// the arm source's level, hysteresis and coupling, which are the trigger source's bodies) and the
// shared bodies of the trigger types the driver does not offer. Only edge triggering and arming
// work. In the trigger-source class every unsupported member reports the property message, its
// Configure methods too; in the arm-source class the glitch Configure alone reports the method one.

#include <initializer_list>
#include <span>

#include "COM/framework/MemberTables.h"
#include "platform/ivi/IviInterfaces.h"

// ---- Trigger sources ----

#define HALQ_CELLS_IIviDigitizerTriggerEdge(C)

// Supplies 7 of the 39 property-message rows asserted for this class; Configure is counted among
// them although it is a method.
#define HALQ_CELLS_IIviDigitizerTriggerGlitch(C)           \
    C(Configure, SHARED(ReportPropertyNotSupported))       \
    C(get_Width, SHARED(ReportPropertyNotSupported))       \
    C(put_Width, SHARED(ReportPropertyNotSupported))       \
    C(get_Condition, SHARED(ReportPropertyNotSupported))   \
    C(put_Condition, SHARED(ReportPropertyNotSupported))   \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))    \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))

// Seven more property-message rows: Configure and three get/put pairs.
#define HALQ_CELLS_IIviDigitizerTriggerRunt(C)              \
    C(Configure, SHARED(ReportPropertyNotSupported))        \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))     \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))     \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

// Nine rows: Configure and four get/put pairs.
#define HALQ_CELLS_IIviDigitizerTriggerTV(C)                 \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_Event, SHARED(ReportPropertyNotSupported))         \
    C(put_Event, SHARED(ReportPropertyNotSupported))         \
    C(get_LineNumber, SHARED(ReportPropertyNotSupported))    \
    C(put_LineNumber, SHARED(ReportPropertyNotSupported))    \
    C(get_SignalFormat, SHARED(ReportPropertyNotSupported))  \
    C(put_SignalFormat, SHARED(ReportPropertyNotSupported))

// Nine rows again, which brings the running total to 7 + 7 + 9 + 9 = 32.
#define HALQ_CELLS_IIviDigitizerTriggerWidth(C)              \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_Condition, SHARED(ReportPropertyNotSupported))     \
    C(put_Condition, SHARED(ReportPropertyNotSupported))     \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

// The last seven unsupported rows, 32 + 7 = 39. Making one of these members work lowers the total,
// so the assertion on propertyMessage must change with it.
#define HALQ_CELLS_IIviDigitizerTriggerWindow(C)             \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Condition, SHARED(ReportPropertyNotSupported))     \
    C(put_Condition, SHARED(ReportPropertyNotSupported))     \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

// Type borrows bodies from members of other interfaces: reading it runs the LXI trigger alarms'
// Count getter, and writing it runs the scope acquisition's NumberOfPointsMin setter. A change to
// either body also changes Type here and in the arm source. Coupling, Hysteresis and Level are not
// listed, so they have bodies here, which the arm source reuses.
#define HALQ_CELLS_IIviDigitizerTriggerSource(C)                   \
    C(get_Type, BODY(IIviLxiSyncTriggerAlarms_get_Count))          \
    C(put_Type, BODY(IIviScopeAcquisition_put_NumberOfPointsMin))

// ---- Arm sources ----

#define HALQ_CELLS_IIviDigitizerArmEdge(C)

// Configure is the one cell of both classes that uses the method message, which makes the arm
// totals 38 property rows and 1 method row instead of 39 and 0.
#define HALQ_CELLS_IIviDigitizerArmGlitch(C)               \
    C(Configure, SHARED(ReportMethodNotSupported))         \
    C(get_Condition, SHARED(ReportPropertyNotSupported))   \
    C(put_Condition, SHARED(ReportPropertyNotSupported))   \
    C(get_Width, SHARED(ReportPropertyNotSupported))       \
    C(put_Width, SHARED(ReportPropertyNotSupported))       \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))    \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))

// Here and in the three lists that follow, Configure reports the property message, unlike the
// glitch Configure above.
#define HALQ_CELLS_IIviDigitizerArmRunt(C)                  \
    C(Configure, SHARED(ReportPropertyNotSupported))        \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))     \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))     \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

#define HALQ_CELLS_IIviDigitizerArmTV(C)                     \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Event, SHARED(ReportPropertyNotSupported))         \
    C(put_Event, SHARED(ReportPropertyNotSupported))         \
    C(get_LineNumber, SHARED(ReportPropertyNotSupported))    \
    C(put_LineNumber, SHARED(ReportPropertyNotSupported))    \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_SignalFormat, SHARED(ReportPropertyNotSupported))  \
    C(put_SignalFormat, SHARED(ReportPropertyNotSupported))

#define HALQ_CELLS_IIviDigitizerArmWidth(C)                  \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Condition, SHARED(ReportPropertyNotSupported))     \
    C(put_Condition, SHARED(ReportPropertyNotSupported))     \
    C(get_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_Polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

// Closes the arm tally: 6 + 7 + 9 + 9 + 7 = 38 property-message rows, with the glitch Configure
// counted apart.
#define HALQ_CELLS_IIviDigitizerArmWindow(C)                 \
    C(Configure, SHARED(ReportPropertyNotSupported))         \
    C(get_Condition, SHARED(ReportPropertyNotSupported))     \
    C(put_Condition, SHARED(ReportPropertyNotSupported))     \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))

// All eight cells point to bodies that belong to other interfaces, so the arm source has no code
// of its own for these settings. Six of them need the trigger source to keep its Coupling,
// Hysteresis and Level bodies under their present names.
#define HALQ_CELLS_IIviDigitizerArmSource(C)                              \
    C(get_Coupling, BODY(IIviDigitizerTriggerSource_get_Coupling))       \
    C(put_Coupling, BODY(IIviDigitizerTriggerSource_put_Coupling))       \
    C(get_Hysteresis, BODY(IIviDigitizerTriggerSource_get_Hysteresis))   \
    C(put_Hysteresis, BODY(IIviDigitizerTriggerSource_put_Hysteresis))   \
    C(get_Level, BODY(IIviDigitizerTriggerSource_get_Level))             \
    C(put_Level, BODY(IIviDigitizerTriggerSource_put_Level))             \
    C(get_Type, BODY(IIviLxiSyncTriggerAlarms_get_Count))                \
    C(put_Type, BODY(IIviScopeAcquisition_put_NumberOfPointsMin))

// The seven interfaces of one class, in its interface map's order (Edge, the default, first).
#define HALQ_IVI_DIGITIZER_TRIGGER_SOURCE_INTERFACES(X)                                                        \
    X(IIviDigitizerTriggerEdge) X(IIviDigitizerTriggerGlitch) X(IIviDigitizerTriggerRunt) X(IIviDigitizerTriggerTV) \
        X(IIviDigitizerTriggerWidth) X(IIviDigitizerTriggerWindow) X(IIviDigitizerTriggerSource)
// Keeps the same sequence of kinds as the trigger list. The row counts come out equal in any
// order, so the order rests on this list alone.
#define HALQ_IVI_DIGITIZER_ARM_SOURCE_INTERFACES(X)                                                          \
    X(IIviDigitizerArmEdge) X(IIviDigitizerArmGlitch) X(IIviDigitizerArmRunt) X(IIviDigitizerArmTV)           \
        X(IIviDigitizerArmWidth) X(IIviDigitizerArmWindow) X(IIviDigitizerArmSource)

// Passed by name as X, this turns one list entry into a wrapper expansion followed by a descriptor
// expansion, so an interface added to a list gets both.
#define HALQ_IVI_SOURCE_EXPAND(Interface) HALQ_IVI_WRAPPERS(Interface) HALQ_IVI_DESCRIPTORS(Interface)
HALQ_IVI_DIGITIZER_TRIGGER_SOURCE_INTERFACES(HALQ_IVI_SOURCE_EXPAND)
HALQ_IVI_DIGITIZER_ARM_SOURCE_INTERFACES(HALQ_IVI_SOURCE_EXPAND)
#undef HALQ_IVI_SOURCE_EXPAND

// What one class's rows add up to, checked where the descriptors are evaluated.
#ifdef HALQ_DEFINE_MEMBER_DESCRIPTORS
namespace ividigitizersources {

// The tally for all tables of one class. The zero initializers matter: constant evaluation fails
// if it reads an int that was never set.
struct RowCounts {
    int members = 0;
    int withoutCheck = 0;    // navigation getters
    int withoutOutput = 0;   // setters and methods
    // Counts parameters, not rows; it equals the number of getters as long as no row clears more
    // than one.
    int clearedOutput = 0;   // getters: one [out,retval], checked and cleared
    int propertyMessage = 0; // served by ReportPropertyNotSupported
    int methodMessage = 0;   // served by ReportMethodNotSupported
    // One count per parameter kind; a kind without a field of its own lands in otherKinds, which
    // has to stay zero.
    int inInt32 = 0, inDouble = 0, outInt32 = 0, outDouble = 0, outInterface = 0, otherKinds = 0;
};

// Walks the rows of each table and the parameters of each row, adding to one running total. Being
// constexpr, it can feed the static assertions below, and an empty table simply adds nothing.
constexpr RowCounts Count(std::initializer_list<std::span<const MemberDescriptor>> tables)
{
    RowCounts counts;
    for (std::span<const MemberDescriptor> table : tables)
        for (const MemberDescriptor& row : table) {
            ++counts.members;
            counts.withoutCheck += row.checksConnection ? 0 : 1;
            // Starts again for each row, because the question is whether this one member has an
            // output.
            int outputs = 0;
            for (int i = 0; i < row.parameterCount; ++i) {
                const ParameterDescriptor& p = row.parameters[i];
                // Checked and cleared are counted apart: a pointer that is checked but not cleared
                // makes its row neither a getter nor a member without output, and the two totals
                // no longer add up to the members.
                outputs += p.checked ? 1 : 0;
                counts.clearedOutput += p.cleared ? 1 : 0;
                switch (p.kind) {
                case ParameterKind::InInt32: ++counts.inInt32; break;
                case ParameterKind::InDouble: ++counts.inDouble; break;
                case ParameterKind::OutInt32: ++counts.outInt32; break;
                case ParameterKind::OutDouble: ++counts.outDouble; break;
                case ParameterKind::OutInterface: ++counts.outInterface; break;
                default: ++counts.otherKinds; break;
                }
            }
            // Can be decided only after the parameter loop, once all outputs of the row are known.
            counts.withoutOutput += outputs == 0 ? 1 : 0;
            // Rows that borrow another member's body or run their own are left out, so the two
            // message counts cover shared bodies alone.
            if (row.target == CellKind::Shared) {
                counts.propertyMessage += row.targetName == "ReportPropertyNotSupported" ? 1 : 0;
                counts.methodMessage += row.targetName == "ReportMethodNotSupported" ? 1 : 0;
            }
        }
    return counts;
}

// Yields one span and a trailing comma, so the interface list expands straight into a braced list;
// C++ allows the comma after the last element. IIviDigitizerTriggerEdge, for example, becomes a
// span over kIIviDigitizerTriggerEdgeMembers.
#define HALQ_IVI_SOURCE_TABLE(Interface) std::span<const MemberDescriptor>(k##Interface##Members),
inline constexpr RowCounts kTriggerSourceRows = Count({HALQ_IVI_DIGITIZER_TRIGGER_SOURCE_INTERFACES(HALQ_IVI_SOURCE_TABLE)});
inline constexpr RowCounts kArmSourceRows = Count({HALQ_IVI_DIGITIZER_ARM_SOURCE_INTERFACES(HALQ_IVI_SOURCE_TABLE)});
#undef HALQ_IVI_SOURCE_TABLE

// Both classes: 56 members, 6 navigation getters without the connection check, 28 getters with
// their value cleared, 28 setters and methods without output; 23 In Int32, 19 In Double, 13 Out
// Int32, 9 Out Double and 6 Out Interface records. The trigger source's 39 unsupported members all
// report the property message; the arm source's glitch Configure reports the method one.
constexpr bool SharedShape(const RowCounts& c)
{
    // The numbers support each other: 28 getters and 28 members without output make 56, the output
    // kinds 13 + 9 + 6 make the 28 cleared values, and the 6 interface outputs match the 6 rows
    // without a connection check.
    return c.members == 56 && c.withoutCheck == 6 && c.clearedOutput == 28 && c.withoutOutput == 28 &&
           c.inInt32 == 23 && c.inDouble == 19 && c.outInt32 == 13 && c.outDouble == 9 && c.outInterface == 6 &&
           c.otherKinds == 0;
}
// Fails when a member is added, dropped or given another parameter kind, so a deliberate change to
// the interface tables has to update the numbers in SharedShape.
static_assert(SharedShape(kTriggerSourceRows), "the trigger-source rows are not their interfaces' members");
static_assert(SharedShape(kArmSourceRows), "the arm-source rows are not their interfaces' members");
// Leaves 56 - 39 = 17 members that do not answer with a message.
static_assert(kTriggerSourceRows.propertyMessage == 39 && kTriggerSourceRows.methodMessage == 0,
              "every unsupported trigger-source member reports the property message");
// Again 39 refused members in all, 38 + 1, so both classes support the same number.
static_assert(kArmSourceRows.propertyMessage == 38 && kArmSourceRows.methodMessage == 1,
              "the arm source's glitch Configure alone reports the method message");

} // namespace ividigitizersources
#endif
