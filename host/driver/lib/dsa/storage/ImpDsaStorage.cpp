/*
 * Keeps the list of storage devices built from the cards' listings and answers item, name and
 * count lookups from that list. Populate empties the list and then makes one owned device per
 * accepted entry, so pointers handed out earlier die at each refill. Update wraps the same refill
 * in a translated operation and then has the root decide anew on record flushing. NumEnabled is
 * different: it asks the modules for the current flags, and EnabledUrls and CountEnabled are its
 * two halves for a caller that batches the read.
 */
#include "dsa/storage/ImpDsaStorage.h"

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_PHYSICAL_SELECTOR = static_cast<int32_t>(0x80047067U);

} // namespace

// Item and Name are bound to the interface's virtual getters, so a call through either accessor
// reaches the overrides below.
ImpDsaStorageDevices::ImpDsaStorageDevices(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    using Lib = LibDsaStorageDevices;
    HALQ_MODEL_BIND(HALQ_STORAGE_DEVICES_MEMBERS, Lib)
    Item = {this, &Lib::get_Item};
    Name = {this, &Lib::get_Name};
}

ImpDsaStorageDevices::~ImpDsaStorageDevices() { Clear(); }

void ImpDsaStorageDevices::Clear()
{
    // The list is emptied before the first delete, so it never holds a pointer to a device that is
    // already gone.
    std::vector<ImpDsaStorageDevice*> doomed;
    doomed.swap(devices);
    for (ImpDsaStorageDevice* device : doomed)
        delete device;
}

void ImpDsaStorageDevices::Populate()
{
    Clear();
    ForEachListedEntry(*root->clientManager, group, ListedEntries::Every,
                       [&](const std::string& address, int32_t cardNumber, const std::string& entry) {
                           // Entry "SD0" of card 101 becomes the device "101!SD0" at the card's
                           // address plus "SD0/". The closing slash matters: EnabledUrls appends
                           // "enabled" to this prefix as it stands.
                           devices.push_back(new ImpDsaStorageDevice(root, FormatCardQualifier(cardNumber) + entry,
                                                                     address + entry + "/"));
                       });
}

int32_t ImpDsaStorageDevices::Update()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaStorageDevices::Update", "Update", [&] {
        Clear();
        Populate();
        // Must follow the refill, because flushing depends on the devices now listed. If Populate
        // throws, this step is skipped.
        static_cast<ImpDsa*>(root)->UpdateFlushRecords();
    });
}

LibDsaStorageDevice* ImpDsaStorageDevices::get_Item(std::string name)
{
    return RunItemOperation<LibDsaStorageDevice>(*root, "ImpDsaStorageDevices::get_Item", devices, name,
                                                 E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
}

std::string ImpDsaStorageDevices::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaStorageDevices::get_Name", devices, index);
}

int32_t ImpDsaStorageDevices::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaStorageDevices::get_Count", devices, count);
}

int32_t ImpDsaStorageDevices::NumEnabled()
{
    if (devices.empty())
        return 0;
    ValueList values;
    root->clientManager->getUrls(EnabledUrls(), values);
    return CountEnabled(values);
}

TextList ImpDsaStorageDevices::EnabledUrls() const
{
    TextList urls;
    for (const ImpDsaStorageDevice* device : devices)
        urls.push_back(device->pathPrefix + "enabled");
    return urls;
}

int32_t ImpDsaStorageDevices::CountEnabled(const ValueList& values)
{
    int32_t enabled = 0;
    for (const zure::Object& value : values)
        if (value.toBool())
            ++enabled;
    return enabled;
}

ImpDsaStorage::ImpDsaStorage(ImpHalqInherent* session) : ImpDigitizerStorage(session)
{
    // Made here rather than at Initialize, so the accessors have an object to act on before the
    // session is open.
    Devices = std::make_unique<ImpDsaStorageDevices>(session);
}
