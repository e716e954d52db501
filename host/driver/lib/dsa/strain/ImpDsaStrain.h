#pragma once

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// "The type of transducer used to measure the strain." The last three members share the numbers of
// earlier ones; every number travels unchanged as the integer of "strain/bridge_type".
enum HalqDsaBridgeTypeEnum : int32_t {
    HalqDsaBridgeTypeQuarter120 = 1000,
    HalqDsaBridgeTypeQuarter350 = 1001,
    HalqDsaBridgeTypeQuarterUser = 1002,
    HalqDsaBridgeTypeHalfBending = 1003,
    HalqDsaBridgeTypeHalfPoisson = 1004,
    HalqDsaBridgeTypeFullBending = 1005,
    HalqDsaBridgeTypeFullPoisson = 1006,
    HalqDsaBridgeTypeFullPoissonBending = 1007,
    HalqDsaBridgeTypeQuarter1000 = 1008,
    HalqDsaBridgeTypeTwoWireOhm = 1009,
    HalqDsaBridgeTypeFourWireOhm = 1010,
    HalqDsaBridgeTypeQuarterCustom3 = 1008,
    HalqDsaBridgeTypeQuarterCustom1 = 1000,
    HalqDsaBridgeTypeQuarterCustom2 = 1001,
};

enum HalqDsaCompletionResistorEnum : int32_t {
    HalqDsaCompletionResistorUser = 1000,
    HalqDsaCompletionResistor120Ohm = 1001,
    HalqDsaCompletionResistor350Ohm = 1002,
    HalqDsaCompletionResistor1000Ohm = 1003,
    HalqDsaCompletionResistorCustom3 = 1003,
    HalqDsaCompletionResistorCustom1 = 1001,
    HalqDsaCompletionResistorCustom2 = 1002,
};

enum HalqDsaExcitationSlewRateEnum : int32_t {
    HalqDsaExcitationSlewRateFast = 1000,
    HalqDsaExcitationSlewRateSlow = 1001,
};

// "The type of bridge excitation"
enum HalqDsaExcitationTypeEnum : int32_t {
    HalqDsaExcitationTypeVoltage = 1000,
    HalqDsaExcitationTypeCurrent = 1001,
    HalqDsaExcitationTypeNone = 1002,
    HalqDsaExcitationTypeExternal = 1003,
};

enum HalqDsaShuntSourceEnum : int32_t {
    HalqDsaShuntSourceExternal = 1000,
    HalqDsaShuntSourceInternal = 1001,
    HalqDsaShuntSourceInternal47k = 1002,
    HalqDsaShuntSourceInternal310k = 1003,
    HalqDsaShuntSourceRemote = 1004,
    HalqDsaShuntSourceInternalCustom2 = 1003,
    HalqDsaShuntSourceInternalCustom1 = 1002,
};

// The digitizer layer's values of the five enumerations: the same numbers as plain 32-bit values.
using DigitizerBridgeType = int32_t;
using DigitizerCompletionResistor = int32_t;
using DigitizerExcitationSlewRate = int32_t;
using DigitizerExcitationType = int32_t;
using DigitizerShuntSource = int32_t;

// The strain object's members in slot order. Each measurement reads its real at
// "strain/measure_..." (the module measures when asked) and its not-supported report names the
// measurement; Configure writes one record of the eight settings to "strain/configure"; each
// property is one value under "strain/", its not-supported report naming the key. The properties
// come in four runs because the delegates list ExcitationSlewRate before ExcitationPin, the reverse
// of their operations.
#define HALQ_STRAIN_METHODS(METHOD, PROPERTY, C)                                                                       \
    METHOD(C, MeasureLeadWireResistance, ((double&, value)), READ, ("strain/measure_lead_wire_resistance"))            \
    METHOD(C, MeasureExcitationLevel, ((double&, value)), READ, ("strain/measure_excitation_level"))                   \
    METHOD(C, MeasureUnstrainedVoltage, ((double&, value)), READ, ("strain/measure_unstrained_voltage"))               \
    METHOD(C, MeasureWiringResistance, ((double&, value)), READ, ("strain/measure_wiring_resistance"))                 \
    METHOD(C, MeasureThermalEMFOffset, ((double&, value)), READ, ("strain/measure_thermal_emf_offset"))                \
    METHOD(C, Configure,                                                                                               \
           ((HalqDsaBridgeTypeEnum, DigitizerBridgeType, bridgeType))((double, gaugeFactor))((double, poissonRatio))(  \
               (HalqDsaExcitationTypeEnum, DigitizerExcitationType, excitationType))((double, excitationLevel))(       \
               (double, unstrainedVoltage))((double, leadWireDesensitization))((double, leadWireResistance)),          \
           BODY, ())

#define HALQ_STRAIN_PROPERTIES_TO_LEVEL(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, BridgeType, HalqDsaBridgeTypeEnum, DigitizerBridgeType, RW, GROUP,                                     \
             ("strain/bridge_type", model::Key))                                                                       \
    PROPERTY(C, CompletionResistance, double, double, RW, GROUP,                                                       \
             ("strain/completion_resistance", model::Key))                                                             \
    PROPERTY(C, CompletionResistor, HalqDsaCompletionResistorEnum, DigitizerCompletionResistor, RW, GROUP,             \
             ("strain/completion_resistor", model::Key))                                                               \
    PROPERTY(C, DynamicExcitationEnabled, bool, bool, RW, GROUP,                                                       \
             ("strain/dynamic_excitation_enabled", model::Key))                                                        \
    PROPERTY(C, ExcitationLevel, double, double, RW, GROUP, ("strain/excitation_level", model::Key))
#define HALQ_STRAIN_PROPERTY_PIN(METHOD, PROPERTY, C)                                                                  \
    PROPERTY(C, ExcitationPin, int32_t, int32_t, RW, GROUP, ("strain/excitation_pin", model::Key))
#define HALQ_STRAIN_PROPERTY_SLEW_RATE(METHOD, PROPERTY, C)                                                            \
    PROPERTY(C, ExcitationSlewRate, HalqDsaExcitationSlewRateEnum, DigitizerExcitationSlewRate, RW, GROUP,             \
             ("strain/excitation_slew_rate", model::Key))
#define HALQ_STRAIN_PROPERTIES_FROM_TYPE(METHOD, PROPERTY, C)                                                          \
    PROPERTY(C, ExcitationType, HalqDsaExcitationTypeEnum, DigitizerExcitationType, RW, GROUP,                         \
             ("strain/excitation_type", model::Key))                                                                   \
    PROPERTY(C, GaugeFactor, double, double, RW, GROUP,                                                                \
             ("strain/gauge_factor", model::Key))                                                                      \
    PROPERTY(C, HalfBridgeLeadWireDesensitization, double, double, RW, GROUP,                                          \
             ("strain/half_bridge_lead_wire_desensitization", model::Key))                                             \
    PROPERTY(C, LeadWireResistance, double, double, RW, GROUP,                                                         \
             ("strain/lead_wire_resistance", model::Key))                                                              \
    PROPERTY(C, OhmGaugeResistance, double, double, RW, GROUP,                                                         \
             ("strain/ohm_gauge_resistance", model::Key))                                                              \
    PROPERTY(C, PoissonRatio, double, double, RW, GROUP,                                                               \
             ("strain/poisson_ratio", model::Key))                                                                     \
    PROPERTY(C, RemoteExcitationSenseEnabled, bool, bool, RW, GROUP,                                                   \
             ("strain/remote_excitation_sense_enabled", model::Key))                                                   \
    PROPERTY(C, RemoteShuntEnabled, bool, bool, RW, GROUP,                                                             \
             ("strain/remote_shunt_enabled", model::Key))                                                              \
    PROPERTY(C, ShortCircuitTestEnabled, bool, bool, RW, GROUP,                                                        \
             ("strain/short_circuit_test_enabled", model::Key))                                                        \
    PROPERTY(C, ShuntEnabled, bool, bool, RW, GROUP,                                                                   \
             ("strain/shunt_enabled", model::Key))                                                                     \
    PROPERTY(C, ShuntResistance, double, double, RW, GROUP,                                                            \
             ("strain/shunt_resistance", model::Key))                                                                  \
    PROPERTY(C, ShuntSource, HalqDsaShuntSourceEnum, DigitizerShuntSource, RW, GROUP,                                  \
             ("strain/shunt_source", model::Key))                                                                      \
    PROPERTY(C, ThermalEMFOffset, double, double, RW, GROUP,                                                           \
             ("strain/thermal_emf_offset", model::Key))                                                                \
    PROPERTY(C, ThermalEMFOffsetMeasurementPeriod, double, double, RW, GROUP,                                          \
             ("strain/thermal_emf_offset_measurement_period", model::Key))                                             \
    PROPERTY(C, UnstrainedVoltage, double, double, RW, GROUP,                                                          \
             ("strain/unstrained_voltage", model::Key))                                                                \
    PROPERTY(C, ACCalibrationEnabled, bool, bool, RW, GROUP,                                                           \
             ("strain/ac_calibration_enabled", model::Key))                                                            \
    PROPERTY(C, ACCalibrationAmplitude, double, double, RW, GROUP,                                                     \
             ("strain/ac_calibration_amplitude", model::Key))                                                          \
    PROPERTY(C, ACCalibrationFrequency, double, double, RW, GROUP, ("strain/ac_calibration_frequency", model::Key))

#define HALQ_STRAIN_MEMBERS(METHOD, PROPERTY, C)                                                                       \
    HALQ_STRAIN_METHODS(METHOD, PROPERTY, C)                                                                           \
    HALQ_STRAIN_PROPERTIES_TO_LEVEL(METHOD, PROPERTY, C)                                                               \
    HALQ_STRAIN_PROPERTY_PIN(METHOD, PROPERTY, C)                                                                      \
    HALQ_STRAIN_PROPERTY_SLEW_RATE(METHOD, PROPERTY, C)                                                                \
    HALQ_STRAIN_PROPERTIES_FROM_TYPE(METHOD, PROPERTY, C)
#define HALQ_STRAIN_DELEGATE_ORDER(METHOD, PROPERTY, C)                                                                \
    HALQ_STRAIN_PROPERTIES_TO_LEVEL(METHOD, PROPERTY, C)                                                               \
    HALQ_STRAIN_PROPERTY_SLEW_RATE(METHOD, PROPERTY, C)                                                                \
    HALQ_STRAIN_PROPERTY_PIN(METHOD, PROPERTY, C)                                                                      \
    HALQ_STRAIN_PROPERTIES_FROM_TYPE(METHOD, PROPERTY, C)

// The strain capability of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaStrain.
class LibDigitizerStrain {
public:
    LibDigitizerStrain() = default;
    virtual ~LibDigitizerStrain() = default;
    LibDigitizerStrain(const LibDigitizerStrain&) = delete;
    LibDigitizerStrain& operator=(const LibDigitizerStrain&) = delete;

    HALQ_MODEL_PURE(HALQ_STRAIN_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_STRAIN_DELEGATE_ORDER, DIGITIZER, LibDigitizerStrain)
};

// The strain capability as the COM channel object reaches it: the measurements and Configure as
// virtual calls, the 25 properties through the delegates.
class LibDsaStrain {
public:
    LibDsaStrain() = default;
    virtual ~LibDsaStrain() = default;
    LibDsaStrain(const LibDsaStrain&) = delete;
    LibDsaStrain& operator=(const LibDsaStrain&) = delete;

    HALQ_MODEL_PURE(HALQ_STRAIN_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_STRAIN_DELEGATE_ORDER, DSA, LibDsaStrain)
};

// The operations, each one request under "strain/" of the channel's address group; the driver
// checks and keeps no value. Exists only as a part of ImpDsaStrain.
class ImpDigitizerStrain : public LibDigitizerStrain {
public:
    HALQ_MODEL_OVERRIDES(HALQ_STRAIN_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerStrain(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's strain object. The channel object makes it with its own address group and the root
// and deletes it through LibDsaStrain; it owns nothing. The enumerated getters change the caller's
// variable only when the read returned 0 (a pending thread error included); the others let the
// group read fill it.
class ImpDsaStrain : public LibDsaStrain, public ImpDigitizerStrain {
public:
    ImpDsaStrain(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_STRAIN_MEMBERS, ImpDigitizerStrain)
};
