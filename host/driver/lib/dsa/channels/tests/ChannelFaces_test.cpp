// The member order of the channel's interface faces, typed from what in-process clients (GetLib)
// rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/tests/MemberOrder.h"

namespace {

#define FILTER_OPERATIONS(X, Face)                                                                                 \
    X(Face, Configure)                                                                                             \
    X(Face, get_Bypass) X(Face, put_Bypass) X(Face, get_MaxFrequency) X(Face, put_MaxFrequency)                    \
    X(Face, get_MinFrequency) X(Face, put_MinFrequency) X(Face, get_Type) X(Face, put_Type)
#define FILTER_DELEGATES(X, Face) X(Face, Bypass) X(Face, MaxFrequency) X(Face, MinFrequency) X(Face, Type)

TEST(ChannelFaces, TheFilterFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaFilter", {FILTER_OPERATIONS(HALQ_FACE_OPERATION, LibDsaFilter)});
    halqtest::ExpectSlotOrder("LibDigitizerFilter", {FILTER_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerFilter)});
    // The delegates follow the vtable pointer.
    halqtest::ExpectMemberOrder("LibDsaFilter", {FILTER_DELEGATES(HALQ_FACE_MEMBER, LibDsaFilter)}, sizeof(void*));
    halqtest::ExpectMemberOrder("LibDigitizerFilter", {FILTER_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerFilter)},
                                sizeof(void*));
}

} // namespace
