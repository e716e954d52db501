#pragma once

// The simulation value store: while Simulate is on, the entries of the properties listed here
// answer from the object's own attribute cache instead of the implementation. A put keeps the value
// unchecked; a get returns the last value put, or the property's default when nothing was put or
// the cache was invalidated since. Keys are the properties' dotted names.

#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

#include "COM/framework/Node.h"

enum class SimulatedKind { Int64, Int32, Double, Boolean, Text, Enum };

struct SimulatedProperty {
    std::string_view key;
    SimulatedKind kind;
    // The default of a number, a boolean (VARIANT_TRUE as -1) or an enumeration; texts default to
    // the empty text.
    double defaultValue;
    // Read-only properties answer their default without a store entry.
    bool fixed = false;
};

// The properties the store serves; each kind is the C++ type of its getter's value, which the
// member tables check row by row when they expand.
inline constexpr SimulatedProperty kProperties[] = {
    {"IHalqDsaStreamingData.MemoryLimitEx", SimulatedKind::Int64, 0},
    {"IHalqDsaMeasurementSampling.DownsamplingFactor", SimulatedKind::Int32, 0},
    {"IHalqDsaMeasurementSampling.FilterType", SimulatedKind::Enum, 1000},
    {"IHalqDsaMeasurementSampling.GroupDelay", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationAmplitude", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationFrequency", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ExcitationType", SimulatedKind::Enum, 1000},
    {"IHalqDsaChannelStrain.OhmGaugeResistance", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaChannelStrain.ShortCircuitTestEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaChannelStrain.RemoteExcitationSenseEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaChannelStrain.ShuntResistance", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.CompletionResistance", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ExcitationSlewRate", SimulatedKind::Enum, 1000},
    {"IHalqDsaChannelStrain.ExcitationPin", SimulatedKind::Int32, 0},
    {"IHalqDsaChannelStrain.ThermalEMFOffset", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.ThermalEMFOffsetMeasurementPeriod", SimulatedKind::Double, 0},
    {"IHalqDsaChannelStrain.RemoteShuntEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaChannelTemperature.Units", SimulatedKind::Enum, 0},
    {"IHalqDsaChannelTemperatureThermocouple.CJCReportingEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaChannelSampling.DownsamplingFactor", SimulatedKind::Int32, 0},
    {"IHalqDsaChannelSampling.FilterType", SimulatedKind::Enum, 1000},
    {"IHalqDsaChannelSampling.GroupDelay", SimulatedKind::Double, 0},
    {"IHalqDsaDacChannel.ShutdownRampRate", SimulatedKind::Enum, 1000},
    {"IHalqDsaDacChannelSampling.Prescaler", SimulatedKind::Int32, 0},
    {"IHalqDsaTachChannelFIFO.StreamingEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaDioChannel.ReportingEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaDioChannelSampling.Prescaler", SimulatedKind::Int32, 0},
    {"IHalqDsaInternalReference.Enabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaInternalReference.OutputEnabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaInternalReference.Amplitude", SimulatedKind::Double, 0},
    {"IHalqDsaInternalReference.Frequency", SimulatedKind::Double, 0},
    {"IHalqDsaDevice.Enabled", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaDevice.Filename", SimulatedKind::Text, 0},
    {"IHalqDsaDevice.FileCount", SimulatedKind::Int32, 0},
    {"IHalqDsaDevice.FileMaxRecords", SimulatedKind::Int32, 0},
    {"IHalqDsaDevice.FileRotate", SimulatedKind::Boolean, VARIANT_TRUE},
    {"IHalqDsaDevice.FileFormat", SimulatedKind::Text, 0},
    {"IHalqDsaSync.ListOfSources", SimulatedKind::Text, 0, true},
    {"IHalqDsaTime.IsMaster", SimulatedKind::Boolean, VARIANT_TRUE, true},
    {"IHalqDsaSelfTest.Report", SimulatedKind::Text, 0, true},
    {"IHalqDsaDevice.Info", SimulatedKind::Text, 0, true},
    {"IHalqDsaDevice.NumSavedRecords", SimulatedKind::Int64, 0, true},
};
static_assert(std::size(kProperties) == 43);

// The row of a key, or null for a property that the store does not serve.
constexpr const SimulatedProperty* FindSimulatedProperty(std::string_view key)
{
    for (const SimulatedProperty& row : kProperties)
        if (row.key == key)
            return &row;
    return nullptr;
}

// Whether a value of type T can be kept under `kind`: LONGLONG, LONG (Int32 and Enum), double,
// VARIANT_BOOL or BSTR.
template <class T>
constexpr bool SimulatedKindFits(SimulatedKind kind)
{
    if constexpr (std::is_same_v<T, LONGLONG>)
        return kind == SimulatedKind::Int64;
    else if constexpr (std::is_same_v<T, LONG>)
        return kind == SimulatedKind::Int32 || kind == SimulatedKind::Enum;
    else if constexpr (std::is_same_v<T, double>)
        return kind == SimulatedKind::Double;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return kind == SimulatedKind::Boolean;
    else if constexpr (std::is_same_v<T, BSTR>)
        return kind == SimulatedKind::Text;
    else
        return false;
}

// The stored value or the row's default into *value. T matches the row's kind: LONGLONG, LONG
// (Int32 and Enum), double, VARIANT_BOOL, BSTR (a new copy each time).
template <class T>
HRESULT SimulatedGet(CNode& node, const SimulatedProperty& row, T* value);
template <class T>
HRESULT SimulatedPut(CNode& node, const SimulatedProperty& row, T value);
