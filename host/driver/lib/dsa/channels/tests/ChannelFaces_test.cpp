// The member order of the channel's interface faces, typed from what in-process clients (GetLib)
// rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/channels/ImpDsaChannelMeasurement.h"
#include "dsa/channels/ImpDsaChannelOverload.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// One list serves both filter faces: Face fills in the interface, and X decides what each name
// turns into. The position of a name is its expected slot, so an operation put in ahead of
// get_Bypass would move all eight accessors on by one. The entries have no commas between them, so
// the macro passed as X has to bring its own separator.
#define FILTER_OPERATIONS(X, Face)                                                                                 \
    X(Face, Configure)                                                                                             \
    X(Face, get_Bypass) X(Face, put_Bypass) X(Face, get_MaxFrequency) X(Face, put_MaxFrequency)                    \
    X(Face, get_MinFrequency) X(Face, put_MinFrequency) X(Face, get_Type) X(Face, put_Type)
// Configure has no delegate, so these are the four properties alone, in the order of their getters
// above.
#define FILTER_DELEGATES(X, Face) X(Face, Bypass) X(Face, MaxFrequency) X(Face, MinFrequency) X(Face, Type)

// get_MaxFrequency and get_MinFrequency have the same signature. If their slots were swapped,
// everything would still compile, but a client built against the old order would read the other
// frequency without any error.
TEST(ChannelFaces, TheFilterFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaFilter", {FILTER_OPERATIONS(HALQ_FACE_OPERATION, LibDsaFilter)});
    // The digitizer face is held to the same list, so an operation moved in one face and not in
    // the other fails one of the two checks.
    halqtest::ExpectSlotOrder("LibDigitizerFilter", {FILTER_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerFilter)});
    // The delegates follow the vtable pointer.
    halqtest::ExpectMemberOrder("LibDsaFilter", {FILTER_DELEGATES(HALQ_FACE_MEMBER, LibDsaFilter)}, sizeof(void*));
    halqtest::ExpectMemberOrder("LibDigitizerFilter", {FILTER_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerFilter)},
                                sizeof(void*));
}

// Seventeen slots: Clear, Configure and the lone getter of Status, then a getter and setter for
// each of seven settings. A setter for Status placed beside its getter would move the fourteen
// slots after it.
#define OVERLOAD_OPERATIONS(X, Face)                                                                               \
    X(Face, Clear) X(Face, Configure) X(Face, get_Status)                                                          \
    X(Face, get_LatchEnabled) X(Face, put_LatchEnabled) X(Face, get_Indicator) X(Face, put_Indicator)              \
    X(Face, get_EventEnabled) X(Face, put_EventEnabled) X(Face, get_UserLimitEnabled)                              \
    X(Face, put_UserLimitEnabled) X(Face, get_UserUpperLimit) X(Face, put_UserUpperLimit)                          \
    X(Face, get_UserLowerLimit) X(Face, put_UserLowerLimit) X(Face, get_OTDEnabled) X(Face, put_OTDEnabled)
// Status has a delegate although it has no setter; Clear and Configure have none, which leaves
// eight.
#define OVERLOAD_DELEGATES(X, Face)                                                                                \
    X(Face, Status) X(Face, LatchEnabled) X(Face, Indicator) X(Face, EventEnabled) X(Face, UserLimitEnabled)       \
    X(Face, UserUpperLimit) X(Face, UserLowerLimit) X(Face, OTDEnabled)

TEST(ChannelFaces, TheOverloadFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaOverload", {OVERLOAD_OPERATIONS(HALQ_FACE_OPERATION, LibDsaOverload)});
    halqtest::ExpectSlotOrder("LibDigitizerOverload",
                              {OVERLOAD_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerOverload)});
    // A data member declared ahead of Status would push it off this offset, even with the eight
    // delegates still in order.
    halqtest::ExpectMemberOrder("LibDsaOverload", {OVERLOAD_DELEGATES(HALQ_FACE_MEMBER, LibDsaOverload)},
                                sizeof(void*));
    halqtest::ExpectMemberOrder("LibDigitizerOverload",
                                {OVERLOAD_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerOverload)}, sizeof(void*));
}

#define CHANNEL_MEASUREMENT_OPERATIONS(X, Face) X(Face, FetchWaveform) X(Face, ReadWaveform)

// Both operations are methods and not properties, so there is no delegate list and slots are the
// one thing compared.
TEST(ChannelFaces, TheChannelMeasurementFacesKeepTheirSlotOrder)
{
    halqtest::ExpectSlotOrder("LibDsaChannelMeasurement",
                              {CHANNEL_MEASUREMENT_OPERATIONS(HALQ_FACE_OPERATION, LibDsaChannelMeasurement)});
    halqtest::ExpectSlotOrder("LibDigitizerChannelMeasurement",
                              {CHANNEL_MEASUREMENT_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerChannelMeasurement)});
}

// Five operations without a setter come first, then eleven getter and setter pairs, 27 in all. The
// sub-objects in the next list have no getter here, because a client reaches them as data members
// and not through a slot.
#define CHANNEL_OPERATIONS(X, Face)                                                                                \
    X(Face, Configure) X(Face, AutoRangeOnce) X(Face, AutoCal) X(Face, AutoZero) X(Face, get_Members)              \
    X(Face, get_Coupling) X(Face, put_Coupling) X(Face, get_Enabled) X(Face, put_Enabled)                          \
    X(Face, get_Impedance) X(Face, put_Impedance) X(Face, get_Range) X(Face, put_Range)                            \
    X(Face, get_Weighting) X(Face, put_Weighting) X(Face, get_Mode) X(Face, put_Mode)                              \
    X(Face, get_Function) X(Face, put_Function) X(Face, get_IEPECurrent) X(Face, put_IEPECurrent)                  \
    X(Face, get_Offset) X(Face, put_Offset) X(Face, get_AutoRangeMode) X(Face, put_AutoRangeMode)                  \
    X(Face, get_AutoRangeDirection) X(Face, put_AutoRangeDirection)
// The eight sub-object pointers, then the twelve delegates.
#define CHANNEL_DATA(X, Face)                                                                                      \
    X(Face, Temperature) X(Face, Strain) X(Face, Overload) X(Face, Filter) X(Face, Measurement) X(Face, TEDS)      \
    X(Face, Transducer) X(Face, Sampling)                                                                          \
    X(Face, Members) X(Face, Coupling) X(Face, Enabled) X(Face, Impedance) X(Face, Range) X(Face, Weighting)       \
    X(Face, Mode) X(Face, Function) X(Face, IEPECurrent) X(Face, Offset) X(Face, AutoRangeMode)                    \
    X(Face, AutoRangeDirection)

TEST(ChannelFaces, TheChannelFacesKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaChannel", {CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, LibDsaChannel)});
    halqtest::ExpectSlotOrder("LibDigitizerChannel", {CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerChannel)});
    // The vtable pointer and eight sub-object pointers come before the first delegate, so Members
    // sits nine pointers in, 72 bytes on a 64-bit build. Another sub-object pointer would
    // therefore move all twelve delegates, wherever among the eight it was added.
    halqtest::ExpectMemberOrder("LibDsaChannel", {CHANNEL_DATA(HALQ_FACE_MEMBER, LibDsaChannel)}, sizeof(void*));
    halqtest::ExpectMemberOrder("LibDigitizerChannel", {CHANNEL_DATA(HALQ_FACE_MEMBER, LibDigitizerChannel)},
                                sizeof(void*));
}

// Written out by hand and not expanded from the header's member tables, so reordering a table
// there cannot change the expectation along with it. The lookups stand between the group
// operations and the counts because the header declares them between its two table expansions.
#define CHANNELS_OPERATIONS(X, Face)                                                                               \
    X(Face, AddChannelGroup) X(Face, RemoveChannelGroup) X(Face, RemoveAllChannelGroups) X(Face, get_Item)         \
    X(Face, get_Name) X(Face, get_Count) X(Face, get_NumChannels)
// Data order differs from slot order here: the header expands the delegates of the count table
// first and declares the indexed accessors Item and Name after them.
#define CHANNELS_ACCESSORS(X, Face) X(Face, Count) X(Face, NumChannels) X(Face, Item) X(Face, Name)

TEST(ChannelFaces, TheChannelCollectionFaceKeepsItsSlotAndAccessorOrder)
{
    halqtest::ExpectSlotOrder("LibDsaChannels", {CHANNELS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaChannels)});
    halqtest::ExpectMemberOrder("LibDsaChannels", {CHANNELS_ACCESSORS(HALQ_FACE_MEMBER, LibDsaChannels)},
                                sizeof(void*));
}

} // namespace
