/*
 * Declares the strain interface from one table in which most rows come in pairs from a helper
 * macro. A client either sets eight bridge values at once through Configure or sets properties one
 * by one, and the Measure methods return their readings through the caller's pointer. None of the
 * IVI tables in the channel header delegates here, so these members are reached through the
 * driver's own interface alone.
 */
#pragma once

// The analog channel's strain-bridge interface: five measurements, one combined configuration and
// 25 properties, each reaching the model channel's strain part unchanged. Fourteen properties answer
// from each object's own store while simulating (the simulation table's strain rows).

#include "COM/framework/MemberTables.h"
#include "dsa/strain/ImpDsaStrain.h"

// Makes the two rows of a read-write property, getter first, by pasting the name after get_ and
// put_. For example, ExcitationPin with LONG becomes get_ExcitationPin taking LONG* val and
// put_ExcitationPin taking LONG val. M is handed through, so the pair expands with whatever row
// macro the whole table is given. A read-only property cannot use this, because it would gain a
// setter; it needs a plain M row.
#define HALQ_DSA_STRAIN_PROPERTY(M, name, type) M(get_##name, (type* val), (val)) M(put_##name, (type val), (val))

// The Measure methods' values are [in,out]: checked, never cleared, written by the model only when
// the read succeeds.
#define HALQ_DSA_IHalqDsaChannelStrain(M)                                                                        \
    M(MeasureLeadWireResistance, (double* LeadWireResistance), (LeadWireResistance))                            \
    M(MeasureExcitationLevel, (double* ExcitationLevel), (ExcitationLevel))                                     \
    M(MeasureUnstrainedVoltage, (double* UnstrainedVoltage), (UnstrainedVoltage))                               \
    M(Configure,                                                                                                 \
      (HalqDsaBridgeTypeEnum BridgeType, double GaugeFactor, double PoissonRatio,                                \
       HalqDsaExcitationTypeEnum ExcitationType, double ExcitationLevel, double UnstrainedVoltage,              \
       double LeadWireDesensitization, double LeadWireResistance),                                               \
      (BridgeType, GaugeFactor, PoissonRatio, ExcitationType, ExcitationLevel, UnstrainedVoltage,               \
       LeadWireDesensitization, LeadWireResistance))                                                             \
    M(MeasureWiringResistance, (double* WiringResistance), (WiringResistance))                                  \
    M(MeasureThermalEMFOffset, (double* ThermalEMFOffset), (ThermalEMFOffset))                                  \
    HALQ_DSA_STRAIN_PROPERTY(M, BridgeType, HalqDsaBridgeTypeEnum)                                               \
    HALQ_DSA_STRAIN_PROPERTY(M, ShuntEnabled, VARIANT_BOOL)                                                      \
    HALQ_DSA_STRAIN_PROPERTY(M, ShuntSource, HalqDsaShuntSourceEnum)                                             \
    HALQ_DSA_STRAIN_PROPERTY(M, HalfBridgeLeadWireDesensitization, double)                                       \
    HALQ_DSA_STRAIN_PROPERTY(M, LeadWireResistance, double)                                                      \
    HALQ_DSA_STRAIN_PROPERTY(M, CompletionResistor, HalqDsaCompletionResistorEnum)                               \
    HALQ_DSA_STRAIN_PROPERTY(M, ExcitationLevel, double)                                                         \
    HALQ_DSA_STRAIN_PROPERTY(M, DynamicExcitationEnabled, VARIANT_BOOL)                                          \
    HALQ_DSA_STRAIN_PROPERTY(M, PoissonRatio, double)                                                            \
    HALQ_DSA_STRAIN_PROPERTY(M, GaugeFactor, double)                                                             \
    HALQ_DSA_STRAIN_PROPERTY(M, UnstrainedVoltage, double)                                                       \
    HALQ_DSA_STRAIN_PROPERTY(M, ACCalibrationAmplitude, double)                                                  \
    HALQ_DSA_STRAIN_PROPERTY(M, ACCalibrationFrequency, double)                                                  \
    HALQ_DSA_STRAIN_PROPERTY(M, ExcitationType, HalqDsaExcitationTypeEnum)                                       \
    HALQ_DSA_STRAIN_PROPERTY(M, OhmGaugeResistance, double)                                                      \
    HALQ_DSA_STRAIN_PROPERTY(M, ACCalibrationEnabled, VARIANT_BOOL)                                              \
    HALQ_DSA_STRAIN_PROPERTY(M, ShortCircuitTestEnabled, VARIANT_BOOL)                                           \
    HALQ_DSA_STRAIN_PROPERTY(M, RemoteExcitationSenseEnabled, VARIANT_BOOL)                                      \
    HALQ_DSA_STRAIN_PROPERTY(M, ShuntResistance, double)                                                         \
    HALQ_DSA_STRAIN_PROPERTY(M, CompletionResistance, double)                                                    \
    HALQ_DSA_STRAIN_PROPERTY(M, ExcitationSlewRate, HalqDsaExcitationSlewRateEnum)                               \
    HALQ_DSA_STRAIN_PROPERTY(M, ExcitationPin, LONG)                                                             \
    HALQ_DSA_STRAIN_PROPERTY(M, ThermalEMFOffset, double)                                                        \
    HALQ_DSA_STRAIN_PROPERTY(M, ThermalEMFOffsetMeasurementPeriod, double)                                       \
    HALQ_DSA_STRAIN_PROPERTY(M, RemoteShuntEnabled, VARIANT_BOOL)
// No exceptions, as the table has neither arrays nor secrets. Simulation is not expressed here
// either: which properties answer from the object's store is set by the simulation table's rows,
// so a property added above needs its own decision there.
#define HALQ_CELLS_IHalqDsaChannelStrain(C)
// The order of the rows fixes the vtable slots, with each getter directly before its setter. The
// count asserted below is 5 Measure methods, Configure and 25 pairs: 5 + 1 + 50 = 56. One more use
// of the property macro adds two members, giving 58. The count does not protect Configure's
// argument order: six of its eight parameters are doubles, so swapping GaugeFactor and
// PoissonRatio, for instance, still compiles.
HALQ_DSA_INTERFACE(IHalqDsaChannelStrain, IUnknown)
static_assert(IHalqDsaChannelStrain::kOwnMembers == 56);

// Expands the layer through which the channel object serves these members. It stays below the
// tables and the declaration because it is built from them, and the channel header gets it by
// including this one.
HALQ_WRAPPERS(IHalqDsaChannelStrain)
HALQ_DESCRIPTORS(IHalqDsaChannelStrain)
