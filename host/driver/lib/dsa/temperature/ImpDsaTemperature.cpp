#include "dsa/temperature/ImpDsaTemperature.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

// The unsupported-path report of a property names the key at the end of its path (the RTD's and
// the thermistor's resistance alike); that of a method names the method.
constexpr GroupProperty<int32_t> transducerType{"ImpDigitizerTemperature::get_TransducerType",
                                                "ImpDigitizerTemperature::put_TransducerType", "transducer_type",
                                                "temperature/transducer_type"};
constexpr GroupProperty<int32_t> units{"ImpDigitizerTemperature::get_Units", "ImpDigitizerTemperature::put_Units",
                                       "units", "temperature/units"};

constexpr GroupProperty<double> rtdAlpha{"ImpDigitizerTemperatureRTD::get_Alpha",
                                         "ImpDigitizerTemperatureRTD::put_Alpha", "alpha", "temperature/rtd/alpha"};
constexpr GroupProperty<double> rtdResistance{"ImpDigitizerTemperatureRTD::get_Resistance",
                                              "ImpDigitizerTemperatureRTD::put_Resistance", "resistance",
                                              "temperature/rtd/resistance"};

constexpr GroupProperty<double> thermistorResistance{"ImpDigitizerTemperatureThermistor::get_Resistance",
                                                     "ImpDigitizerTemperatureThermistor::put_Resistance", "resistance",
                                                     "temperature/thermistor/resistance"};

constexpr GroupProperty<double> fixedRefJunction{"ImpDigitizerTemperatureThermocouple::get_FixedRefJunction",
                                                 "ImpDigitizerTemperatureThermocouple::put_FixedRefJunction",
                                                 "fixed_ref_junction", "temperature/thermocouple/fixed_ref_junction"};
constexpr GroupProperty<int32_t> refJunctionType{"ImpDigitizerTemperatureThermocouple::get_RefJunctionType",
                                                 "ImpDigitizerTemperatureThermocouple::put_RefJunctionType",
                                                 "ref_junction_type", "temperature/thermocouple/ref_junction_type"};
constexpr GroupProperty<int32_t> thermocoupleType{"ImpDigitizerTemperatureThermocouple::get_Type",
                                                  "ImpDigitizerTemperatureThermocouple::put_Type", "type",
                                                  "temperature/thermocouple/type"};
constexpr GroupProperty<bool> cjcReportingEnabled{"ImpDigitizerTemperatureThermocouple::get_CJCReportingEnabled",
                                                  "ImpDigitizerTemperatureThermocouple::put_CJCReportingEnabled",
                                                  "cjc_reporting_enabled",
                                                  "temperature/thermocouple/cjc_reporting_enabled"};
constexpr GroupMethod<std::vector<double>> setCustomCJCConversion{
    "ImpDigitizerTemperatureThermocouple::SetCustomCJCConversion", "SetCustomCJCConversion",
    "temperature/thermocouple/custom_cjc_conversion"};
constexpr GroupMethod<std::vector<double>> getCustomCJCConversion{
    "ImpDigitizerTemperatureThermocouple::GetCustomCJCConversion", "GetCustomCJCConversion",
    "temperature/thermocouple/custom_cjc_conversion"};

} // namespace

// ---- RTD ----

int32_t ImpDigitizerTemperatureRTD::Configure(double alpha, double resistance)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTemperatureRTD::Configure", "Configure",
                             {{"alpha", alpha}, {"resistance", resistance}}, [&] {
                                 zure::Object record;
                                 record["alpha"] = zure::Object(alpha);
                                 record["resistance"] = zure::Object(resistance);
                                 root->clientManager->putGroup(group, "temperature/rtd/configure", record);
                             });
}

int32_t ImpDigitizerTemperatureRTD::get_Alpha(double& value)
{
    return ReadGroupProperty(*root, group, rtdAlpha, value);
}
int32_t ImpDigitizerTemperatureRTD::put_Alpha(double value)
{
    return WriteGroupProperty(*root, group, rtdAlpha, value);
}
int32_t ImpDigitizerTemperatureRTD::get_Resistance(double& value)
{
    return ReadGroupProperty(*root, group, rtdResistance, value);
}
int32_t ImpDigitizerTemperatureRTD::put_Resistance(double value)
{
    return WriteGroupProperty(*root, group, rtdResistance, value);
}

ImpDsaTemperatureRTD::ImpDsaTemperatureRTD(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureRTD(groupIndex, session)
{
    using Lib = LibDsaTemperatureRTD;
    Lib::Alpha = {this, &Lib::get_Alpha, &Lib::put_Alpha};
    Lib::Resistance = {this, &Lib::get_Resistance, &Lib::put_Resistance};
}

int32_t ImpDsaTemperatureRTD::Configure(double alpha, double resistance)
{
    return ImpDigitizerTemperatureRTD::Configure(alpha, resistance);
}
int32_t ImpDsaTemperatureRTD::get_Alpha(double& value) { return ImpDigitizerTemperatureRTD::get_Alpha(value); }
int32_t ImpDsaTemperatureRTD::put_Alpha(double value) { return ImpDigitizerTemperatureRTD::put_Alpha(value); }
int32_t ImpDsaTemperatureRTD::get_Resistance(double& value)
{
    return ImpDigitizerTemperatureRTD::get_Resistance(value);
}
int32_t ImpDsaTemperatureRTD::put_Resistance(double value) { return ImpDigitizerTemperatureRTD::put_Resistance(value); }

// ---- Thermistor ----

int32_t ImpDigitizerTemperatureThermistor::get_Resistance(double& value)
{
    return ReadGroupProperty(*root, group, thermistorResistance, value);
}
int32_t ImpDigitizerTemperatureThermistor::put_Resistance(double value)
{
    return WriteGroupProperty(*root, group, thermistorResistance, value);
}

ImpDsaTemperatureThermistor::ImpDsaTemperatureThermistor(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureThermistor(groupIndex, session)
{
    using Lib = LibDsaTemperatureThermistor;
    Lib::Resistance = {this, &Lib::get_Resistance, &Lib::put_Resistance};
}

int32_t ImpDsaTemperatureThermistor::get_Resistance(double& value)
{
    return ImpDigitizerTemperatureThermistor::get_Resistance(value);
}
int32_t ImpDsaTemperatureThermistor::put_Resistance(double value)
{
    return ImpDigitizerTemperatureThermistor::put_Resistance(value);
}

// ---- Thermocouple ----

using Thermocouple = ImpDigitizerTemperatureThermocouple;

int32_t Thermocouple::Configure(DigitizerThermocoupleType type, double fixedRefJunctionValue,
                                DigitizerRefJunctionType refJunctionTypeValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTemperatureThermocouple::Configure", "Configure",
                             {{"thermocouple_type", type},
                              {"fixed_reference_junction", fixedRefJunctionValue},
                              {"reference_junction_type", refJunctionTypeValue}},
                             [&] {
                                 zure::Object record;
                                 record["type"] = zure::Object(static_cast<long long>(type));
                                 record["fixed_ref_junction"] = zure::Object(fixedRefJunctionValue);
                                 record["ref_junction_type"] =
                                     zure::Object(static_cast<long long>(refJunctionTypeValue));
                                 root->clientManager->putGroup(group, "temperature/thermocouple/configure", record);
                             });
}

int32_t Thermocouple::SetCustomCJCConversion(std::vector<double> conversion)
{
    return WriteGroupMethod(*root, group, setCustomCJCConversion, conversion, {{"conversion", conversion}});
}

int32_t Thermocouple::GetCustomCJCConversion(std::vector<double>& conversion)
{
    return ReadGroupMethod(*root, group, getCustomCJCConversion, conversion);
}

int32_t Thermocouple::get_FixedRefJunction(double& value)
{
    return ReadGroupProperty(*root, group, fixedRefJunction, value);
}
int32_t Thermocouple::put_FixedRefJunction(double value)
{
    return WriteGroupProperty(*root, group, fixedRefJunction, value);
}
int32_t Thermocouple::get_RefJunctionType(DigitizerRefJunctionType& value)
{
    return ReadGroupProperty(*root, group, refJunctionType, value);
}
int32_t Thermocouple::put_RefJunctionType(DigitizerRefJunctionType value)
{
    return WriteGroupProperty(*root, group, refJunctionType, value);
}
int32_t Thermocouple::get_Type(DigitizerThermocoupleType& value)
{
    return ReadGroupProperty(*root, group, thermocoupleType, value);
}
int32_t Thermocouple::put_Type(DigitizerThermocoupleType value)
{
    return WriteGroupProperty(*root, group, thermocoupleType, value);
}
int32_t Thermocouple::get_CJCReportingEnabled(bool& value)
{
    return ReadGroupProperty(*root, group, cjcReportingEnabled, value);
}
int32_t Thermocouple::put_CJCReportingEnabled(bool value)
{
    return WriteGroupProperty(*root, group, cjcReportingEnabled, value);
}

ImpDsaTemperatureThermocouple::ImpDsaTemperatureThermocouple(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureThermocouple(groupIndex, session)
{
    using Lib = LibDsaTemperatureThermocouple;
    Lib::FixedRefJunction = {this, &Lib::get_FixedRefJunction, &Lib::put_FixedRefJunction};
    Lib::RefJunctionType = {this, &Lib::get_RefJunctionType, &Lib::put_RefJunctionType};
    Lib::Type = {this, &Lib::get_Type, &Lib::put_Type};
    Lib::CJCReportingEnabled = {this, &Lib::get_CJCReportingEnabled, &Lib::put_CJCReportingEnabled};
}

int32_t ImpDsaTemperatureThermocouple::Configure(HalqDsaThermocoupleTypeEnum type, double fixedRefJunctionValue,
                                                 HalqDsaRefJunctionTypeEnum refJunctionTypeValue)
{
    return Thermocouple::Configure(type, fixedRefJunctionValue, refJunctionTypeValue);
}
int32_t ImpDsaTemperatureThermocouple::SetCustomCJCConversion(std::vector<double> conversion)
{
    return Thermocouple::SetCustomCJCConversion(std::move(conversion));
}
int32_t ImpDsaTemperatureThermocouple::GetCustomCJCConversion(std::vector<double>& conversion)
{
    return Thermocouple::GetCustomCJCConversion(conversion);
}
int32_t ImpDsaTemperatureThermocouple::get_FixedRefJunction(double& value)
{
    return Thermocouple::get_FixedRefJunction(value);
}
int32_t ImpDsaTemperatureThermocouple::put_FixedRefJunction(double value)
{
    return Thermocouple::put_FixedRefJunction(value);
}
int32_t ImpDsaTemperatureThermocouple::get_RefJunctionType(HalqDsaRefJunctionTypeEnum& value)
{
    return ReadConverted<DigitizerRefJunctionType>(
        value, [this](auto& number) { return Thermocouple::get_RefJunctionType(number); });
}
int32_t ImpDsaTemperatureThermocouple::put_RefJunctionType(HalqDsaRefJunctionTypeEnum value)
{
    return Thermocouple::put_RefJunctionType(value);
}
int32_t ImpDsaTemperatureThermocouple::get_Type(HalqDsaThermocoupleTypeEnum& value)
{
    return ReadConverted<DigitizerThermocoupleType>(value,
                                                    [this](auto& number) { return Thermocouple::get_Type(number); });
}
int32_t ImpDsaTemperatureThermocouple::put_Type(HalqDsaThermocoupleTypeEnum value)
{
    return Thermocouple::put_Type(value);
}
int32_t ImpDsaTemperatureThermocouple::get_CJCReportingEnabled(bool& value)
{
    return Thermocouple::get_CJCReportingEnabled(value);
}
int32_t ImpDsaTemperatureThermocouple::put_CJCReportingEnabled(bool value)
{
    return Thermocouple::put_CJCReportingEnabled(value);
}

// ---- Temperature ----

ImpDigitizerTemperature::~ImpDigitizerTemperature()
{
    delete LibDigitizerTemperature::RTD;
    delete LibDigitizerTemperature::Thermocouple;
    delete LibDigitizerTemperature::Thermistor;
    LibDigitizerTemperature::RTD = nullptr;
    LibDigitizerTemperature::Thermocouple = nullptr;
    LibDigitizerTemperature::Thermistor = nullptr;
}

int32_t ImpDigitizerTemperature::get_TransducerType(DigitizerTemperatureTransducerType& value)
{
    return ReadGroupProperty(*root, group, transducerType, value);
}
int32_t ImpDigitizerTemperature::put_TransducerType(DigitizerTemperatureTransducerType value)
{
    return WriteGroupProperty(*root, group, transducerType, value);
}
int32_t ImpDigitizerTemperature::get_Units(DigitizerTemperatureUnits& value)
{
    return ReadGroupProperty(*root, group, units, value);
}
int32_t ImpDigitizerTemperature::put_Units(DigitizerTemperatureUnits value)
{
    return WriteGroupProperty(*root, group, units, value);
}

ImpDsaTemperature::ImpDsaTemperature(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperature(groupIndex, session)
{
    using Lib = LibDsaTemperature;
    Lib::RTD = new ImpDsaTemperatureRTD(groupIndex, session);
    try {
        Lib::Thermocouple = new ImpDsaTemperatureThermocouple(groupIndex, session);
        Lib::Thermistor = new ImpDsaTemperatureThermistor(groupIndex, session);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        delete Lib::Thermocouple;
        delete Lib::RTD;
        throw;
    }
    Lib::TransducerType = {this, &Lib::get_TransducerType, &Lib::put_TransducerType};
    Lib::Units = {this, &Lib::get_Units, &Lib::put_Units};
}

ImpDsaTemperature::~ImpDsaTemperature()
{
    using Lib = LibDsaTemperature;
    delete Lib::RTD;
    delete Lib::Thermocouple;
    delete Lib::Thermistor;
    Lib::RTD = nullptr;
    Lib::Thermocouple = nullptr;
    Lib::Thermistor = nullptr;
}

int32_t ImpDsaTemperature::get_TransducerType(HalqDsaTemperatureTransducerTypeEnum& value)
{
    return ReadConverted<DigitizerTemperatureTransducerType>(
        value, [this](auto& number) { return ImpDigitizerTemperature::get_TransducerType(number); });
}
int32_t ImpDsaTemperature::put_TransducerType(HalqDsaTemperatureTransducerTypeEnum value)
{
    return ImpDigitizerTemperature::put_TransducerType(value);
}
int32_t ImpDsaTemperature::get_Units(HalqDsaTemperatureUnitsEnum& value)
{
    return ReadConverted<DigitizerTemperatureUnits>(
        value, [this](auto& number) { return ImpDigitizerTemperature::get_Units(number); });
}
int32_t ImpDsaTemperature::put_Units(HalqDsaTemperatureUnitsEnum value)
{
    return ImpDigitizerTemperature::put_Units(value);
}
