#pragma once

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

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

// The 25 strain properties in the interfaces' operation order: name, the value type of
// LibDsaStrain, the value type of LibDigitizerStrain. Each is a get_ and a put_ operation.
#define HALQ_STRAIN_PROPERTIES(X)                                                                                  \
    X(BridgeType, HalqDsaBridgeTypeEnum, DigitizerBridgeType)                                                      \
    X(CompletionResistance, double, double)                                                                        \
    X(CompletionResistor, HalqDsaCompletionResistorEnum, DigitizerCompletionResistor)                              \
    X(DynamicExcitationEnabled, bool, bool)                                                                        \
    X(ExcitationLevel, double, double)                                                                             \
    X(ExcitationPin, int32_t, int32_t)                                                                             \
    X(ExcitationSlewRate, HalqDsaExcitationSlewRateEnum, DigitizerExcitationSlewRate)                              \
    X(ExcitationType, HalqDsaExcitationTypeEnum, DigitizerExcitationType)                                          \
    X(GaugeFactor, double, double)                                                                                 \
    X(HalfBridgeLeadWireDesensitization, double, double)                                                           \
    X(LeadWireResistance, double, double)                                                                          \
    X(OhmGaugeResistance, double, double)                                                                          \
    X(PoissonRatio, double, double)                                                                                \
    X(RemoteExcitationSenseEnabled, bool, bool)                                                                    \
    X(RemoteShuntEnabled, bool, bool)                                                                              \
    X(ShortCircuitTestEnabled, bool, bool)                                                                         \
    X(ShuntEnabled, bool, bool)                                                                                    \
    X(ShuntResistance, double, double)                                                                             \
    X(ShuntSource, HalqDsaShuntSourceEnum, DigitizerShuntSource)                                                   \
    X(ThermalEMFOffset, double, double)                                                                            \
    X(ThermalEMFOffsetMeasurementPeriod, double, double)                                                           \
    X(UnstrainedVoltage, double, double)                                                                           \
    X(ACCalibrationEnabled, bool, bool)                                                                            \
    X(ACCalibrationAmplitude, double, double)                                                                      \
    X(ACCalibrationFrequency, double, double)

#define HALQ_STRAIN_PURE_DSA(Name, Dsa, Digitizer)                                                                 \
    virtual int32_t get_##Name(Dsa& value) = 0;                                                                    \
    virtual int32_t put_##Name(Dsa value) = 0;
#define HALQ_STRAIN_PURE_DIGITIZER(Name, Dsa, Digitizer)                                                           \
    virtual int32_t get_##Name(Digitizer& value) = 0;                                                              \
    virtual int32_t put_##Name(Digitizer value) = 0;
#define HALQ_STRAIN_OVERRIDE_DIGITIZER(Name, Dsa, Digitizer)                                                       \
    int32_t get_##Name(Digitizer& value) override;                                                                 \
    int32_t put_##Name(Digitizer value) override;
// The facade's own form answers both interfaces where the types agree; where they differ (the five
// enumerations) the using-declarations keep the digitizer form reachable on the facade too.
#define HALQ_STRAIN_OVERRIDE_FACADE(Name, Dsa, Digitizer)                                                          \
    int32_t get_##Name(Dsa& value) override;                                                                       \
    int32_t put_##Name(Dsa value) override;                                                                        \
    using ImpDigitizerStrain::get_##Name;                                                                          \
    using ImpDigitizerStrain::put_##Name;

// The strain capability of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaStrain.
class LibDigitizerStrain {
public:
    LibDigitizerStrain() = default;
    virtual ~LibDigitizerStrain() = default;
    LibDigitizerStrain(const LibDigitizerStrain&) = delete;
    LibDigitizerStrain& operator=(const LibDigitizerStrain&) = delete;

    virtual int32_t MeasureLeadWireResistance(double& value) = 0;
    virtual int32_t MeasureExcitationLevel(double& value) = 0;
    virtual int32_t MeasureUnstrainedVoltage(double& value) = 0;
    virtual int32_t MeasureWiringResistance(double& value) = 0;
    virtual int32_t MeasureThermalEMFOffset(double& value) = 0;
    virtual int32_t Configure(DigitizerBridgeType bridgeType, double gaugeFactor, double poissonRatio,
                              DigitizerExcitationType excitationType, double excitationLevel, double unstrainedVoltage,
                              double leadWireDesensitization, double leadWireResistance) = 0;
    HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_PURE_DIGITIZER)

    PropertyDelegate<LibDigitizerStrain, DigitizerBridgeType> BridgeType;
    PropertyDelegate<LibDigitizerStrain, double> CompletionResistance;
    PropertyDelegate<LibDigitizerStrain, DigitizerCompletionResistor> CompletionResistor;
    PropertyDelegate<LibDigitizerStrain, bool> DynamicExcitationEnabled;
    PropertyDelegate<LibDigitizerStrain, double> ExcitationLevel;
    PropertyDelegate<LibDigitizerStrain, DigitizerExcitationSlewRate> ExcitationSlewRate;
    PropertyDelegate<LibDigitizerStrain, int32_t> ExcitationPin;
    PropertyDelegate<LibDigitizerStrain, DigitizerExcitationType> ExcitationType;
    PropertyDelegate<LibDigitizerStrain, double> GaugeFactor;
    PropertyDelegate<LibDigitizerStrain, double> HalfBridgeLeadWireDesensitization;
    PropertyDelegate<LibDigitizerStrain, double> LeadWireResistance;
    PropertyDelegate<LibDigitizerStrain, double> OhmGaugeResistance;
    PropertyDelegate<LibDigitizerStrain, double> PoissonRatio;
    PropertyDelegate<LibDigitizerStrain, bool> RemoteExcitationSenseEnabled;
    PropertyDelegate<LibDigitizerStrain, bool> RemoteShuntEnabled;
    PropertyDelegate<LibDigitizerStrain, bool> ShortCircuitTestEnabled;
    PropertyDelegate<LibDigitizerStrain, bool> ShuntEnabled;
    PropertyDelegate<LibDigitizerStrain, double> ShuntResistance;
    PropertyDelegate<LibDigitizerStrain, DigitizerShuntSource> ShuntSource;
    PropertyDelegate<LibDigitizerStrain, double> ThermalEMFOffset;
    PropertyDelegate<LibDigitizerStrain, double> ThermalEMFOffsetMeasurementPeriod;
    PropertyDelegate<LibDigitizerStrain, double> UnstrainedVoltage;
    PropertyDelegate<LibDigitizerStrain, bool> ACCalibrationEnabled;
    PropertyDelegate<LibDigitizerStrain, double> ACCalibrationAmplitude;
    PropertyDelegate<LibDigitizerStrain, double> ACCalibrationFrequency;
};

// The strain capability as the COM channel object reaches it: the measurements and Configure as
// virtual calls, the 25 properties through the delegates.
class LibDsaStrain {
public:
    LibDsaStrain() = default;
    virtual ~LibDsaStrain() = default;
    LibDsaStrain(const LibDsaStrain&) = delete;
    LibDsaStrain& operator=(const LibDsaStrain&) = delete;

    virtual int32_t MeasureLeadWireResistance(double& value) = 0;
    virtual int32_t MeasureExcitationLevel(double& value) = 0;
    virtual int32_t MeasureUnstrainedVoltage(double& value) = 0;
    virtual int32_t MeasureWiringResistance(double& value) = 0;
    virtual int32_t MeasureThermalEMFOffset(double& value) = 0;
    virtual int32_t Configure(HalqDsaBridgeTypeEnum bridgeType, double gaugeFactor, double poissonRatio,
                              HalqDsaExcitationTypeEnum excitationType, double excitationLevel,
                              double unstrainedVoltage, double leadWireDesensitization,
                              double leadWireResistance) = 0;
    HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_PURE_DSA)

    PropertyDelegate<LibDsaStrain, HalqDsaBridgeTypeEnum> BridgeType;
    PropertyDelegate<LibDsaStrain, double> CompletionResistance;
    PropertyDelegate<LibDsaStrain, HalqDsaCompletionResistorEnum> CompletionResistor;
    PropertyDelegate<LibDsaStrain, bool> DynamicExcitationEnabled;
    PropertyDelegate<LibDsaStrain, double> ExcitationLevel;
    PropertyDelegate<LibDsaStrain, HalqDsaExcitationSlewRateEnum> ExcitationSlewRate;
    PropertyDelegate<LibDsaStrain, int32_t> ExcitationPin;
    PropertyDelegate<LibDsaStrain, HalqDsaExcitationTypeEnum> ExcitationType;
    PropertyDelegate<LibDsaStrain, double> GaugeFactor;
    PropertyDelegate<LibDsaStrain, double> HalfBridgeLeadWireDesensitization;
    PropertyDelegate<LibDsaStrain, double> LeadWireResistance;
    PropertyDelegate<LibDsaStrain, double> OhmGaugeResistance;
    PropertyDelegate<LibDsaStrain, double> PoissonRatio;
    PropertyDelegate<LibDsaStrain, bool> RemoteExcitationSenseEnabled;
    PropertyDelegate<LibDsaStrain, bool> RemoteShuntEnabled;
    PropertyDelegate<LibDsaStrain, bool> ShortCircuitTestEnabled;
    PropertyDelegate<LibDsaStrain, bool> ShuntEnabled;
    PropertyDelegate<LibDsaStrain, double> ShuntResistance;
    PropertyDelegate<LibDsaStrain, HalqDsaShuntSourceEnum> ShuntSource;
    PropertyDelegate<LibDsaStrain, double> ThermalEMFOffset;
    PropertyDelegate<LibDsaStrain, double> ThermalEMFOffsetMeasurementPeriod;
    PropertyDelegate<LibDsaStrain, double> UnstrainedVoltage;
    PropertyDelegate<LibDsaStrain, bool> ACCalibrationEnabled;
    PropertyDelegate<LibDsaStrain, double> ACCalibrationAmplitude;
    PropertyDelegate<LibDsaStrain, double> ACCalibrationFrequency;
};

// The operations, each one request under "strain/" of the channel's address group; the driver
// checks and keeps no value. Exists only as a part of ImpDsaStrain.
class ImpDigitizerStrain : public LibDigitizerStrain {
public:
    // Each reads its real at "strain/measure_..."; the module measures when asked.
    int32_t MeasureLeadWireResistance(double& value) override;
    int32_t MeasureExcitationLevel(double& value) override;
    int32_t MeasureUnstrainedVoltage(double& value) override;
    int32_t MeasureWiringResistance(double& value) override;
    int32_t MeasureThermalEMFOffset(double& value) override;
    // One record of the eight settings to "strain/configure".
    int32_t Configure(DigitizerBridgeType bridgeType, double gaugeFactor, double poissonRatio,
                      DigitizerExcitationType excitationType, double excitationLevel, double unstrainedVoltage,
                      double leadWireDesensitization, double leadWireResistance) override;
    HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_OVERRIDE_DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerStrain(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's strain object. The channel object makes it with its own address group and the root
// and deletes it through LibDsaStrain; it owns nothing.
class ImpDsaStrain : public LibDsaStrain, public ImpDigitizerStrain {
public:
    ImpDsaStrain(int32_t group, ImpHalqInherent* root);

    int32_t MeasureLeadWireResistance(double& value) override;
    int32_t MeasureExcitationLevel(double& value) override;
    int32_t MeasureUnstrainedVoltage(double& value) override;
    int32_t MeasureWiringResistance(double& value) override;
    int32_t MeasureThermalEMFOffset(double& value) override;
    int32_t Configure(HalqDsaBridgeTypeEnum bridgeType, double gaugeFactor, double poissonRatio,
                      HalqDsaExcitationTypeEnum excitationType, double excitationLevel, double unstrainedVoltage,
                      double leadWireDesensitization, double leadWireResistance) override;
    using ImpDigitizerStrain::Configure;
    // The enumerated getters change the caller's variable only when the read returned 0 (a pending
    // thread error included); the others let the group read fill it.
    HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_OVERRIDE_FACADE)
};

#undef HALQ_STRAIN_PURE_DSA
#undef HALQ_STRAIN_PURE_DIGITIZER
#undef HALQ_STRAIN_OVERRIDE_DIGITIZER
#undef HALQ_STRAIN_OVERRIDE_FACADE
