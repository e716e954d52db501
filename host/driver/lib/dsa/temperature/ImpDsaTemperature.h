#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"
#include "dsa/temperature/HalqDsaTemperatureUnits.h"

class ImpHalqInherent;

// Which sensor the channel measures temperature with; the 3-wire RTD is 1000, not 4.
enum HalqDsaTemperatureTransducerTypeEnum : int32_t {
    HalqDsaTemperatureTransducerTypeThermocouple = 0,
    HalqDsaTemperatureTransducerTypeThermistor = 1,
    HalqDsaTemperatureTransducerType2WireRTD = 2,
    HalqDsaTemperatureTransducerType4WireRTD = 3,
    HalqDsaTemperatureTransducerType3WireRTD = 1000,
};

enum HalqDsaThermocoupleTypeEnum : int32_t {
    HalqDsaThermocoupleTypeB = 0,
    HalqDsaThermocoupleTypeC = 1,
    HalqDsaThermocoupleTypeD = 2,
    HalqDsaThermocoupleTypeE = 3,
    HalqDsaThermocoupleTypeG = 4,
    HalqDsaThermocoupleTypeJ = 5,
    HalqDsaThermocoupleTypeK = 6,
    HalqDsaThermocoupleTypeN = 7,
    HalqDsaThermocoupleTypeR = 8,
    HalqDsaThermocoupleTypeS = 9,
    HalqDsaThermocoupleTypeT = 10,
    HalqDsaThermocoupleTypeU = 11,
    HalqDsaThermocoupleTypeV = 12,
    HalqDsaThermocoupleTypeCustom = 1000,
};

enum HalqDsaRefJunctionTypeEnum : int32_t {
    HalqDsaRefJunctionTypeInternal = 1000,
    HalqDsaRefJunctionTypeFixed = 1001,
};

// The digitizer layer's values of the four enumerations: the same numbers as plain 32-bit values.
using DigitizerTemperatureTransducerType = int32_t;
using DigitizerTemperatureUnits = int32_t;
using DigitizerThermocoupleType = int32_t;
using DigitizerRefJunctionType = int32_t;

// ---- RTD: alpha and R0 under "temperature/rtd/" ----

// Configure writes one record {"alpha", "resistance"} to "temperature/rtd/configure"; the two value
// paths are not written. The properties' not-supported report names the key.
#define HALQ_TEMPERATURE_RTD_MEMBERS(METHOD, PROPERTY, C)                                                          \
    METHOD(C, Configure, ((double, alpha))((double, resistance)), BODY, ())                                        \
    PROPERTY(C, Alpha, double, double, RW, GROUP, ("temperature/rtd/alpha", model::Key))                           \
    PROPERTY(C, Resistance, double, double, RW, GROUP, ("temperature/rtd/resistance", model::Key))

class LibDigitizerTemperatureRTD {
public:
    LibDigitizerTemperatureRTD() = default;
    virtual ~LibDigitizerTemperatureRTD() = default;
    LibDigitizerTemperatureRTD(const LibDigitizerTemperatureRTD&) = delete;
    LibDigitizerTemperatureRTD& operator=(const LibDigitizerTemperatureRTD&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_RTD_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_RTD_MEMBERS, DIGITIZER, LibDigitizerTemperatureRTD)
};

class LibDsaTemperatureRTD {
public:
    LibDsaTemperatureRTD() = default;
    virtual ~LibDsaTemperatureRTD() = default;
    LibDsaTemperatureRTD(const LibDsaTemperatureRTD&) = delete;
    LibDsaTemperatureRTD& operator=(const LibDsaTemperatureRTD&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_RTD_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_RTD_MEMBERS, DSA, LibDsaTemperatureRTD)
};

class ImpDigitizerTemperatureRTD : public LibDigitizerTemperatureRTD {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TEMPERATURE_RTD_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTemperatureRTD(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// Every operation forwards and answers for both interfaces.
class ImpDsaTemperatureRTD : public LibDsaTemperatureRTD, public ImpDigitizerTemperatureRTD {
public:
    ImpDsaTemperatureRTD(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_TEMPERATURE_RTD_MEMBERS, ImpDigitizerTemperatureRTD)
};

// ---- Thermistor: its resistance at "temperature/thermistor/resistance" ----

// The resistance's not-supported report names the key.
#define HALQ_TEMPERATURE_THERMISTOR_MEMBERS(METHOD, PROPERTY, C)                                                   \
    PROPERTY(C, Resistance, double, double, RW, GROUP, ("temperature/thermistor/resistance", model::Key))

class LibDigitizerTemperatureThermistor {
public:
    LibDigitizerTemperatureThermistor() = default;
    virtual ~LibDigitizerTemperatureThermistor() = default;
    LibDigitizerTemperatureThermistor(const LibDigitizerTemperatureThermistor&) = delete;
    LibDigitizerTemperatureThermistor& operator=(const LibDigitizerTemperatureThermistor&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DIGITIZER, LibDigitizerTemperatureThermistor)
};

class LibDsaTemperatureThermistor {
public:
    LibDsaTemperatureThermistor() = default;
    virtual ~LibDsaTemperatureThermistor() = default;
    LibDsaTemperatureThermistor(const LibDsaTemperatureThermistor&) = delete;
    LibDsaTemperatureThermistor& operator=(const LibDsaTemperatureThermistor&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DSA, LibDsaTemperatureThermistor)
};

class ImpDigitizerTemperatureThermistor : public LibDigitizerTemperatureThermistor {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTemperatureThermistor(int32_t groupIndex, ImpHalqInherent* session)
        : group(groupIndex), root(session)
    {
    }
};

class ImpDsaTemperatureThermistor : public LibDsaTemperatureThermistor, public ImpDigitizerTemperatureThermistor {
public:
    ImpDsaTemperatureThermistor(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, ImpDigitizerTemperatureThermistor)
};

// ---- Thermocouple: type, reference junction, CJC under "temperature/thermocouple/" ----

// Configure writes one record {"type", "fixed_ref_junction", "ref_junction_type"} to
// "temperature/thermocouple/configure", its arguments logged under other names. The coefficients
// of SetCustomCJCConversion travel as an array of reals, an empty list as the undefined value;
// GetCustomCJCConversion's list changes only when the whole reply, an array of reals, was taken.
// The properties' not-supported report names the key; the facade's enumerated getters change the
// caller's variable only when the read returned 0.
#define HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS(METHOD, PROPERTY, C)                                                 \
    METHOD(C, Configure,                                                                                           \
           ((HalqDsaThermocoupleTypeEnum, DigitizerThermocoupleType, type))((double, fixedRefJunction))(            \
               (HalqDsaRefJunctionTypeEnum, DigitizerRefJunctionType, refJunctionType)),                           \
           BODY, ())                                                                                               \
    METHOD(C, SetCustomCJCConversion, ((std::vector<double>, conversion)), BODY, ())                               \
    METHOD(C, GetCustomCJCConversion, ((std::vector<double>&, conversion)), READ,                                  \
           ("temperature/thermocouple/custom_cjc_conversion"))                                                     \
    PROPERTY(C, FixedRefJunction, double, double, RW, GROUP,                                                       \
             ("temperature/thermocouple/fixed_ref_junction", model::Key))                                          \
    PROPERTY(C, RefJunctionType, HalqDsaRefJunctionTypeEnum, DigitizerRefJunctionType, RW, GROUP,                  \
             ("temperature/thermocouple/ref_junction_type", model::Key))                                           \
    PROPERTY(C, Type, HalqDsaThermocoupleTypeEnum, DigitizerThermocoupleType, RW, GROUP,                           \
             ("temperature/thermocouple/type", model::Key))                                                        \
    PROPERTY(C, CJCReportingEnabled, bool, bool, RW, GROUP,                                                        \
             ("temperature/thermocouple/cjc_reporting_enabled", model::Key))

class LibDigitizerTemperatureThermocouple {
public:
    LibDigitizerTemperatureThermocouple() = default;
    virtual ~LibDigitizerTemperatureThermocouple() = default;
    LibDigitizerTemperatureThermocouple(const LibDigitizerTemperatureThermocouple&) = delete;
    LibDigitizerTemperatureThermocouple& operator=(const LibDigitizerTemperatureThermocouple&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DIGITIZER, LibDigitizerTemperatureThermocouple)
};

class LibDsaTemperatureThermocouple {
public:
    LibDsaTemperatureThermocouple() = default;
    virtual ~LibDsaTemperatureThermocouple() = default;
    LibDsaTemperatureThermocouple(const LibDsaTemperatureThermocouple&) = delete;
    LibDsaTemperatureThermocouple& operator=(const LibDsaTemperatureThermocouple&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DSA, LibDsaTemperatureThermocouple)
};

class ImpDigitizerTemperatureThermocouple : public LibDigitizerTemperatureThermocouple {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTemperatureThermocouple(int32_t groupIndex, ImpHalqInherent* session)
        : group(groupIndex), root(session)
    {
    }
};

// Forwards; the operations of equal signature answer both interfaces, Configure and the
// enumeration pairs of LibDigitizerTemperatureThermocouple reach the digitizer part directly.
class ImpDsaTemperatureThermocouple : public LibDsaTemperatureThermocouple,
                                      public ImpDigitizerTemperatureThermocouple {
public:
    ImpDsaTemperatureThermocouple(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_FACADE(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, ImpDigitizerTemperatureThermocouple)
};

// ---- The channel's temperature object ----

// The properties' not-supported report names the key; the facade's getters change the caller's
// variable only when the read returned 0.
#define HALQ_TEMPERATURE_MEMBERS(METHOD, PROPERTY, C)                                                              \
    PROPERTY(C, TransducerType, HalqDsaTemperatureTransducerTypeEnum, DigitizerTemperatureTransducerType, RW,      \
             GROUP, ("temperature/transducer_type", model::Key))                                                   \
    PROPERTY(C, Units, HalqDsaTemperatureUnitsEnum, DigitizerTemperatureUnits, RW, GROUP,                          \
             ("temperature/units", model::Key))

// Its sub-object pointers and delegates stay empty in every object this driver makes.
class LibDigitizerTemperature {
public:
    LibDigitizerTemperature() = default;
    virtual ~LibDigitizerTemperature() = default;
    LibDigitizerTemperature(const LibDigitizerTemperature&) = delete;
    LibDigitizerTemperature& operator=(const LibDigitizerTemperature&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_MEMBERS, DIGITIZER)

    LibDigitizerTemperatureRTD* RTD = nullptr;
    LibDigitizerTemperatureThermocouple* Thermocouple = nullptr;
    LibDigitizerTemperatureThermistor* Thermistor = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_MEMBERS, DIGITIZER, LibDigitizerTemperature)
};

// The temperature object as the COM channel object reaches it: the two properties through the
// delegates, the sensor settings through the three owned objects.
class LibDsaTemperature {
public:
    LibDsaTemperature() = default;
    virtual ~LibDsaTemperature() = default;
    LibDsaTemperature(const LibDsaTemperature&) = delete;
    LibDsaTemperature& operator=(const LibDsaTemperature&) = delete;

    HALQ_MODEL_PURE(HALQ_TEMPERATURE_MEMBERS, DSA)

    LibDsaTemperatureRTD* RTD = nullptr;
    LibDsaTemperatureThermocouple* Thermocouple = nullptr;
    LibDsaTemperatureThermistor* Thermistor = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_TEMPERATURE_MEMBERS, DSA, LibDsaTemperature)
};

class ImpDigitizerTemperature : public LibDigitizerTemperature {
public:
    // Deletes what its own sub-object members hold (nothing, in the objects this driver makes).
    ~ImpDigitizerTemperature() override;

    HALQ_MODEL_OVERRIDES(HALQ_TEMPERATURE_MEMBERS, DIGITIZER)

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTemperature(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's temperature object. The channel makes it first of its sub-objects, with its own
// address group and the root; it makes and owns the RTD, thermocouple and thermistor objects.
class ImpDsaTemperature : public LibDsaTemperature, public ImpDigitizerTemperature {
public:
    ImpDsaTemperature(int32_t group, ImpHalqInherent* root);
    // Deletes the RTD, thermocouple and thermistor objects, in this order.
    ~ImpDsaTemperature() override;

    HALQ_MODEL_FACADE(HALQ_TEMPERATURE_MEMBERS, ImpDigitizerTemperature)
};
