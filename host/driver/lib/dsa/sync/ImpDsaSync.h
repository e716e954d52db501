#pragma once

// The sync object: which line each card takes as its sync source, how the cards' lines are
// bridged between chassis and hosts (the coordination), the address groups of the cards that
// take part, and the procedures that bring the active cards' time stamps into step.
//
// Keys below are relative to a card's sync path (card path + "sync/"): "list_of_sources",
// "source", "coordination/enabled", "coordination/in1", "coordination/in2", "coordination/out",
// "delay", "start_time", "initiate_sync", "is_synchronized". The LXI events of a card lie under
// its card path + "events/<line>/".
//
// Lines the user names (Line, CoordinationLine) are values: one enters a path ("events/<line>/")
// only when it is a single name the card lists in "list_of_sources"; a card offering none of the
// names gets no event write at all.

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "dsa/session/KeptReads.h"
#include "dsa/session/ModelTables.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class ImpHalqInherent;

// The generic sync implementation. Every sibling capability it needs is a virtual hook; the hooks
// here answer "nothing" (no active card, no enabled source) and ImpDsaSync binds them to the root.
//
// The operations without a trace (everything after get_ListOfSources) make no connection check
// and translate nothing: failures reach the calling operation's ladder unchanged.
class ImpDigitizerSync {
public:
    explicit ImpDigitizerSync(ImpHalqInherent* session);
    virtual ~ImpDigitizerSync() = default;
    ImpDigitizerSync(const ImpDigitizerSync&) = delete;
    ImpDigitizerSync& operator=(const ImpDigitizerSync&) = delete;

    // ---- Operations of the sync interface: trace, connection check, ladder. ----

    virtual int32_t SendSoftwareSync();
    // A non-finite seconds or fraction is refused with 0x80047010 before anything is written.
    virtual int32_t SendSoftwareSyncAtTime(double seconds, double fraction);
    // Picks the first free lines among ALARM0, ALARM1, PXI0..PXI7 and wires the coordination:
    // none for one card, the PXI lines behind one host, LAN and the PXI lines across hosts (PTP
    // only). Body in ImpDsaSyncAutoConfigure.cpp.
    virtual int32_t AutoConfigure();
    virtual int32_t get_CoordinationLine(std::string& value);
    virtual int32_t put_CoordinationLine(std::string value);
    virtual int32_t get_IsSynchronized(bool& value);
    virtual int32_t get_Line(std::string& value);
    virtual int32_t put_Line(std::string value);
    virtual int32_t get_ListOfSources(std::string& value);

    // ---- Services of the other capabilities and internal steps. ----

    // The card that alone takes the software trigger and arm; "" without coordination line or
    // active card.
    virtual std::string GetMasterCard();
    virtual TextList GetMasterCards();
    // coordinationLineList contains "LAN" / "PXI" or "EXT" (case-sensitive).
    virtual bool UsesLanCoordination();
    virtual bool UsesLineCoordination();
    // False without an active card; else every active card reads "is_synchronized" true.
    virtual bool AreCardsSynchronized();
    // The line procedure: each card listens on its own line; every line in use is driven through
    // the LXI event of the first active card on it (the first active card's line first), and the
    // cards armed with "initiate_sync" synchronize on the edge. Saved event and coordination
    // settings are put back on every exit after they were read, each step tried.
    virtual void SynchronizeThroughLine();
    virtual void ApplyDefaultLines();
    virtual bool NeedsCoordinationMaster();
    virtual void ResetSyncState();
    virtual void InitializeSync();
    // The card list is empty after a reset that failed between clearing the sync state and
    // choosing the default lines again; every writer of per-card values refills it first, as the
    // reset would have, so that it does not write nothing and report success.
    void RefillSyncCards();
    virtual void SelectDefaultLines();
    virtual void MarkGroupsStale();
    // Coordination enables for a measurement start; returns GetMasterCards.
    virtual TextList PrepareCoordination();
    // While one lives, the sync steps on its thread read the cards with enabled trigger and arm
    // sources once and keep each list until the sources behind it are written again (their
    // re-application in PrepareCoordination): a measurement start asks for the master card and
    // the coordination at several steps, and nothing else it does writes the sources.
    struct SourceCardsKept : KeptReads::Scope {
        explicit SourceCardsKept(ImpDigitizerSync& sync) : KeptReads::Scope(sync.sourceCardReads) {}
    };
    virtual double EqualizeDelay();
    // Interruptible, on the steady clock. A test double shortens the waits here.
    virtual void SleepFor(double seconds);
    // Polls AreCardsSynchronized every 10 ms (through SleepFor) for the budget; then one last poll.
    virtual bool WaitForSynchronized(int64_t microseconds, double seconds);

    // Root hooks.
    virtual TextList GetActiveCards() { return {}; }
    virtual TextList GetTriggerSourceCards() { return {}; }
    virtual TextList GetArmSourceCards() { return {}; }
    virtual std::set<std::string> GetEnabledSourceNames() { return {}; }
    // Write the held sources back; each returns the cards with an enabled source afterwards, as
    // GetArmSourceCards / GetTriggerSourceCards would read them.
    virtual TextList ApplyArmSources() { return {}; }
    virtual TextList ApplyTriggerSources() { return {}; }

    virtual void UpdateActiveSyncGroup();
    virtual void UpdateMasterGroup();
    virtual void ReadCardSources();
    virtual void UpdateActiveCardGroup();
    virtual void SetSystemTimestampSource() {}
    virtual void DisableCoordination();
    virtual void ConfigureLanCoordination(std::string lines);
    virtual void ConfigureLineCoordination(std::string lines);
    virtual void ApplyLine(std::string value);
    virtual void WriteStartTime(double seconds, double fraction);
    virtual void InitiateSync();
    virtual bool NeedsSystemTimestampSync();
    virtual void SyncSystemTimestamp();
    virtual void SyncSystemTimestampAtTime(double seconds, double fraction);
    // Puts back what the system-timestamp route changed: every alarm address's settings (its
    // "enabled" off first and last as saved), the event sources, the drive modes and the active
    // cards' "coordination/enabled". Every step is tried; the first failure is raised after them.
    virtual void RestoreTimestampSyncSettings(TextList alarmAddresses, ValueList periods, ValueList timeSeconds,
                                              ValueList timeFractions, ValueList enables, ValueList repeatCounts,
                                              ValueList coordinationEnables, TextList eventSourceAddresses,
                                              ValueList eventSources, TextList driveModeAddresses,
                                              ValueList driveModes);
    // Writes `firstValues` to `firstPath` and `secondValues` to `secondPath` of every card of
    // activeCardGroup, one value per card.
    virtual void RestoreLineEventSettings(std::string firstPath, ValueList firstValues, std::string secondPath,
                                          ValueList secondValues);
    virtual int32_t GetTimestampSource() { return 0; }
    virtual void ReadInstrumentError(int32_t& code, std::string& text);

    int32_t syncGroup = -1;
    int32_t activeCardGroup = -1;
    int32_t activeSyncGroup = -1;
    int32_t masterGroup = -1;
    // Raised by channel calls on any thread (session/StaleFlag.h): groupsStale for the active sync
    // group, activeCardGroupStale for the active card group. Each group takes down only its own, so
    // whichever of them a call rebuilds first, the other still sees the change.
    std::atomic<bool> groupsStale{true};
    std::atomic<bool> activeCardGroupStale{true};
    ImpHalqInherent* root;
    // One sync path per card of syncGroup, in group order.
    TextList syncCards;
    std::string lineList = "PXI0";
    std::string coordinationLineList = "PXI0";
    bool coordinationActive = true;
    // Sync path -> the source written to the card.
    std::map<std::string, std::string> cardLines;
    // Sync path -> the card's coordination line ("" none).
    std::map<std::string, std::string> cardCoordinationLines;
    // Sync path -> the sources the card offers, sorted.
    std::map<std::string, TextList> cardSources;
    // Source -> the sync paths of the cards offering it, in card order.
    std::map<std::string, TextList> sourceCards;

protected:
    // GetTriggerSourceCards and GetArmSourceCards as the sync steps ask them: kept while a
    // SourceCardsKept lives on the calling thread.
    TextList TriggerSourceCards();
    TextList ArmSourceCards();
    KeptReads sourceCardReads;
    KeptReads::Value<TextList> keptTriggerCards;
    KeptReads::Value<TextList> keptArmCards;

    // True when `line` is one name the card of `syncPath` lists: only then may it enter a path.
    bool CardOffers(const std::string& syncPath, const std::string& line) const;
    // Registers `addresses` as a new group unless `group` already holds exactly them.
    void KeepOrRegisterGroup(int32_t& group, const TextList& addresses);
    // The card path of a sync path (the "sync/" removed).
    static std::string CardPathOf(const std::string& syncPath);
};

// The sync interface's members in slot order, each of them an ImpDigitizerSync operation of its
// own (declared there by hand, among its virtual steps and hooks) that the facade forwards to.
#define HALQ_SYNC_MEMBERS(METHOD, PROPERTY, C)                                                                     \
    METHOD(C, SendSoftwareSync, , BODY, ())                                                                        \
    METHOD(C, SendSoftwareSyncAtTime, ((double, seconds))((double, fraction)), BODY, ())                           \
    METHOD(C, AutoConfigure, , BODY, ())                                                                           \
    PROPERTY(C, CoordinationLine, std::string, std::string, RW, BODY, ())                                          \
    PROPERTY(C, IsSynchronized, bool, bool, RO, BODY, ())                                                          \
    PROPERTY(C, Line, std::string, std::string, RW, BODY, ())                                                      \
    PROPERTY(C, ListOfSources, std::string, std::string, RO, BODY, ())

// The sync object as the COM bodies reach it: the three methods as virtual calls, the four
// properties through the delegates.
class LibDsaSync {
public:
    LibDsaSync() = default;
    virtual ~LibDsaSync() = default;
    LibDsaSync(const LibDsaSync&) = delete;
    LibDsaSync& operator=(const LibDsaSync&) = delete;

    HALQ_MODEL_PURE(HALQ_SYNC_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_SYNC_MEMBERS, DSA, LibDsaSync)
};

// The root's sync object: the facade forwards to ImpDigitizerSync, the root hooks reach the
// objects of the ImpDsa root.
class ImpDsaSync : public LibDsaSync, public ImpDigitizerSync {
public:
    explicit ImpDsaSync(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_SYNC_MEMBERS, ImpDigitizerSync)

    // Also true, with a LAN and a wired line, when a single trigger- or arm-source card is a
    // multi-function card and the root has more than one of those.
    bool NeedsCoordinationMaster() override;
    TextList GetActiveCards() override;
    TextList GetTriggerSourceCards() override;
    TextList GetArmSourceCards() override;
    // Alarms, arm sources, events and trigger sources, without card qualifier.
    std::set<std::string> GetEnabledSourceNames() override;
    TextList ApplyArmSources() override;
    TextList ApplyTriggerSources() override;
    void SetSystemTimestampSource() override;
    int32_t GetTimestampSource() override;
    void ReadInstrumentError(int32_t& code, std::string& text) override;
};

// Whole microseconds of `seconds`, truncated; saturates at the 64-bit range, NaN gives 0.
int64_t ToMicroseconds(double seconds);
// The set's texts in ascending order joined with ",".
std::string JoinStrings(const std::set<std::string>& texts);
