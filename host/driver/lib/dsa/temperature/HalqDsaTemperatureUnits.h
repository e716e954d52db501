#pragma once

#include <cstdint>

// The unit a temperature is reported in; the number travels unchanged to and from the modules.
enum HalqDsaTemperatureUnitsEnum : int32_t {
    HalqDsaTemperatureUnitsCelsius = 0,
    HalqDsaTemperatureUnitsFahrenheit = 1,
    HalqDsaTemperatureUnitsKelvin = 2,
};
