// The member order of the calibration and self-test interface faces, typed from what in-process
// clients (GetLib) rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/calibration/ImpDsaCalibration.h"
#include "dsa/calibration/ImpDsaCalibrationInternalReferences.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// Each list is written once and expanded with different faces, so the LibDsa and LibDigitizer
// variants are held to the same order. The entries carry no commas between them, so the macro
// passed as X has to supply the separator. Here five methods and six getters make eleven slots.
#define CALIBRATION_SELF_OPERATIONS(X, Face)                                                                           \
    X(Face, Initiate)                                                                                              \
    X(Face, SaveAdjustments) X(Face, LoadAdjustments) X(Face, ClearSavedAdjustments) X(Face, GetStatus)            \
    X(Face, get_Date) X(Face, get_Adjustments) X(Face, get_Results) X(Face, get_Report) X(Face, get_Log)           \
    X(Face, get_IsSaved)
// One delegate per getter above, in the getters' order. The five methods have no delegate, so a
// new method changes the slot list alone, while a new property changes both lists.
#define CALIBRATION_SELF_DELEGATES(X, Face)                                                                            \
    X(Face, Date) X(Face, Adjustments) X(Face, Results) X(Face, Report) X(Face, Log) X(Face, IsSaved)

// A writable property takes two neighbouring slots, getter first. Three methods, five getters and
// three setters make eleven slots, but Date and IsSaved have no setter.
#define CALIBRATION_FULL_OPERATIONS(X, Face)                                                                           \
    X(Face, SaveAdjustments) X(Face, LoadAdjustments) X(Face, ClearSavedAdjustments)                               \
    X(Face, get_Date) X(Face, get_Adjustments) X(Face, put_Adjustments)                                            \
    X(Face, get_LoadByDefault) X(Face, put_LoadByDefault)                                                          \
    X(Face, get_SpecialOperations) X(Face, put_SpecialOperations) X(Face, get_IsSaved)
// A getter and setter pair shares one delegate, so the eight accessor slots above come down to
// five members.
#define CALIBRATION_FULL_DELEGATES(X, Face)                                                                            \
    X(Face, Date) X(Face, Adjustments) X(Face, LoadByDefault) X(Face, SpecialOperations) X(Face, IsSaved)

// Adjustments has no setter here, unlike in the full calibration list; new data goes in through
// Replace.
#define CALIBRATION_FACTORY_OPERATIONS(X, Face)                                                                        \
    X(Face, Replace) X(Face, Load) X(Face, get_Date) X(Face, get_Adjustments)
#define CALIBRATION_FACTORY_DELEGATES(X, Face) X(Face, Date) X(Face, Adjustments)

// Four writable properties give eight slots: counted from 0 within this list, property n has its
// getter at 2n and its setter at 2n + 1, so get_Frequency is at 6.
#define INTERNAL_REFERENCE_OPERATIONS(X, Face)                                                                         \
    X(Face, get_Enabled) X(Face, put_Enabled) X(Face, get_OutputEnabled) X(Face, put_OutputEnabled)                \
    X(Face, get_Amplitude) X(Face, put_Amplitude) X(Face, get_Frequency) X(Face, put_Frequency)
#define INTERNAL_REFERENCE_DELEGATES(X, Face)                                                                          \
    X(Face, Enabled) X(Face, OutputEnabled) X(Face, Amplitude) X(Face, Frequency)

// The slots run Item, Name, Count, while the delegates below run Count, Item, Name. Neither list
// can be derived from the other, and sorting one to match the other would make the test describe a
// different layout.
#define INTERNAL_REFERENCES_OPERATIONS(X, Face) X(Face, get_Item) X(Face, get_Name) X(Face, get_Count)
#define INTERNAL_REFERENCES_DELEGATES(X, Face) X(Face, Count) X(Face, Item) X(Face, Name)

// Initiate comes first because the interfaces expand HALQ_SELF_TEST_START ahead of
// HALQ_SELF_TEST_MEMBERS. Swapping those two lines in the header would move all three slots.
#define SELF_TEST_OPERATIONS(X, Face) X(Face, Initiate) X(Face, GetStatus) X(Face, get_Report)
#define SELF_TEST_DELEGATES(X, Face) X(Face, Report)

// The digitizer faces carry the operations alone; the delegates, which follow the vtable pointer,
// are the LibDsa faces'.
TEST(CalibrationFaces, TheSelfCalibrationFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaCalibrationSelf",
                              {CALIBRATION_SELF_OPERATIONS(HALQ_FACE_OPERATION, LibDsaCalibrationSelf)});
    halqtest::ExpectSlotOrder("LibDigitizerCalibrationSelf",
                              {CALIBRATION_SELF_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerCalibrationSelf)});
    // The last argument is the offset at which the delegates begin: one pointer into the object.
    halqtest::ExpectMemberOrder("LibDsaCalibrationSelf",
                                {CALIBRATION_SELF_DELEGATES(HALQ_FACE_MEMBER, LibDsaCalibrationSelf)}, sizeof(void*));
}

TEST(CalibrationFaces, TheFullCalibrationFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaCalibrationFull",
                              {CALIBRATION_FULL_OPERATIONS(HALQ_FACE_OPERATION, LibDsaCalibrationFull)});
    halqtest::ExpectSlotOrder("LibDigitizerCalibrationFull",
                              {CALIBRATION_FULL_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerCalibrationFull)});
    halqtest::ExpectMemberOrder("LibDsaCalibrationFull",
                                {CALIBRATION_FULL_DELEGATES(HALQ_FACE_MEMBER, LibDsaCalibrationFull)}, sizeof(void*));
}

TEST(CalibrationFaces, TheFactoryCalibrationFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaCalibrationFactory",
                              {CALIBRATION_FACTORY_OPERATIONS(HALQ_FACE_OPERATION, LibDsaCalibrationFactory)});
    halqtest::ExpectSlotOrder("LibDigitizerCalibrationFactory",
                              {CALIBRATION_FACTORY_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerCalibrationFactory)});
    halqtest::ExpectMemberOrder("LibDsaCalibrationFactory",
                                {CALIBRATION_FACTORY_DELEGATES(HALQ_FACE_MEMBER, LibDsaCalibrationFactory)},
                                sizeof(void*));
}

TEST(CalibrationFaces, TheInternalReferenceFacesKeepTheirSlotAndDelegateOrder)
{
    // A single reference has a face in both families, so its slot list is checked twice and its
    // delegates once.
    halqtest::ExpectSlotOrder("LibDsaCalibrationInternalReference",
                              {INTERNAL_REFERENCE_OPERATIONS(HALQ_FACE_OPERATION, LibDsaCalibrationInternalReference)});
    halqtest::ExpectSlotOrder(
        "LibDigitizerCalibrationInternalReference",
        {INTERNAL_REFERENCE_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerCalibrationInternalReference)});
    halqtest::ExpectMemberOrder("LibDsaCalibrationInternalReference",
                                {INTERNAL_REFERENCE_DELEGATES(HALQ_FACE_MEMBER, LibDsaCalibrationInternalReference)},
                                sizeof(void*));
    // The collection is checked on its LibDsa face alone, for slots and then for delegates.
    halqtest::ExpectSlotOrder(
        "LibDsaCalibrationInternalReferences",
        {INTERNAL_REFERENCES_OPERATIONS(HALQ_FACE_OPERATION, LibDsaCalibrationInternalReferences)});
    halqtest::ExpectMemberOrder("LibDsaCalibrationInternalReferences",
                                {INTERNAL_REFERENCES_DELEGATES(HALQ_FACE_MEMBER, LibDsaCalibrationInternalReferences)},
                                sizeof(void*));
}

TEST(CalibrationFaces, TheSelfTestFacesKeepTheirSlotAndDelegateOrder)
{
    halqtest::ExpectSlotOrder("LibDsaSelfTest", {SELF_TEST_OPERATIONS(HALQ_FACE_OPERATION, LibDsaSelfTest)});
    halqtest::ExpectSlotOrder("LibDigitizerSelfTest",
                              {SELF_TEST_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerSelfTest)});
    // Report is the single delegate, so this check pins its place directly behind the vtable
    // pointer; a data member added ahead of it in LibDsaSelfTest would shift it.
    halqtest::ExpectMemberOrder("LibDsaSelfTest", {SELF_TEST_DELEGATES(HALQ_FACE_MEMBER, LibDsaSelfTest)},
                                sizeof(void*));
}

} // namespace
