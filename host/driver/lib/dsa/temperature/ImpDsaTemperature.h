#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/PropertyDelegate.h"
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

class LibDigitizerTemperatureRTD {
public:
    LibDigitizerTemperatureRTD() = default;
    virtual ~LibDigitizerTemperatureRTD() = default;
    LibDigitizerTemperatureRTD(const LibDigitizerTemperatureRTD&) = delete;
    LibDigitizerTemperatureRTD& operator=(const LibDigitizerTemperatureRTD&) = delete;

    virtual int32_t Configure(double alpha, double resistance) = 0;
    virtual int32_t get_Alpha(double& value) = 0;
    virtual int32_t put_Alpha(double value) = 0;
    virtual int32_t get_Resistance(double& value) = 0;
    virtual int32_t put_Resistance(double value) = 0;

    PropertyDelegate<LibDigitizerTemperatureRTD, double> Alpha;
    PropertyDelegate<LibDigitizerTemperatureRTD, double> Resistance;
};

class LibDsaTemperatureRTD {
public:
    LibDsaTemperatureRTD() = default;
    virtual ~LibDsaTemperatureRTD() = default;
    LibDsaTemperatureRTD(const LibDsaTemperatureRTD&) = delete;
    LibDsaTemperatureRTD& operator=(const LibDsaTemperatureRTD&) = delete;

    virtual int32_t Configure(double alpha, double resistance) = 0;
    virtual int32_t get_Alpha(double& value) = 0;
    virtual int32_t put_Alpha(double value) = 0;
    virtual int32_t get_Resistance(double& value) = 0;
    virtual int32_t put_Resistance(double value) = 0;

    PropertyDelegate<LibDsaTemperatureRTD, double> Alpha;
    PropertyDelegate<LibDsaTemperatureRTD, double> Resistance;
};

class ImpDigitizerTemperatureRTD : public LibDigitizerTemperatureRTD {
public:
    // One record {"alpha", "resistance"} to "temperature/rtd/configure"; the two value paths are
    // not written.
    int32_t Configure(double alpha, double resistance) override;
    int32_t get_Alpha(double& value) override;
    int32_t put_Alpha(double value) override;
    int32_t get_Resistance(double& value) override;
    int32_t put_Resistance(double value) override;

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerTemperatureRTD(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// Every operation forwards and answers for both interfaces.
class ImpDsaTemperatureRTD : public LibDsaTemperatureRTD, public ImpDigitizerTemperatureRTD {
public:
    ImpDsaTemperatureRTD(int32_t group, ImpHalqInherent* root);

    int32_t Configure(double alpha, double resistance) override;
    int32_t get_Alpha(double& value) override;
    int32_t put_Alpha(double value) override;
    int32_t get_Resistance(double& value) override;
    int32_t put_Resistance(double value) override;
};

// ---- Thermistor: its resistance at "temperature/thermistor/resistance" ----

class LibDigitizerTemperatureThermistor {
public:
    LibDigitizerTemperatureThermistor() = default;
    virtual ~LibDigitizerTemperatureThermistor() = default;
    LibDigitizerTemperatureThermistor(const LibDigitizerTemperatureThermistor&) = delete;
    LibDigitizerTemperatureThermistor& operator=(const LibDigitizerTemperatureThermistor&) = delete;

    virtual int32_t get_Resistance(double& value) = 0;
    virtual int32_t put_Resistance(double value) = 0;

    PropertyDelegate<LibDigitizerTemperatureThermistor, double> Resistance;
};

class LibDsaTemperatureThermistor {
public:
    LibDsaTemperatureThermistor() = default;
    virtual ~LibDsaTemperatureThermistor() = default;
    LibDsaTemperatureThermistor(const LibDsaTemperatureThermistor&) = delete;
    LibDsaTemperatureThermistor& operator=(const LibDsaTemperatureThermistor&) = delete;

    virtual int32_t get_Resistance(double& value) = 0;
    virtual int32_t put_Resistance(double value) = 0;

    PropertyDelegate<LibDsaTemperatureThermistor, double> Resistance;
};

class ImpDigitizerTemperatureThermistor : public LibDigitizerTemperatureThermistor {
public:
    int32_t get_Resistance(double& value) override;
    int32_t put_Resistance(double value) override;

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

    int32_t get_Resistance(double& value) override;
    int32_t put_Resistance(double value) override;
};

// ---- Thermocouple: type, reference junction, CJC under "temperature/thermocouple/" ----

class LibDigitizerTemperatureThermocouple {
public:
    LibDigitizerTemperatureThermocouple() = default;
    virtual ~LibDigitizerTemperatureThermocouple() = default;
    LibDigitizerTemperatureThermocouple(const LibDigitizerTemperatureThermocouple&) = delete;
    LibDigitizerTemperatureThermocouple& operator=(const LibDigitizerTemperatureThermocouple&) = delete;

    virtual int32_t Configure(DigitizerThermocoupleType type, double fixedRefJunction,
                              DigitizerRefJunctionType refJunctionType) = 0;
    virtual int32_t SetCustomCJCConversion(std::vector<double> conversion) = 0;
    virtual int32_t GetCustomCJCConversion(std::vector<double>& conversion) = 0;
    virtual int32_t get_FixedRefJunction(double& value) = 0;
    virtual int32_t put_FixedRefJunction(double value) = 0;
    virtual int32_t get_RefJunctionType(DigitizerRefJunctionType& value) = 0;
    virtual int32_t put_RefJunctionType(DigitizerRefJunctionType value) = 0;
    virtual int32_t get_Type(DigitizerThermocoupleType& value) = 0;
    virtual int32_t put_Type(DigitizerThermocoupleType value) = 0;
    virtual int32_t get_CJCReportingEnabled(bool& value) = 0;
    virtual int32_t put_CJCReportingEnabled(bool value) = 0;

    PropertyDelegate<LibDigitizerTemperatureThermocouple, double> FixedRefJunction;
    PropertyDelegate<LibDigitizerTemperatureThermocouple, DigitizerRefJunctionType> RefJunctionType;
    PropertyDelegate<LibDigitizerTemperatureThermocouple, DigitizerThermocoupleType> Type;
    PropertyDelegate<LibDigitizerTemperatureThermocouple, bool> CJCReportingEnabled;
};

class LibDsaTemperatureThermocouple {
public:
    LibDsaTemperatureThermocouple() = default;
    virtual ~LibDsaTemperatureThermocouple() = default;
    LibDsaTemperatureThermocouple(const LibDsaTemperatureThermocouple&) = delete;
    LibDsaTemperatureThermocouple& operator=(const LibDsaTemperatureThermocouple&) = delete;

    virtual int32_t Configure(HalqDsaThermocoupleTypeEnum type, double fixedRefJunction,
                              HalqDsaRefJunctionTypeEnum refJunctionType) = 0;
    virtual int32_t SetCustomCJCConversion(std::vector<double> conversion) = 0;
    virtual int32_t GetCustomCJCConversion(std::vector<double>& conversion) = 0;
    virtual int32_t get_FixedRefJunction(double& value) = 0;
    virtual int32_t put_FixedRefJunction(double value) = 0;
    virtual int32_t get_RefJunctionType(HalqDsaRefJunctionTypeEnum& value) = 0;
    virtual int32_t put_RefJunctionType(HalqDsaRefJunctionTypeEnum value) = 0;
    virtual int32_t get_Type(HalqDsaThermocoupleTypeEnum& value) = 0;
    virtual int32_t put_Type(HalqDsaThermocoupleTypeEnum value) = 0;
    virtual int32_t get_CJCReportingEnabled(bool& value) = 0;
    virtual int32_t put_CJCReportingEnabled(bool value) = 0;

    PropertyDelegate<LibDsaTemperatureThermocouple, double> FixedRefJunction;
    PropertyDelegate<LibDsaTemperatureThermocouple, HalqDsaRefJunctionTypeEnum> RefJunctionType;
    PropertyDelegate<LibDsaTemperatureThermocouple, HalqDsaThermocoupleTypeEnum> Type;
    PropertyDelegate<LibDsaTemperatureThermocouple, bool> CJCReportingEnabled;
};

class ImpDigitizerTemperatureThermocouple : public LibDigitizerTemperatureThermocouple {
public:
    // One record {"type", "fixed_ref_junction", "ref_junction_type"} to
    // "temperature/thermocouple/configure"; the arguments are logged under other names.
    int32_t Configure(DigitizerThermocoupleType type, double fixedRefJunction,
                      DigitizerRefJunctionType refJunctionType) override;
    // The coefficients as an array of reals; an empty list is written as the undefined value.
    int32_t SetCustomCJCConversion(std::vector<double> conversion) override;
    // The list changes only when the whole reply, an array of reals, was taken.
    int32_t GetCustomCJCConversion(std::vector<double>& conversion) override;
    int32_t get_FixedRefJunction(double& value) override;
    int32_t put_FixedRefJunction(double value) override;
    int32_t get_RefJunctionType(DigitizerRefJunctionType& value) override;
    int32_t put_RefJunctionType(DigitizerRefJunctionType value) override;
    int32_t get_Type(DigitizerThermocoupleType& value) override;
    int32_t put_Type(DigitizerThermocoupleType value) override;
    int32_t get_CJCReportingEnabled(bool& value) override;
    int32_t put_CJCReportingEnabled(bool value) override;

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

    int32_t Configure(HalqDsaThermocoupleTypeEnum type, double fixedRefJunction,
                      HalqDsaRefJunctionTypeEnum refJunctionType) override;
    using ImpDigitizerTemperatureThermocouple::Configure;
    int32_t SetCustomCJCConversion(std::vector<double> conversion) override;
    int32_t GetCustomCJCConversion(std::vector<double>& conversion) override;
    int32_t get_FixedRefJunction(double& value) override;
    int32_t put_FixedRefJunction(double value) override;
    // The enumerated getters change the caller's variable only when the read returned 0.
    int32_t get_RefJunctionType(HalqDsaRefJunctionTypeEnum& value) override;
    int32_t put_RefJunctionType(HalqDsaRefJunctionTypeEnum value) override;
    using ImpDigitizerTemperatureThermocouple::get_RefJunctionType;
    using ImpDigitizerTemperatureThermocouple::put_RefJunctionType;
    int32_t get_Type(HalqDsaThermocoupleTypeEnum& value) override;
    int32_t put_Type(HalqDsaThermocoupleTypeEnum value) override;
    using ImpDigitizerTemperatureThermocouple::get_Type;
    using ImpDigitizerTemperatureThermocouple::put_Type;
    int32_t get_CJCReportingEnabled(bool& value) override;
    int32_t put_CJCReportingEnabled(bool value) override;
};

// ---- The channel's temperature object ----

// Its sub-object pointers and delegates stay empty in every object this driver makes.
class LibDigitizerTemperature {
public:
    LibDigitizerTemperature() = default;
    virtual ~LibDigitizerTemperature() = default;
    LibDigitizerTemperature(const LibDigitizerTemperature&) = delete;
    LibDigitizerTemperature& operator=(const LibDigitizerTemperature&) = delete;

    virtual int32_t get_TransducerType(DigitizerTemperatureTransducerType& value) = 0;
    virtual int32_t put_TransducerType(DigitizerTemperatureTransducerType value) = 0;
    virtual int32_t get_Units(DigitizerTemperatureUnits& value) = 0;
    virtual int32_t put_Units(DigitizerTemperatureUnits value) = 0;

    LibDigitizerTemperatureRTD* RTD = nullptr;
    LibDigitizerTemperatureThermocouple* Thermocouple = nullptr;
    LibDigitizerTemperatureThermistor* Thermistor = nullptr;
    PropertyDelegate<LibDigitizerTemperature, DigitizerTemperatureTransducerType> TransducerType;
    PropertyDelegate<LibDigitizerTemperature, DigitizerTemperatureUnits> Units;
};

// The temperature object as the COM channel object reaches it: the two properties through the
// delegates, the sensor settings through the three owned objects.
class LibDsaTemperature {
public:
    LibDsaTemperature() = default;
    virtual ~LibDsaTemperature() = default;
    LibDsaTemperature(const LibDsaTemperature&) = delete;
    LibDsaTemperature& operator=(const LibDsaTemperature&) = delete;

    virtual int32_t get_TransducerType(HalqDsaTemperatureTransducerTypeEnum& value) = 0;
    virtual int32_t put_TransducerType(HalqDsaTemperatureTransducerTypeEnum value) = 0;
    virtual int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) = 0;
    virtual int32_t put_Units(HalqDsaTemperatureUnitsEnum value) = 0;

    LibDsaTemperatureRTD* RTD = nullptr;
    LibDsaTemperatureThermocouple* Thermocouple = nullptr;
    LibDsaTemperatureThermistor* Thermistor = nullptr;
    PropertyDelegate<LibDsaTemperature, HalqDsaTemperatureTransducerTypeEnum> TransducerType;
    PropertyDelegate<LibDsaTemperature, HalqDsaTemperatureUnitsEnum> Units;
};

class ImpDigitizerTemperature : public LibDigitizerTemperature {
public:
    // Deletes what its own sub-object members hold (nothing, in the objects this driver makes).
    ~ImpDigitizerTemperature() override;

    int32_t get_TransducerType(DigitizerTemperatureTransducerType& value) override;
    int32_t put_TransducerType(DigitizerTemperatureTransducerType value) override;
    int32_t get_Units(DigitizerTemperatureUnits& value) override;
    int32_t put_Units(DigitizerTemperatureUnits value) override;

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

    // The getters change the caller's variable only when the read returned 0.
    int32_t get_TransducerType(HalqDsaTemperatureTransducerTypeEnum& value) override;
    int32_t put_TransducerType(HalqDsaTemperatureTransducerTypeEnum value) override;
    int32_t get_Units(HalqDsaTemperatureUnitsEnum& value) override;
    int32_t put_Units(HalqDsaTemperatureUnitsEnum value) override;
    using ImpDigitizerTemperature::get_TransducerType;
    using ImpDigitizerTemperature::put_TransducerType;
    using ImpDigitizerTemperature::get_Units;
    using ImpDigitizerTemperature::put_Units;
};
