// The member order of the sync area's interface faces, typed from what in-process clients (GetLib)
// rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"
#include "dsa/sync/ImpDsaStart.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/sync/ImpDsaTime.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Each list names a face's operations in the order their slots must have, and X turns one entry
// into an initializer. The entries carry no commas between them, so the macro passed as X has to
// supply the separator itself. Configure comes first, then a getter and setter for each of five
// properties: 1 + 5 x 2 = 11 entries. An in-process client calls a virtual by its slot, so a new
// operation put before get_Period would send calls meant for get_Period and everything after it to
// the wrong function.
#define ALARM_OPERATIONS(X, Face)                                                                                  \
    X(Face, Configure)                                                                                             \
    X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Period) X(Face, put_Period)                              \
    X(Face, get_RepeatCount) X(Face, put_RepeatCount) X(Face, get_TimeSeconds) X(Face, put_TimeSeconds)            \
    X(Face, get_TimeFraction) X(Face, put_TimeFraction)
// One delegate per get/put pair, in the order of the pairs above. Configure has no delegate
// because it isn't a property.
#define ALARM_DELEGATES(X, Face)                                                                                   \
    X(Face, Enabled) X(Face, Period) X(Face, RepeatCount) X(Face, TimeSeconds) X(Face, TimeFraction)

// All three getters stand without a setter, as the collection's members are read-only. get_Item
// and get_Name come before get_Count here.
#define ALARMS_OPERATIONS(X, Face) X(Face, DisableAll) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
// The delegate order is not the getter order: Count leads, although get_Count is the last
// operation. Deriving one list from the other would therefore give wrong places.
#define ALARMS_DELEGATES(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// Configure and four read-write properties make 1 + 4 x 2 = 9 entries, each getter directly before
// its setter.
#define EVENT_OPERATIONS(X, Face)                                                                                  \
    X(Face, Configure)                                                                                             \
    X(Face, get_DestinationPath) X(Face, put_DestinationPath) X(Face, get_DriveMode) X(Face, put_DriveMode)        \
    X(Face, get_Source) X(Face, put_Source) X(Face, get_Slope) X(Face, put_Slope)
// Four delegates for the four pairs, in the same order as the pairs.
#define EVENT_DELEGATES(X, Face) X(Face, DestinationPath) X(Face, DriveMode) X(Face, Source) X(Face, Slope)

// WiredOrBiasMode is the one property here with a setter; Item, Name, Count and ListOfSources only
// have getters. That gives ten entries, the four plain methods first.
#define EVENTS_OPERATIONS(X, Face)                                                                                 \
    X(Face, Add) X(Face, Remove) X(Face, DisableAll) X(Face, Pulse) X(Face, get_Item) X(Face, get_Name)            \
    X(Face, get_Count) X(Face, get_WiredOrBiasMode) X(Face, put_WiredOrBiasMode) X(Face, get_ListOfSources)
// As in the alarm collection, Item and Name close the delegates while their getters come before
// get_Count. The three delegates without an argument stay in the order of their getters.
#define EVENTS_DELEGATES(X, Face)                                                                                  \
    X(Face, Count) X(Face, WiredOrBiasMode) X(Face, ListOfSources) X(Face, Item) X(Face, Name)

// Source stands third among the properties, between OutputEnabled and TimestampSource, not first
// as in some other lists; keep each list's own order when copying entries.
#define REFERENCE_OSCILLATOR_OPERATIONS(X, Face)                                                                   \
    X(Face, Configure)                                                                                             \
    X(Face, get_ExternalFrequency) X(Face, put_ExternalFrequency) X(Face, get_OutputEnabled)                       \
    X(Face, put_OutputEnabled) X(Face, get_Source) X(Face, put_Source) X(Face, get_TimestampSource)                \
    X(Face, put_TimestampSource)
// The four delegates follow the order of the four get/put pairs, so a property moved in one list
// has to move in the other.
#define REFERENCE_OSCILLATOR_DELEGATES(X, Face)                                                                    \
    X(Face, ExternalFrequency) X(Face, OutputEnabled) X(Face, Source) X(Face, TimestampSource)

// ListOfSources is read-only, so four operations belong to only two delegates.
#define START_OPERATIONS(X, Face)                                                                                  \
    X(Face, SendSoftwareStart) X(Face, get_Source) X(Face, put_Source) X(Face, get_ListOfSources)
#define START_DELEGATES(X, Face) X(Face, Source) X(Face, ListOfSources)

// Neither property has a setter, and GetSystemTime is a plain method without a delegate.
#define TIME_OPERATIONS(X, Face) X(Face, GetSystemTime) X(Face, get_IsMaster) X(Face, get_IsSynchronized)
#define TIME_DELEGATES(X, Face) X(Face, IsMaster) X(Face, IsSynchronized)

// Three plain methods lead. CoordinationLine and Line have setters while IsSynchronized and
// ListOfSources do not, which makes 3 + 2 x 2 + 2 = 9 entries.
#define SYNC_OPERATIONS(X, Face)                                                                                   \
    X(Face, SendSoftwareSync) X(Face, SendSoftwareSyncAtTime) X(Face, AutoConfigure)                               \
    X(Face, get_CoordinationLine) X(Face, put_CoordinationLine) X(Face, get_IsSynchronized) X(Face, get_Line)      \
    X(Face, put_Line) X(Face, get_ListOfSources)
// One delegate per property, in getter order. IsSynchronized sits between the two writable
// properties, so sorting the delegates by access would move Line.
#define SYNC_DELEGATES(X, Face) X(Face, CoordinationLine) X(Face, IsSynchronized) X(Face, Line) X(Face, ListOfSources)

// The delegates follow the vtable pointer.
constexpr std::ptrdiff_t kFirstDelegate = sizeof(void*);

// The same lists are expanded for both faces, with only the class name changed. The two faces must
// therefore agree member for member; an operation added to one face alone needs a list of its own.
TEST(SyncFaces, TheAlarmFacesKeepTheirSlotAndDelegateOrder)
{
    // The quoted name is passed beside the entries as a separate argument, so it has to be kept
    // equal to the class named in the expansion by hand.
    halqtest::ExpectSlotOrder("LibDsaAlarm", {ALARM_OPERATIONS(HALQ_FACE_OPERATION, LibDsaAlarm)});
    halqtest::ExpectSlotOrder("LibDigitizerAlarm", {ALARM_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerAlarm)});
    // The place passed last is the size of one pointer, 8 where pointers take 8 bytes. A data
    // member declared ahead of Enabled would push the first delegate past it.
    halqtest::ExpectMemberOrder("LibDsaAlarm", {ALARM_DELEGATES(HALQ_FACE_MEMBER, LibDsaAlarm)}, kFirstDelegate);
    halqtest::ExpectMemberOrder("LibDigitizerAlarm", {ALARM_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerAlarm)},
                                kFirstDelegate);
}

// Only one face is checked for the collection, unlike the single alarm, which has a digitizer face
// as well.
TEST(SyncFaces, TheAlarmCollectionKeepsItsSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaAlarms", {ALARMS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaAlarms)});
    halqtest::ExpectMemberOrder("LibDsaAlarms", {ALARMS_DELEGATES(HALQ_FACE_MEMBER, LibDsaAlarms)}, kFirstDelegate);
}

// Slots and delegates are checked separately because the two orders are independent: moving a
// delegate changes the object's layout but leaves the vtable as it was.
TEST(SyncFaces, TheEventFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaEvent", {EVENT_OPERATIONS(HALQ_FACE_OPERATION, LibDsaEvent)});
    halqtest::ExpectSlotOrder("LibDigitizerEvent", {EVENT_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerEvent)});
    halqtest::ExpectMemberOrder("LibDsaEvent", {EVENT_DELEGATES(HALQ_FACE_MEMBER, LibDsaEvent)}, kFirstDelegate);
    halqtest::ExpectMemberOrder("LibDigitizerEvent", {EVENT_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerEvent)},
                                kFirstDelegate);
}

// The two lists differ in length and order, ten operations against five delegates, so neither
// check covers the other.
TEST(SyncFaces, TheEventCollectionKeepsItsSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaEvents", {EVENTS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaEvents)});
    halqtest::ExpectMemberOrder("LibDsaEvents", {EVENTS_DELEGATES(HALQ_FACE_MEMBER, LibDsaEvents)}, kFirstDelegate);
}

// Both faces share one pair of lists, so a property has to be inserted at the same place in both
// classes and in both lists.
TEST(SyncFaces, TheReferenceOscillatorFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaReferenceOscillator",
                              {REFERENCE_OSCILLATOR_OPERATIONS(HALQ_FACE_OPERATION, LibDsaReferenceOscillator)});
    halqtest::ExpectSlotOrder("LibDigitizerReferenceOscillator",
                              {REFERENCE_OSCILLATOR_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerReferenceOscillator)});
    halqtest::ExpectMemberOrder("LibDsaReferenceOscillator",
                                {REFERENCE_OSCILLATOR_DELEGATES(HALQ_FACE_MEMBER, LibDsaReferenceOscillator)},
                                kFirstDelegate);
    halqtest::ExpectMemberOrder("LibDigitizerReferenceOscillator",
                                {REFERENCE_OSCILLATOR_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerReferenceOscillator)},
                                kFirstDelegate);
}

// SendSoftwareStart holds the place before get_Source, so Source is the first delegate but only
// the second operation.
TEST(SyncFaces, TheStartFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaStart", {START_OPERATIONS(HALQ_FACE_OPERATION, LibDsaStart)});
    halqtest::ExpectSlotOrder("LibDigitizerStart", {START_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerStart)});
    halqtest::ExpectMemberOrder("LibDsaStart", {START_DELEGATES(HALQ_FACE_MEMBER, LibDsaStart)}, kFirstDelegate);
    halqtest::ExpectMemberOrder("LibDigitizerStart", {START_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerStart)},
                                kFirstDelegate);
}

// Adding a setter to either property would shift the operations behind it, yet leave the delegate
// order as it is.
TEST(SyncFaces, TheTimeFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaTime", {TIME_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTime)});
    halqtest::ExpectSlotOrder("LibDigitizerTime", {TIME_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerTime)});
    halqtest::ExpectMemberOrder("LibDsaTime", {TIME_DELEGATES(HALQ_FACE_MEMBER, LibDsaTime)}, kFirstDelegate);
    halqtest::ExpectMemberOrder("LibDigitizerTime", {TIME_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerTime)},
                                kFirstDelegate);
}

// The interface is checked for both slots and delegates, the implementing digitizer class for its
// slots alone.
TEST(SyncFaces, TheSyncFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaSync", {SYNC_OPERATIONS(HALQ_FACE_OPERATION, LibDsaSync)});
    halqtest::ExpectMemberOrder("LibDsaSync", {SYNC_DELEGATES(HALQ_FACE_MEMBER, LibDsaSync)}, kFirstDelegate);
    // ImpDigitizerSync has no interface of its own: its first nine operations are the interface's,
    // in the same order, right after its destructor.
    halqtest::ExpectSlotOrder("ImpDigitizerSync", {SYNC_OPERATIONS(HALQ_FACE_OPERATION, ImpDigitizerSync)});
}

} // namespace
