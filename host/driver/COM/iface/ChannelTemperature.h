/*
 * Declares five COM interfaces from macro tables, then expands their wrappers and descriptors from
 * the same tables. A row gives a member's name, its parameter list and the bare argument names,
 * and the HALQ_CELLS_ list beside a table names the members that depart from the default handling.
 * A client reaches the sensor settings through IHalqDsaChannelTemperature, whose getters return
 * the RTD, thermocouple and thermistor interfaces, while the transducer conversion stands in an
 * interface of its own.
 */
#pragma once

// The analog channel's temperature interfaces (the sensor kind and units, with one interface per
// sensor) and its transducer conversion. Values pass unchanged; the coefficient arrays are doubles
// (VT_R8). Units and CJCReportingEnabled answer from each object's own store while simulating.

#include "COM/framework/MemberTables.h"
#include "dsa/temperature/ImpDsaTemperature.h"

// The parentheses make a parameter list one macro argument despite its commas, and the third group
// repeats the names in the same order so that a call can be forwarded. Row order is vtable order:
// after IUnknown's slots 0 to 2, Configure is slot 3 and put_Resistance slot 7.
#define HALQ_DSA_IHalqDsaChannelTemperatureRTD(M)                              \
    M(Configure, (double Alpha, double Resistance), (Alpha, Resistance))      \
    M(get_Alpha, (double* val), (val))                                        \
    M(put_Alpha, (double val), (val))                                         \
    M(get_Resistance, (double* val), (val))                                   \
    M(put_Resistance, (double val), (val))
// Empty, as no member here needs special handling, but still defined so that expanding it by name
// yields nothing.
#define HALQ_CELLS_IHalqDsaChannelTemperatureRTD(C)
// The count that follows catches an added or dropped row, but two swapped rows still make 5 and
// would move slots under clients already built.
HALQ_DSA_INTERFACE(IHalqDsaChannelTemperatureRTD, IUnknown)
static_assert(IHalqDsaChannelTemperatureRTD::kOwnMembers == 5);

#define HALQ_DSA_IHalqDsaChannelTemperatureThermocouple(M)                                                     \
    M(Configure, (HalqDsaThermocoupleTypeEnum Type, double FixedRefJunction, HalqDsaRefJunctionTypeEnum RefJunctionType), \
      (Type, FixedRefJunction, RefJunctionType))                                                               \
    M(GetCustomCJCConversion, (SAFEARRAY** Conversion), (Conversion))                                         \
    M(SetCustomCJCConversion, (SAFEARRAY** Conversion), (Conversion))                                         \
    M(get_FixedRefJunction, (double* val), (val))                                                             \
    M(put_FixedRefJunction, (double val), (val))                                                              \
    M(get_RefJunctionType, (HalqDsaRefJunctionTypeEnum* val), (val))                                          \
    M(put_RefJunctionType, (HalqDsaRefJunctionTypeEnum val), (val))                                           \
    M(get_Type, (HalqDsaThermocoupleTypeEnum* val), (val))                                                    \
    M(put_Type, (HalqDsaThermocoupleTypeEnum val), (val))                                                     \
    M(get_CJCReportingEnabled, (VARIANT_BOOL* val), (val))                                                    \
    M(put_CJCReportingEnabled, (VARIANT_BOOL val), (val))
// Get and Set share the parameter type SAFEARRAY**, so the type alone cannot tell an input from a
// result; this cell marks Set's array as the input.
#define HALQ_CELLS_IHalqDsaChannelTemperatureThermocouple(C) C(SetCustomCJCConversion, IN_ARRAY(Conversion))
HALQ_DSA_INTERFACE(IHalqDsaChannelTemperatureThermocouple, IUnknown)
static_assert(IHalqDsaChannelTemperatureThermocouple::kOwnMembers == 11);

#define HALQ_DSA_IHalqDsaChannelTemperatureThermistor(M) \
    M(get_Resistance, (double* val), (val))              \
    M(put_Resistance, (double val), (val))
#define HALQ_CELLS_IHalqDsaChannelTemperatureThermistor(C)
HALQ_DSA_INTERFACE(IHalqDsaChannelTemperatureThermistor, IUnknown)
static_assert(IHalqDsaChannelTemperatureThermistor::kOwnMembers == 2);

// The three sensor getters navigate to interfaces of the same object.
#define HALQ_DSA_IHalqDsaChannelTemperature(M)                                   \
    M(get_TransducerType, (HalqDsaTemperatureTransducerTypeEnum* val), (val))    \
    M(put_TransducerType, (HalqDsaTemperatureTransducerTypeEnum val), (val))     \
    M(get_RTD, (IHalqDsaChannelTemperatureRTD** val), (val))                     \
    M(get_Thermocouple, (IHalqDsaChannelTemperatureThermocouple** val), (val))   \
    M(get_Thermistor, (IHalqDsaChannelTemperatureThermistor** val), (val))       \
    M(get_Units, (HalqDsaTemperatureUnitsEnum* val), (val))                      \
    M(put_Units, (HalqDsaTemperatureUnitsEnum val), (val))
#define HALQ_CELLS_IHalqDsaChannelTemperature(C)
// The three sensor interfaces must be declared above this point, since the getter rows name them
// and no forward declarations stand in for them here.
HALQ_DSA_INTERFACE(IHalqDsaChannelTemperature, IUnknown)
static_assert(IHalqDsaChannelTemperature::kOwnMembers == 7);

#define HALQ_DSA_IHalqDsaChannelTransducer(M)                     \
    M(GetConversion, (SAFEARRAY** Conversion), (Conversion))      \
    M(SetConversion, (SAFEARRAY** Conversion), (Conversion))      \
    M(get_UpperLimit, (double* val), (val))                       \
    M(put_UpperLimit, (double val), (val))                        \
    M(get_LowerLimit, (double* val), (val))                       \
    M(put_LowerLimit, (double val), (val))
#define HALQ_CELLS_IHalqDsaChannelTransducer(C) C(SetConversion, IN_ARRAY(Conversion))
HALQ_DSA_INTERFACE(IHalqDsaChannelTransducer, IUnknown)
static_assert(IHalqDsaChannelTransducer::kOwnMembers == 6);

// Each of the five interfaces is expanded once as wrappers and once as descriptors, so a new table
// needs a line in both groups.
HALQ_WRAPPERS(IHalqDsaChannelTemperatureRTD)
HALQ_WRAPPERS(IHalqDsaChannelTemperatureThermocouple)
HALQ_WRAPPERS(IHalqDsaChannelTemperatureThermistor)
HALQ_WRAPPERS(IHalqDsaChannelTemperature)
HALQ_WRAPPERS(IHalqDsaChannelTransducer)
HALQ_DESCRIPTORS(IHalqDsaChannelTemperatureRTD)
HALQ_DESCRIPTORS(IHalqDsaChannelTemperatureThermocouple)
HALQ_DESCRIPTORS(IHalqDsaChannelTemperatureThermistor)
HALQ_DESCRIPTORS(IHalqDsaChannelTemperature)
HALQ_DESCRIPTORS(IHalqDsaChannelTransducer)
