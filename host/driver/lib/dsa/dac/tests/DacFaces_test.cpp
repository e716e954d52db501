// The member order of the DAC objects' interface faces, typed from what in-process clients (the
// COM layer's GetLib) rely on: the slot of every operation and the place of every data member.

#include <gtest/gtest.h>

#include "dsa/dac/ImpDsaDac.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/ImpDsaDacArbitrarySequence.h"
#include "dsa/dac/ImpDsaDacArbitraryWaveform.h"
#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/dac/ImpDsaDacChannelArbitrary.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveform.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"
#include "dsa/dac/ImpDsaDacChannels.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Typed by hand and not expanded from HALQ_DAC_RANDOM_MEMBERS, because a list made from that table
// would move along with it and hide a changed order. Each read-write property takes two slots,
// getter first, so four properties give eight. The entries stand without commas; the macro passed
// as X has to supply the separator.
#define RANDOM_OPERATIONS(X, Face)                                                                                 \
    X(Face, get_Seed) X(Face, put_Seed) X(Face, get_Type) X(Face, put_Type) X(Face, get_DownConversionEnabled)     \
    X(Face, put_DownConversionEnabled) X(Face, get_CenterFrequency) X(Face, put_CenterFrequency)
// One entry per property, in the same order as the getters above.
#define RANDOM_DELEGATES(X, Face) X(Face, Seed) X(Face, Type) X(Face, DownConversionEnabled) X(Face, CenterFrequency)

// Six read-write properties, twelve slots. A row inserted in the middle of HALQ_DAC_CHIRP_MEMBERS
// would shift every later slot, and a client built against the old order would then call the wrong
// operation.
#define CHIRP_OPERATIONS(X, Face)                                                                                  \
    X(Face, get_MinFrequency) X(Face, put_MinFrequency) X(Face, get_MaxFrequency) X(Face, put_MaxFrequency)        \
    X(Face, get_Type) X(Face, put_Type) X(Face, get_Direction) X(Face, put_Direction) X(Face, get_Time)            \
    X(Face, put_Time) X(Face, get_Mode) X(Face, put_Mode)
// The delegates come from the same table rows as the slots, so moving a row changes both lists.
#define CHIRP_DELEGATES(X, Face)                                                                                   \
    X(Face, MinFrequency) X(Face, MaxFrequency) X(Face, Type) X(Face, Direction) X(Face, Time) X(Face, Mode)

// The DAC root has no operation of its own.
#define DAC_MEMBERS(X, Face) X(Face, Channels) X(Face, Arbitrary)

// get_Item and get_Name are declared ahead of the table's operations, which puts get_Count third.
#define CHANNELS_OPERATIONS(X, Face) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
// Here the order is the reverse of the slots: the table's delegate is declared first, then the two
// indexed accessors. A new row in HALQ_DAC_CHANNELS_MEMBERS would therefore push Item and Name
// further back.
#define CHANNELS_MEMBERS(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// ClearMemory is the only operation listed; the two parts are data members and take no slot.
#define ARBITRARY_OPERATIONS(X, Face) X(Face, ClearMemory)
#define ARBITRARY_MEMBERS(X, Face) X(Face, Waveform) X(Face, Sequence)

// Two methods, then four limits that have a getter and no setter, which makes six slots.
#define ARBITRARY_WAVEFORM_OPERATIONS(X, Face)                                                                     \
    X(Face, Clear) X(Face, Create) X(Face, get_NumberWaveformsMax) X(Face, get_Quantum) X(Face, get_SizeMax)       \
    X(Face, get_SizeMin)
// Clear and Create have no entry here, since only the properties have delegates.
#define ARBITRARY_WAVEFORM_DELEGATES(X, Face)                                                                      \
    X(Face, NumberWaveformsMax) X(Face, Quantum) X(Face, SizeMax) X(Face, SizeMin)

// The same shape as the waveform face, two methods and four getters, but the property names and
// their order differ, so the lists cannot be shared.
#define ARBITRARY_SEQUENCE_OPERATIONS(X, Face)                                                                     \
    X(Face, Clear) X(Face, Create) X(Face, get_LengthMax) X(Face, get_LengthMin) X(Face, get_LoopCountMax)         \
    X(Face, get_NumberSequencesMax)
// Four delegates, matching the getters from get_LengthMax onward.
#define ARBITRARY_SEQUENCE_DELEGATES(X, Face)                                                                      \
    X(Face, LengthMax) X(Face, LengthMin) X(Face, LoopCountMax) X(Face, NumberSequencesMax)

// Two methods, eight read-write properties and three read-only ones: 2 + 16 + 3 = 21 slots. Giving
// a read-only property a setter would add a slot in the middle; a put_Impedance, for example,
// would move get_OperationMode and everything behind it by one.
#define CHANNEL_OPERATIONS(X, Face)                                                                                \
    X(Face, Configure) X(Face, ClearShutdown) X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_Range)         \
    X(Face, put_Range) X(Face, get_RampRate) X(Face, put_RampRate) X(Face, get_Impedance)                          \
    X(Face, get_OperationMode) X(Face, put_OperationMode) X(Face, get_OutputMode) X(Face, put_OutputMode)          \
    X(Face, get_SummerEnabled) X(Face, put_SummerEnabled) X(Face, get_BurstDutyCycle) X(Face, put_BurstDutyCycle)  \
    X(Face, get_State) X(Face, get_Status) X(Face, get_ShutdownRampRate) X(Face, put_ShutdownRampRate)
// The three parts, then the delegates (Impedance, State and Status without a setter).
#define CHANNEL_MEMBERS(X, Face)                                                                                   \
    X(Face, Sampling) X(Face, StandardWaveform) X(Face, Arbitrary) X(Face, Enabled) X(Face, Range)                 \
    X(Face, RampRate) X(Face, Impedance) X(Face, OperationMode) X(Face, OutputMode) X(Face, SummerEnabled)         \
    X(Face, BurstDutyCycle) X(Face, State) X(Face, Status) X(Face, ShutdownRampRate)

// Five methods come first, then four read-write properties, so 5 + 8 = 13 slots. GetStatus is one
// of the methods, which is why it has no delegate below.
#define CHANNEL_ARBITRARY_OPERATIONS(X, Face)                                                                      \
    X(Face, Clear) X(Face, GetStatus) X(Face, Write) X(Face, ConfigureWaveform) X(Face, ConfigureSequence)         \
    X(Face, get_Gain) X(Face, put_Gain) X(Face, get_Offset) X(Face, put_Offset) X(Face, get_AsyncAdvanceSequence)  \
    X(Face, put_AsyncAdvanceSequence) X(Face, get_WriteSize) X(Face, put_WriteSize)
// Only the four properties appear, in the order of their getters.
#define CHANNEL_ARBITRARY_DELEGATES(X, Face)                                                                       \
    X(Face, Gain) X(Face, Offset) X(Face, AsyncAdvanceSequence) X(Face, WriteSize)

// Two methods and seven read-write properties, 2 + 14 = 16 slots. The order follows the rows of
// HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, with the two enumeration properties last.
#define STANDARD_WAVEFORM_OPERATIONS(X, Face)                                                                      \
    X(Face, Configure) X(Face, SendSoftwareUpdate) X(Face, get_DutyCycleHigh) X(Face, put_DutyCycleHigh)           \
    X(Face, get_Amplitude) X(Face, put_Amplitude) X(Face, get_DCOffset) X(Face, put_DCOffset)                      \
    X(Face, get_Frequency) X(Face, put_Frequency) X(Face, get_StartPhase) X(Face, put_StartPhase)                  \
    X(Face, get_Waveform) X(Face, put_Waveform) X(Face, get_UpdateMode) X(Face, put_UpdateMode)
// The two settings objects, then the delegates.
#define STANDARD_WAVEFORM_MEMBERS(X, Face)                                                                         \
    X(Face, Random) X(Face, Chirp) X(Face, DutyCycleHigh) X(Face, Amplitude) X(Face, DCOffset) X(Face, Frequency)  \
    X(Face, StartPhase) X(Face, Waveform) X(Face, UpdateMode)

// The data members follow the vtable pointer.
constexpr std::ptrdiff_t kFirstMember = sizeof(void*);

// Both checks look at the abstract face and not at the implementing class, because the face is
// what a client compiles against.
TEST(DacFaces, TheRandomNoiseFaceKeepsItsSlotAndDelegateOrder)
{
    using Face = LibDsaDacChannelStandardWaveformRandom;
    // The face's virtual destructor is declared before these operations and is not part of the
    // list.
    halqtest::ExpectSlotOrder("LibDsaDacChannelStandardWaveformRandom", {RANDOM_OPERATIONS(HALQ_FACE_OPERATION, Face)});
    // The delegates are the face's only data, so Seed is expected directly behind the vtable
    // pointer, at offset 8 on a 64-bit build.
    halqtest::ExpectMemberOrder("LibDsaDacChannelStandardWaveformRandom", {RANDOM_DELEGATES(HALQ_FACE_MEMBER, Face)},
                                kFirstMember);
}

// The slot list and the member list are checked separately, since a client can reach a setting
// either by calling its getter or setter or through its delegate.
TEST(DacFaces, TheChirpFaceKeepsItsSlotAndDelegateOrder)
{
    using Face = LibDsaDacChannelStandardWaveformChirp;
    halqtest::ExpectSlotOrder("LibDsaDacChannelStandardWaveformChirp", {CHIRP_OPERATIONS(HALQ_FACE_OPERATION, Face)});
    halqtest::ExpectMemberOrder("LibDsaDacChannelStandardWaveformChirp", {CHIRP_DELEGATES(HALQ_FACE_MEMBER, Face)},
                                kFirstMember);
}

// Two small faces share this test: the DAC root and its channel collection.
TEST(DacFaces, TheRootAndCollectionFacesKeepTheirSlotAndMemberOrder)
{
    // With no operations to compare, the root gets a member check alone.
    halqtest::ExpectMemberOrder("LibDsaDac", {DAC_MEMBERS(HALQ_FACE_MEMBER, LibDsaDac)}, kFirstMember);
    halqtest::ExpectSlotOrder("LibDsaDacChannels", {CHANNELS_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDacChannels)});
    // Count is expected at kFirstMember although its getter holds the last slot of the list.
    halqtest::ExpectMemberOrder("LibDsaDacChannels", {CHANNELS_MEMBERS(HALQ_FACE_MEMBER, LibDsaDacChannels)},
                                kFirstMember);
}

// Covers the memory object and the faces of its waveform and sequence parts, each with its own
// slot and member check.
TEST(DacFaces, TheArbitraryMemoryFacesKeepTheirSlotAndMemberOrder)
{
    halqtest::ExpectSlotOrder("LibDsaDacArbitrary", {ARBITRARY_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDacArbitrary)});
    // Waveform has to come before Sequence; swapping two members of similar type would still
    // compile, and only an order check shows it.
    halqtest::ExpectMemberOrder("LibDsaDacArbitrary", {ARBITRARY_MEMBERS(HALQ_FACE_MEMBER, LibDsaDacArbitrary)},
                                kFirstMember);

    using Waveform = LibDsaDacArbitraryWaveform;
    halqtest::ExpectSlotOrder("LibDsaDacArbitraryWaveform",
                              {ARBITRARY_WAVEFORM_OPERATIONS(HALQ_FACE_OPERATION, Waveform)});
    // Starts at kFirstMember, so a data member placed ahead of the delegates would shift the
    // expected positions.
    halqtest::ExpectMemberOrder("LibDsaDacArbitraryWaveform",
                                {ARBITRARY_WAVEFORM_DELEGATES(HALQ_FACE_MEMBER, Waveform)}, kFirstMember);

    using Sequence = LibDsaDacArbitrarySequence;
    halqtest::ExpectSlotOrder("LibDsaDacArbitrarySequence",
                              {ARBITRARY_SEQUENCE_OPERATIONS(HALQ_FACE_OPERATION, Sequence)});
    // NumberSequencesMax closes this list, whereas the matching waveform limit opens its own.
    halqtest::ExpectMemberOrder("LibDsaDacArbitrarySequence",
                                {ARBITRARY_SEQUENCE_DELEGATES(HALQ_FACE_MEMBER, Sequence)}, kFirstMember);
}

// The longest face here: 21 operations and 14 data members, three parts and eleven delegates.
TEST(DacFaces, TheChannelFaceKeepsItsSlotAndMemberOrder)
{
    using Face = LibDsaDacChannel;
    halqtest::ExpectSlotOrder("LibDsaDacChannel", {CHANNEL_OPERATIONS(HALQ_FACE_OPERATION, Face)});
    // The parts must stay ahead of the delegates; a fourth part added beside them would move all
    // eleven.
    halqtest::ExpectMemberOrder("LibDsaDacChannel", {CHANNEL_MEMBERS(HALQ_FACE_MEMBER, Face)}, kFirstMember);
}

// Checks the channel's arbitrary output, a different face from the arbitrary memory tested above.
TEST(DacFaces, TheChannelArbitraryFaceKeepsItsSlotAndDelegateOrder)
{
    using Face = LibDsaDacChannelArbitrary;
    halqtest::ExpectSlotOrder("LibDsaDacChannelArbitrary", {CHANNEL_ARBITRARY_OPERATIONS(HALQ_FACE_OPERATION, Face)});
    // Four delegates against thirteen slots: the five methods add none, and each property's getter
    // and setter share one.
    halqtest::ExpectMemberOrder("LibDsaDacChannelArbitrary", {CHANNEL_ARBITRARY_DELEGATES(HALQ_FACE_MEMBER, Face)},
                                kFirstMember);
}

// This face mixes both kinds of data, two pointers to settings objects followed by seven
// delegates.
TEST(DacFaces, TheStandardWaveformFaceKeepsItsSlotAndMemberOrder)
{
    using Face = LibDsaDacChannelStandardWaveform;
    halqtest::ExpectSlotOrder("LibDsaDacChannelStandardWaveform",
                              {STANDARD_WAVEFORM_OPERATIONS(HALQ_FACE_OPERATION, Face)});
    // Random and Chirp are plain pointers, so on a 64-bit build they belong at offsets 8 and 16,
    // with DutyCycleHigh after them.
    halqtest::ExpectMemberOrder("LibDsaDacChannelStandardWaveform", {STANDARD_WAVEFORM_MEMBERS(HALQ_FACE_MEMBER, Face)},
                                kFirstMember);
}

} // namespace
