#pragma once

// The modules' board temperature, "temperature" under "common/" of every card, reported in the
// units the user chose. The modules answer degrees Celsius; the units live in the driver only
// and keep their value across Close and Initialize.

#include <cstdint>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/temperature/HalqDsaTemperatureUnits.h"

class ImpHalqInherent;

class LibDigitizerBoardTemperature {
public:
    LibDigitizerBoardTemperature() = default;
    virtual ~LibDigitizerBoardTemperature() = default;
    LibDigitizerBoardTemperature(const LibDigitizerBoardTemperature&) = delete;
    LibDigitizerBoardTemperature& operator=(const LibDigitizerBoardTemperature&) = delete;

    virtual int32_t get_BoardTemperature(double& value) = 0;
    virtual int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) = 0;
    virtual int32_t put_Units(HalqDsaTemperatureUnitsEnum value) = 0;
};

class LibDsaBoardTemperature {
public:
    LibDsaBoardTemperature() = default;
    virtual ~LibDsaBoardTemperature() = default;
    LibDsaBoardTemperature(const LibDsaBoardTemperature&) = delete;
    LibDsaBoardTemperature& operator=(const LibDsaBoardTemperature&) = delete;

    virtual int32_t get_BoardTemperature(double& value) = 0;
    virtual int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) = 0;
    virtual int32_t put_Units(HalqDsaTemperatureUnitsEnum value) = 0;

    PropertyDelegate<LibDsaBoardTemperature, double> BoardTemperature;
    PropertyDelegate<LibDsaBoardTemperature, HalqDsaTemperatureUnitsEnum> Units;
};

// `group` is the client manager's common group, set by the root at each Initialize.
class ImpDigitizerBoardTemperature : public LibDigitizerBoardTemperature, public ImpDsaCapability {
public:
    // Every module must answer the same real; it is converted by `units` (unknown units: Celsius).
    int32_t get_BoardTemperature(double& value) override;
    int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) override;
    // Stored unchanged, without a range check; never sent.
    int32_t put_Units(HalqDsaTemperatureUnitsEnum value) override;

    HalqDsaTemperatureUnitsEnum units = HalqDsaTemperatureUnitsCelsius;

protected:
    explicit ImpDigitizerBoardTemperature(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaBoardTemperature : public LibDsaBoardTemperature, public ImpDigitizerBoardTemperature {
public:
    explicit ImpDsaBoardTemperature(ImpHalqInherent* session);

    int32_t get_BoardTemperature(double& value) override;
    // The caller's variable changes only when the read returned 0.
    int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) override;
    int32_t put_Units(HalqDsaTemperatureUnitsEnum value) override;
};
