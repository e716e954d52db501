/*
 * Reads the temperature the modules share and converts it to the units held in the driver. The
 * digitizer class does the work inside RunModelOperation, and the facade class hands its calls on
 * to it. A write of the units changes only the member `units`, which the next temperature read
 * uses for its conversion.
 */
#include "dsa/storage/ImpDsaBoardTemperature.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"

namespace {

// 25 degrees Celsius gives 25 * 1.8 + 32 = 77 in Fahrenheit and 298.15 in Kelvin.
double Converted(double celsius, HalqDsaTemperatureUnitsEnum units)
{
    switch (units) {
    case HalqDsaTemperatureUnitsFahrenheit:
        return celsius * 1.8 + 32;
    case HalqDsaTemperatureUnitsKelvin:
        return celsius + 273.15;
    default:
        return celsius;
    }
}

} // namespace

int32_t ImpDigitizerBoardTemperature::get_BoardTemperature(double& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::get_BoardTemperature",
                             "BoardTemperature", [&] {
                                 // Reading into a local means `value` is written only after the
                                 // group read has returned, and then already converted.
                                 double celsius = 0;
                                 root->ReadGroupReal64(group, "temperature", celsius);
                                 value = Converted(celsius, units);
                             });
}

int32_t ImpDigitizerBoardTemperature::get_Units(HalqDsaTemperatureUnitsEnum& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::get_Units", "Units",
                             [&] { value = units; });
}

int32_t ImpDigitizerBoardTemperature::put_Units(HalqDsaTemperatureUnitsEnum value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::put_Units", "Units",
                             {{"val", static_cast<int32_t>(value)}}, [&] { units = value; });
}

ImpDsaBoardTemperature::ImpDsaBoardTemperature(ImpHalqInherent* session) : ImpDigitizerBoardTemperature(session)
{
    HALQ_MODEL_BIND(HALQ_BOARD_TEMPERATURE_MEMBERS, LibDsaBoardTemperature)
}

int32_t ImpDsaBoardTemperature::get_Units(HalqDsaTemperatureUnitsEnum& value)
{
    // The qualified call reaches the digitizer's getter; an unqualified one would enter this
    // override again.
    return ReadConverted<HalqDsaTemperatureUnitsEnum>(value, [&](HalqDsaTemperatureUnitsEnum& units) {
        return ImpDigitizerBoardTemperature::get_Units(units);
    });
}

int32_t ImpDsaBoardTemperature::put_Units(HalqDsaTemperatureUnitsEnum value)
{
    return ImpDigitizerBoardTemperature::put_Units(value);
}

HALQ_MODEL_FORWARDERS(HALQ_BOARD_TEMPERATURE_MEMBERS, ImpDsaBoardTemperature, ImpDigitizerBoardTemperature)
