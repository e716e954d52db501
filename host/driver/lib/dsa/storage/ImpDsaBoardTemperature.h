#pragma once

// The modules' board temperature, "temperature" under "common/" of every card, reported in the
// units the user chose. The modules answer degrees Celsius; the units live in the driver only
// and keep their value across Close and Initialize.

#include <cstdint>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/temperature/HalqDsaTemperatureUnits.h"

class ImpHalqInherent;

// BoardTemperature: every module must answer the same real at "temperature"; it is converted by
// `units` (unknown units: Celsius). Units is stored unchanged, without a range check, and never
// sent; the facade's getter changes the caller's variable only when the read returned 0.
#define HALQ_BOARD_TEMPERATURE_MEMBERS(METHOD, PROPERTY, C)                                                        \
    PROPERTY(C, BoardTemperature, double, double, RO, BODY, ())                                                    \
    PROPERTY(C, Units, HalqDsaTemperatureUnitsEnum, HalqDsaTemperatureUnitsEnum, RW, OWN, ())

class LibDigitizerBoardTemperature {
public:
    LibDigitizerBoardTemperature() = default;
    virtual ~LibDigitizerBoardTemperature() = default;
    LibDigitizerBoardTemperature(const LibDigitizerBoardTemperature&) = delete;
    LibDigitizerBoardTemperature& operator=(const LibDigitizerBoardTemperature&) = delete;

    HALQ_MODEL_PURE(HALQ_BOARD_TEMPERATURE_MEMBERS, DIGITIZER)
};

class LibDsaBoardTemperature {
public:
    LibDsaBoardTemperature() = default;
    virtual ~LibDsaBoardTemperature() = default;
    LibDsaBoardTemperature(const LibDsaBoardTemperature&) = delete;
    LibDsaBoardTemperature& operator=(const LibDsaBoardTemperature&) = delete;

    HALQ_MODEL_PURE(HALQ_BOARD_TEMPERATURE_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_BOARD_TEMPERATURE_MEMBERS, DSA, LibDsaBoardTemperature)
};

// `group` is the client manager's common group, set by the root at each Initialize.
class ImpDigitizerBoardTemperature : public LibDigitizerBoardTemperature, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_BOARD_TEMPERATURE_MEMBERS, DIGITIZER)

    HalqDsaTemperatureUnitsEnum units = HalqDsaTemperatureUnitsCelsius;

protected:
    explicit ImpDigitizerBoardTemperature(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaBoardTemperature : public LibDsaBoardTemperature, public ImpDigitizerBoardTemperature {
public:
    explicit ImpDsaBoardTemperature(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_BOARD_TEMPERATURE_MEMBERS, ImpDigitizerBoardTemperature)
};
