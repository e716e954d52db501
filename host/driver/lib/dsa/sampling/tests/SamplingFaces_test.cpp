// The member order of the sampling objects' interface faces, typed from what in-process clients
// (the COM bodies) rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/sampling/ImpDsaChannelSampling.h"
#include "dsa/sampling/ImpDsaDacChannelSampling.h"
#include "dsa/sampling/ImpDsaDioChannelSampling.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// The measurement's and an analog channel's sampling share one order.
#define SAMPLING_OPERATIONS(X, Face)                                                                               \
    X(Face, Configure) X(Face, GetFilterCoefficients) X(Face, SetFilterCoefficients)                               \
    X(Face, get_ClockFrequency) X(Face, put_ClockFrequency) X(Face, get_RecordSize) X(Face, put_RecordSize)        \
    X(Face, get_SampleRate) X(Face, put_SampleRate) X(Face, get_Span) X(Face, put_Span)                            \
    X(Face, get_Oversample) X(Face, put_Oversample) X(Face, get_Prescaler) X(Face, put_Prescaler)                  \
    X(Face, get_Multipass) X(Face, put_Multipass) X(Face, get_DownsamplingFactor) X(Face, put_DownsamplingFactor)  \
    X(Face, get_FilterType) X(Face, put_FilterType) X(Face, get_GroupDelay) X(Face, put_GroupDelay)
// Ten delegates, in the order in which their get_/put_ pairs stand in the operation list above;
// Configure and the filter coefficient operations have none. The entries carry no commas, so the
// macro passed as X has to bring the separator.
#define SAMPLING_DELEGATES(X, Face)                                                                                \
    X(Face, ClockFrequency) X(Face, RecordSize) X(Face, SampleRate) X(Face, Span) X(Face, Oversample)              \
    X(Face, Prescaler) X(Face, Multipass) X(Face, DownsamplingFactor) X(Face, FilterType) X(Face, GroupDelay)

// The DAC and DIO channels' sampling: ClockFrequency first in the slots, unlike their COM interface.
#define CHANNEL_OUTPUT_SAMPLING_OPERATIONS(X, Face)                                                                \
    X(Face, Configure)                                                                                             \
    X(Face, get_ClockFrequency) X(Face, put_ClockFrequency) X(Face, get_RecordSize) X(Face, put_RecordSize)        \
    X(Face, get_SampleRate) X(Face, put_SampleRate) X(Face, get_Span) X(Face, put_Span)                            \
    X(Face, get_Prescaler) X(Face, put_Prescaler)
// No filter coefficients, Oversample, Multipass, DownsamplingFactor, FilterType or GroupDelay
// here, so Prescaler comes directly after Span in both lists. That leaves 11 operations, Configure
// and five get_/put_ pairs, and five delegates.
#define CHANNEL_OUTPUT_SAMPLING_DELEGATES(X, Face)                                                                 \
    X(Face, ClockFrequency) X(Face, RecordSize) X(Face, SampleRate) X(Face, Span) X(Face, Prescaler)

// Clients reach these members by position: two swapped members could still compile and yet lead an
// already built client to the wrong one. Both faces are held to one list, so they have to change
// order together.
TEST(SamplingFaces, TheMeasurementSamplingFacesKeepTheirSlotAndDelegateOrder)
{
    // The face is named twice, as text and as the macro argument. The compiler does not compare
    // the two, so a copied line needs both changed.
    halqtest::ExpectSlotOrder("LibDsaMeasurementSampling",
                              {SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDsaMeasurementSampling)});
    halqtest::ExpectSlotOrder("LibDigitizerMeasurementSampling",
                              {SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerMeasurementSampling)});
    // The delegates follow the vtable pointer.
    halqtest::ExpectMemberOrder("LibDsaMeasurementSampling",
                                {SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDsaMeasurementSampling)}, sizeof(void*));
    // The last argument is where the first delegate is expected, one pointer into the object: 8 on
    // a 64-bit build. A data member placed before the delegates would move them.
    halqtest::ExpectMemberOrder("LibDigitizerMeasurementSampling",
                                {SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerMeasurementSampling)},
                                sizeof(void*));
}

// An analog channel's two faces are held to the same 23 operations and ten delegates as the
// measurement's, so a slot added to the shared macro is demanded of four faces at once.
TEST(SamplingFaces, TheChannelSamplingFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaSampling", {SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDsaSampling)});
    halqtest::ExpectSlotOrder("LibDigitizerSampling", {SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerSampling)});
    halqtest::ExpectMemberOrder("LibDsaSampling", {SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDsaSampling)},
                                sizeof(void*));
    halqtest::ExpectMemberOrder("LibDigitizerSampling", {SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerSampling)},
                                sizeof(void*));
}

TEST(SamplingFaces, TheDacChannelSamplingFaceKeepsItsSlotAndDelegateOrder)
{
    // get_ClockFrequency is expected directly after Configure, since this list has no filter
    // coefficient operations between them.
    halqtest::ExpectSlotOrder("LibDsaDacChannelSampling",
                              {CHANNEL_OUTPUT_SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDacChannelSampling)});
    halqtest::ExpectMemberOrder("LibDsaDacChannelSampling",
                                {CHANNEL_OUTPUT_SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDsaDacChannelSampling)},
                                sizeof(void*));
}

TEST(SamplingFaces, TheDioChannelSamplingFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaDioChannelSampling",
                              {CHANNEL_OUTPUT_SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDsaDioChannelSampling)});
    // The digitizer face is a type of its own and is checked against the same list, so that it
    // cannot drift from the DSA face unnoticed.
    halqtest::ExpectSlotOrder(
        "LibDigitizerDioChannelSampling",
        {CHANNEL_OUTPUT_SAMPLING_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerDioChannelSampling)});
    // Delegates are checked apart from the slots, as reordering data members leaves the vtable as
    // it was.
    halqtest::ExpectMemberOrder("LibDsaDioChannelSampling",
                                {CHANNEL_OUTPUT_SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDsaDioChannelSampling)},
                                sizeof(void*));
    halqtest::ExpectMemberOrder(
        "LibDigitizerDioChannelSampling",
        {CHANNEL_OUTPUT_SAMPLING_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerDioChannelSampling)}, sizeof(void*));
}

} // namespace
