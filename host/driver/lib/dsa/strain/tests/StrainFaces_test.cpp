// The member order of the strain object's interface faces, typed from what in-process clients
// (GetLib) rely on: the slot of every operation and the place of every delegate.

#include <gtest/gtest.h>

#include "dsa/strain/ImpDsaStrain.h"
#include "dsa/tests/MemberOrder.h"

namespace {

// A property takes two neighbouring entries, the getter before the putter. Swapping them would
// leave the later entries where they are but give both of these the wrong slot.
#define STRAIN_PROPERTY_OPERATIONS(X, Face, Name) X(Face, get_##Name) X(Face, put_##Name)
// The list has 56 entries: five measurements, Configure, then a getter and a putter for each of 25
// properties. The place in the list is what counts: from 0, get_BridgeType is entry 6,
// get_ExcitationPin entry 16 and get_ExcitationSlewRate entry 18. X and Face are passed in so that
// one list serves both faces. A member added to the header's lists needs its entry here at the
// same place.
#define STRAIN_OPERATIONS(X, Face)                                                                                 \
    X(Face, MeasureLeadWireResistance)                                                                             \
    X(Face, MeasureExcitationLevel)                                                                                \
    X(Face, MeasureUnstrainedVoltage)                                                                              \
    X(Face, MeasureWiringResistance)                                                                               \
    X(Face, MeasureThermalEMFOffset)                                                                               \
    X(Face, Configure)                                                                                             \
    STRAIN_PROPERTY_OPERATIONS(X, Face, BridgeType)                                                                \
    STRAIN_PROPERTY_OPERATIONS(X, Face, CompletionResistance)                                                      \
    STRAIN_PROPERTY_OPERATIONS(X, Face, CompletionResistor)                                                        \
    STRAIN_PROPERTY_OPERATIONS(X, Face, DynamicExcitationEnabled)                                                  \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ExcitationLevel)                                                           \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ExcitationPin)                                                             \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ExcitationSlewRate)                                                        \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ExcitationType)                                                            \
    STRAIN_PROPERTY_OPERATIONS(X, Face, GaugeFactor)                                                               \
    STRAIN_PROPERTY_OPERATIONS(X, Face, HalfBridgeLeadWireDesensitization)                                         \
    STRAIN_PROPERTY_OPERATIONS(X, Face, LeadWireResistance)                                                        \
    STRAIN_PROPERTY_OPERATIONS(X, Face, OhmGaugeResistance)                                                        \
    STRAIN_PROPERTY_OPERATIONS(X, Face, PoissonRatio)                                                              \
    STRAIN_PROPERTY_OPERATIONS(X, Face, RemoteExcitationSenseEnabled)                                              \
    STRAIN_PROPERTY_OPERATIONS(X, Face, RemoteShuntEnabled)                                                        \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ShortCircuitTestEnabled)                                                   \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ShuntEnabled)                                                              \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ShuntResistance)                                                           \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ShuntSource)                                                               \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ThermalEMFOffset)                                                          \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ThermalEMFOffsetMeasurementPeriod)                                         \
    STRAIN_PROPERTY_OPERATIONS(X, Face, UnstrainedVoltage)                                                         \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ACCalibrationEnabled)                                                      \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ACCalibrationAmplitude)                                                    \
    STRAIN_PROPERTY_OPERATIONS(X, Face, ACCalibrationFrequency)

// ExcitationSlewRate comes before ExcitationPin here, the reverse of their operations.
#define STRAIN_DELEGATES(X, Face)                                                                                  \
    X(Face, BridgeType) X(Face, CompletionResistance) X(Face, CompletionResistor) X(Face, DynamicExcitationEnabled) \
    X(Face, ExcitationLevel) X(Face, ExcitationSlewRate) X(Face, ExcitationPin) X(Face, ExcitationType)            \
    X(Face, GaugeFactor) X(Face, HalfBridgeLeadWireDesensitization) X(Face, LeadWireResistance)                    \
    X(Face, OhmGaugeResistance) X(Face, PoissonRatio) X(Face, RemoteExcitationSenseEnabled)                        \
    X(Face, RemoteShuntEnabled) X(Face, ShortCircuitTestEnabled) X(Face, ShuntEnabled) X(Face, ShuntResistance)    \
    X(Face, ShuntSource) X(Face, ThermalEMFOffset) X(Face, ThermalEMFOffsetMeasurementPeriod)                      \
    X(Face, UnstrainedVoltage) X(Face, ACCalibrationEnabled) X(Face, ACCalibrationAmplitude)                       \
    X(Face, ACCalibrationFrequency)

// The header generates both faces from its own member lists, while the lists here are written out
// separately, so a reordering in the header moves only one side of the comparison. A client built
// against the earlier order would otherwise call another method, or use another delegate, through
// the same slot or offset without any compile error.
TEST(StrainFaces, BothFacesKeepTheirSlotAndDelegateOrder)
{
    // The two faces differ in parameter types, since one takes enumerations where the other takes
    // 32-bit numbers, but their order must be the same. That is why one list is expanded twice
    // with only the class name changed.
    halqtest::ExpectSlotOrder("LibDsaStrain", {STRAIN_OPERATIONS(HALQ_FACE_OPERATION, LibDsaStrain)});
    halqtest::ExpectSlotOrder("LibDigitizerStrain", {STRAIN_OPERATIONS(HALQ_FACE_OPERATION, LibDigitizerStrain)});
    // Delegates are data members, so their place is an offset in the object. The last argument is
    // the size of one pointer, which is the room the usual C++ ABIs give the virtual table pointer
    // at the start of such a class. A data member declared ahead of the delegates would shift
    // them.
    halqtest::ExpectMemberOrder("LibDsaStrain", {STRAIN_DELEGATES(HALQ_FACE_MEMBER, LibDsaStrain)}, sizeof(void*));
    // The delegates of the digitizer face stay unbound but still take up room, so their order is
    // held to the same list.
    halqtest::ExpectMemberOrder("LibDigitizerStrain", {STRAIN_DELEGATES(HALQ_FACE_MEMBER, LibDigitizerStrain)},
                                sizeof(void*));
}

} // namespace
