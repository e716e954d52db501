/*
 * Implements the temperature settings of one address group, split into RTD, thermistor and
 * thermocouple parts under a parent that creates and deletes them. Each part has two layers: an
 * ImpDigitizer class holding the operations, and an ImpDsa class that inherits it, binds the
 * LibDsa face and forwards to those operations. The Configure methods and the custom CJC
 * conversion are written by hand, while the other members come from the member lists through
 * macros. The parent hands its own group index and session pointer to each part, so the session
 * must still exist whenever an operation is called.
 */
#include "dsa/temperature/ImpDsaTemperature.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

constexpr GroupMethod<std::vector<double>> setCustomCJCConversion{
    "ImpDigitizerTemperatureThermocouple::SetCustomCJCConversion", "SetCustomCJCConversion",
    "temperature/thermocouple/custom_cjc_conversion"};

} // namespace

// ---- RTD ----

int32_t ImpDigitizerTemperatureRTD::Configure(double alpha, double resistance)
{
    // The lambda captures the arguments by reference, so it may run only while this call is in
    // progress. Both values go out in one record with a single putGroup, so no request carries a
    // new alpha without its resistance.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTemperatureRTD::Configure", "Configure",
                             {{"alpha", alpha}, {"resistance", resistance}}, [&] {
                                 zure::Object record;
                                 record["alpha"] = zure::Object(alpha);
                                 record["resistance"] = zure::Object(resistance);
                                 root->clientManager->putGroup(group, "temperature/rtd/configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_TEMPERATURE_RTD_MEMBERS, DIGITIZER, ImpDigitizerTemperatureRTD)

ImpDsaTemperatureRTD::ImpDsaTemperatureRTD(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureRTD(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_TEMPERATURE_RTD_MEMBERS, LibDsaTemperatureRTD)
}

HALQ_MODEL_FORWARDERS(HALQ_TEMPERATURE_RTD_MEMBERS, ImpDsaTemperatureRTD, ImpDigitizerTemperatureRTD)

// ---- Thermistor ----

HALQ_MODEL_ACCESSORS(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, DIGITIZER, ImpDigitizerTemperatureThermistor)

ImpDsaTemperatureThermistor::ImpDsaTemperatureThermistor(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureThermistor(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, LibDsaTemperatureThermistor)
}

HALQ_MODEL_FORWARDERS(HALQ_TEMPERATURE_THERMISTOR_MEMBERS, ImpDsaTemperatureThermistor,
                      ImpDigitizerTemperatureThermistor)

// ---- Thermocouple ----

int32_t ImpDigitizerTemperatureThermocouple::Configure(DigitizerThermocoupleType type, double fixedRefJunctionValue,
                                                       DigitizerRefJunctionType refJunctionTypeValue)
{
    // The argument names given here differ from the record keys below: fixed_reference_junction
    // here is fixed_ref_junction in the record, and thermocouple_type is type. The record keys are
    // what gets sent, so the two sets must not be merged.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerTemperatureThermocouple::Configure", "Configure",
                             {{"thermocouple_type", type},
                              {"fixed_reference_junction", fixedRefJunctionValue},
                              {"reference_junction_type", refJunctionTypeValue}},
                             [&] {
                                 zure::Object record;
                                 // Both enums are sent as their integer values, widened to long
                                 // long; renumbering an enumerator would change what is sent.
                                 record["type"] = zure::Object(static_cast<long long>(type));
                                 record["fixed_ref_junction"] = zure::Object(fixedRefJunctionValue);
                                 record["ref_junction_type"] =
                                     zure::Object(static_cast<long long>(refJunctionTypeValue));
                                 root->clientManager->putGroup(group, "temperature/thermocouple/configure", record);
                             });
}

int32_t ImpDigitizerTemperatureThermocouple::SetCustomCJCConversion(std::vector<double> conversion)
{
    // The list is passed twice, once as the payload and once as a named argument of the operation.
    return WriteGroupMethod(*root, group, setCustomCJCConversion, conversion, {{"conversion", conversion}});
}

HALQ_MODEL_ACCESSORS(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, DIGITIZER, ImpDigitizerTemperatureThermocouple)

ImpDsaTemperatureThermocouple::ImpDsaTemperatureThermocouple(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperatureThermocouple(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, LibDsaTemperatureThermocouple)
}

HALQ_MODEL_FORWARDERS(HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS, ImpDsaTemperatureThermocouple,
                      ImpDigitizerTemperatureThermocouple)

// ---- Temperature ----

ImpDigitizerTemperature::~ImpDigitizerTemperature()
{
    // These pointers are a separate set from those of LibDsaTemperature, to which the constructor
    // below assigns the parts it creates, so the two destructors do not release the same object.
    // Deleting null does nothing, but a pointer that is not null must be owned here.
    delete LibDigitizerTemperature::RTD;
    delete LibDigitizerTemperature::Thermocouple;
    delete LibDigitizerTemperature::Thermistor;
    LibDigitizerTemperature::RTD = nullptr;
    LibDigitizerTemperature::Thermocouple = nullptr;
    LibDigitizerTemperature::Thermistor = nullptr;
}

HALQ_MODEL_ACCESSORS(HALQ_TEMPERATURE_MEMBERS, DIGITIZER, ImpDigitizerTemperature)

ImpDsaTemperature::ImpDsaTemperature(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerTemperature(groupIndex, session)
{
    using Lib = LibDsaTemperature;
    // Made outside the try because there is nothing to release yet if this first allocation fails.
    Lib::RTD = new ImpDsaTemperatureRTD(groupIndex, session);
    try {
        // If the thermocouple part throws, its pointer has not been assigned, so the delete in the
        // handler needs it to have started as null. If the thermistor part throws, both earlier
        // parts are released.
        Lib::Thermocouple = new ImpDsaTemperatureThermocouple(groupIndex, session);
        Lib::Thermistor = new ImpDsaTemperatureThermistor(groupIndex, session);
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        delete Lib::Thermocouple;
        delete Lib::RTD;
        throw;
    }
    HALQ_MODEL_BIND(HALQ_TEMPERATURE_MEMBERS, LibDsaTemperature)
}

ImpDsaTemperature::~ImpDsaTemperature()
{
    using Lib = LibDsaTemperature;
    // Runs before the ImpDigitizerTemperature destructor. The parts hold the session pointer
    // without owning it, so deleting them leaves the session alone.
    delete Lib::RTD;
    delete Lib::Thermocouple;
    delete Lib::Thermistor;
    Lib::RTD = nullptr;
    Lib::Thermocouple = nullptr;
    Lib::Thermistor = nullptr;
}

HALQ_MODEL_FORWARDERS(HALQ_TEMPERATURE_MEMBERS, ImpDsaTemperature, ImpDigitizerTemperature)
