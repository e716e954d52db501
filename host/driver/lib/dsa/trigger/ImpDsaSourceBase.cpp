/*
 * Gives trigger and arm sources their names, their address group and their Enabled handling. Reads
 * and writes of Enabled first turn the current master card into one chosen address, or "" for the
 * whole group. On the chosen route a switch-on sends false to the group before true to the one
 * address, so that no other card stays enabled. heldEnabled keeps the wanted value on the driver's
 * side, from which ApplyHeldEnabled and AppendEnabledPaths restore the modules.
 */
#include "dsa/trigger/ImpDsaSourceBase.h"

#include <utility>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

// A reference cast throws std::bad_cast for a root of another class, so callers need no null check
// on the result.
ImpDsa& DsaRootOf(ImpHalqInherent* root) { return dynamic_cast<ImpDsa&>(*root); }

std::string MasterCardOf(ImpHalqInherent* root) { return DsaRootOf(root).sync->GetMasterCard(); }

std::string FirstAddressWith(const TextList& addresses, const std::string& card)
{
    // Needed because find("") matches at position 0: without it, having no master card would
    // select the first address.
    if (card.empty())
        return std::string();
    for (const std::string& address : addresses)
        if (address.find(card) != std::string::npos)
            return address;
    return std::string();
}

// heldEnabled is compared with the member listedName, which is declared earlier and so already
// set; the parameter `listed` has been moved from by then. Only the exact name "Immediate" starts
// out as enabled.
ImpDsaSourceBase::ImpDsaSourceBase(std::string listed, ImpHalqInherent* session, int32_t number,
                                   int32_t collectionGroup, bool cardSource, std::string_view sourcesPath)
    : cardNumber(number), root(session), listedName(std::move(listed)), isCardSource(cardSource),
      heldEnabled(listedName == "Immediate")
{
    ClientManager& clients = *root->clientManager;
    if (isCardSource) {
        // Card 101 with "TACH1" under "arm/sources/" gets the name "101!TACH1" and a prefix of its
        // card path plus "arm/sources/TACH1/".
        name = std::to_string(cardNumber) + "!" + listedName;
        pathPrefix = CardPathOfNumber(clients, root->errorStore, cardNumber) + std::string(sourcesPath) + listedName + "/";
        addressGroup = clients.addAddressGroup(TextList{pathPrefix});
    } else {
        name = listedName;
        addressGroup = clients.createGroup(clients.getAddressGroup(collectionGroup), listedName + "/");
    }
    addresses = clients.getAddressGroup(addressGroup);
}

bool ImpDsaSourceBase::IsEnabledOnAnyModule()
{
    ValueList values;
    root->clientManager->getGroup(addressGroup, "enabled", values);
    const zure::Object on(true);
    for (const zure::Object& value : values)
        if (value == on)
            return true;
    return false;
}

std::string ImpDsaSourceBase::ChosenAddress(const std::string& masterCard) const
{
    // A card source has a single address, so the master card never narrows its route.
    return isCardSource ? std::string() : FirstAddressWith(addresses, masterCard);
}

std::string ImpDsaSourceBase::GetSoftwareCommandAddress()
{
    return FirstAddressWith(addresses, GetSoftwareCommandCard());
}

void ImpDsaSourceBase::AppendEnabledPaths(TextList& paths) { AppendEnabledPaths(paths, GetSoftwareCommandCard()); }

void ImpDsaSourceBase::AppendEnabledPaths(TextList& paths, const std::string& masterCard) const
{
    if (!heldEnabled)
        return;
    // With two cards a shared source adds one path while a master card matches, and two when none
    // is chosen or none of its addresses contains it.
    const std::string chosen = ChosenAddress(masterCard);
    for (const std::string& address : addresses)
        if (chosen.empty() || address == chosen)
            paths.push_back(address + "enabled");
}

void ImpDsaSourceBase::WriteHeld(const std::string& address, bool held)
{
    if (address.empty()) {
        root->WriteGroupBoolean(addressGroup, "enabled", held);
        return;
    }
    // The group includes the chosen address, so this has to come first; in the other order it
    // would switch the source off again.
    root->WriteGroupBoolean(addressGroup, "enabled", false);
    if (held)
        root->clientManager->putUrl(address + "enabled", zure::Object(true));
}

void ImpDsaSourceBase::ApplyHeldEnabled()
{
    if (heldEnabled)
        BeforeEnabling();
    WriteHeld(ChosenAddress(GetSoftwareCommandCard()), heldEnabled);
}

int32_t ImpDsaSourceBase::ReadEnabled(std::string_view traceName, std::string_view notSupportedName, bool& value)
{
    return RunModelOperation(*root, Ladder::P, traceName, notSupportedName, [&] {
        // While a card is chosen the others were sent false, so reading the whole group would mix
        // their answers with the one that counts.
        const std::string chosen = ChosenAddress(GetSoftwareCommandCard());
        if (chosen.empty()) {
            root->ReadGroupBoolean(addressGroup, "enabled", value);
            return;
        }
        zure::Object read;
        root->clientManager->getUrl(chosen + "enabled", read);
        value = read.toBool();
    });
}

int32_t ImpDsaSourceBase::WriteEnabled(std::string_view traceName, std::string_view notSupportedName, bool value)
{
    return RunModelOperation(*root, Ladder::P, traceName, notSupportedName, {{"val", value}}, [&] {
        if (value)
            BeforeEnabling();
        const std::string chosen = ChosenAddress(GetSoftwareCommandCard());
        if (chosen.empty()) {
            root->WriteGroupBoolean(addressGroup, "enabled", value);
        } else {
            root->WriteGroupBoolean(addressGroup, "enabled", false);
            // Also when switching off: the chosen card then reads false whatever the group write met.
            root->clientManager->putUrl(chosen + "enabled", zure::Object(value));
        }
        heldEnabled = value;
    });
}

void ImpDsaSourceBase::ConfigureRoute(const std::string& path, zure::Object record, bool enabled)
{
    if (enabled)
        BeforeEnabling();
    const std::string chosen = ChosenAddress(GetSoftwareCommandCard());
    // The group record takes the other settings to every card, so it may carry true only when no
    // card is chosen.
    record["enabled"] = zure::Object(chosen.empty() ? enabled : false);
    root->clientManager->putGroup(addressGroup, path, record);
    // Switching off needs no second write, as the record has already sent false to the chosen card
    // too.
    if (!chosen.empty() && enabled)
        root->clientManager->putUrl(chosen + "enabled", zure::Object(true));
    heldEnabled = enabled;
}
