#include "dsa/dac/ImpDsaDacChannels.h"

#include <utility>

#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

} // namespace

bool IsDacChannelListingElement(const std::string& element)
{
    return IsQualifyingEntry(element) &&
           IsSafeListingElement(!element.empty() && element.back() == '/' ? element : element + "/");
}

ImpDsaDacChannels::ImpDsaDacChannels(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    Count = {this, &LibDsaDacChannels::get_Count, nullptr};
    Item = {this, &LibDsaDacChannels::get_Item};
    Name = {this, &LibDsaDacChannels::get_Name};
}

ImpDsaDacChannels::~ImpDsaDacChannels()
{
    try {
        ImpDsaDacChannels::Clear();
    } catch (...) {
    }
}

void ImpDsaDacChannels::Clear()
{
    firstChannelPaths.clear();
    channelPaths.clear();
    std::vector<ImpDsaDacChannel*> doomed;
    doomed.swap(channels);
    for (ImpDsaDacChannel* channel : doomed)
        delete channel;
}

void ImpDsaDacChannels::Populate()
{
    Clear();
    ClientManager& clients = *root->clientManager;
    try {
        const TextList addresses = clients.getAddressGroup(group);
        ValueList listings;
        clients.getGroup(group, "", listings);
        for (size_t card = 0; card < addresses.size() && card < listings.size(); ++card) {
            const std::string& address = addresses[card];
            const int32_t cardNumber = CardNumberOfAddress(clients, address);
            const zure::Object& listing = listings[card];
            for (size_t i = 0;; ++i) {
                if (listing.kind() != zure::Object::array)
                    throw zure::BadAccess(listing.kind(), zure::Object::array);
                if (i >= listing.elements().size())
                    break;
                const zure::Object& element = listing.elements()[i];
                if (element.kind() != zure::Object::string)
                    throw zure::BadConversion(element.kind(), zure::Object::string);
                const std::string& text = element.stringRef();
                if (!IsDacChannelListingElement(text))
                    continue;
                const std::string entryName = text.back() == '/' ? text.substr(0, text.size() - 1) : text;
                const std::string path = address + entryName + "/";
                if (entryName == "DAC1")
                    firstChannelPaths.push_back(path);
                channelPaths.push_back(path);
                channels.push_back(new ImpDsaDacChannel(root, std::to_string(cardNumber) + "!" + entryName, path));
            }
        }
    } catch (const zure::BadTransfer&) {
    }
}

LibDsaDacChannel* ImpDsaDacChannels::get_Item(const std::string& name)
{
    LibDsaDacChannel* item = nullptr;
    RunModelOperation(*root, NamedItemFrame("ImpDsaDacChannels::get_Item"), {{"name", name}},
                      [&] { item = &FindNamedItem(*root, channels, name, E_IVI_UNKNOWN_NAME_IN_SELECTOR); });
    return item;
}

std::string ImpDsaDacChannels::get_Name(int32_t index)
{
    std::string name;
    RunModelOperation(*root, NamedItemFrame("ImpDsaDacChannels::get_Name"), {{"index", index}},
                      [&] { name = NamedItemAt(*root, channels, index); });
    return name;
}

int32_t ImpDsaDacChannels::get_Count(int32_t& count)
{
    return RunModelOperation(*root, Ladder::I, "ImpDsaDacChannels::get_Count", "",
                             [&] { count = static_cast<int32_t>(channels.size()); });
}
