// The slot order of the measurement's interface faces, typed from what in-process clients
// (GetLib) rely on, and the place of the session measurement's delegates.

#include <gtest/gtest.h>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// The face is a parameter so one list serves both interfaces. The names are written out by hand,
// not derived from the classes, so a reorder in a class cannot move the expectation with it. Order
// matters here: four methods first, then nine accessors, each getter directly before its setter
// where there is one.
#define MEASUREMENT_OPERATIONS(X, Face)                                                                            \
    X(Face, Abort) X(Face, Initiate) X(Face, Read) X(Face, WaitForMeasurementComplete) X(Face, get_State)          \
    X(Face, get_NumFIFORecords) X(Face, get_NumAcquiredRecords) X(Face, get_NumRecordsPerTrigger)                  \
    X(Face, put_NumRecordsPerTrigger) X(Face, get_FIFOMode) X(Face, put_FIFOMode) X(Face, get_DataFormat)          \
    X(Face, put_DataFormat)
// One name per property, in the order of the getters above: the nine accessors reduce to six
// because NumRecordsPerTrigger, FIFOMode and DataFormat each have a get and a put.
#define MEASUREMENT_DELEGATES(X, Face)                                                                             \
    X(Face, State) X(Face, NumFIFORecords) X(Face, NumAcquiredRecords) X(Face, NumRecordsPerTrigger)               \
    X(Face, FIFOMode) X(Face, DataFormat)

TEST(MeasurementFaces, BothFacesKeepTheirSlotOrderAndTheDelegatesFollowOneAnother)
{
    halqtest::ExpectSlotOrder("LibDsaMeasurement", {MEASUREMENT_OPERATIONS(HALQ_FACE_OPERATION, LibDsaMeasurement)});
    halqtest::ExpectSlotOrder("LibDigitizerMeasurement",
                              {MEASUREMENT_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerMeasurement)});
    halqtest::ExpectMemberOrder("ImpDsaMeasurement", {MEASUREMENT_DELEGATES(HALQ_FACE_MEMBER, ImpDsaMeasurement)});
}

} // namespace
