/*
 * Holds the trigger or arm sources the modules list, and reads or restores their enabled state for
 * the sync object. Populate builds the members and, for card sources, two parallel lists of
 * pointers and "enabled" URLs. CardsWhere walks the pointers and passes each position to its
 * caller, which looks it up in the URLs or their answers, so both lists must keep the same length
 * and order. ApplyEnabledSources works from the held values, GetCardsWithEnabledSources from what
 * the cards answer.
 */
#include "dsa/trigger/ImpDsaSourceCollection.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/InUseProbes.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/NamedItems.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_PHYSICAL_SELECTOR = static_cast<int32_t>(0x80047067U);

// "Immediate" and "Software" are always there and are no source a sync line could collide with.
bool IsAlwaysPresentSource(const std::string& name)
{
    return EqualsNoCase(name, "Immediate") || EqualsNoCase(name, "Software");
}

} // namespace

template <class Traits>
ImpDsaSourceCollection<Traits>::ImpDsaSourceCollection(ImpHalqInherent* session) : ImpDsaCollection(session)
{
    using Lib = LibDsaSources<Face>;
    HALQ_MODEL_BIND(HALQ_SOURCES_COUNT_MEMBERS, Lib)
    Lib::Item = {this, &Lib::get_Item};
    Lib::Name = {this, &Lib::get_Name};
}

// Defined here because destroying the members needs the complete source class, which the header
// only declares.
template <class Traits>
ImpDsaSourceCollection<Traits>::~ImpDsaSourceCollection() = default;

template <class Traits>
void ImpDsaSourceCollection<Traits>::Clear()
{
    // The plain pointers go before the members they point to.
    cardSources.clear();
    cardEnabledUrls.clear();
    members.clear();
}

template <class Traits>
void ImpDsaSourceCollection<Traits>::Populate()
{
    Clear();
    try {
        for (const ListedMember& listed : ReadListedMembers(*root->clientManager, group, Traits::CardPrefixes())) {
            // A card the table does not know is refused by the member's construction.
            members.push_back(std::make_unique<Source>(listed.name, root, listed.cardNumber, group, listed.perCard));
            if (listed.perCard) {
                // The pointer stays valid while `members` grows, since the vector moves the
                // unique_ptr and not the source. Both lists are extended together to keep their
                // positions equal.
                cardSources.push_back(members.back().get());
                cardEnabledUrls.push_back(cardSources.back()->pathPrefix + "enabled");
            }
        }
    } catch (const zure::BadTransfer&) {
        // Modules without the listing have no such sources; what was built stays.
    }
}

template <class Traits>
typename Traits::Source* ImpDsaSourceCollection<Traits>::FindMember(const std::string& name)
{
    return FindNamedItemOrNull(*root, members, name);
}

template <class Traits>
int32_t ImpDsaSourceCollection<Traits>::DisableAll()
{
    return RunModelOperation(*root, Ladder::M, Traits::disableAllTrace, "DisableAll", [&] {
        // If this write throws, the loop is skipped and the members keep their held values.
        root->clientManager->putGroup(group, "disable_all", zure::Object(false));
        for (const auto& member : members)
            member->SetHeldEnabled(false);
    });
}

template <class Traits>
typename Traits::Face* ImpDsaSourceCollection<Traits>::get_Item(const std::string& name)
{
    return RunItemOperation<Face>(*root, Traits::itemTrace, members, name, E_IVI_UNKNOWN_PHYSICAL_SELECTOR);
}

template <class Traits>
std::string ImpDsaSourceCollection<Traits>::get_Name(int32_t index)
{
    return RunNameOperation(*root, Traits::nameTrace, members, index);
}

template <class Traits>
int32_t ImpDsaSourceCollection<Traits>::get_Count(int32_t& count)
{
    return RunCountOperation(*root, Traits::countTrace, members, count);
}

// With 101!TACH1, 101!TACH2 and 102!DIO1 enabled, the result is two card paths: the second source
// repeats the previous base and is skipped. The search in `cards` catches a repeat that is not
// adjacent.
template <class Traits>
template <class IsEnabled>
TextList ImpDsaSourceCollection<Traits>::CardsWhere(IsEnabled&& isEnabled) const
{
    ClientManager& clients = *root->clientManager;
    TextList cards;
    // A card's sources are listed one after another: a source of the card before adds nothing.
    std::string previousBase;
    // previousBase starts empty, so this flag keeps a first base that is also empty from passing
    // for a repeat.
    bool anyBase = false;
    for (size_t i = 0; i < cardSources.size(); ++i) {
        if (!isEnabled(i))
            continue;
        std::string base = clients.getCardAddress(cardSources[i]->pathPrefix);
        if (anyBase && base == previousBase)
            continue;
        anyBase = true;
        previousBase = base;
        const auto type = clients.cardTypes.find(base);
        // A base without an entry in cardTypes yields just the base and "/".
        const std::string card = base + (type == clients.cardTypes.end() ? std::string() : type->second) + "/";
        if (std::find(cards.begin(), cards.end(), card) == cards.end())
            cards.push_back(card);
    }
    return cards;
}

template <class Traits>
TextList ImpDsaSourceCollection<Traits>::GetCardsWithEnabledSources()
{
    // Without card sources there is nothing to ask, so no exchange takes place.
    if (cardSources.empty())
        return TextList();
    ValueList enabled;
    root->clientManager->getUrls(cardEnabledUrls, enabled);
    const zure::Object on(true);
    // Should fewer answers than URLs arrive, the sources without one count as not enabled.
    return CardsWhere([&](size_t i) { return i < enabled.size() && enabled[i] == on; });
}

template <class Traits>
std::set<std::string> ImpDsaSourceCollection<Traits>::GetEnabledSourceNames()
{
    InUseProbes probes;
    AddInUseProbes(probes);
    return probes.ReadNames(*root->clientManager);
}

template <class Traits>
void ImpDsaSourceCollection<Traits>::AddInUseProbes(InUseProbes& probes)
{
    for (const auto& member : members) {
        // 101!TACH1 and 102!TACH1 both probe under "TACH1", so the name is in use when either card
        // has it enabled.
        const std::string name = StripCardQualifier(member->GetName());
        if (!IsAlwaysPresentSource(name))
            probes.Add(name, member->addresses, "enabled", zure::Object(true), InUseProbes::Match::Equal);
    }
}

template <class Traits>
TextList ImpDsaSourceCollection<Traits>::ApplyEnabledSources()
{
    ClientManager& clients = *root->clientManager;
    // Nothing on the modules changes while the paths are gathered, so one answer serves all.
    const std::string masterCard = MasterCardOf(root);
    TextList paths;
    bool analog = false;
    for (const auto& member : members) {
        member->AppendEnabledPaths(paths, masterCard);
        // The discarded branch is not instantiated for arm sources, so their class needs no
        // IsHeldEnabledAnalog.
        if constexpr (Traits::analogStep)
            analog = analog || member->IsHeldEnabledAnalog();
    }
    // Has to precede the writes of true below, which it would otherwise undo. The held values stay
    // untouched, unlike in DisableAll.
    clients.putGroup(group, "disable_all", zure::Object(false));
    // Written even when false, so that a switch left on earlier goes off once no held source is
    // analog.
    if constexpr (Traits::analogStep)
        clients.putGroup(DsaRootOf(root).trigger->group, "enable_analog", zure::Object(analog));
    if (!paths.empty())
        clients.putUrlsValue(paths, zure::Object(true));
    // "disable_all" left on only what was switched on after it.
    const std::unordered_set<std::string_view> switchedOn(paths.begin(), paths.end());
    // Answers from the paths just written, without another read. The set holds views into `paths`,
    // which must not change while it is in use. A card source is found only if its address plus
    // "enabled" is the same text as its entry in cardEnabledUrls.
    return CardsWhere([&](size_t i) { return switchedOn.count(cardEnabledUrls[i]) != 0; });
}

// The header declares these two instantiations extern, so the code is generated here; a further
// traits type needs its own line in both places.
template class ImpDsaSourceCollection<TriggerSourceTraits>;
template class ImpDsaSourceCollection<ArmSourceTraits>;
