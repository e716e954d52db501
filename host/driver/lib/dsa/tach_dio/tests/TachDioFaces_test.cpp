// The member order of the tach and DIO interface faces, typed from what in-process clients (GetLib)
// rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Expected vtable order of a DIO channel face. A client calls by the slot index it was built with,
// so an entry put before get_State, fourth here, would push it to fifth and make an existing
// client call the wrong operation. The entries have no commas between them, so the macro passed as
// X has to bring the separator that the braced lists below need.
#define DIO_CHANNEL_OPERATIONS(X, Face)                                                                            \
    X(Face, Configure)                                                                                             \
    X(Face, get_OutputMask) X(Face, put_OutputMask) X(Face, get_State) X(Face, put_State) X(Face, get_Width)       \
    X(Face, get_ReportingEnabled) X(Face, put_ReportingEnabled)
// After the sampling pointer.
#define DIO_CHANNEL_DELEGATES(X, Face) X(Face, OutputMask) X(Face, State) X(Face, Width) X(Face, ReportingEnabled)

// One list serves both collections. The getters run Item, Name, Count while the delegates run
// Count, Item, Name, so neither order can be derived from the other.
#define CHANNELS_OPERATIONS(X, Face) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
#define CHANNELS_MEMBERS(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// A property with both accessors has its get directly before its put. Impedance and RPM have only
// a get, so the eleven properties give twenty accessors, twenty-one entries with Configure.
#define TACH_CHANNEL_OPERATIONS(X, Face)                                                                           \
    X(Face, Configure)                                                                                             \
    X(Face, get_Coupling) X(Face, put_Coupling) X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Impedance)   \
    X(Face, get_Level) X(Face, put_Level) X(Face, get_Hysteresis) X(Face, put_Hysteresis) X(Face, get_Slope)       \
    X(Face, put_Slope) X(Face, get_Range) X(Face, put_Range) X(Face, get_MaxFrequency) X(Face, put_MaxFrequency)   \
    X(Face, get_MinFrequency) X(Face, put_MinFrequency) X(Face, get_PulsesPerRevolution)                           \
    X(Face, put_PulsesPerRevolution) X(Face, get_RPM)
// Pulses and FIFO stand ahead of the delegates and have no accessor among the operations. From
// Coupling on, the order is the one in which the operations first name each property.
#define TACH_CHANNEL_MEMBERS(X, Face)                                                                              \
    X(Face, Pulses) X(Face, FIFO) X(Face, Coupling) X(Face, Enabled) X(Face, Impedance) X(Face, Level)             \
    X(Face, Hysteresis) X(Face, Slope) X(Face, Range) X(Face, MaxFrequency) X(Face, MinFrequency)                  \
    X(Face, PulsesPerRevolution) X(Face, RPM)

#define TACH_PULSES_OPERATIONS(X, Face)                                                                            \
    X(Face, get_Multiplier) X(Face, put_Multiplier) X(Face, get_Divider) X(Face, put_Divider)
#define TACH_PULSES_DELEGATES(X, Face) X(Face, Multiplier) X(Face, Divider)

// Clear and Read are methods without a delegate, and Count has no put, which is why five
// operations stand against two delegates.
#define TACH_FIFO_OPERATIONS(X, Face)                                                                              \
    X(Face, Clear) X(Face, Read) X(Face, get_Count) X(Face, get_StreamingEnabled) X(Face, put_StreamingEnabled)
#define TACH_FIFO_DELEGATES(X, Face) X(Face, Count) X(Face, StreamingEnabled)

// The data members follow the vtable pointer.
constexpr std::ptrdiff_t kFirstMember = sizeof(void*);

// Both DIO faces are checked against the same lists, so a member added to one face has to be added
// to the other as well, or the lists have to be split.
TEST(TachDioFaces, TheDioChannelFacesKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaDioChannel", {DIO_CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDioChannel)});
    halqtest::ExpectSlotOrder("LibDigitizerDioChannel",
                              {DIO_CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerDioChannel)});
    // Sampling is written out ahead of the delegate list because it belongs at kFirstMember, which
    // is 8 with 64-bit pointers; OutputMask, the first delegate, comes after it.
    halqtest::ExpectMemberOrder("LibDsaDioChannel",
                                {HALQ_FACE_MEMBER(LibDsaDioChannel, Sampling)
                                     DIO_CHANNEL_DELEGATES(HALQ_FACE_MEMBER, LibDsaDioChannel)},
                                kFirstMember);
    halqtest::ExpectMemberOrder("LibDigitizerDioChannel",
                                {HALQ_FACE_MEMBER(LibDigitizerDioChannel, Sampling)
                                     DIO_CHANNEL_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerDioChannel)},
                                kFirstMember);
}

TEST(TachDioFaces, TheChannelCollectionsKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaDioChannels", {CHANNELS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDioChannels)});
    halqtest::ExpectSlotOrder("LibDsaTachChannels", {CHANNELS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTachChannels)});
    // No other member precedes the delegates here, so Count itself is the one expected at
    // kFirstMember.
    halqtest::ExpectMemberOrder("LibDsaDioChannels", {CHANNELS_MEMBERS(HALQ_FACE_MEMBER, LibDsaDioChannels)},
                                kFirstMember);
    halqtest::ExpectMemberOrder("LibDsaTachChannels", {CHANNELS_MEMBERS(HALQ_FACE_MEMBER, LibDsaTachChannels)},
                                kFirstMember);
}

// Slots and data members are checked apart because either can move without the other: reordering
// delegates leaves the vtable as it was, and reordering virtual functions leaves the member
// offsets alone.
TEST(TachDioFaces, TheTachChannelFaceKeepsItsSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaTachChannel", {TACH_CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTachChannel)});
    halqtest::ExpectMemberOrder("LibDsaTachChannel", {TACH_CHANNEL_MEMBERS(HALQ_FACE_MEMBER, LibDsaTachChannel)},
                                kFirstMember);
}

TEST(TachDioFaces, TheTachPulsesAndFifoFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaTachPulses", {TACH_PULSES_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTachPulses)});
    halqtest::ExpectMemberOrder("LibDsaTachPulses", {TACH_PULSES_DELEGATES(HALQ_FACE_MEMBER, LibDsaTachPulses)},
                                kFirstMember);
    halqtest::ExpectSlotOrder("LibDsaTachFifo", {TACH_FIFO_OPERATIONS(HALQ_FACE_OPERATION, LibDsaTachFifo)});
    halqtest::ExpectMemberOrder("LibDsaTachFifo", {TACH_FIFO_DELEGATES(HALQ_FACE_MEMBER, LibDsaTachFifo)},
                                kFirstMember);
}

} // namespace
