// The IVI digitizer and scope members that have a body of their own and reach only the model or
// the framework's helpers. Members that call another member's entry land with that entry's
// wrapper; unsupported members are served by the shared bodies.

#include <chrono>
#include <limits>
#include <thread>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/Collections.h"
#include "COM/framework/StringTokenizer.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace {

constexpr int32_t kIdle = HalqDsaMeasurementStateIdle;
// Between two readings of the state while waiting for the acquisition's end.
constexpr auto kStatePollInterval = std::chrono::milliseconds(10);

// The collection helpers free the name they are given.
BSTR CopyOf(BSTR text)
{
    if (text == nullptr)
        return nullptr;
    BSTR copy = SysAllocStringLen(text, SysStringLen(text));
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

LibDsaSampling& AllChannelsSampling(LibDsa& m) { return *Channels(m).Item.get("ALL")->Sampling; }

// The enabled sources of a collection, in collection order, joined by ",".
template <class Sources>
std::string EnabledSources(Sources& sources)
{
    int32_t count = 0;
    sources.Count.get(count);
    std::string list;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string name = sources.Name.get(i);
        bool enabled = false;
        sources.Item.get(name)->get_Enabled(enabled);
        if (enabled)
            list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

// Enables each named source in turn; sources not named keep their setting.
template <class Sources>
void EnableSources(Sources& sources, const std::string& list)
{
    StringTokenizer tokens(list, ",");
    while (tokens.HasMoreTokens())
        sources.Item.get(tokens.NextToken())->put_Enabled(true);
}

} // namespace

HRESULT HalqDsa::IIviDigitizerAcquisition_WaitForAcquisitionComplete(LONG MaxTimeMilliseconds)
{
    if (MaxTimeMilliseconds < HalqDsaTimeOutInfinite)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "MaxTimeMilliseconds", MaxTimeMilliseconds, "%d");
    return Body([&] {
        ImpDsaMeasurement& measurement = *Model().measurement;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxTimeMilliseconds);
        for (;;) {
            int32_t state = 0;
            measurement.State.get(state);
            if (state == kIdle)
                return S_OK;
            const auto now = std::chrono::steady_clock::now();
            if (MaxTimeMilliseconds != HalqDsaTimeOutInfinite && now >= deadline)
                return ReportError(103);
            auto pause = kStatePollInterval;
            if (MaxTimeMilliseconds != HalqDsaTimeOutInfinite)
                pause = std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                            std::chrono::milliseconds(1));
            std::this_thread::sleep_for(pause);
        }
    });
}

HRESULT HalqDsa::IIviDigitizerAcquisition_get_MaxSamplesPerChannel(LONGLONG* val)
{
    *val = std::numeric_limits<int32_t>::max();
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerAcquisition_get_MinRecordSize(LONGLONG* val)
{
    *val = 1;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerTrigger_get_PretriggerSamples(LONGLONG* val)
{
    return Body([&] {
        int32_t count = 0;
        Trigger(Model()).TriggerCount.get(count);
        *val = count >= 0 ? 0 : -static_cast<LONGLONG>(count);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerTrigger_put_PretriggerSamples(LONGLONG val)
{
    // Pretrigger samples are a negative trigger count, which must fit the model's 32 bits.
    const LONGLONG count = -val;
    if (val == std::numeric_limits<LONGLONG>::min() || count < std::numeric_limits<int32_t>::min() ||
        count > std::numeric_limits<int32_t>::max())
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", std::to_string(val));
    return Body([&] {
        Trigger(Model()).TriggerCount.put(static_cast<int32_t>(count));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerChannels_get_Item(BSTR Name, IIviDigitizerChannel** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaChannel>(CopyOf(Name), IID_IIviDigitizerChannel, reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerTriggerSources_get_Item(BSTR Name, IIviDigitizerTriggerSource** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviDigitizerTriggerSource>(CopyOf(Name), IID_IIviDigitizerTriggerSource,
                                                                reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerArmSources_get_Item(BSTR Name, IIviDigitizerArmSource** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviDigitizerArmSource>(CopyOf(Name), IID_IIviDigitizerArmSource,
                                                            reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviDigitizerArm_get_OutputEnabled(VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

HRESULT HalqDsa::IIviDigitizerMultiArm_get_SourceList(BSTR* val)
{
    return Body([&] {
        *val = comconv::TextOut(EnabledSources(*Arm(Model()).Sources));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerMultiArm_put_SourceList(BSTR val)
{
    return Body([&] {
        EnableSources(*Arm(Model()).Sources, comconv::TextIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerMultiTrigger_get_SourceList(BSTR* val)
{
    return Body([&] {
        *val = comconv::TextOut(EnabledSources(*Trigger(Model()).Sources));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviDigitizerMultiTrigger_put_SourceList(BSTR val)
{
    return Body([&] {
        EnableSources(*Trigger(Model()).Sources, comconv::TextIn(val));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_get_RecordLength(LONG* val)
{
    return Body([&] {
        int64_t size = 0;
        AllChannelsSampling(Model()).get_RecordSize(size);
        // A record longer than the class's 32-bit length reads as the longest it can name.
        *val = static_cast<LONG>(std::min<int64_t>(size, std::numeric_limits<LONG>::max()));
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_get_SampleRate(double* val)
{
    return Body([&] {
        double rate = 0;
        AllChannelsSampling(Model()).get_SampleRate(rate);
        *val = rate;
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeAcquisition_get_Type(LONG* val)
{
    *val = kScopeAcquisitionNormal;
    return S_OK;
}

HRESULT HalqDsa::IIviScopeAcquisition_put_Type(LONG val)
{
    if (val != kScopeAcquisitionNormal)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

HRESULT HalqDsa::IIviScopeAcquisition_get_NumberOfPointsMin(LONG* val)
{
    *val = 1;
    return S_OK;
}

HRESULT HalqDsa::IIviScopeAcquisition_put_NumberOfPointsMin(LONG val)
{
    if (val != 1)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

HRESULT HalqDsa::IIviScopeMeasurements_get_IsWaveformElementInvalid(double, VARIANT_BOOL* val)
{
    *val = VARIANT_FALSE;
    return S_OK;
}

HRESULT HalqDsa::IIviScopeMeasurements_get_Item(BSTR Name, IIviScopeMeasurement** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviScopeChannel>(CopyOf(Name), IID_IIviScopeMeasurement,
                                                      reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviScopeChannels_get_Item(BSTR Name, IIviScopeChannel** val)
{
    return Body([&] {
        return CollectionItem<HalqDsaIviScopeChannel>(CopyOf(Name), IID_IIviScopeChannel, reinterpret_cast<void**>(val));
    });
}

HRESULT HalqDsa::IIviScopeTrigger_put_Coupling(LONG val)
{
    return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
}

HRESULT HalqDsa::IIviScopeTrigger_put_Type(LONG val)
{
    if (val != kScopeTriggerEdge && val != kScopeTriggerImmediate)
        return GetErrorReporter()->InvalidValue(kCurrentMember, "val", val, "%d");
    return S_OK;
}

HRESULT HalqDsa::IIviScopeTrigger_get_Source(BSTR* val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::string source = "None";
        for (int32_t i = 1; i <= count; ++i) {
            const std::string name = sources.Name.get(i);
            bool enabled = false;
            sources.Item.get(name)->get_Enabled(enabled);
            if (enabled) {
                source = name;
                break;
            }
        }
        *val = comconv::TextOut(source);
        return S_OK;
    });
}

HRESULT HalqDsa::IIviScopeTrigger_put_Source(BSTR val)
{
    return Body([&] {
        LibDsaTriggerSources& sources = *Trigger(Model()).Sources;
        // An unknown name is refused before any source changes.
        LibDsaTriggerSource* chosen = sources.Item.get(comconv::TextIn(val));
        int32_t count = 0;
        sources.Count.get(count);
        for (int32_t i = 1; i <= count; ++i) {
            LibDsaTriggerSource* source = sources.Item.get(sources.Name.get(i));
            if (source != chosen)
                source->put_Enabled(false);
        }
        chosen->put_Enabled(true);
        return S_OK;
    });
}
