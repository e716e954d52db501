// Channel-group, storage-device, arbitrary-waveform, calibration-status and event members with logic
// of their own.

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/Collections.h"
#include "COM/repcap/RepCapClasses.h"

namespace {

constexpr HRESULT kUnknownPhysical = static_cast<HRESULT>(0x80047067U);

} // namespace

HRESULT HalqDsa::IHalqDsaChannels_AddChannelGroup(BSTR Name, BSTR Channels)
{
    return Body([&] {
        const std::string members = comconv::TextIn(Channels);
        {
            const ItemsHold items(*this, ItemsStep::Changes);
            ::Channels(Model()).AddChannelGroup(comconv::TextIn(Name), members);
        }
        // A group is a channel of the scope's collection too.
        const HRESULT added = CollectionAdd<HalqDsaChannel>(Name);
        return SUCCEEDED(added) ? CollectionAdd<HalqDsaIviScopeChannel>(Name) : added;
    });
}

HRESULT HalqDsa::IHalqDsaChannels_RemoveChannelGroup(BSTR Name)
{
    return Body([&] {
        {
            const ItemsHold items(*this, ItemsStep::Changes);
            Channels(Model()).RemoveChannelGroup(comconv::TextIn(Name));
        }
        HRESULT removed = CollectionRemove<HalqDsaChannel>(Name);
        if (SUCCEEDED(removed))
            removed = CollectionRemove<HalqDsaIviScopeChannel>(Name);
        return removed == kUnknownPhysical ? ReportError(34) : removed;
    });
}

// The groups the client added are the last objects of a channel collection: every object after
// the first `kept` goes.
template <class X>
HRESULT HalqDsa::RemoveTrailing(LONG kept)
{
    LONG held = 0;
    if (const HRESULT counted = CollectionCount<X>(&held); FAILED(counted))
        return counted;
    HRESULT result = S_OK;
    for (LONG i = held; i > kept && SUCCEEDED(result); --i) {
        BSTR name = nullptr;
        if (const HRESULT named = CollectionName<X>(i, &name); FAILED(named))
            return named;
        result = CollectionRemove<X>(name);
        SysFreeString(name);
    }
    return result;
}

HRESULT HalqDsa::IHalqDsaChannels_RemoveAllChannelGroups()
{
    return Body([&]() -> HRESULT {
        LibDsaChannels& channels = Channels(Model());
        {
            const ItemsHold items(*this, ItemsStep::Changes);
            channels.RemoveAllChannelGroups();
        }
        int32_t kept = 0;
        channels.Count.get(kept);
        HRESULT result = RemoveTrailing<HalqDsaChannel>(kept);
        return SUCCEEDED(result) ? RemoveTrailing<HalqDsaIviScopeChannel>(kept) : result;
    });
}

HRESULT HalqDsa::IHalqDsaStorageDevices_Update()
{
    return Body([&] {
        const ItemsHold items(*this, ItemsStep::Changes);
        Model().storage->Devices->Update();
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaDacArbitraryWaveform_Create(SAFEARRAY** Data, LONG* Handle)
{
    return Body([&] {
        std::vector<double> samples;
        if (const HRESULT read = ReadArrayInput(Data, &samples); FAILED(read))
            return read;
        int32_t handle = 0;
        Waveform(Model()).Create(std::move(samples), handle);
        *Handle = handle;
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaDacArbitrarySequence_Create(SAFEARRAY** WaveformHandle, SAFEARRAY** LoopCount, LONG* Handle)
{
    return Body([&] {
        std::vector<int32_t> handles;
        if (const HRESULT read = ReadArrayInput(WaveformHandle, &handles); FAILED(read))
            return read;
        std::vector<int32_t> loopCounts;
        if (const HRESULT read = ReadArrayInput(LoopCount, &loopCounts); FAILED(read))
            return read;
        int32_t handle = 0;
        Sequence(Model()).Create(std::move(handles), std::move(loopCounts), handle);
        *Handle = handle;
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaCalibrationSelf_GetStatus(HalqDsaCalibrationStatusEnum* Status, BSTR* Message)
{
    return Body([&] {
        HalqDsaCalibrationStatusEnum status{};
        std::string message;
        CalibrationSelf(Model()).GetStatus(status, message);
        BSTR text = comconv::TextOut(message);
        *Status = status;
        SysFreeString(*Message);
        *Message = text;
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaEvents_Add(BSTR EventName)
{
    return Body([&] {
        Events(Model()).Add(comconv::TextIn(EventName));
        return CollectionAdd<HalqDsaEvent>(EventName);
    });
}

HRESULT HalqDsa::IHalqDsaEvents_Remove(BSTR EventName)
{
    return Body([&] {
        Events(Model()).Remove(comconv::TextIn(EventName));
        return CollectionRemove<HalqDsaEvent>(EventName);
    });
}
