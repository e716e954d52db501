#pragma once

// The driver object's analog channel collection: the channel objects the model listed at
// Initialize, then the client's groups in the order they were added. Count, Item and Name answer
// from the node tree's list and NumChannels from the model; the group members ask the model first
// and change the list only once it agreed. Every member checks the connection.

#include "COM/framework/MemberTables.h"

struct IHalqDsaChannel;

#define HALQ_DSA_IHalqDsaChannels(M)                                 \
    M(AddChannelGroup, (BSTR Name, BSTR Channels), (Name, Channels)) \
    M(RemoveAllChannelGroups, (), ())                                \
    M(RemoveChannelGroup, (BSTR Name), (Name))                       \
    M(get_Count, (LONG* val), (val))                                 \
    M(get_Item, (BSTR Name, IHalqDsaChannel** val), (Name, val))     \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))               \
    M(get_NumChannels, (LONG* val), (val))
#define HALQ_CELLS_IHalqDsaChannels(C)
HALQ_DSA_INTERFACE(IHalqDsaChannels, IUnknown)
static_assert(IHalqDsaChannels::kOwnMembers == 7);

HALQ_WRAPPERS(IHalqDsaChannels)
HALQ_DESCRIPTORS(IHalqDsaChannels)
