/*
 * Chooses the lines on which the cards synchronize and coordinate, and runs the software sync.
 * SendSoftwareSync takes one of three routes: a controller alarm when the time stamps come from
 * the system clock, a pulse on a shared line, or an immediate start of the cards. The routes share
 * lineList and cardLines, written by the line setters, and the derived address groups, which must
 * be brought up to date before use and are -1 when no card belongs to them. A route that borrows
 * shared settings puts them back on success, and after a failure unless a reset or Close came
 * between. ImpDsaSync supplies what the base needs from the session: active cards, source
 * collections, time-stamp source and queued errors.
 */
#include "dsa/sync/ImpDsaSync.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupAccess.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/InUseProbes.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModulePoll.h"
#include "dsa/session/StaleFlag.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "transport/DDSDataTypes.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int32_t kTimestampSourceSystem = 1002;
constexpr int32_t kControllerTimeSourcePtp = 3;
// The sync routes write 1 to the drive modes concerned first and 0 to the chosen drivers
// afterwards, so that two sides do not drive one line at the same time.
constexpr int64_t kDriveModeDriven = 0;
constexpr int64_t kDriveModeOff = 1;
// Added to the lead that a route passes to WaitForSynchronized. With the smallest delay, 0.001 s,
// the line route waits up to 2.501 s.
constexpr double kSyncWaitSeconds = 2.5;
constexpr double kPollSeconds = 0.01;
constexpr const char* kCoordinationEndpoint = "/PYXCoordination";

// A case-sensitive substring test: "PXI" is found in "PXI0" and in "LAN,PXI2". Use Holds where a
// whole name has to match.
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool Holds(const TextList& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string Join(const TextList& texts) { return JoinStrings(std::vector<std::string>(texts.begin(), texts.end())); }

[[noreturn]] void Raise(ImpHalqInherent& session, int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                        std::string_view a3 = {}, std::string_view a4 = {})
{
    throw InternalException(code, session.errorStore.formatMessage(code, a1, a2, a3, a4));
}

[[noreturn]] void RaiseSyncError(ImpHalqInherent& session, std::string_view text)
{
    Raise(session, E_HALQDSA_SYNCHRONIZATION_ERROR, text);
}

// The candidates of a line text that no enabled source uses, in their order; none left is the
// configuration conflict naming `setting`, the text and the names in use.
TextList FreeCandidates(ImpHalqInherent& session, const std::string& lines, const std::set<std::string>& inUse,
                        std::string_view setting)
{
    // With "PXI0,PXI1" and PXI0 in use, "PXI1" is left. With both in use the conflict is raised.
    // Callers take the first entry a card lists, so the order of the text is the user's order of
    // preference.
    TextList free;
    for (const std::string& piece : SplitText(lines, ','))
        if (inUse.count(piece) == 0)
            free.push_back(piece);
    if (free.empty())
        Raise(session, E_HALQDSA_CONFIGURATION_CONFLICT, setting, lines, "enabled sources", JoinStrings(inUse));
    return free;
}

// The session as a procedure that saved shared settings found it: a reset that got in while the
// procedure polled (its pauses let the lock go) put those settings to their defaults, and a Close
// took the session and its groups, so after either there is nothing left for its restore.
class ProcedureStart {
public:
    // Make this object before the procedure's first poll. A reset counted after this copy is what
    // tells SettingsStillSaved that the saved values are out of date.
    explicit ProcedureStart(ImpHalqInherent& session) : session(session), resets(session.resets.load()) {}
    bool SettingsStillSaved() const { return session.isInitialized() && session.resets.load() == resets; }

    ImpHalqInherent& session;

private:
    unsigned resets;
};

// Runs a restore after a failure that is already on its way: the failure stays the one raised,
// a restore that fails too is only logged.
template <class Restore>
void RestoreAfterFailure(const ProcedureStart& start, Restore&& restore) noexcept
{
    if (!start.SettingsStillSaved())
        return;
    ImpHalqInherent& session = start.session;
    // Nothing may leave this block. The function is noexcept, so an escaping exception would end
    // the process, and the callers still have their own failure to raise afterwards.
    try {
        restore();
    } catch (const std::exception& failure) {
        session.functionLogger.writeLine(std::string("Warning:  restoring the sync settings failed: ") + failure.what());
    } catch (...) {
        session.functionLogger.writeLine("Warning:  restoring the sync settings failed");
    }
}

// The steps of a restore: each is tried even when one before it failed, so that one refusal does
// not leave the later shared settings changed; the first failure is raised once all were tried.
class EveryStep {
public:
    template <class Step>
    void operator()(Step&& step)
    {
        try {
            step();
        } catch (...) {
            // Later failures are dropped on purpose. The exception_ptr keeps the first one alive
            // beyond this handler, so it can be raised after the last step.
            if (!first)
                first = std::current_exception();
        }
    }
    // Call this after the last step. Without the call a failure caught above would go unnoticed;
    // with no failure it simply returns.
    void RaiseFirst() const
    {
        if (first)
            std::rethrow_exception(first);
    }

private:
    std::exception_ptr first;
};

// The system-timestamp route's restore failures and the translation of "not synchronized" into
// the software sync's own message.
template <class Body>
void MapNotSynchronized(ImpHalqInherent& session, Body&& body)
{
    try {
        body();
    } catch (const InternalException& failure) {
        // The line and alarm routes raise E_HALQDSA_NOT_SYNCHRONIZED when their wait runs out. It
        // becomes the same error and text that InitiateSync raises by itself, so a caller sees one
        // failure for all three routes. Other codes pass with the plain rethrow, which keeps the
        // exception's type.
        if (failure.code == E_HALQDSA_NOT_SYNCHRONIZED)
            RaiseSyncError(session, "Failed to synchronize");
        throw;
    }
}

} // namespace

// Cuts toward zero, so 1.9 microseconds become 1. NaN counts as no time, and values out of range
// stop at the limits, because converting an out-of-range double to an integer is undefined in C++.
int64_t ToMicroseconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    const double micro = seconds * 1e6;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (micro >= limit)
        return std::numeric_limits<int64_t>::max();
    if (micro <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(micro);
}

std::string JoinStrings(const std::set<std::string>& texts)
{
    return JoinStrings(std::vector<std::string>(texts.begin(), texts.end()));
}

ImpDigitizerSync::ImpDigitizerSync(ImpHalqInherent* session) : root(session) {}

// ---- Small services ----

bool ImpDigitizerSync::CardOffers(const std::string& syncPath, const std::string& line) const
{
    // The line becomes a part of addresses such as "events/PXI0/source". A list like "PXI0,PXI1"
    // or a name with a slash is therefore refused before the card's own list is looked at. A card
    // without an entry in cardSources offers nothing.
    if (line.empty() || line.find_first_of(",/") != std::string::npos)
        return false;
    const auto entry = cardSources.find(syncPath);
    return entry != cardSources.end() && Holds(entry->second, line);
}

void ImpDigitizerSync::KeepOrRegisterGroup(int32_t& group, const TextList& addresses)
{
    // A group whose addresses are unchanged, order included, keeps its number, so repeated updates
    // do not register the same cards again. Otherwise the caller's variable moves on to a new
    // group.
    ClientManager& clients = *root->clientManager;
    const TextList current = group >= 0 ? clients.getAddressGroup(group) : TextList();
    if (current == addresses)
        return;
    // An empty list has no card to address; -1 makes every writer skip it.
    group = addresses.empty() ? -1 : clients.addAddressGroup(addresses);
}

std::string ImpDigitizerSync::CardPathOf(const std::string& syncPath)
{
    // "card0/sync/" gives "card0/". The trailing slash stays, because callers append "events/" or
    // compare the result with the active card paths. A path without the suffix comes back as it
    // is.
    const std::string suffix = "sync/";
    if (syncPath.size() >= suffix.size() && syncPath.compare(syncPath.size() - suffix.size(), suffix.size(), suffix) == 0)
        return syncPath.substr(0, syncPath.size() - suffix.size());
    return syncPath;
}

// This and UsesLineCoordination can both be true: ConfigureLanCoordination records "LAN,PXI0" when
// a card also got a line. NeedsCoordinationMaster depends on that mix.
bool ImpDigitizerSync::UsesLanCoordination() { return Contains(coordinationLineList, "LAN"); }

bool ImpDigitizerSync::UsesLineCoordination()
{
    return Contains(coordinationLineList, "PXI") || Contains(coordinationLineList, "EXT");
}

void ImpDigitizerSync::MarkGroupsStale()
{
    // Nothing is read or written here; the groups are rebuilt when they are next needed. Each has
    // its own flag because they are updated by different calls. The master group has none, since
    // UpdateMasterGroup works it out afresh each time.
    groupsStale = true;
    activeCardGroupStale = true;
}

void ImpDigitizerSync::ResetSyncState()
{
    // Changes only the recorded state and writes nothing to the cards. Emptying syncCards makes
    // RefillSyncCards read the cards again at the next setting, and the groups go back to -1 so
    // that no old card list is addressed.
    lineList = "PXI0";
    coordinationLineList = "PXI0";
    coordinationActive = true;
    syncCards.clear();
    activeCardGroup = -1;
    activeSyncGroup = -1;
    masterGroup = -1;
    MarkGroupsStale();
    cardLines.clear();
    cardCoordinationLines.clear();
}

void ImpDigitizerSync::ReadInstrumentError(int32_t& code, std::string& text)
{
    // The base has no error queue to ask and reports none. DisableCoordination then raises the
    // transfer warning itself. ImpDsaSync answers from the session's utility object.
    code = 0;
    text.clear();
}

// ---- Cards, sources, default lines ----

void ImpDigitizerSync::ReadCardSources()
{
    // Builds two views of the same answer: the names each card lists, and the cards that list a
    // name. The second lets the default choice count the cards offering "PXI0" without a search.
    // Answers are matched to syncCards by position, so that list must already hold the addresses
    // of syncGroup in group order.
    cardSources.clear();
    sourceCards.clear();
    ValueList values;
    root->clientManager->getGroup(syncGroup, "list_of_sources", values);
    // The shorter length bounds the loop. A card beyond the last answer gets no entry and counts
    // as offering nothing.
    const size_t count = std::min(values.size(), syncCards.size());
    for (size_t i = 0; i < count; ++i) {
        TextList pieces = SplitText(values[i].stringRef(), ',');
        std::sort(pieces.begin(), pieces.end());
        for (const std::string& piece : pieces)
            sourceCards[piece].push_back(syncCards[i]);
        cardSources[syncCards[i]] = std::move(pieces);
    }
}

void ImpDigitizerSync::InitializeSync()
{
    // This has to come first: ReadCardSources pairs the answers with this list, and
    // SelectDefaultLines uses the result of both.
    syncCards = root->clientManager->getAddressGroup(syncGroup);
    // Simulated cards offer no lines to read or choose, nor do cards served over the protocol
    // only (which no group holds): the sync keeps its reset state.
    if (root->clientManager->simulate || syncCards.empty())
        return;
    ReadCardSources();
    SelectDefaultLines();
}

void ImpDigitizerSync::RefillSyncCards()
{
    // ResetSyncState empties the list, so the first setting after it loads cards and sources
    // again. InitializeSync also picks the default lines and may write "PXI0" to the cards; the
    // caller's own write follows and replaces it. A group below 0 is not registered yet and cannot
    // be read.
    if (syncCards.empty() && syncGroup >= 0)
        InitializeSync();
}

namespace {

// The per-card choice when not every card offers "PXI0": the line of each card in order, the
// distinct lines and coordinations in order of first occurrence.
struct DefaultChoice {
    TextList lines;
    TextList usedLines;
    TextList usedCoordinations;
};

} // namespace

static DefaultChoice ChoosePerCard(ImpDigitizerSync& sync)
{
    // For three cards of which the second lacks "PXI0", the lines are "PXI0", "Immediate", "PXI0",
    // the distinct lines "PXI0", "Immediate" and the distinct coordinations "PXI0", "None". The
    // function also records each card's line in the sync object, so calling it changes state even
    // before the choice is taken over.
    DefaultChoice choice;
    for (const std::string& card : sync.syncCards) {
        std::string line = "PXI0";
        std::string coordination = "PXI0";
        const auto offered = sync.cardSources.find(card);
        if (offered == sync.cardSources.end() || !Holds(offered->second, "PXI0")) {
            line = "Immediate";
            coordination = "None";
            sync.cardCoordinationLines[card] = "";
        }
        sync.cardLines[card] = line;
        choice.lines.push_back(line);
        if (!Holds(choice.usedLines, line))
            choice.usedLines.push_back(line);
        if (!Holds(choice.usedCoordinations, coordination))
            choice.usedCoordinations.push_back(coordination);
    }
    return choice;
}

static void TakeChoice(ImpDigitizerSync& sync, const DefaultChoice& choice)
{
    // A mix is kept as "PXI0,Immediate". When no card offers "PXI0" the text would be "Immediate"
    // alone and is stored as empty. The software sync treats both forms as having no common line
    // and starts the cards immediately.
    const std::string joined = Join(choice.usedLines);
    sync.lineList = joined == "Immediate" ? std::string() : joined;
    sync.coordinationLineList = Join(choice.usedCoordinations);
}

void ImpDigitizerSync::SelectDefaultLines()
{
    // Three cases follow from the number of cards offering "PXI0". A single card has no partner to
    // coordinate with. When every card offers the line, it is written to all of them. In the mixed
    // case the choice is only recorded; ApplyDefaultLines is the method that writes it.
    const auto pxi0 = sourceCards.find("PXI0");
    const size_t offering = pxi0 == sourceCards.end() ? 0 : pxi0->second.size();
    if (syncCards.size() == 1) {
        coordinationLineList.clear();
        coordinationActive = false;
        lineList = offering == 0 ? "Immediate" : "PXI0";
        cardCoordinationLines[syncCards.front()] = "";
        cardLines[syncCards.front()] = lineList;
        return;
    }
    lineList = "PXI0";
    coordinationActive = true;
    if (offering == syncCards.size()) {
        // Without cards both counts are 0 and this branch would be entered, hence the test before
        // the write.
        if (syncGroup >= 0 && !syncCards.empty())
            root->clientManager->putGroup(syncGroup, "source", zure::Object("PXI0"));
        for (const std::string& card : syncCards)
            cardLines[card] = "PXI0";
        coordinationLineList = "PXI0";
        return;
    }
    TakeChoice(*this, ChoosePerCard(*this));
}

void ImpDigitizerSync::ApplyDefaultLines()
{
    // Makes the same choice as SelectDefaultLines but writes it in all three cases. InitializeSync
    // may still find no card, which the return further down handles before a write goes out.
    if (syncCards.empty())
        InitializeSync();
    ClientManager& clients = *root->clientManager;
    const auto pxi0 = sourceCards.find("PXI0");
    const size_t offering = pxi0 == sourceCards.end() ? 0 : pxi0->second.size();
    if (syncCards.size() == 1) {
        coordinationLineList.clear();
        coordinationActive = false;
        cardCoordinationLines[syncCards.front()] = "";
        // A lone card must not wait for a partner, so its coordination is switched off before its
        // source is written.
        clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
        lineList = offering == 0 ? "Immediate" : "PXI0";
        clients.putGroup(syncGroup, "source", zure::Object(lineList));
        cardLines[syncCards.front()] = lineList;
        return;
    }
    if (syncCards.empty())
        return;
    if (offering == syncCards.size()) {
        lineList = "PXI0";
        coordinationActive = true;
        clients.putGroup(syncGroup, "source", zure::Object("PXI0"));
        for (const std::string& card : syncCards)
            cardLines[card] = "PXI0";
        coordinationLineList = "PXI0";
        // This writes the wiring of each card, switches coordination on for the active cards and
        // records the resulting list. It raises the configuration conflict if an enabled trigger,
        // arm, event or alarm source already uses "PXI0".
        ConfigureLineCoordination("PXI0");
        return;
    }
    lineList = "PXI0";
    coordinationActive = true;
    const DefaultChoice choice = ChoosePerCard(*this);
    TextList urls;
    ValueList values;
    for (size_t i = 0; i < syncCards.size(); ++i) {
        // ChoosePerCard adds one line per card in the order of syncCards, so index i is the same
        // card in both lists. In this case only the sources are written; the coordination result
        // is recorded by TakeChoice.
        urls.push_back(syncCards[i] + "source");
        values.emplace_back(choice.lines[i]);
    }
    clients.putUrls(urls, values);
    TakeChoice(*this, choice);
}

// ---- Derived groups and master cards ----

void ImpDigitizerSync::UpdateActiveSyncGroup()
{
    // The addresses follow the order of GetActiveCards. Without an active card the group ends at
    // -1, so test it before a group read or write.
    RebuildIfStale(groupsStale, activeSyncGroup < 0, [&] {
        TextList addresses;
        for (const std::string& card : GetActiveCards())
            addresses.push_back(card + "sync/");
        KeepOrRegisterGroup(activeSyncGroup, addresses);
    });
}

void ImpDigitizerSync::UpdateActiveCardGroup()
{
    // Walks the sync cards and keeps the active ones, so an active card without a "sync/" address
    // is left out. The order is that of syncGroup, while the active sync group follows
    // GetActiveCards: values read through one group must not be written back by position through
    // the other.
    UpdateActiveSyncGroup();
    RebuildIfStale(activeCardGroupStale, activeCardGroup < 0, [&] {
        syncCards = root->clientManager->getAddressGroup(syncGroup);
        const TextList active = GetActiveCards();
        TextList addresses;
        for (const std::string& syncPath : syncCards) {
            const std::string card = CardPathOf(syncPath);
            if (Holds(active, card))
                addresses.push_back(card);
        }
        KeepOrRegisterGroup(activeCardGroup, addresses);
    });
}

void ImpDigitizerSync::UpdateMasterGroup()
{
    // The leading card is the first one with an enabled trigger source, failing that the first
    // with an enabled arm source, failing that the first active card. The group then takes all
    // active cards on that card's host, not the leading card alone. Without an active card the
    // group is left as it was.
    UpdateActiveSyncGroup();
    syncCards = root->clientManager->getAddressGroup(syncGroup);
    const TextList active = GetActiveCards();
    if (active.empty())
        return;
    std::string master;
    const TextList triggerCards = TriggerSourceCards();
    if (!triggerCards.empty()) {
        master = triggerCards.front();
    } else {
        const TextList armCards = ArmSourceCards();
        master = armCards.empty() ? active.front() : armCards.front();
    }
    const std::string masterHost = GetCardHost(master);
    TextList addresses;
    for (const std::string& card : active)
        if (GetCardHost(card) == masterHost)
            addresses.push_back(card + "sync/");
    KeepOrRegisterGroup(masterGroup, addresses);
}

TextList ImpDigitizerSync::GetMasterCards()
{
    // Without coordination no card waits for another, so all active cards are masters. Otherwise
    // the cards with enabled trigger sources win over those with arm sources, and the first active
    // card stands in when there are neither. If source cards exist but none of them is active, the
    // result is empty; the search does not go on to the next kind.
    const TextList active = GetActiveCards();
    if (active.empty() || !coordinationActive)
        return active;
    const auto activeOf = [&](const TextList& cards) {
        TextList out;
        for (const std::string& card : cards)
            if (Holds(active, card))
                out.push_back(card);
        return out;
    };
    const TextList triggerCards = TriggerSourceCards();
    if (!triggerCards.empty())
        return activeOf(triggerCards);
    const TextList armCards = ArmSourceCards();
    if (!armCards.empty())
        return activeOf(armCards);
    return TextList{active.front()};
}

std::string ImpDigitizerSync::GetMasterCard()
{
    // An empty list means coordination was switched off or not set up, so there is no master to
    // name. Where GetMasterCards comes back empty, the first active card is given instead.
    if (coordinationLineList.empty())
        return std::string();
    const TextList active = GetActiveCards();
    if (active.empty())
        return std::string();
    for (const std::string& card : GetMasterCards())
        if (Holds(active, card))
            return card;
    return active.front();
}

bool ImpDigitizerSync::NeedsCoordinationMaster()
{
    // A master is needed only when hosts are joined by LAN while cards also share a line, as in
    // "LAN,PXI0", and more than one card carries trigger or arm sources. ImpDsaSync adds a case
    // for multifunction cards.
    if (!UsesLanCoordination() || !UsesLineCoordination())
        return false;
    return TriggerSourceCards().size() > 1 || ArmSourceCards().size() > 1;
}

TextList ImpDigitizerSync::TriggerSourceCards()
{
    // Master choice, master group and master test all ask for this list. Going through
    // sourceCardReads lets PrepareCoordination decide when a kept answer may be used again and
    // when its own writes have made it out of date.
    return sourceCardReads.Get(keptTriggerCards, [&] { return GetTriggerSourceCards(); });
}

TextList ImpDigitizerSync::ArmSourceCards()
{
    return sourceCardReads.Get(keptArmCards, [&] { return GetArmSourceCards(); });
}

// ---- Coordination ----

TextList ImpDigitizerSync::PrepareCoordination()
{
    const SourceCardsKept kept(*this);
    ClientManager& clients = *root->clientManager;
    UpdateActiveSyncGroup();
    // Switched off on every sync card first, active or not, so that a card from an earlier channel
    // selection does not stay coordinated. With LAN it comes back on for the master group, and
    // only if a master is needed; with lines alone, for all active cards.
    clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
    if (coordinationActive) {
        if (UsesLanCoordination()) {
            UpdateMasterGroup();
            if (NeedsCoordinationMaster() && masterGroup >= 0)
                clients.putGroup(masterGroup, "coordination/enabled", zure::Object(true));
        } else if (activeSyncGroup >= 0) {
            clients.putGroup(activeSyncGroup, "coordination/enabled", zure::Object(true));
        }
    }
    // Taken before the sources are applied, so the returned list describes the cards that carried
    // enabled sources when the call began.
    TextList masters = GetMasterCards();
    // The arm sources' master card is asked before their writes: the lists read above answer it.
    // Those writes change which cards carry an enabled arm source; what they leave on is known
    // without reading it back (the trigger sources ask for it next). The trigger list still
    // holds until their own writes.
    sourceCardReads.Keep(keptArmCards, ApplyArmSources());
    ApplyTriggerSources();
    sourceCardReads.Forget(keptTriggerCards);
    return masters;
}

void ImpDigitizerSync::DisableCoordination()
{
    RefillSyncCards();
    ClientManager& clients = *root->clientManager;
    UpdateActiveSyncGroup();
    clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
    ValueList lines;
    for (const std::string& card : syncCards) {
        // A card that lists "PXI0" gets it on both its input and its output; another card gets the
        // empty text. Coordination itself is already off at this point.
        const std::string line = CardOffers(card, "PXI0") ? "PXI0" : "";
        cardCoordinationLines[card] = line;
        lines.emplace_back(line);
    }
    try {
        clients.putToBases(syncCards, "coordination/in1", lines);
        clients.putToBases(syncCards, "coordination/out", lines);
    } catch (const zure::CheckTransfer&) {
        int32_t code = 0;
        std::string text;
        ReadInstrumentError(code, text);
        // A warning that queued no error says nothing of what the card took: the warning itself
        // is the failure, not a card declining the line.
        if (code == 0)
            throw;
        // A card that does not accept the line keeps its own wiring: nothing to undo.
        if (code != E_IVI_INVALID_VALUE)
            root->errorStore.throwFormattedError(code, text);
    }
    // Set after the writes, so a raised failure leaves the session's record of its coordination as
    // it was. PrepareCoordination reads this flag and then leaves coordination off.
    coordinationActive = false;
    coordinationLineList.clear();
}

void ImpDigitizerSync::ConfigureLineCoordination(std::string lines)
{
    RefillSyncCards();
    ClientManager& clients = *root->clientManager;
    UpdateActiveSyncGroup();
    clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
    // A conflict is raised here, before the first line is written to a card.
    const TextList free = FreeCandidates(*root, lines, GetEnabledSourceNames(), "Sync.CoordinationLine");
    TextList urls;
    ValueList values;
    TextList used;
    for (const std::string& card : syncCards) {
        // Each card takes the first free candidate it lists. With "PXI0,PXI1" free, a card listing
        // only PXI1 gets "PXI1". "None" ends the search with an empty line, so "PXI1,None" leaves
        // cards without PXI1 unwired. A card matching no candidate is sent the whole text, and its
        // answer decides.
        std::string line = lines;
        for (const std::string& candidate : free) {
            if (EqualsNoCase(candidate, "None")) {
                line.clear();
                break;
            }
            const auto offered = cardSources.find(card);
            if (offered != cardSources.end() && Holds(offered->second, candidate)) {
                line = candidate;
                break;
            }
        }
        urls.push_back(card + "coordination/in1");
        values.emplace_back(line);
        urls.push_back(card + "coordination/out");
        values.emplace_back(line);
        urls.push_back(card + "coordination/in2");
        values.emplace_back("Slave");
        cardCoordinationLines[card] = line;
        // A card without a line is recorded as "None". The list is then not empty even if no card
        // got a line, and an empty list is what GetMasterCard takes as coordination switched off.
        const std::string usedName = line.empty() ? std::string("None") : line;
        if (!Holds(used, usedName))
            used.push_back(usedName);
    }
    if (!urls.empty())
        clients.putUrls(urls, values);
    // Without an active card there is no group to switch on; the measurement start switches the
    // active cards on itself.
    if (activeSyncGroup >= 0)
        clients.putGroup(activeSyncGroup, "coordination/enabled", zure::Object(true));
    coordinationActive = true;
    coordinationLineList = Join(used);
}

void ImpDigitizerSync::ConfigureLanCoordination(std::string lines)
{
    RefillSyncCards();
    ClientManager& clients = *root->clientManager;
    UpdateActiveSyncGroup();
    clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
    TextList endpoints;
    // The output has to reach every host, so it lists the endpoint of each, while a card's input
    // names the endpoint without a host. For hosts A and B and line PXI0 the input is
    // "PXI0,/PYXCoordination" and the output "PXI0,A/PYXCoordination,B/PYXCoordination".
    for (const std::string& host : clients.hosts)
        endpoints.push_back(host + kCoordinationEndpoint);
    const std::string hostEndpoints = Join(endpoints);
    const TextList free = FreeCandidates(*root, lines, GetEnabledSourceNames(), "Sync.CoordinationLine");
    TextList used{"LAN"};
    TextList urls;
    ValueList values;
    for (const std::string& card : syncCards) {
        // Unlike the line variant, a card that lists no candidate is not sent the user's text. It
        // keeps an empty line and is coordinated over the endpoints alone.
        std::string line;
        for (const std::string& candidate : free) {
            if (EqualsNoCase(candidate, "None"))
                break;
            const auto offered = cardSources.find(card);
            if (offered != cardSources.end() && Holds(offered->second, candidate)) {
                line = candidate;
                break;
            }
        }
        urls.push_back(card + "coordination/in1");
        values.emplace_back(line.empty() ? std::string(kCoordinationEndpoint) : line + "," + kCoordinationEndpoint);
        urls.push_back(card + "coordination/out");
        values.emplace_back(line.empty() ? hostEndpoints : line + "," + hostEndpoints);
        urls.push_back(card + "coordination/in2");
        values.emplace_back("Slave");
        cardCoordinationLines[card] = line;
        if (!line.empty() && !Holds(used, line))
            used.push_back(line);
    }
    if (!urls.empty())
        clients.putUrls(urls, values);
    // Coordination is marked active but stays off on the cards here. PrepareCoordination switches
    // it on for the master group when it finds that a master is needed.
    coordinationActive = true;
    coordinationLineList = Join(used);
}

// ---- Synchronization steps ----

double ImpDigitizerSync::EqualizeDelay()
{
    // Gives the largest delay of the cards, but at least 1 ms, and writes it to all of them so
    // that they start together. Delays of 0.0005 and 0.003 give 0.003; 0.0005 alone gives 0.001.
    // The result also sets how long the routes wait.
    double delay = 0.001;
    ValueList values;
    try {
        root->clientManager->getGroup(syncGroup, "delay", values);
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        // Not found on all cards means they have no such setting, so the minimum is used and
        // nothing is written. If only some lack it, the failure is raised. The handlers before
        // this one pass their two kinds on without this test.
        if (IsAllNotFound(failure))
            return delay;
        throw;
    }
    for (const zure::Object& value : values) {
        const double card = value.toDouble();
        // A NaN delay would make every later comparison false: it is no delay at all.
        if (!std::isnan(card) && card > delay)
            delay = card;
    }
    root->clientManager->putGroup(syncGroup, "delay", zure::Object(delay));
    return delay;
}

void ImpDigitizerSync::WriteStartTime(double seconds, double fraction)
{
    // Both parts travel in one object, so a card does not see new seconds with an old fraction.
    // Cards that all lack "start_time" are accepted, as in EqualizeDelay.
    zure::Object time;
    time["TimeSeconds"] = zure::Object(seconds);
    time["TimeFraction"] = zure::Object(fraction);
    try {
        root->clientManager->putGroup(syncGroup, "start_time", time);
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        if (!IsAllNotFound(failure))
            throw;
    }
}

void ImpDigitizerSync::SleepFor(double seconds) { SleepForSeconds(seconds); }

// Asks the cards about every 10 ms until they are synchronized or the two times together have
// passed. 1000 microseconds plus 2.5 s make 2,501,000 microseconds; as a round costs at least 10
// ms, that is at most 251 rounds and one last question. A budget of zero or less still asks once.
bool ImpDigitizerSync::WaitForSynchronized(int64_t microseconds, double seconds)
{
    using std::chrono::nanoseconds;
    using std::chrono::steady_clock;
    // Saturating sums: a huge budget waits "for ever" rather than wrapping to a negative one.
    const int64_t extra = ToMicroseconds(seconds);
    int64_t budgetUs = microseconds;
    if (extra > 0 && budgetUs > std::numeric_limits<int64_t>::max() - extra)
        budgetUs = std::numeric_limits<int64_t>::max();
    else if (extra < 0 && budgetUs < std::numeric_limits<int64_t>::min() - extra)
        budgetUs = std::numeric_limits<int64_t>::min();
    else
        budgetUs += extra;
    // The largest number of microseconds that still fits in 64 bits once turned into nanoseconds.
    // A budget above it is set to the maximum instead of being multiplied.
    constexpr int64_t maxUs = std::numeric_limits<int64_t>::max() / 1000;
    int64_t budgetNs = budgetUs > maxUs ? std::numeric_limits<int64_t>::max() : budgetUs * 1000;
    constexpr int64_t stepNs = static_cast<int64_t>(kPollSeconds * 1e9);
    ModulePoll poll(*root);
    while (budgetNs > 0) {
        const steady_clock::time_point noted = steady_clock::now();
        if (poll.Ask([&] { return AreCardsSynchronized(); }))
            return true;
        poll.Pause(nanoseconds(stepNs), [this](nanoseconds step) { SleepFor(std::chrono::duration<double>(step).count()); });
        // At least one poll step per round, so a shortened SleepFor still ends the wait.
        const int64_t passed =
                std::max<int64_t>(stepNs, std::chrono::duration_cast<nanoseconds>(steady_clock::now() - noted).count());
        budgetNs -= passed;
    }
    // The cards may have finished during the last pause, so they are asked once more before the
    // wait counts as failed.
    return poll.Ask([&] { return AreCardsSynchronized(); });
}

void ImpDigitizerSync::InitiateSync()
{
    ClientManager& clients = *root->clientManager;
    const ProcedureStart start(*root);
    // Replaces the start time that an earlier system-timestamp sync may have left on the cards;
    // this route has no agreed time.
    WriteStartTime(0, 0);
    const double delay = EqualizeDelay();
    if (activeSyncGroup >= 0) {
        // The cards leave their line for this start, since nothing will pulse it. The recorded
        // lineList is not touched, which is what allows the line to be put back afterwards.
        root->WriteGroupImmediate(activeSyncGroup, "source");
        clients.putGroup(activeSyncGroup, "initiate_sync", zure::Object());
    }
    bool synchronized = false;
    try {
        synchronized = WaitForSynchronized(ToMicroseconds(delay), kSyncWaitSeconds);
    } catch (...) {
        // A stop that ended the poll leaves the cards on their own line too.
        if (!lineList.empty())
            RestoreAfterFailure(start, [&] { ApplyLine(lineList); });
        throw;
    }
    // Done before the result is judged, so a sync that ran out of time also leaves the cards on
    // their line. Here a failure to restore is raised, unlike in the handler above, where the
    // first failure has priority.
    if (!lineList.empty())
        ApplyLine(lineList);
    if (!synchronized)
        RaiseSyncError(*root, "Failed to synchronize");
}

bool ImpDigitizerSync::AreCardsSynchronized()
{
    UpdateActiveSyncGroup();
    // Having no active card counts as not synchronized; otherwise the loop below would find no
    // objection and answer true.
    if (GetActiveCards().empty() || activeSyncGroup < 0)
        return false;
    ValueList values;
    root->clientManager->getGroup(activeSyncGroup, "is_synchronized", values);
    for (const zure::Object& value : values)
        if (!value.toBool())
            return false;
    return true;
}

bool ImpDigitizerSync::NeedsSystemTimestampSync()
{
    // Gives false for any source other than System. For System it gives true or raises, so a
    // caller cannot slip into another route when a condition is missing. The controllers are asked
    // only after this test.
    if (GetTimestampSource() != kTimestampSourceSystem)
        return false;
    if (root->GetControllerTimeSource() != kControllerTimeSourcePtp)
        RaiseSyncError(*root, "Cannot synchronize System Timestamp Source when time source is not PTP");
    // The alarm reaches the cards over their line. A mixed choice such as "PXI0,Immediate" is
    // refused too, because one card would not be listening.
    if (lineList.empty() || Contains(lineList, "Immediate"))
        RaiseSyncError(*root, "Sync.Line must be set to an ALARM or PXI line to synchronize System Timestamp Source");
    ValueList values;
    // One unsynchronized controller is enough to refuse: its alarm would fire at a different
    // moment from the others.
    root->clientManager->getGroup(root->platformGroup, "time/is_synchronized", values);
    for (const zure::Object& value : values)
        if (!value.toBool())
            RaiseSyncError(*root, "Cannot synchronize System Timestamp Source when not synchronized with the 1588 master");
    return true;
}

void ImpDigitizerSync::RestoreLineEventSettings(std::string firstPath, ValueList firstValues, std::string secondPath,
                                                ValueList secondValues)
{
    if (activeCardGroup < 0)
        return;
    // The values are matched to cards by position, so both lists must have been read through this
    // same group.
    root->clientManager->putGroupValues(activeCardGroup, firstPath, firstValues);
    root->clientManager->putGroupValues(activeCardGroup, secondPath, secondValues);
}

void ImpDigitizerSync::SynchronizeThroughLine()
{
    ClientManager& clients = *root->clientManager;
    const ProcedureStart start(*root);
    syncCards = clients.getAddressGroup(syncGroup);
    if (NeedsSystemTimestampSync()) {
        SyncSystemTimestamp();
        return;
    }
    // A single card, or cards without a common line, have no edge to share, so nothing is done.
    // SendSoftwareSync sends these cases to InitiateSync.
    if (syncCards.size() == 1 || lineList.empty() || Contains(lineList, "Immediate"))
        return;
    UpdateActiveCardGroup();
    if (activeCardGroup < 0 || activeSyncGroup < 0)
        return;
    WriteStartTime(0, 0);
    const double delay = EqualizeDelay();

    ValueList savedEnables;
    // Must be read before coordination is switched off below, or the restore would write back the
    // switched-off values.
    clients.getGroup(activeSyncGroup, "coordination/enabled", savedEnables);
    const TextList activeCards = clients.getAddressGroup(activeCardGroup);

    // Each card listens on its own line; its event paths exist only for a line it lists.
    TextList sourceUrls;
    ValueList sources;
    TextList eventSourceUrls;
    TextList driveModeUrls;
    // Card path -> the index of its event in the two lists above.
    std::map<std::string, size_t> eventOf;
    TextList eventLines;
    for (const std::string& card : activeCards) {
        const std::string syncPath = card + "sync/";
        // cardLines is keyed by sync path, not card path. A card without an entry falls back to
        // lineList; if that holds several names, CardOffers refuses it, so the card gets a source
        // but no event.
        const auto chosen = cardLines.find(syncPath);
        const std::string line = chosen == cardLines.end() ? lineList : chosen->second;
        sourceUrls.push_back(syncPath + "source");
        sources.emplace_back(line);
        if (CardOffers(syncPath, line)) {
            // The index is taken before the push, so it points at the entries this card is about
            // to add. Source, drive mode and line lists grow together and must stay in step.
            eventOf[card] = eventSourceUrls.size();
            eventSourceUrls.push_back(card + "events/" + line + "/source");
            driveModeUrls.push_back(card + "events/" + line + "/drive_mode");
            eventLines.push_back(line);
        }
    }
    // A card hears only an edge on its own line: every line in use is driven, each by the first
    // active card with an event on it, the first active card's line first. A card without an
    // event drives nothing.
    TextList driverSources;
    TextList driverDriveModes;
    TextList drivenLines;
    // With cards A and B on PXI0 and C on PXI1, A drives PXI0, C drives PXI1 and B only listens.
    for (const std::string& card : GetActiveCards()) {
        const auto event = eventOf.find(card);
        if (event == eventOf.end() || Holds(drivenLines, eventLines[event->second]))
            continue;
        drivenLines.push_back(eventLines[event->second]);
        driverSources.push_back(eventSourceUrls[event->second]);
        driverDriveModes.push_back(driveModeUrls[event->second]);
    }
    ValueList savedSources;
    ValueList savedDriveModes;
    if (!eventSourceUrls.empty()) {
        // Read for all event cards, not only the drivers, because the sources and drive modes of
        // all of them are changed below.
        clients.getUrls(eventSourceUrls, savedSources);
        clients.getUrls(driveModeUrls, savedDriveModes);
    }

    clients.putGroup(syncGroup, "coordination/enabled", zure::Object(false));
    // Used on success and on both failure paths. The steps are independent, so coordination still
    // comes back if an event setting is refused. RaiseFirst reports a refusal on the success path;
    // on the failure paths RestoreAfterFailure only logs it.
    const auto restore = [&] {
        EveryStep attempt;
        attempt([&] { clients.putGroupValues(activeSyncGroup, "coordination/enabled", savedEnables); });
        if (!eventSourceUrls.empty()) {
            attempt([&] { clients.putUrls(driveModeUrls, savedDriveModes); });
            attempt([&] { clients.putUrls(eventSourceUrls, savedSources); });
        }
        attempt.RaiseFirst();
    };
    bool synchronized = false;
    try {
        clients.putUrls(sourceUrls, sources);
        if (!eventSourceUrls.empty()) {
            // The event sources rest at 1 and nobody drives yet. When the chosen cards begin to
            // drive, they hold that level, so the change to 0 further down is the first one they
            // put on the line.
            clients.putUrlsValue(eventSourceUrls, zure::Object("1"));
            clients.putUrlsValue(driveModeUrls, zure::Object(kDriveModeOff));
        }
        if (!driverSources.empty())
            clients.putUrlsValue(driverDriveModes, zure::Object(kDriveModeDriven));
        // The cards must be waiting before the pulse. An edge sent ahead of this command would be
        // missed, and the wait below would run out.
        clients.putGroup(activeSyncGroup, "initiate_sync", zure::Object(true));
        if (!driverSources.empty()) {
            // This is the pulse, 0 and back to 1. The separate writes must stay in this order, and
            // the drivers let go of the line afterwards.
            clients.putUrlsValue(driverSources, zure::Object("0"));
            clients.putUrlsValue(driverSources, zure::Object("1"));
            clients.putUrlsValue(driverDriveModes, zure::Object(kDriveModeOff));
        }
        synchronized = WaitForSynchronized(ToMicroseconds(delay), kSyncWaitSeconds);
    } catch (...) {
        RestoreAfterFailure(start, restore);
        throw;
    }
    if (!synchronized) {
        RestoreAfterFailure(start, restore);
        Raise(*root, E_HALQDSA_NOT_SYNCHRONIZED);
    }
    // On success a failed restore is raised, because the shared settings would then differ from
    // what the user left.
    restore();
}

namespace {

// The controller addresses of the system-timestamp route, in the order of the active cards.
struct TimestampAddresses {
    // One entry per card that offers its line, so two cards on one host can both name the same
    // ALARM0. Values saved through this list are paired by position and written back the same way.
    TextList alarms;
    TextList eventSources;
    TextList controllerDriveModes;
    // Holds the controllers' drive modes together with those of the cards. All are saved and
    // switched off through this list; the controller ones alone are then switched on.
    TextList allDriveModes;
};

// What the route reads before it changes anything, so that every exit can put it back.
struct TimestampSaved {
    // Each list keeps the order of the addresses it was read from, and stays empty where there
    // were none.
    ValueList enables;
    ValueList periods;
    ValueList timeSeconds;
    ValueList timeFractions;
    ValueList repeatCounts;
    ValueList eventSources;
    ValueList driveModes;
    ValueList coordinationEnables;
};

// Whether the card of a sync path lists a line as one of its names.
using OffersLine = std::function<bool(const std::string&, const std::string&)>;

// A card whose line is not one name it lists gets no alarm or event address: its text stays a
// value and never becomes part of a controller path. Each host's platform is looked up once.
TimestampAddresses BuildTimestampAddresses(ImpHalqInherent& root, const ImpDigitizerSync& sync,
                                           const TextList& activeCards, const OffersLine& offers)
{
    // Card and line at the same index belong together. Cards left out here take no further part in
    // the platform lookup.
    TextList offering;
    TextList lines;
    for (const std::string& card : activeCards) {
        const std::string syncPath = card + "sync/";
        const auto entry = sync.cardLines.find(syncPath);
        const std::string line = entry == sync.cardLines.end() ? std::string() : entry->second;
        if (!offers(syncPath, line))
            continue;
        offering.push_back(card);
        lines.push_back(line);
    }
    // The platforms of all hosts are looked up at once; a host's failure is raised where its
    // first card needs it.
    std::map<std::string, ImpHalqInherent::PlatformFound> platformOfHost;
    {
        TextList firstOfHost;
        std::vector<std::string> hosts;
        for (const std::string& card : offering) {
            const std::string host = GetCardHost(card);
            if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
                hosts.push_back(host);
                firstOfHost.push_back(card);
            }
        }
        // The answers come in the order of firstOfHost, which is also the order of hosts, so the
        // index joins the two. Each offering card's host was entered above, so the lookup by host
        // in the loop below finds it.
        const std::vector<ImpHalqInherent::PlatformFound> found =
            firstOfHost.empty() ? std::vector<ImpHalqInherent::PlatformFound>() : root.FindPlatformPaths(firstOfHost);
        for (size_t h = 0; h < hosts.size(); ++h)
            platformOfHost.emplace(hosts[h], found[h]);
    }
    TimestampAddresses out;
    for (size_t c = 0; c < offering.size(); ++c) {
        const std::string& card = offering[c];
        const std::string& line = lines[c];
        const ImpHalqInherent::PlatformFound& found = platformOfHost.at(GetCardHost(card));
        if (found.failure)
            std::rethrow_exception(found.failure);
        const std::string& platform = found.path;
        // A card listening on an alarm line hears the controller's alarm directly, so "ALARM1"
        // needs only "alarms/ALARM1/". For "PXI1" the controller's ALARM0 has to be sent out on
        // the line, which adds the event source and drive mode of PXI1 on the controller.
        if (Contains(line, "ALARM")) {
            out.alarms.push_back(platform + "alarms/" + line + "/");
            continue;
        }
        out.alarms.push_back(platform + "alarms/ALARM0/");
        const std::string eventSource = platform + "events/" + line + "/source";
        if (!Holds(out.eventSources, eventSource))
            out.eventSources.push_back(eventSource);
        const std::string controllerDriveMode = platform + "events/" + line + "/drive_mode";
        if (!Holds(out.controllerDriveModes, controllerDriveMode)) {
            out.controllerDriveModes.push_back(controllerDriveMode);
            out.allDriveModes.push_back(controllerDriveMode);
        }
        // The card's own drive mode on that line is included so that it is switched off and does
        // not work against the controller.
        out.allDriveModes.push_back(card + "events/" + line + "/drive_mode");
    }
    return out;
}

// The controllers' present time, from the first platform.
std::pair<double, double> ReadControllerTime(ImpHalqInherent& root)
{
    // One platform can speak for all, because NeedsSystemTimestampSync has refused controllers
    // that are not synchronized. Seconds and fraction stay separate: added into one double, a
    // large count of seconds would cost digits of the fraction.
    ValueList values;
    root.clientManager->getGroup(root.platformGroup, "time/system_time", values);
    if (values.empty())
        throw zure::BadAccess("TimeSeconds");
    return {values.front().at("TimeSeconds").toDouble(), values.front().at("TimeFraction").toDouble()};
}

} // namespace

void ImpDigitizerSync::RestoreTimestampSyncSettings(TextList alarmAddresses, ValueList periods, ValueList timeSeconds,
                                                    ValueList timeFractions, ValueList enables, ValueList repeatCounts,
                                                    ValueList coordinationEnables, TextList eventSourceAddresses,
                                                    ValueList eventSources, TextList driveModeAddresses,
                                                    ValueList driveModes)
{
    ClientManager& clients = *root->clientManager;
    EveryStep attempt;
    if (!alarmAddresses.empty()) {
        attempt([&] {
            // The alarm is off while its fields change and gets its saved state last, so it cannot
            // fire on a half-restored time. The writes form one step: if one fails, the later ones
            // are skipped and the alarm is not enabled again. Events and coordination are still
            // restored.
            clients.putToBasesValue(alarmAddresses, "enabled", zure::Object(false));
            clients.putToBases(alarmAddresses, "repeat_count", repeatCounts);
            clients.putToBases(alarmAddresses, "period", periods);
            clients.putToBases(alarmAddresses, "time_seconds", timeSeconds);
            clients.putToBases(alarmAddresses, "time_fraction", timeFractions);
            clients.putToBases(alarmAddresses, "enabled", enables);
        });
    }
    if (!eventSourceAddresses.empty())
        attempt([&] { clients.putUrls(eventSourceAddresses, eventSources); });
    if (!driveModeAddresses.empty())
        attempt([&] { clients.putUrls(driveModeAddresses, driveModes); });
    if (activeSyncGroup >= 0)
        attempt([&] { clients.putGroupValues(activeSyncGroup, "coordination/enabled", coordinationEnables); });
    attempt.RaiseFirst();
}

namespace {

// Both system-timestamp procedures: the controllers' alarm fires at the agreed time and drives
// the cards' lines; `at` is the user's time, none for one second after the controllers' present
// time. Every exit after the saves puts the alarms, events and coordination back.
void RunTimestampSync(ImpDigitizerSync& sync, ImpHalqInherent& root, const OffersLine& offers,
                      const std::pair<double, double>* at)
{
    ClientManager& clients = *root.clientManager;
    const ProcedureStart start(root);
    sync.UpdateActiveCardGroup();
    const TextList activeCards = sync.activeCardGroup >= 0 ? clients.getAddressGroup(sync.activeCardGroup) : TextList();
    const TimestampAddresses addresses = BuildTimestampAddresses(root, sync, activeCards, offers);

    TimestampSaved saved;
    if (!addresses.alarms.empty())
        clients.getFromBases(addresses.alarms, "enabled", saved.enables);
    // Checked before anything is changed, as an enabled alarm belongs to someone else. After this
    // test all saved enables are false, so the restore leaves the alarms off.
    for (const zure::Object& enabled : saved.enables)
        if (enabled.toBool())
            RaiseSyncError(root, "Cannot synchronize System Timestamp Source when controller's alarm is already in use");

    const double delay = sync.EqualizeDelay();
    double alarmSeconds = 0;
    double alarmFraction = 0;
    // Without a given time the alarm fires one second after it is set and the cards need their
    // delay on top. WaitForSynchronized adds its own 2.5 s, about 3.5 s in all for the smallest
    // delay.
    int64_t lead = ToMicroseconds(delay + 1.0);
    if (at) {
        const auto [nowSeconds, nowFraction] = ReadControllerTime(root);
        // The whole and fractional parts are subtracted separately so that digits below a second
        // survive large second counts.
        const double ahead = (at->first - nowSeconds) + (at->second - nowFraction);
        // The negated tests also refuse a NaN controller time.
        if (!(ahead >= 0))
            RaiseSyncError(root, "Cannot synchronize System Timestamp Source when the specified time is in the past");
        // With a delay of 0.5 s the time must be at least 1.5 s ahead: one second to write the
        // settings, and the delay that the alarm is moved forward by below.
        if (!(ahead >= delay + 1)) {
            std::ostringstream text;
            text << "Specified synchronization time must be at least " << delay + 1
                 << " seconds in the future to allow for configuration and sync delay";
            RaiseSyncError(root, text.str());
        }
        // The alarm fires one delay early, so that the cards finish at the requested time. For 100
        // s and 0.2 with a delay of 1.5, the parts become 99 and -0.3; the borrow turns them into
        // 98 and 0.7, and 98.7 plus 1.5 is 100.2.
        double wholeDelay = 0;
        const double partDelay = std::modf(delay, &wholeDelay);
        alarmSeconds = at->first - wholeDelay;
        alarmFraction = at->second - partDelay;
        if (alarmFraction < 0) {
            alarmFraction += 1;
            alarmSeconds -= 1;
        }
        lead = ToMicroseconds(ahead + 0.25);
    }

    if (!addresses.alarms.empty()) {
        // The remaining settings are saved only now, after the refusals above and before the first
        // write the restore has to undo.
        clients.getFromBases(addresses.alarms, "period", saved.periods);
        clients.getFromBases(addresses.alarms, "time_seconds", saved.timeSeconds);
        clients.getFromBases(addresses.alarms, "time_fraction", saved.timeFractions);
        clients.getFromBases(addresses.alarms, "repeat_count", saved.repeatCounts);
    }
    if (!addresses.eventSources.empty())
        clients.getUrls(addresses.eventSources, saved.eventSources);
    if (!addresses.allDriveModes.empty())
        clients.getUrls(addresses.allDriveModes, saved.driveModes);
    if (sync.activeSyncGroup >= 0)
        clients.getGroup(sync.activeSyncGroup, "coordination/enabled", saved.coordinationEnables);

    const auto restore = [&] {
        sync.RestoreTimestampSyncSettings(addresses.alarms, saved.periods, saved.timeSeconds, saved.timeFractions,
                                          saved.enables, saved.repeatCounts, saved.coordinationEnables,
                                          addresses.eventSources, saved.eventSources, addresses.allDriveModes,
                                          saved.driveModes);
    };
    bool synchronized = false;
    try {
        clients.putGroup(sync.syncGroup, "coordination/enabled", zure::Object(false));
        if (!addresses.allDriveModes.empty())
            clients.putUrlsValue(addresses.allDriveModes, zure::Object(kDriveModeOff));
        if (!addresses.alarms.empty())
            clients.putToBasesValue(addresses.alarms, "enabled", zure::Object(false));
        if (!addresses.allDriveModes.empty()) {
            // One test covers the three lists, because a line that is not an alarm adds to all of
            // them, or finds its controller entries already there. Source first, then drive: the
            // controller should have ALARM0 selected when it begins to drive the line.
            clients.putUrlsValue(addresses.eventSources, zure::Object("ALARM0"));
            clients.putUrlsValue(addresses.controllerDriveModes, zure::Object(kDriveModeDriven));
        }
        // The time is read here and not earlier, so the writes above do not use up the second of
        // lead. Adding a whole second leaves the fraction as it is, so no carry is needed.
        if (!at) {
            const auto [nowSeconds, nowFraction] = ReadControllerTime(root);
            alarmSeconds = nowSeconds + 1.0;
            alarmFraction = nowFraction;
        }
        if (!addresses.alarms.empty()) {
            clients.putToBasesValue(addresses.alarms, "period", zure::Object(int64_t{0}));
            clients.putToBasesValue(addresses.alarms, "repeat_count", zure::Object(int64_t{1}));
            clients.putToBasesValue(addresses.alarms, "time_seconds", zure::Object(alarmSeconds));
            clients.putToBasesValue(addresses.alarms, "time_fraction", zure::Object(alarmFraction));
            // Enabled last, when the whole new time is in place; otherwise the alarm could act on
            // its old one.
            clients.putToBasesValue(addresses.alarms, "enabled", zure::Object(true));
        }
        // The cards are told the same time the alarm was given and then set waiting. Both must
        // happen before the alarm fires, which is what the lead of at least one second is for.
        sync.WriteStartTime(alarmSeconds, alarmFraction);
        if (sync.activeSyncGroup >= 0)
            clients.putGroup(sync.activeSyncGroup, "initiate_sync", zure::Object());
        synchronized = sync.WaitForSynchronized(lead, kSyncWaitSeconds);
    } catch (...) {
        RestoreAfterFailure(start, restore);
        throw;
    }
    if (!synchronized) {
        RestoreAfterFailure(start, restore);
        Raise(root, E_HALQDSA_NOT_SYNCHRONIZED);
    }
    restore();
}

} // namespace

void ImpDigitizerSync::SyncSystemTimestamp()
{
    const auto offers = [this](const std::string& card, const std::string& line) { return CardOffers(card, line); };
    RunTimestampSync(*this, *root, offers, nullptr);
}

void ImpDigitizerSync::SyncSystemTimestampAtTime(double seconds, double fraction)
{
    const auto offers = [this](const std::string& card, const std::string& line) { return CardOffers(card, line); };
    const std::pair<double, double> at{seconds, fraction};
    RunTimestampSync(*this, *root, offers, &at);
}

// ---- Software synchronization ----

int32_t ImpDigitizerSync::SendSoftwareSync()
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSync::SendSoftwareSync", "SendSoftwareSync", [&] {
        // Asked first, because without an active card AreCardsSynchronized stays false and the
        // user would wait out the full time for a less clear message.
        if (GetActiveCards().empty())
            RaiseSyncError(*root, "No channels enabled");
        MapNotSynchronized(*root, [&] {
            UpdateActiveSyncGroup();
            syncCards = root->clientManager->getAddressGroup(syncGroup);
            // The order matters: a System time-stamp source takes the alarm route whatever the
            // number of cards. After that, two or more cards on "PXI0" use the line, while one
            // card, an empty line or "PXI0,Immediate" goes to InitiateSync.
            if (NeedsSystemTimestampSync())
                SyncSystemTimestamp();
            else if (syncCards.size() != 1 && !lineList.empty() && !Contains(lineList, "Immediate"))
                SynchronizeThroughLine();
            else
                InitiateSync();
        });
    });
}

int32_t ImpDigitizerSync::SendSoftwareSyncAtTime(double seconds, double fraction)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSync::SendSoftwareSyncAtTime", "SendSoftwareSyncAtTime",
                             {{"seconds", seconds}, {"fraction", fraction}}, [&] {
        // NaN and infinity are refused with the name of the argument before a card is asked, so
        // the time arithmetic further on works with finite input.
        const auto refuseNonFinite = [&](double value, std::string_view name) {
            if (!std::isfinite(value)) {
                std::ostringstream text;
                text << value;
                Raise(*root, E_IVI_INVALID_VALUE, text.str(), "SendSoftwareSyncAtTime", name);
            }
        };
        refuseNonFinite(seconds, "seconds");
        refuseNonFinite(fraction, "fraction");
        if (GetActiveCards().empty())
            RaiseSyncError(*root, "No channels enabled");
        MapNotSynchronized(*root, [&] {
            UpdateActiveSyncGroup();
            syncCards = root->clientManager->getAddressGroup(syncGroup);
            // Only the alarm route can start at a given time, so there is no fallback to the other
            // two. NeedsSystemTimestampSync raises its own message when System is selected but a
            // condition is missing.
            if (!NeedsSystemTimestampSync())
                RaiseSyncError(*root, "Cannot synchronize at specified time when ReferenceOscillator.TimestampSource is "
                                      "not System");
            SyncSystemTimestampAtTime(seconds, fraction);
        });
    });
}

// ---- Properties ----

int32_t ImpDigitizerSync::get_CoordinationLine(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::get_CoordinationLine", "CoordinationLine", [&] {
        // A simulated session's cards have no lines to coordinate: the write would refuse whatever
        // this read gave, so the read fails as the write does.
        if (root->clientManager->simulate)
            throw zure::EmptyTransfer("empty arguments");
        // The recorded result, not a read from the cards. It can differ from the text that was
        // set: "PXI0,PXI1" reads back as "PXI1" if that is what the cards took.
        value = coordinationLineList;
    });
}

int32_t ImpDigitizerSync::put_CoordinationLine(std::string value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::put_CoordinationLine", "CoordinationLine",
                             {{"val", value}}, [&] {
        if (value.empty()) {
            DisableCoordination();
        } else if (!Contains(value, "LAN")) {
            ConfigureLineCoordination(value);
        } else {
            // Tested before ConfigureLanCoordination writes anything. Line coordination has no
            // such condition, so there the controllers are not asked.
            if (root->GetControllerTimeSource() != kControllerTimeSourcePtp)
                Raise(*root, E_HALQDSA_CONFIGURATION_CONFLICT, "CoordinationLine", value, "Controller's Time Source",
                      "not PTP");
            ConfigureLanCoordination(value);
        }
        ApplyTriggerSources();
        ApplyArmSources();
    });
}

int32_t ImpDigitizerSync::get_IsSynchronized(bool& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::get_IsSynchronized", "IsSynchronized",
                             [&] { value = AreCardsSynchronized(); });
}

int32_t ImpDigitizerSync::get_Line(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::get_Line", "Line", [&] {
        // Gives the distinct sources in card order: "PXI0", "PXI0", "PXI1" read as "PXI0,PXI1".
        // Reading also replaces lineList, from which the software sync picks its route, so this
        // getter can change a later sync. cardLines is not updated.
        ValueList values;
        root->clientManager->getGroup(syncGroup, "source", values);
        TextList distinct;
        for (const zure::Object& card : values)
            if (!Holds(distinct, card.stringRef()))
                distinct.push_back(card.stringRef());
        lineList = Join(distinct);
        value = lineList;
    });
}

int32_t ImpDigitizerSync::put_Line(std::string value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::put_Line", "Line", {{"val", value}},
                             [&] { ApplyLine(value); });
}

int32_t ImpDigitizerSync::get_ListOfSources(std::string& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerSync::get_ListOfSources", "ListOfSources", [&] {
        ValueList values;
        root->clientManager->getGroup(syncGroup, "list_of_sources", values);
        // A union, unlike the start capability's list: a name is shown if one card offers it. The
        // set sorts and removes repeats, and "LAN" follows at the end because it is added here.
        // "PXI0,EXT" and "PXI1" give "EXT,PXI0,PXI1,LAN".
        std::set<std::string> names;
        for (const zure::Object& card : values)
            for (const std::string& piece : SplitText(card.stringRef(), ','))
                names.insert(piece);
        TextList all(names.begin(), names.end());
        all.push_back("LAN");
        value = Join(all);
    });
}

void ImpDigitizerSync::ApplyLine(std::string value)
{
    RefillSyncCards();
    ClientManager& clients = *root->clientManager;
    // No line means that each card starts on its own. The cards are recorded as "Immediate" while
    // lineList stays empty, and an empty lineList tells InitiateSync that there is no line to put
    // back.
    if (value.empty()) {
        root->WriteGroupImmediate(syncGroup, "source");
        for (const std::string& card : syncCards)
            cardLines[card] = "Immediate";
        lineList = value;
        return;
    }
    // LAN can carry coordination but not the sync edge, although get_ListOfSources names it. It is
    // refused before a card is written.
    if (Contains(value, "LAN"))
        Raise(*root, E_IVI_INVALID_VALUE, value, "put_Line", "val");
    const TextList selected = FreeCandidates(*root, value, GetEnabledSourceNames(), "Sync.Line");
    TextList urls;
    ValueList values;
    for (const std::string& card : syncCards) {
        // The starting value is the whole text, kept when the card lists none of the free names,
        // so the card itself answers for it. Otherwise the first listed name in the user's order
        // is taken: "PXI1,PXI0" gives PXI1 to a card that has both.
        std::string line = value;
        const auto offered = cardSources.find(card);
        if (offered != cardSources.end())
            for (const std::string& piece : selected)
                if (Holds(offered->second, piece)) {
                    line = piece;
                    break;
                }
        urls.push_back(card + "source");
        values.emplace_back(line);
        cardLines[card] = line;
    }
    if (!urls.empty())
        clients.putUrls(urls, values);
    // Keeps the user's text, not the lines chosen per card, and only after the write went through.
    // InitiateSync passes it to this method again, which repeats the choice.
    lineList = value;
}

// ---- The root's sync object ----

namespace {

// The cast to a reference throws std::bad_cast if the session is not an ImpDsa, so callers need no
// null test.
ImpDsa& DsaOf(ImpHalqInherent* session) { return dynamic_cast<ImpDsa&>(*session); }

} // namespace

ImpDsaSync::ImpDsaSync(ImpHalqInherent* session) : ImpDigitizerSync(session)
{
    HALQ_MODEL_BIND(HALQ_SYNC_MEMBERS, LibDsaSync)
}

HALQ_MODEL_FORWARDERS(HALQ_SYNC_MEMBERS, ImpDsaSync, ImpDigitizerSync)

bool ImpDsaSync::NeedsCoordinationMaster()
{
    if (!UsesLanCoordination() || !UsesLineCoordination())
        return false;
    // Both lists are fetched once and used for the count and for the name search below.
    const TextList triggerCards = TriggerSourceCards();
    const TextList armCards = ArmSourceCards();
    if (triggerCards.size() > 1 || armCards.size() > 1)
        return true;
    // With several multifunction cards a single source card is enough to need a master, provided
    // its path contains "mfunc". This is the case that the base version does not know.
    if (DsaOf(root).multifunctionCards.size() > 1) {
        for (const std::string& card : triggerCards)
            if (Contains(card, "mfunc"))
                return true;
        for (const std::string& card : armCards)
            if (Contains(card, "mfunc"))
                return true;
    }
    return false;
}

// This and the following overrides answer the base class from the session's own objects, so the
// sync procedures do not depend on the trigger, arm or oscillator classes.
TextList ImpDsaSync::GetActiveCards() { return DsaOf(root).GetActiveCards(); }

TextList ImpDsaSync::GetTriggerSourceCards() { return DsaOf(root).trigger->sources->GetCardsWithEnabledSources(); }

TextList ImpDsaSync::GetArmSourceCards() { return DsaOf(root).arm->sources->GetCardsWithEnabledSources(); }

std::set<std::string> ImpDsaSync::GetEnabledSourceNames()
{
    // Every setting and every software sync asks this first: one exchange for all four
    // collections, however many sources the cards list.
    ImpDsa& dsa = DsaOf(root);
    InUseProbes probes;
    dsa.alarms->AddInUseProbes(probes);
    dsa.arm->sources->AddInUseProbes(probes);
    dsa.events->AddInUseProbes(probes);
    dsa.trigger->sources->AddInUseProbes(probes);
    // The collections above have only added their questions; the cards are asked here. A
    // collection left out would let FreeCandidates hand out a line that it uses.
    return probes.ReadNames(*root->clientManager);
}

// The returned cards are those still carrying an enabled arm source after the writes.
// PrepareCoordination keeps them, so the trigger sources applied next need no new read.
TextList ImpDsaSync::ApplyArmSources() { return DsaOf(root).arm->sources->ApplyEnabledSources(); }

TextList ImpDsaSync::ApplyTriggerSources() { return DsaOf(root).trigger->sources->ApplyEnabledSources(); }

void ImpDsaSync::SetSystemTimestampSource() { DsaOf(root).referenceOscillator->SetSystemTimestampSource(); }

int32_t ImpDsaSync::GetTimestampSource()
{
    int32_t value = 0;
    // An oscillator group without a card gives Internal (0), so NeedsSystemTimestampSync answers
    // false for it.
    DsaOf(root).referenceOscillator->QueryTimestampSource(value);
    return value;
}

void ImpDsaSync::ReadInstrumentError(int32_t& code, std::string& text)
{
    // DisableCoordination decides by this code: 0 raises the original warning, an invalid value is
    // accepted, and other codes are raised with this text.
    DsaOf(root).utility->QueryNextError(code, text);
}
