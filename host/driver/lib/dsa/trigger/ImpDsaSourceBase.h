#pragma once

// What trigger and arm sources share: the cards a source lives on, the Enabled value the driver
// holds for it, and the two Enabled routes. A card source (listed under a card prefix) is one
// card's; a shared source is listed by every card and addressed on all of them, except that while
// the sync object names a master card its "enabled" goes to that card alone and false to the rest.
//
// Route helpers run inside the caller's operation frame and translate nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class ImpDsa;
class ImpHalqInherent;

// The root as an ImpDsa, checked at run time: only an ImpDsa root has a sync and trigger object.
ImpDsa& DsaRootOf(ImpHalqInherent* root);
// The sync object's master card path, "" when none is chosen.
std::string MasterCardOf(ImpHalqInherent* root);
// The first of `addresses` containing `card`; "" when `card` is empty or no address contains it.
std::string FirstAddressWith(const TextList& addresses, const std::string& card);

class ImpDsaSourceBase {
public:
    // `sourcesPath` is the collection's prefix under a card path ("trigger/sources/"). A card
    // source whose number the client manager does not know, or whose card has no model segment,
    // is refused with InternalException 0x80044000: its path would be built from missing data.
    ImpDsaSourceBase(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                     bool isCardSource, std::string_view sourcesPath);
    virtual ~ImpDsaSourceBase() = default;
    ImpDsaSourceBase(const ImpDsaSourceBase&) = delete;
    ImpDsaSourceBase& operator=(const ImpDsaSourceBase&) = delete;

    std::string GetName() const { return name; }
    std::string GetPathPrefix() const { return pathPrefix; }

    // At least one card of the source answers "enabled" Boolean true; no agreement needed.
    virtual bool IsEnabledOnAnyModule();
    // The master card as the sync object names it now; the generic form names none.
    virtual std::string GetSoftwareCommandCard() { return std::string(); }
    virtual std::string GetSoftwareCommandAddress();
    virtual void SetHeldEnabled(bool value) { heldEnabled = value; }
    // Re-writes the held value along the route of the master card asked now.
    virtual void ApplyHeldEnabled();
    // The source's "enabled" paths when its held value is true, along the route of the master
    // card asked now.
    virtual void AppendEnabledPaths(TextList& paths);
    // The same for a master card the caller asked once for many sources.
    void AppendEnabledPaths(TextList& paths, const std::string& masterCard) const;

    bool HeldEnabled() const { return heldEnabled; }
    // The address of the chosen-card route for `masterCard`, "" for the group route.
    std::string ChosenAddress(const std::string& masterCard) const;

protected:
    // Run before a source is switched on (the trigger's analog switch); nothing by default.
    virtual void BeforeEnabling() {}

    // get_Enabled and put_Enabled in their frames, along the route of the master card asked once
    // per call; the held value changes only after every write succeeded.
    int32_t ReadEnabled(std::string_view traceName, std::string_view notSupportedName, bool& value);
    int32_t WriteEnabled(std::string_view traceName, std::string_view notSupportedName, bool value);
    // `record` carries the configure members but "enabled", which the route adds.
    void ConfigureRoute(const std::string& path, zure::Object record, bool enabled);

public:
    int32_t addressGroup = -1;
    int32_t cardNumber = 0;
    ImpHalqInherent* root;
    // The card number, "!" and the listed name for a card source; the listed name otherwise.
    std::string name;
    // As the cards list it, without its trailing "/".
    std::string listedName;
    // Card path + sources path + listed name + "/" for a card source; "" for a shared source.
    std::string pathPrefix;
    bool isCardSource = false;
    bool heldEnabled = false;
    // The addresses of addressGroup, one per card, each ending in "/".
    TextList addresses;

private:
    // Writes `held` along the route of chosen address `address` (""= group route): false to
    // every card first on the chosen-card route, then true to the chosen address if `held`.
    void WriteHeld(const std::string& address, bool held);
};
