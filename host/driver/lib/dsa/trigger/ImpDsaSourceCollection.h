#pragma once

// The trigger and the arm source collections: one member per source the modules list under the
// collection's path, shared sources first (listed by every card, no card prefix, plain name),
// then card sources card by card (a card prefix, "<card number>!<name>"). Members are found by
// name or 1-based position; the sync object's services read and re-apply the enabled sources.
//
// No lock of its own: every operation runs on the caller's thread under the COM object's lock.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "transport/ClientManager.h"

class InUseProbes;

// A source collection's members that fit a row, in slot order: DisableAll ("disable_all" false to
// the collection's group, every member's held Enabled false) comes before get_Item and get_Name,
// which return the member and the name themselves; Count after them. The bodies are by hand, the
// traces being each collection's own.
#define HALQ_SOURCES_MEMBERS(METHOD, PROPERTY, C) METHOD(C, DisableAll, , BODY, ())
#define HALQ_SOURCES_COUNT_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

// The interface of a source collection over member face `Member`, as the COM bodies reach it.
template <class Member>
class LibDsaSources {
public:
    LibDsaSources() = default;
    virtual ~LibDsaSources() = default;
    LibDsaSources(const LibDsaSources&) = delete;
    LibDsaSources& operator=(const LibDsaSources&) = delete;

    HALQ_MODEL_PURE(HALQ_SOURCES_MEMBERS, DSA)
    // The collection keeps the ownership of the member.
    virtual Member* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_SOURCES_COUNT_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_SOURCES_COUNT_MEMBERS, DSA, LibDsaSources)
    IndexedAccessor<LibDsaSources, const std::string&, Member*> Item;
    IndexedAccessor<LibDsaSources, int32_t, std::string> Name;
};

// `Traits` names the member class (`Source`), its face (`Face`), the collection's class name for
// the trace lines, the card prefixes and whether re-applying sources sets the analog switch.
template <class Traits>
class ImpDsaSourceCollection : public LibDsaSources<typename Traits::Face>, public ImpDsaCollection {
public:
    using Source = typename Traits::Source;
    using Face = typename Traits::Face;

    // `session` is the ImpDsa root.
    explicit ImpDsaSourceCollection(ImpHalqInherent* session);
    ~ImpDsaSourceCollection() override;

    HALQ_MODEL_OVERRIDES(HALQ_SOURCES_MEMBERS, DSA)
    Face* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_SOURCES_COUNT_MEMBERS, DSA)

    // Rebuilds the members from the listings of the collection's group. A failed listing read
    // leaves the collection empty; a listing that is not an array of texts passes on. Names that
    // would not be one plain URL segment are skipped.
    void Populate() override;
    void Clear() override;

    // The member named `name` as given or normalised, without regard to ASCII case; null when
    // none is. No trace, no connection check.
    Source* FindMember(const std::string& name);

    // ---- Services of the sync object: no trace, no connection check, failures pass on. ----

    // The card paths (as the root's card lists hold them) with an enabled card source, in the
    // order of first occurrence; all card sources are read in one exchange.
    TextList GetCardsWithEnabledSources();
    // Names without card qualifier of the sources enabled on any card; "Immediate" and
    // "Software" (any case) never. Every source's "enabled" in one parallel read.
    std::set<std::string> GetEnabledSourceNames();
    // One probe per source but "Immediate" and "Software": its name without card qualifier, in
    // use when a card answers "enabled" true.
    void AddInUseProbes(InUseProbes& probes);
    // Writes the held Enabled values back: "disable_all" false, then (trigger) "enable_analog",
    // then true to every gathered "enabled" path in one write. The master card is asked once.
    // Returns what GetCardsWithEnabledSources would read back after the writes.
    TextList ApplyEnabledSources();

    const std::vector<std::unique_ptr<Source>>& Members() const { return members; }
    const std::vector<Source*>& CardSources() const { return cardSources; }

private:
    // The cards (as GetCardsWithEnabledSources names them) of the card sources i for which
    // isEnabled(i) holds, in the order of first occurrence.
    template <class IsEnabled>
    TextList CardsWhere(IsEnabled&& isEnabled) const;

    // Shared sources first, then card sources card by card.
    std::vector<std::unique_ptr<Source>> members;
    // Not owned: the card sources of `members`, in their order.
    std::vector<Source*> cardSources;
    // Each card source's "enabled" URL, in the order of cardSources: read for all of them, and
    // looked up per source, on every Initiate.
    TextList cardEnabledUrls;
};

class ImpDsaTriggerSource;
class LibDsaTriggerSource;
class ImpDsaArmSource;
class LibDsaArmSource;

struct TriggerSourceTraits {
    using Source = ImpDsaTriggerSource;
    using Face = LibDsaTriggerSource;
    static constexpr const char* itemTrace = "ImpDsaTriggerSources::get_Item";
    static constexpr const char* nameTrace = "ImpDsaTriggerSources::get_Name";
    static constexpr const char* countTrace = "ImpDsaTriggerSources::get_Count";
    static constexpr const char* disableAllTrace = "ImpDsaTriggerSources::DisableAll";
    static TextList CardPrefixes() { return {"ALARM", "CH", "DAC", "DIO", "EXT", "TACH"}; }
    static constexpr bool analogStep = true;
};

struct ArmSourceTraits {
    using Source = ImpDsaArmSource;
    using Face = LibDsaArmSource;
    static constexpr const char* itemTrace = "ImpDsaArmSources::get_Item";
    static constexpr const char* nameTrace = "ImpDsaArmSources::get_Name";
    static constexpr const char* countTrace = "ImpDsaArmSources::get_Count";
    static constexpr const char* disableAllTrace = "ImpDsaArmSources::DisableAll";
    static TextList CardPrefixes() { return {"ALARM", "DIO", "EXT", "TACH"}; }
    static constexpr bool analogStep = false;
};

using LibDsaTriggerSources = LibDsaSources<LibDsaTriggerSource>;
using LibDsaArmSources = LibDsaSources<LibDsaArmSource>;

class ImpDsaTriggerSources : public ImpDsaSourceCollection<TriggerSourceTraits> {
public:
    using ImpDsaSourceCollection::ImpDsaSourceCollection;
};

class ImpDsaArmSources : public ImpDsaSourceCollection<ArmSourceTraits> {
public:
    using ImpDsaSourceCollection::ImpDsaSourceCollection;
};

extern template class ImpDsaSourceCollection<TriggerSourceTraits>;
extern template class ImpDsaSourceCollection<ArmSourceTraits>;
