#include "dsa/strain/ImpDsaStrain.h"

#include <type_traits>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerStrain;

// The unsupported-path report of a property names the key at the end of its path; that of a
// measurement names the measurement.
constexpr GroupProperty<int32_t> BridgeTypeRow{
    "ImpDigitizerStrain::get_BridgeType", "ImpDigitizerStrain::put_BridgeType", "bridge_type", "strain/bridge_type"};
constexpr GroupProperty<double> CompletionResistanceRow{"ImpDigitizerStrain::get_CompletionResistance",
                                                        "ImpDigitizerStrain::put_CompletionResistance",
                                                        "completion_resistance", "strain/completion_resistance"};
constexpr GroupProperty<int32_t> CompletionResistorRow{"ImpDigitizerStrain::get_CompletionResistor",
                                                       "ImpDigitizerStrain::put_CompletionResistor",
                                                       "completion_resistor", "strain/completion_resistor"};
constexpr GroupProperty<bool> DynamicExcitationEnabledRow{
    "ImpDigitizerStrain::get_DynamicExcitationEnabled", "ImpDigitizerStrain::put_DynamicExcitationEnabled",
    "dynamic_excitation_enabled", "strain/dynamic_excitation_enabled"};
constexpr GroupProperty<double> ExcitationLevelRow{"ImpDigitizerStrain::get_ExcitationLevel",
                                                   "ImpDigitizerStrain::put_ExcitationLevel", "excitation_level",
                                                   "strain/excitation_level"};
constexpr GroupProperty<int32_t> ExcitationPinRow{"ImpDigitizerStrain::get_ExcitationPin",
                                                  "ImpDigitizerStrain::put_ExcitationPin", "excitation_pin",
                                                  "strain/excitation_pin"};
constexpr GroupProperty<int32_t> ExcitationSlewRateRow{"ImpDigitizerStrain::get_ExcitationSlewRate",
                                                       "ImpDigitizerStrain::put_ExcitationSlewRate",
                                                       "excitation_slew_rate", "strain/excitation_slew_rate"};
constexpr GroupProperty<int32_t> ExcitationTypeRow{"ImpDigitizerStrain::get_ExcitationType",
                                                   "ImpDigitizerStrain::put_ExcitationType", "excitation_type",
                                                   "strain/excitation_type"};
constexpr GroupProperty<double> GaugeFactorRow{"ImpDigitizerStrain::get_GaugeFactor",
                                               "ImpDigitizerStrain::put_GaugeFactor", "gauge_factor",
                                               "strain/gauge_factor"};
constexpr GroupProperty<double> HalfBridgeLeadWireDesensitizationRow{
    "ImpDigitizerStrain::get_HalfBridgeLeadWireDesensitization",
    "ImpDigitizerStrain::put_HalfBridgeLeadWireDesensitization", "half_bridge_lead_wire_desensitization",
    "strain/half_bridge_lead_wire_desensitization"};
constexpr GroupProperty<double> LeadWireResistanceRow{"ImpDigitizerStrain::get_LeadWireResistance",
                                                      "ImpDigitizerStrain::put_LeadWireResistance",
                                                      "lead_wire_resistance", "strain/lead_wire_resistance"};
constexpr GroupProperty<double> OhmGaugeResistanceRow{"ImpDigitizerStrain::get_OhmGaugeResistance",
                                                      "ImpDigitizerStrain::put_OhmGaugeResistance",
                                                      "ohm_gauge_resistance", "strain/ohm_gauge_resistance"};
constexpr GroupProperty<double> PoissonRatioRow{"ImpDigitizerStrain::get_PoissonRatio",
                                                "ImpDigitizerStrain::put_PoissonRatio", "poisson_ratio",
                                                "strain/poisson_ratio"};
constexpr GroupProperty<bool> RemoteExcitationSenseEnabledRow{
    "ImpDigitizerStrain::get_RemoteExcitationSenseEnabled", "ImpDigitizerStrain::put_RemoteExcitationSenseEnabled",
    "remote_excitation_sense_enabled", "strain/remote_excitation_sense_enabled"};
constexpr GroupProperty<bool> RemoteShuntEnabledRow{"ImpDigitizerStrain::get_RemoteShuntEnabled",
                                                    "ImpDigitizerStrain::put_RemoteShuntEnabled",
                                                    "remote_shunt_enabled", "strain/remote_shunt_enabled"};
constexpr GroupProperty<bool> ShortCircuitTestEnabledRow{
    "ImpDigitizerStrain::get_ShortCircuitTestEnabled", "ImpDigitizerStrain::put_ShortCircuitTestEnabled",
    "short_circuit_test_enabled", "strain/short_circuit_test_enabled"};
constexpr GroupProperty<bool> ShuntEnabledRow{"ImpDigitizerStrain::get_ShuntEnabled",
                                              "ImpDigitizerStrain::put_ShuntEnabled", "shunt_enabled",
                                              "strain/shunt_enabled"};
constexpr GroupProperty<double> ShuntResistanceRow{"ImpDigitizerStrain::get_ShuntResistance",
                                                   "ImpDigitizerStrain::put_ShuntResistance", "shunt_resistance",
                                                   "strain/shunt_resistance"};
constexpr GroupProperty<int32_t> ShuntSourceRow{"ImpDigitizerStrain::get_ShuntSource",
                                                "ImpDigitizerStrain::put_ShuntSource", "shunt_source",
                                                "strain/shunt_source"};
constexpr GroupProperty<double> ThermalEMFOffsetRow{"ImpDigitizerStrain::get_ThermalEMFOffset",
                                                    "ImpDigitizerStrain::put_ThermalEMFOffset", "thermal_emf_offset",
                                                    "strain/thermal_emf_offset"};
constexpr GroupProperty<double> ThermalEMFOffsetMeasurementPeriodRow{
    "ImpDigitizerStrain::get_ThermalEMFOffsetMeasurementPeriod",
    "ImpDigitizerStrain::put_ThermalEMFOffsetMeasurementPeriod", "thermal_emf_offset_measurement_period",
    "strain/thermal_emf_offset_measurement_period"};
constexpr GroupProperty<double> UnstrainedVoltageRow{"ImpDigitizerStrain::get_UnstrainedVoltage",
                                                     "ImpDigitizerStrain::put_UnstrainedVoltage", "unstrained_voltage",
                                                     "strain/unstrained_voltage"};
constexpr GroupProperty<bool> ACCalibrationEnabledRow{"ImpDigitizerStrain::get_ACCalibrationEnabled",
                                                      "ImpDigitizerStrain::put_ACCalibrationEnabled",
                                                      "ac_calibration_enabled", "strain/ac_calibration_enabled"};
constexpr GroupProperty<double> ACCalibrationAmplitudeRow{
    "ImpDigitizerStrain::get_ACCalibrationAmplitude", "ImpDigitizerStrain::put_ACCalibrationAmplitude",
    "ac_calibration_amplitude", "strain/ac_calibration_amplitude"};
constexpr GroupProperty<double> ACCalibrationFrequencyRow{
    "ImpDigitizerStrain::get_ACCalibrationFrequency", "ImpDigitizerStrain::put_ACCalibrationFrequency",
    "ac_calibration_frequency", "strain/ac_calibration_frequency"};

constexpr GroupMethod<double> MeasureLeadWireResistanceRow{"ImpDigitizerStrain::MeasureLeadWireResistance",
                                                           "MeasureLeadWireResistance",
                                                           "strain/measure_lead_wire_resistance"};
constexpr GroupMethod<double> MeasureExcitationLevelRow{"ImpDigitizerStrain::MeasureExcitationLevel",
                                                        "MeasureExcitationLevel", "strain/measure_excitation_level"};
constexpr GroupMethod<double> MeasureUnstrainedVoltageRow{
    "ImpDigitizerStrain::MeasureUnstrainedVoltage", "MeasureUnstrainedVoltage", "strain/measure_unstrained_voltage"};
constexpr GroupMethod<double> MeasureWiringResistanceRow{"ImpDigitizerStrain::MeasureWiringResistance",
                                                         "MeasureWiringResistance", "strain/measure_wiring_resistance"};
constexpr GroupMethod<double> MeasureThermalEMFOffsetRow{
    "ImpDigitizerStrain::MeasureThermalEMFOffset", "MeasureThermalEMFOffset", "strain/measure_thermal_emf_offset"};

// A facade getter over the digitizer one: the caller's variable itself where the types agree, a
// local copied on success where the facade's type is an enumeration.
template <class Number, class Value, class Read>
int32_t ForwardGet(Value& value, Read&& read)
{
    if constexpr (std::is_same_v<Number, Value>)
        return read(value);
    else
        return ReadConverted<Number>(value, read);
}

} // namespace

int32_t Digitizer::MeasureLeadWireResistance(double& value)
{
    return ReadGroupMethod(*root, group, MeasureLeadWireResistanceRow, value);
}
int32_t Digitizer::MeasureExcitationLevel(double& value)
{
    return ReadGroupMethod(*root, group, MeasureExcitationLevelRow, value);
}
int32_t Digitizer::MeasureUnstrainedVoltage(double& value)
{
    return ReadGroupMethod(*root, group, MeasureUnstrainedVoltageRow, value);
}
int32_t Digitizer::MeasureWiringResistance(double& value)
{
    return ReadGroupMethod(*root, group, MeasureWiringResistanceRow, value);
}
int32_t Digitizer::MeasureThermalEMFOffset(double& value)
{
    return ReadGroupMethod(*root, group, MeasureThermalEMFOffsetRow, value);
}

// Two arguments are logged under names other than their record members.
int32_t Digitizer::Configure(DigitizerBridgeType bridgeType, double gaugeFactor, double poissonRatio,
                             DigitizerExcitationType excitationType, double excitationLevel, double unstrainedVoltage,
                             double leadWireDesensitization, double leadWireResistance)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerStrain::Configure", "Configure",
                             {{"bridge_type", bridgeType},
                              {"gauge_factor", gaugeFactor},
                              {"poisson_ratio", poissonRatio},
                              {"excitation_type", excitationType},
                              {"excitation_level", excitationLevel},
                              {"unstrained_voltage", unstrainedVoltage},
                              {"leadwire_desensitization", leadWireDesensitization},
                              {"leadwire_resistance", leadWireResistance}},
                             [&] {
                                 zure::Object record;
                                 record["bridge_type"] = zure::Object(static_cast<long long>(bridgeType));
                                 record["gauge_factor"] = zure::Object(gaugeFactor);
                                 record["poisson_ratio"] = zure::Object(poissonRatio);
                                 record["excitation_type"] = zure::Object(static_cast<long long>(excitationType));
                                 record["excitation_level"] = zure::Object(excitationLevel);
                                 record["unstrained_voltage"] = zure::Object(unstrainedVoltage);
                                 record["half_bridge_lead_wire_desensitization"] =
                                     zure::Object(leadWireDesensitization);
                                 record["lead_wire_resistance"] = zure::Object(leadWireResistance);
                                 root->clientManager->putGroup(group, "strain/configure", record);
                             });
}

// The digitizer operations of one property row and the facade's forms over them.
#define HALQ_STRAIN_BODIES(Name, Dsa, Number)                                                                          \
    int32_t Digitizer::get_##Name(Number& value) { return ReadGroupProperty(*root, group, Name##Row, value); }         \
    int32_t Digitizer::put_##Name(Number value) { return WriteGroupProperty(*root, group, Name##Row, value); }         \
    int32_t ImpDsaStrain::get_##Name(Dsa& value)                                                                       \
    {                                                                                                                  \
        return ForwardGet<Number>(value, [this](Number& number) { return Digitizer::get_##Name(number); });            \
    }                                                                                                                  \
    int32_t ImpDsaStrain::put_##Name(Dsa value) { return Digitizer::put_##Name(static_cast<Number>(value)); }

HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_BODIES)

#undef HALQ_STRAIN_BODIES

ImpDsaStrain::ImpDsaStrain(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerStrain(groupIndex, session)
{
    using Lib = LibDsaStrain;
#define HALQ_STRAIN_BIND(Name, Dsa, Number) Lib::Name = {this, &Lib::get_##Name, &Lib::put_##Name};
    HALQ_STRAIN_PROPERTIES(HALQ_STRAIN_BIND)
#undef HALQ_STRAIN_BIND
}

int32_t ImpDsaStrain::MeasureLeadWireResistance(double& value) { return Digitizer::MeasureLeadWireResistance(value); }
int32_t ImpDsaStrain::MeasureExcitationLevel(double& value) { return Digitizer::MeasureExcitationLevel(value); }
int32_t ImpDsaStrain::MeasureUnstrainedVoltage(double& value) { return Digitizer::MeasureUnstrainedVoltage(value); }
int32_t ImpDsaStrain::MeasureWiringResistance(double& value) { return Digitizer::MeasureWiringResistance(value); }
int32_t ImpDsaStrain::MeasureThermalEMFOffset(double& value) { return Digitizer::MeasureThermalEMFOffset(value); }

int32_t ImpDsaStrain::Configure(HalqDsaBridgeTypeEnum bridgeType, double gaugeFactor, double poissonRatio,
                                HalqDsaExcitationTypeEnum excitationType, double excitationLevel,
                                double unstrainedVoltage, double leadWireDesensitization, double leadWireResistance)
{
    return Digitizer::Configure(bridgeType, gaugeFactor, poissonRatio, excitationType, excitationLevel,
                                unstrainedVoltage, leadWireDesensitization, leadWireResistance);
}
