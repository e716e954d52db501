// The member order of the trigger and arm interface faces, typed from what in-process clients
// (GetLib) rely on: the slot of every operation and the place of every pointer and delegate.

#include <gtest/gtest.h>

#include "dsa/tests/MemberOrder.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace {

// Thirteen entries: the send operation, then a getter and a setter for each of six properties,
// getter first. The order is itself the expectation, so sorting or regrouping the entries changes
// what the tests demand. Entries stand side by side without commas, so whatever X expands to has
// to bring its own separator. X is passed by bare name and expands once the list puts parentheses
// behind it, which lets one list serve two faces.
#define TRIGGER_OPERATIONS(X, Face)                                                                                \
    X(Face, SendSoftwareTrigger)                                                                                   \
    X(Face, get_TriggerCount) X(Face, put_TriggerCount) X(Face, get_Delay) X(Face, put_Delay)                      \
    X(Face, get_Holdoff) X(Face, put_Holdoff) X(Face, get_SourceOperator) X(Face, put_SourceOperator)              \
    X(Face, get_MaxQueueSize) X(Face, put_MaxQueueSize) X(Face, get_QueueEnabled) X(Face, put_QueueEnabled)
// The sources pointer comes first, then a delegate per property.
#define TRIGGER_DATA(X, Face)                                                                                      \
    X(Face, Sources)                                                                                               \
    X(Face, TriggerCount) X(Face, Delay) X(Face, Holdoff) X(Face, SourceOperator) X(Face, MaxQueueSize)            \
    X(Face, QueueEnabled)

// Seven entries. Without holdoff and queue operations, get_SourceOperator is the sixth entry here
// but the eighth in the trigger's list, so the two lists cannot share a common tail.
#define ARM_OPERATIONS(X, Face)                                                                                    \
    X(Face, SendSoftwareArm)                                                                                       \
    X(Face, get_ArmCount) X(Face, put_ArmCount) X(Face, get_Delay) X(Face, put_Delay) X(Face, get_SourceOperator)  \
    X(Face, put_SourceOperator)
// The pointer leads here too, and the three delegates follow in the order in which their
// properties appear among the operations.
#define ARM_DATA(X, Face) X(Face, Sources) X(Face, ArmCount) X(Face, Delay) X(Face, SourceOperator)

// Two configure operations precede the accessor pairs, so, counting from 0, the pair of property n
// starts at entry 2 + 2n. Level is property 5: get_Level is entry 12 and put_Level entry 13.
#define TRIGGER_SOURCE_OPERATIONS(X, Face)                                                                         \
    X(Face, Configure) X(Face, ConfigureAnalog)                                                                    \
    X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Detection) X(Face, put_Detection) X(Face, get_Filter)    \
    X(Face, put_Filter) X(Face, get_EventId) X(Face, put_EventId) X(Face, get_Hysteresis) X(Face, put_Hysteresis)  \
    X(Face, get_Level) X(Face, put_Level)
// No pointer precedes these six, so Enabled is expected as the first data member. They run in the
// property order of the operations above.
#define TRIGGER_SOURCE_DELEGATES(X, Face)                                                                          \
    X(Face, Enabled) X(Face, Detection) X(Face, Filter) X(Face, EventId) X(Face, Hysteresis) X(Face, Level)

// The DSA face adds Pattern after the digitizer's members, and the RPM pointer before its delegates.
#define ARM_SOURCE_OPERATIONS(X, Face)                                                                             \
    X(Face, Configure)                                                                                             \
    X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Detection) X(Face, put_Detection) X(Face, get_Filter)    \
    X(Face, put_Filter) X(Face, get_EventId) X(Face, put_EventId)
// Holds just the delegates both arm source faces share. Enabled is the first member of the
// digitizer's face but the second of the DSA face, where Rpm stands before it.
#define ARM_SOURCE_DELEGATES(X, Face) X(Face, Enabled) X(Face, Detection) X(Face, Filter) X(Face, EventId)

// There is no leading operation here, so get_Minimum is the first entry and the pair of property n
// starts at entry 2n.
#define ARM_SOURCE_RPM_OPERATIONS(X, Face)                                                                         \
    X(Face, get_Minimum) X(Face, put_Minimum) X(Face, get_Maximum) X(Face, put_Maximum) X(Face, get_Interval)      \
    X(Face, put_Interval)
#define ARM_SOURCE_RPM_DELEGATES(X, Face) X(Face, Minimum) X(Face, Maximum) X(Face, Interval)

// get_Count comes last among the operations, while Count leads the data members below. The two
// orders are independent, so neither can be derived from the other.
#define SOURCES_OPERATIONS(X, Face) X(Face, DisableAll) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
// Three members for four operations: DisableAll is not a property and has no entry here.
#define SOURCES_DATA(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// The data members follow the vtable pointer.
constexpr std::ptrdiff_t kFirstMember = sizeof(void*);

// Both faces are held to the same lists. A member that just one of them gains cannot go into a
// shared list; it has to stand beside it, the way Pattern does in the arm source test.
TEST(TriggerFaces, TheTriggerFacesKeepTheirSlotAndMemberOrder)
{
    // The quoted name and the type given to the list are separate arguments that nothing ties
    // together. A copied line needs both changed, or one face is checked under another's name.
    halqtest::ExpectSlotOrder("LibDsaTrigger", {TRIGGER_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTrigger)});
    halqtest::ExpectSlotOrder("LibDigitizerTrigger", {TRIGGER_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerTrigger)});
    // With 8-byte pointers kFirstMember is 8, which makes Sources the member expected directly
    // behind the vtable pointer.
    halqtest::ExpectMemberOrder("LibDsaTrigger", {TRIGGER_DATA(HALQ_FACE_MEMBER, LibDsaTrigger)}, kFirstMember);
    halqtest::ExpectMemberOrder("LibDigitizerTrigger", {TRIGGER_DATA(HALQ_FACE_MEMBER, LibDigitizerTrigger)},
                                kFirstMember);
}

TEST(TriggerFaces, TheArmFacesKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaArm", {ARM_OPERATIONS(HALQ_FACE_OPERATION, LibDsaArm)});
    halqtest::ExpectSlotOrder("LibDigitizerArm", {ARM_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerArm)});
    // Sources has no getter in ARM_OPERATIONS, so its place is covered by the data check and not
    // by the slot check.
    halqtest::ExpectMemberOrder("LibDsaArm", {ARM_DATA(HALQ_FACE_MEMBER, LibDsaArm)}, kFirstMember);
    halqtest::ExpectMemberOrder("LibDigitizerArm", {ARM_DATA(HALQ_FACE_MEMBER, LibDigitizerArm)}, kFirstMember);
}

TEST(TriggerFaces, TheTriggerSourceFacesKeepTheirSlotAndDelegateOrder)
{
    // The analog operations are expected in both faces, so all fourteen entries apply to each
    // without additions.
    halqtest::ExpectSlotOrder("LibDsaTriggerSource",
                              {TRIGGER_SOURCE_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTriggerSource)});
    halqtest::ExpectSlotOrder("LibDigitizerTriggerSource",
                              {TRIGGER_SOURCE_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerTriggerSource)});
    halqtest::ExpectMemberOrder("LibDsaTriggerSource",
                                {TRIGGER_SOURCE_DELEGATES(HALQ_FACE_MEMBER, LibDsaTriggerSource)}, kFirstMember);
    halqtest::ExpectMemberOrder("LibDigitizerTriggerSource",
                                {TRIGGER_SOURCE_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerTriggerSource)},
                                kFirstMember);
}

TEST(TriggerFaces, TheArmSourceFacesKeepTheirSlotAndMemberOrder)
{
    // The shared list supplies entries 0 to 8 and the Pattern accessors take 9 and 10. Appending
    // them leaves the shared operations at the same slots as in the digitizer's face.
    halqtest::ExpectSlotOrder("LibDsaArmSource", {ARM_SOURCE_OPERATIONS(HALQ_FACE_OPERATION, LibDsaArmSource)
                                                      HALQ_FACE_OPERATION(LibDsaArmSource, get_Pattern)
                                                          HALQ_FACE_OPERATION(LibDsaArmSource, put_Pattern)});
    halqtest::ExpectSlotOrder("LibDigitizerArmSource",
                              {ARM_SOURCE_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerArmSource)});
    // Six members: Rpm at place 0, the shared delegates at 1 to 4, Pattern at 5. Rpm has no
    // accessor among the operations, so this order cannot be read off the slots.
    halqtest::ExpectMemberOrder("LibDsaArmSource",
                                {HALQ_FACE_MEMBER(LibDsaArmSource, Rpm)
                                     ARM_SOURCE_DELEGATES(HALQ_FACE_MEMBER, LibDsaArmSource)
                                         HALQ_FACE_MEMBER(LibDsaArmSource, Pattern)},
                                kFirstMember);
    halqtest::ExpectMemberOrder("LibDigitizerArmSource",
                                {ARM_SOURCE_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerArmSource)}, kFirstMember);
}

// One face is enough here, since the digitizer's arm source has no Rpm member in its list.
TEST(TriggerFaces, TheArmSourceRpmFaceKeepsItsSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaArmSourceRpm",
                              {ARM_SOURCE_RPM_OPERATIONS(HALQ_FACE_OPERATION, LibDsaArmSourceRpm)});
    halqtest::ExpectMemberOrder("LibDsaArmSourceRpm",
                                {ARM_SOURCE_RPM_DELEGATES(HALQ_FACE_MEMBER, LibDsaArmSourceRpm)}, kFirstMember);
}

TEST(TriggerFaces, TheSourceCollectionFacesKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaTriggerSources", {SOURCES_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTriggerSources)});
    halqtest::ExpectSlotOrder("LibDsaArmSources", {SOURCES_OPERATIONS(HALQ_FACE_OPERATION, LibDsaArmSources)});
    halqtest::ExpectMemberOrder("LibDsaTriggerSources", {SOURCES_DATA(HALQ_FACE_MEMBER, LibDsaTriggerSources)},
                                kFirstMember);
    halqtest::ExpectMemberOrder("LibDsaArmSources", {SOURCES_DATA(HALQ_FACE_MEMBER, LibDsaArmSources)}, kFirstMember);
}

} // namespace
