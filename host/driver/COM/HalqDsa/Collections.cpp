// Channel-group, storage-device, arbitrary-waveform, calibration-status and event members with logic
// of their own.

#include <algorithm>
#include <string>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/CallerOutputs.h"
#include "COM/framework/Collections.h"
#include "COM/repcap/RepCapClasses.h"

namespace {

constexpr HRESULT kUnknownPhysical = static_cast<HRESULT>(0x80047067U);

// The model matches a group by its own name, ignoring case; the object that stands for it is found
// the same way. Through the configuration store's virtual names a group named like a virtual
// channel name would find the hardware channel that name maps to.
template <class X>
HRESULT RemoveGroupObject(CNode& driver, const std::string& name)
{
    CNode::ChildArray* array = collections::FindArray(driver, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    const long found = collections::FindMember(*array, name);
    if (found < 0)
        return kUnknownPhysical;
    return collections::RemoveAt(*array, static_cast<std::size_t>(found));
}

// The objects after the first `kept` are the client's groups: they go from the last backwards, by
// position, whatever their names map to.
template <class X>
HRESULT RemoveTrailingObjects(CNode& driver, std::size_t kept)
{
    CNode::ChildArray* array = collections::FindArray(driver, X::ClassName());
    if (array == nullptr)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    while (array->size() > kept && SUCCEEDED(result))
        result = collections::RemoveAt(*array, array->size() - 1);
    return result;
}

template <class X>
std::size_t ObjectCount(CNode& driver)
{
    const CNode::ChildArray* array = collections::FindArray(driver, X::ClassName());
    return array != nullptr ? array->size() : 0;
}

} // namespace

// When the model made the group but the collection cannot take its objects, the group goes again
// (a failure to remove it changes nothing the client could act on) and the collection's failure is
// the result, so model and collection keep listing the same names.
HRESULT HalqDsa::IHalqDsaChannels_AddChannelGroup(BSTR Name, BSTR Channels)
{
    return Body([&] {
        const std::string name = comconv::TextIn(Name);
        const std::string members = comconv::TextIn(Channels);
        {
            const ItemsHold items(*this, ItemsStep::Changes);
            ::Channels(Model()).AddChannelGroup(name, members);
        }
        const std::size_t channels = ObjectCount<HalqDsaChannel>(*this);
        const std::size_t scopeChannels = ObjectCount<HalqDsaIviScopeChannel>(*this);
        // A group is a channel of the scope's collection too.
        HRESULT added = CollectionAdd<HalqDsaChannel>(Name);
        if (SUCCEEDED(added))
            added = CollectionAdd<HalqDsaIviScopeChannel>(Name);
        if (FAILED(added)) {
            // An object appended before its attachment failed goes too.
            RemoveTrailingObjects<HalqDsaChannel>(*this, channels);
            RemoveTrailingObjects<HalqDsaIviScopeChannel>(*this, scopeChannels);
            try {
                const ItemsHold items(*this, ItemsStep::Changes);
                ::Channels(Model()).RemoveChannelGroup(name);
            } catch (...) {
            }
        }
        return added;
    });
}

HRESULT HalqDsa::IHalqDsaChannels_RemoveChannelGroup(BSTR Name)
{
    return Body([&] {
        {
            const ItemsHold items(*this, ItemsStep::Changes);
            Channels(Model()).RemoveChannelGroup(comconv::TextIn(Name));
        }
        const std::string name = platform::Utf8FromBstr(Name);
        HRESULT removed = RemoveGroupObject<HalqDsaChannel>(*this, name);
        if (SUCCEEDED(removed))
            removed = RemoveGroupObject<HalqDsaIviScopeChannel>(*this, name);
        return removed == kUnknownPhysical ? ReportError(34) : removed;
    });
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
        const std::size_t first = static_cast<std::size_t>(std::max(kept, 0));
        const HRESULT result = RemoveTrailingObjects<HalqDsaChannel>(*this, first);
        return SUCCEEDED(result) ? RemoveTrailingObjects<HalqDsaIviScopeChannel>(*this, first) : result;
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
        StoreTextOutput(Message, message);
        *Status = status;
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

// The wrappers of the collection and output interfaces, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(Collections)
