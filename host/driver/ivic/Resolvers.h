/*
 * Finds the driver items a selector names and hands them over as counted interface pointers. The
 * generated resolvers have no logic of their own: each passes its table row to ResolveRepCapItems,
 * which parses the selector, asks a collection for each path's item and appends the result to a
 * RepCapItems list. That list owns the references and gives them back when it is destroyed. The
 * table is expanded three times, to declare the item interfaces, to define the resolvers and to
 * count the rows, so a new resolver needs a row and a new count.
 */
#pragma once

// The repeated-capability resolvers: session and selector to the items the selector names, one
// counted reference per item, in path order. Each path's first level is looked up with get_Item on
// a collection fetched anew from the session for that path; the first failure ends the resolution,
// and the items resolved before it stay in the caller's list.

#include <new>
#include <vector>

#include "COM/iface/Alarms.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Storage.h"
#include "ivic/Lookups.h"
#include "ivic/Marshalling.h"
#include "ivic/RepCapSelector.h"
#include "ivic/StatusCodes.h"

namespace halq::ivic {

// Item interfaces may be declared only (their members are another layer's business); every COM
// interface starts with IUnknown's slots at offset 0, which is all a list needs of them.
template <class Interface>
IUnknown* AsUnknown(Interface* pointer)
{
    // A static_cast would need the complete type to know its base, so the address is reinterpreted
    // as it is. That holds for a pointer to a COM interface, but not for a pointer to an
    // implementing class, whose address need not be that of its IUnknown part.
    return reinterpret_cast<IUnknown*>(pointer);
}

// An owning list: each element stands for one reference, released once by the destructor. Items
// resolved before a failure are therefore released with the caller's list and need no clean-up of
// their own.
template <class Item>
class RepCapItems {
public:
    RepCapItems() = default;
    // A copy would release each reference a second time. Deleting the copy operations also
    // suppresses the implicit moves, so a list is passed by reference and filled in place.
    RepCapItems(const RepCapItems&) = delete;
    RepCapItems& operator=(const RepCapItems&) = delete;
    ~RepCapItems()
    {
        for (Item* item : items_)
            if (item != nullptr)
                AsUnknown(item)->Release();
    }
    // Takes over the caller's reference, also when the list cannot grow.
    void Append(Item* counted)
    {
        // push_back can throw when it allocates. The item is then not in items_, the destructor
        // will not see it, and the caller has already given its reference away, so it must be
        // released here.
        try {
            items_.push_back(counted);
        } catch (...) {
            AsUnknown(counted)->Release();
            throw;
        }
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The pointer is borrowed: it is good as long as the list holds its reference, and code that
    // keeps it longer must call AddRef. The index is not checked.
    Item* operator[](size_t index) const { return items_[index]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Item*> items_;
};

namespace detail {
// Declared without a body, since it is used only inside decltype. Passing it &Collection::get_Item
// lets the compiler deduce the item type: for get_Item(BSTR, X**) the result is X*. A collection
// whose get_Item has another parameter list does not compile.
template <class Collection, class Returned>
Returned* ReturnedItem(HRESULT (Collection::*)(BSTR, Returned**));
} // namespace detail

// AsReturned takes the pointer from get_Item as the row's item interface without a check, so it is
// right only where get_Item returns that very interface; the cast would compile for another one
// too. ByQueryInterface asks the returned object for the item interface by its IID.
enum class Obtained { AsReturned, ByQueryInterface };

// With ranges allowed, "CH1-3" makes three rounds of fetching the collection, getting the item,
// converting its pointer and appending it. If CH2 fails, the list holds CH1, CH3 is not asked for
// and CH2's status is returned.
template <class Collection, class Item>
ViStatus ResolveRepCapItems(ViSession session, ViConstString selector, bool rangesAllowed, RepCapItems<Item>& items,
                            ViStatus (*lookup)(ViSession, Collection**), Obtained obtained, REFIID itemIid)
{
    using Returned = std::remove_pointer_t<decltype(detail::ReturnedItem(&Collection::get_Item))>;
    RepCapSelector parsed(selector);
    if (const ViStatus status = parsed.ParseSelector(session, rangesAllowed); status != VI_SUCCESS)
        return status;
    for (const auto& path : parsed.paths()) {
        Collection* collection = nullptr;
        if (const ViStatus status = lookup(session, &collection); status != VI_SUCCESS)
            return status;
        Returned* returned = nullptr;
        HRESULT answered = E_FAIL;
        // AnsiToBstr throws std::bad_alloc when memory runs out, and the collection is a raw
        // pointer that nothing else would release. front() is valid because the parser gives each
        // path at least one level.
        try {
            const ScopedBstr name = AnsiToBstr(path.front().c_str());
            answered = collection->get_Item(name.get(), &returned);
        } catch (...) {
            AsUnknown(collection)->Release();
            throw;
        }
        AsUnknown(collection)->Release();
        const ViStatus status = MapHResultToStatus(session, answered);
        if (status != VI_SUCCESS) {
            // Even with a status other than VI_SUCCESS the pointer may have been set, and its
            // reference would leak.
            if (returned != nullptr)
                AsUnknown(returned)->Release();
            return status;
        }
        Item* item = nullptr;
        if (obtained == Obtained::AsReturned) {
            item = reinterpret_cast<Item*>(returned);
        } else if (returned != nullptr) {
            // QueryInterface adds a reference for the new pointer. Releasing the one from get_Item
            // afterwards, also when the query failed, leaves exactly one per item; releasing it
            // first could destroy the object before it is asked.
            if (FAILED(AsUnknown(returned)->QueryInterface(itemIid, reinterpret_cast<void**>(&item))))
                item = nullptr;
            AsUnknown(returned)->Release();
        }
        // Null here means that get_Item answered success without a pointer or that the object did
        // not give the wanted interface; either way no reference is left to release.
        if (item == nullptr)
            return kStatusUnmapped;
        items.Append(item);
    }
    return VI_SUCCESS;
}

// R(resolver, lookup, collection, item interface, AsReturned or ByQueryInterface, ranges): the
// ranges cell is CALLER (the caller's flag decides) or NEVER (a range is always refused).
#define HALQ_IVIC_RESOLVERS(R) \
    R(ResolveIviDigitizerChannel, QueryIviDigitizerChannels, IIviDigitizerChannels, IIviDigitizerChannel, AsReturned, CALLER) \
    R(ResolveIviDigitizerChannelDownconversion, QueryIviDigitizerChannels, IIviDigitizerChannels, IIviDigitizerChannelDownconversion, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerChannelFilter, QueryIviDigitizerChannels, IIviDigitizerChannels, IIviDigitizerChannelFilter, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerChannelMeasurement, QueryIviDigitizerChannels, IIviDigitizerChannels, IIviDigitizerChannelMeasurement, ByQueryInterface, NEVER) \
    R(ResolveIviDigitizerChannelMultiRecordMeasurement, QueryIviDigitizerChannels, IIviDigitizerChannels, IIviDigitizerChannelMultiRecordMeasurement, ByQueryInterface, NEVER) \
    R(ResolveHalqDsaChannel, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannel, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelFilter, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelFilter, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelMeasurement, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelMeasurement, ByQueryInterface, NEVER) \
    R(ResolveHalqDsaChannelOverload, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelOverload, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelStrain, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelStrain, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTEDS, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTEDS, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTemperatureRTD, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTemperatureRTD, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTemperatureThermocouple, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTemperatureThermocouple, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTransducer, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTransducer, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelSampling, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelSampling, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTemperature, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTemperature, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaChannelTemperatureThermistor, QueryIviDigitizerChannels, IIviDigitizerChannels, IHalqDsaChannelTemperatureThermistor, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmSource, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmSource, AsReturned, CALLER) \
    R(ResolveIviDigitizerArmEdge, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmEdge, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmGlitch, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmGlitch, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmRunt, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmRunt, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmTV, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmTV, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmWidth, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmWidth, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerArmWindow, QueryIviDigitizerArmSources, IIviDigitizerArmSources, IIviDigitizerArmWindow, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerSource, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerSource, AsReturned, CALLER) \
    R(ResolveIviDigitizerTriggerEdge, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerEdge, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerGlitch, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerGlitch, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerRunt, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerRunt, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerTV, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerTV, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerWidth, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerWidth, ByQueryInterface, CALLER) \
    R(ResolveIviDigitizerTriggerWindow, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, IIviDigitizerTriggerWindow, ByQueryInterface, CALLER) \
    R(ResolveIviLxiSyncArmAlarm, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, IIviLxiSyncArmAlarm, AsReturned, CALLER) \
    R(ResolveIviLxiSyncArmSource, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, IIviLxiSyncArmSource, AsReturned, CALLER) \
    R(ResolveHalqDsaArmSource, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, IHalqDsaArmSource, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaArmSourceRPM, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, IHalqDsaArmSourceRPM, ByQueryInterface, CALLER) \
    R(ResolveIviLxiSyncTriggerAlarm, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarm, AsReturned, CALLER) \
    R(ResolveIviLxiSyncTriggerSource, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, IIviLxiSyncTriggerSource, AsReturned, CALLER) \
    R(ResolveHalqDsaTriggerSource, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, IHalqDsaTriggerSource, ByQueryInterface, CALLER) \
    R(ResolveIviLxiSyncEvent, QueryIviLxiSyncEvents, IIviLxiSyncEvents, IIviLxiSyncEvent, AsReturned, CALLER) \
    R(ResolveHalqDsaEvent, QueryIviLxiSyncEvents, IIviLxiSyncEvents, IHalqDsaEvent, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaAlarm, QueryHalqDsaAlarms, IHalqDsaAlarms, IHalqDsaAlarm, AsReturned, CALLER) \
    R(ResolveHalqDsaInternalReference, QueryHalqDsaInternalReferences, IHalqDsaInternalReferences, IHalqDsaInternalReference, AsReturned, CALLER) \
    R(ResolveHalqDsaDevice, QueryHalqDsaStorageDevices, IHalqDsaStorageDevices, IHalqDsaDevice, AsReturned, CALLER) \
    R(ResolveHalqDsaTachChannel, QueryHalqDsaTachChannels, IHalqDsaTachChannels, IHalqDsaTachChannel, AsReturned, CALLER) \
    R(ResolveHalqDsaTachChannelFIFO, QueryHalqDsaTachChannels, IHalqDsaTachChannels, IHalqDsaTachChannelFIFO, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaTachChannelPulses, QueryHalqDsaTachChannels, IHalqDsaTachChannels, IHalqDsaTachChannelPulses, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDioChannel, QueryHalqDsaDioChannels, IHalqDsaDioChannels, IHalqDsaDioChannel, AsReturned, CALLER) \
    R(ResolveHalqDsaDioChannelSampling, QueryHalqDsaDioChannels, IHalqDsaDioChannels, IHalqDsaDioChannelSampling, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDacChannel, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannel, AsReturned, CALLER) \
    R(ResolveHalqDsaDacChannelStandardWaveform, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannelStandardWaveform, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDacChannelArbitrary, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannelArbitrary, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDacChannelSampling, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannelSampling, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDacChannelStandardWaveformRandom, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannelStandardWaveformRandom, ByQueryInterface, CALLER) \
    R(ResolveHalqDsaDacChannelStandardWaveformChirp, QueryHalqDsaDacChannels, IHalqDsaDacChannels, IHalqDsaDacChannelStandardWaveformChirp, ByQueryInterface, CALLER)

} // namespace halq::ivic

// The namespace is closed for this expansion because the interfaces are global: declared inside
// it, each struct would become a new type of halq::ivic. Repeating a declaration is harmless, so
// an item may be defined already. The collections are not declared here and must be complete, as
// get_Item is called on them.
#define HALQ_IVIC_DECLARE_ITEM(resolver, lookup, Collection, Item, obtained, ranges) struct Item;
HALQ_IVIC_RESOLVERS(HALQ_IVIC_DECLARE_ITEM)
#undef HALQ_IVIC_DECLARE_ITEM

namespace halq::ivic {

#define HALQ_IVIC_RANGES_CALLER(flag) (flag)
// The flag is evaluated and dropped, which avoids an unused-parameter warning, and false is passed
// on: "CH1-4" is refused on such a row even when the caller allows ranges, while "CH1,CH2" is
// still parsed.
#define HALQ_IVIC_RANGES_NEVER(flag) ((void)(flag), false)
// IID_##Item is named on AsReturned rows too, where it is not used, so every item interface needs
// a declared IID.
#define HALQ_IVIC_DEFINE_RESOLVER(resolver, lookup, Collection, Item, obtained, ranges)                         \
    inline ViStatus resolver(ViSession session, ViConstString selector, bool rangesAllowed, RepCapItems<Item>& items) \
    {                                                                                                           \
        return ResolveRepCapItems<Collection, Item>(session, selector, HALQ_IVIC_RANGES_##ranges(rangesAllowed), items, \
                                                    &lookup, Obtained::obtained, IID_##Item);                  \
    }
HALQ_IVIC_RESOLVERS(HALQ_IVIC_DEFINE_RESOLVER)
#undef HALQ_IVIC_DEFINE_RESOLVER

#define HALQ_IVIC_COUNT_RESOLVER(resolver, lookup, Collection, Item, obtained, ranges) +1
inline constexpr int kResolverCount = 0 HALQ_IVIC_RESOLVERS(HALQ_IVIC_COUNT_RESOLVER);
#undef HALQ_IVIC_COUNT_RESOLVER
// Each row adds +1 to a leading 0. A row added or lost stops the build until this number is
// changed with it.
static_assert(kResolverCount == 54);

} // namespace halq::ivic
