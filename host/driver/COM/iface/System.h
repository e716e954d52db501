#pragma once

// The driver object's system interfaces: module synchronization, the per-module platform reports,
// board temperature, module time and self-test. Every member checks the connection. ListOfSources,
// Report and IsMaster answer a fixed value while simulating (the simulation table's fixed rows).

#include "COM/framework/MemberTables.h"
#include "dsa/temperature/HalqDsaTemperatureUnits.h"

#define HALQ_DSA_IHalqDsaSync(M)                                                      \
    M(SendSoftwareSync, (), ())                                                       \
    M(SendSoftwareSyncAtTime, (double Seconds, double Fraction), (Seconds, Fraction)) \
    M(AutoConfigure, (), ())                                                          \
    M(get_CoordinationLine, (BSTR* val), (val))                                       \
    M(put_CoordinationLine, (BSTR val), (val))                                        \
    M(get_IsSynchronized, (VARIANT_BOOL* val), (val))                                 \
    M(get_Line, (BSTR* val), (val))                                                   \
    M(put_Line, (BSTR val), (val))                                                    \
    M(get_ListOfSources, (BSTR* val), (val))
#define HALQ_CELLS_IHalqDsaSync(C)
HALQ_DSA_INTERFACE(IHalqDsaSync, IUnknown)

// Texts the model builds as JSON objects keyed by module slot.
#define HALQ_DSA_IHalqDsaPlatform(M)                      \
    M(get_SerialNumber, (BSTR* val), (val))               \
    M(get_Temperature, (BSTR* val), (val))                \
    M(get_InstrumentFirmwareRevision, (BSTR* val), (val)) \
    M(get_InstrumentManufacturer, (BSTR* val), (val))     \
    M(get_InstrumentModel, (BSTR* val), (val))
#define HALQ_CELLS_IHalqDsaPlatform(C)
HALQ_DSA_INTERFACE(IHalqDsaPlatform, IUnknown)

#define HALQ_DSA_IHalqDsaTemperature(M)                     \
    M(get_BoardTemperature, (double* val), (val))           \
    M(get_Units, (HalqDsaTemperatureUnitsEnum* val), (val)) \
    M(put_Units, (HalqDsaTemperatureUnitsEnum val), (val))
#define HALQ_CELLS_IHalqDsaTemperature(C)
HALQ_DSA_INTERFACE(IHalqDsaTemperature, IUnknown)

// GetSystemTime's two doubles are [in,out]: checked, never cleared, written only on success.
#define HALQ_DSA_IHalqDsaTime(M)                                                                   \
    M(GetSystemTime, (double* TimeSeconds, double* TimeFractional), (TimeSeconds, TimeFractional)) \
    M(get_IsSynchronized, (VARIANT_BOOL* val), (val))                                              \
    M(get_IsMaster, (VARIANT_BOOL* val), (val))
#define HALQ_CELLS_IHalqDsaTime(C)
HALQ_DSA_INTERFACE(IHalqDsaTime, IUnknown)

// GetStatus's two parameters are [in,out]: the message passed in is released when the new one is
// stored.
#define HALQ_DSA_IHalqDsaSelfTest(M)                               \
    M(Initiate, (), ())                                            \
    M(GetStatus, (LONG* Status, BSTR* Message), (Status, Message)) \
    M(get_Report, (BSTR* val), (val))
#define HALQ_CELLS_IHalqDsaSelfTest(C)
HALQ_DSA_INTERFACE(IHalqDsaSelfTest, IUnknown)

// The driver object's layers, and each interface's descriptors for tests.
HALQ_WRAPPERS(IHalqDsaSync)
HALQ_WRAPPERS(IHalqDsaPlatform)
HALQ_WRAPPERS(IHalqDsaTemperature)
HALQ_WRAPPERS(IHalqDsaTime)
HALQ_WRAPPERS(IHalqDsaSelfTest)
HALQ_DESCRIPTORS(IHalqDsaSync)
HALQ_DESCRIPTORS(IHalqDsaPlatform)
HALQ_DESCRIPTORS(IHalqDsaTemperature)
HALQ_DESCRIPTORS(IHalqDsaTime)
HALQ_DESCRIPTORS(IHalqDsaSelfTest)
