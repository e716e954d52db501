/*
 * Builds the DAC channel objects from the cards' listings and answers lookups by name, index and
 * count. Populate fills the channel list and both path lists in one pass; the lookups read the
 * channel list alone. Pointers handed out by get_Item end with the next Clear, which Populate and
 * the destructor also run.
 */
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

// The top bit is set, so the cast makes this a negative 32-bit number.
constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

} // namespace

ImpDsaDacChannels::ImpDsaDacChannels(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    // The table holds only Count; Item and Name take an argument and are bound by hand below.
    HALQ_MODEL_BIND(HALQ_DAC_CHANNELS_MEMBERS, LibDsaDacChannels)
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
    // The member list is already empty when the first channel is deleted, so it never holds a
    // dangling pointer.
    doomed.swap(channels);
    for (ImpDsaDacChannel* channel : doomed)
        delete channel;
}

void ImpDsaDacChannels::Populate()
{
    Clear();
    ForEachListedEntry(*root->clientManager, group, ListedEntries::Qualifying,
                       [&](const std::string& address, int32_t cardNumber, const std::string& entry) {
                           const std::string path = address + entry + "/";
                           if (entry == "DAC1")
                               firstChannelPaths.push_back(path);
                           channelPaths.push_back(path);
                           // Entry "DAC2" of card 102 is named "102!DAC2" and its path ends in
                           // "DAC2/".
                           channels.push_back(
                                   new ImpDsaDacChannel(root, FormatCardQualifier(cardNumber) + entry, path));
                       });
}

LibDsaDacChannel* ImpDsaDacChannels::get_Item(const std::string& name)
{
    return RunItemOperation<LibDsaDacChannel>(*root, "ImpDsaDacChannels::get_Item", channels, name,
                                              E_IVI_UNKNOWN_NAME_IN_SELECTOR);
}

std::string ImpDsaDacChannels::get_Name(int32_t index)
{
    return RunNameOperation(*root, "ImpDsaDacChannels::get_Name", channels, index);
}

int32_t ImpDsaDacChannels::get_Count(int32_t& count)
{
    return RunCountOperation(*root, "ImpDsaDacChannels::get_Count", channels, count);
}
