#include "COM/framework/SimulationStore.h"

#include <new>
#include <string>
#include <type_traits>

namespace {

using K = SimulatedKind;
constexpr double kTrue = VARIANT_TRUE;

constexpr SimulatedProperty kProperties[] = {
    {"IHalqDsaStreamingData.MemoryLimitEx", K::Int64, 0},
    {"IHalqDsaMeasurementSampling.DownsamplingFactor", K::Int32, 0},
    {"IHalqDsaMeasurementSampling.FilterType", K::Enum, 1000},
    {"IHalqDsaMeasurementSampling.GroupDelay", K::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationAmplitude", K::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationFrequency", K::Double, 0},
    {"IHalqDsaChannelStrain.ExcitationType", K::Enum, 1000},
    {"IHalqDsaChannelStrain.OhmGaugeResistance", K::Double, 0},
    {"IHalqDsaChannelStrain.ACCalibrationEnabled", K::Boolean, kTrue},
    {"IHalqDsaChannelStrain.ShortCircuitTestEnabled", K::Boolean, kTrue},
    {"IHalqDsaChannelStrain.RemoteExcitationSenseEnabled", K::Boolean, kTrue},
    {"IHalqDsaChannelStrain.ShuntResistance", K::Double, 0},
    {"IHalqDsaChannelStrain.CompletionResistance", K::Double, 0},
    {"IHalqDsaChannelStrain.ExcitationSlewRate", K::Enum, 1000},
    {"IHalqDsaChannelStrain.ExcitationPin", K::Int32, 0},
    {"IHalqDsaChannelStrain.ThermalEMFOffset", K::Double, 0},
    {"IHalqDsaChannelStrain.ThermalEMFOffsetMeasurementPeriod", K::Double, 0},
    {"IHalqDsaChannelStrain.RemoteShuntEnabled", K::Boolean, kTrue},
    {"IHalqDsaChannelTemperature.Units", K::Enum, 0},
    {"IHalqDsaChannelTemperatureThermocouple.CJCReportingEnabled", K::Boolean, kTrue},
    {"IHalqDsaChannelSampling.DownsamplingFactor", K::Int32, 0},
    {"IHalqDsaChannelSampling.FilterType", K::Enum, 1000},
    {"IHalqDsaChannelSampling.GroupDelay", K::Double, 0},
    {"IHalqDsaDacChannel.ShutdownRampRate", K::Enum, 1000},
    {"IHalqDsaDacChannelSampling.Prescaler", K::Int32, 0},
    {"IHalqDsaTachChannelFIFO.StreamingEnabled", K::Boolean, kTrue},
    {"IHalqDsaDioChannel.ReportingEnabled", K::Boolean, kTrue},
    {"IHalqDsaDioChannelSampling.Prescaler", K::Int32, 0},
    {"IHalqDsaInternalReference.Enabled", K::Boolean, kTrue},
    {"IHalqDsaInternalReference.OutputEnabled", K::Boolean, kTrue},
    {"IHalqDsaInternalReference.Amplitude", K::Double, 0},
    {"IHalqDsaInternalReference.Frequency", K::Double, 0},
    {"IHalqDsaDevice.Enabled", K::Boolean, kTrue},
    {"IHalqDsaDevice.Filename", K::Text, 0},
    {"IHalqDsaDevice.FileCount", K::Int32, 0},
    {"IHalqDsaDevice.FileMaxRecords", K::Int32, 0},
    {"IHalqDsaDevice.FileRotate", K::Boolean, kTrue},
    {"IHalqDsaDevice.FileFormat", K::Text, 0},
    {"IHalqDsaSync.ListOfSources", K::Text, 0, true},
    {"IHalqDsaTime.IsMaster", K::Boolean, kTrue, true},
    {"IHalqDsaSelfTest.Report", K::Text, 0, true},
    {"IHalqDsaDevice.Info", K::Text, 0, true},
    {"IHalqDsaDevice.NumSavedRecords", K::Int32, 0, true},
};
static_assert(std::size(kProperties) == 43);

template <class T>
constexpr bool KindFits(SimulatedKind kind)
{
    if constexpr (std::is_same_v<T, LONGLONG>)
        return kind == K::Int64;
    else if constexpr (std::is_same_v<T, LONG>)
        return kind == K::Int32 || kind == K::Enum;
    else if constexpr (std::is_same_v<T, double>)
        return kind == K::Double;
    else if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return kind == K::Boolean;
    else
        return kind == K::Text;
}

} // namespace

const SimulatedProperty* FindSimulatedProperty(std::string_view key)
{
    for (const SimulatedProperty& row : kProperties)
        if (row.key == key)
            return &row;
    return nullptr;
}

template <class T>
HRESULT SimulatedGet(CNode& node, const SimulatedProperty& row, T* value)
{
    if (!KindFits<T>(row.kind))
        return E_INVALIDARG;
    if (!row.fixed && node.GetCacheEntry<T>(std::string(row.key)).GetValue(value))
        return S_OK;
    if constexpr (std::is_same_v<T, BSTR>) {
        *value = SysAllocString(u"");
        if (*value == nullptr)
            throw std::bad_alloc();
    } else {
        *value = static_cast<T>(row.defaultValue);
    }
    return S_OK;
}

template <class T>
HRESULT SimulatedPut(CNode& node, const SimulatedProperty& row, T value)
{
    if (!KindFits<T>(row.kind) || row.fixed)
        return E_INVALIDARG;
    CCacheEntry<T>& entry = node.GetCacheEntry<T>(std::string(row.key));
    if constexpr (std::is_same_v<T, BSTR>) {
        entry.SetValue(value);
    } else {
        entry.value = value;
        entry.SetValid();
    }
    return S_OK;
}

template HRESULT SimulatedGet<LONGLONG>(CNode&, const SimulatedProperty&, LONGLONG*);
template HRESULT SimulatedGet<LONG>(CNode&, const SimulatedProperty&, LONG*);
template HRESULT SimulatedGet<double>(CNode&, const SimulatedProperty&, double*);
template HRESULT SimulatedGet<VARIANT_BOOL>(CNode&, const SimulatedProperty&, VARIANT_BOOL*);
template HRESULT SimulatedGet<BSTR>(CNode&, const SimulatedProperty&, BSTR*);
template HRESULT SimulatedPut<LONGLONG>(CNode&, const SimulatedProperty&, LONGLONG);
template HRESULT SimulatedPut<LONG>(CNode&, const SimulatedProperty&, LONG);
template HRESULT SimulatedPut<double>(CNode&, const SimulatedProperty&, double);
template HRESULT SimulatedPut<VARIANT_BOOL>(CNode&, const SimulatedProperty&, VARIANT_BOOL);
template HRESULT SimulatedPut<BSTR>(CNode&, const SimulatedProperty&, BSTR);
