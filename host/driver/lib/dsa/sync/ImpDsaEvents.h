#pragma once

// The LXI events of the cards: outbound signals each card lists under "events/". A name with a
// card prefix ("ALARM", "DIO", "EXT") gives one event per card that lists it, named
// "<card number>!<name>" and bound to that card alone; any other name gives one shared event over
// every card, but only when every card lists it. The objects cache nothing; the collection is
// rebuilt at each initialization and never changed by Add or Remove.
//
// No lock of its own: every operation runs on the caller's thread under the COM object's lock.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;
class InUseProbes;

// "How the event is transmitted." Any 32-bit value travels unchanged as "drive_mode".
enum HalqDsaEventDriveModeEnum : int32_t {
    HalqDsaEventDriveModeDriven = 0,
    HalqDsaEventDriveModeOff = 1,
    HalqDsaEventDriveModeWiredOr = 2,
};

// "The edge of the source that causes the event." Any 32-bit value travels unchanged as "slope".
enum HalqDsaSourceSlopeEnum : int32_t {
    HalqDsaSourceSlopeRise = 0,
    HalqDsaSourceSlopeFall = 1,
};

// The event's members in slot order; the enumerated values reach the digitizer layer as the plain
// number. Configure writes one record {destination_path, drive_mode, slope, source} to
// "configure"; each property is one value at its key under the event's group, whose not-supported
// report names the key ("drive_mode").
#define HALQ_EVENT_MEMBERS(METHOD, PROPERTY, C)                                                                    \
    METHOD(C, Configure,                                                                                           \
           ((HalqDsaEventDriveModeEnum, int32_t, driveMode))((std::string, source))((std::string, destinationPath)) \
           ((HalqDsaSourceSlopeEnum, int32_t, slope)),                                                             \
           BODY, ())                                                                                               \
    PROPERTY(C, DestinationPath, std::string, std::string, RW, GROUP, ("destination_path", model::Key))            \
    PROPERTY(C, DriveMode, HalqDsaEventDriveModeEnum, int32_t, RW, GROUP, ("drive_mode", model::Key))              \
    PROPERTY(C, Source, std::string, std::string, RW, GROUP, ("source", model::Key))                               \
    PROPERTY(C, Slope, HalqDsaSourceSlopeEnum, int32_t, RW, GROUP, ("slope", model::Key))

// One event in the generic digitizer layer. Its delegates stay empty: callers use those of
// LibDsaEvent.
class LibDigitizerEvent {
public:
    LibDigitizerEvent() = default;
    virtual ~LibDigitizerEvent() = default;
    LibDigitizerEvent(const LibDigitizerEvent&) = delete;
    LibDigitizerEvent& operator=(const LibDigitizerEvent&) = delete;

    HALQ_MODEL_PURE(HALQ_EVENT_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_EVENT_MEMBERS, DIGITIZER, LibDigitizerEvent)
};

// One event as the COM bodies reach it: Configure as a virtual call, the four properties through
// the delegates.
class LibDsaEvent {
public:
    LibDsaEvent() = default;
    virtual ~LibDsaEvent() = default;
    LibDsaEvent(const LibDsaEvent&) = delete;
    LibDsaEvent& operator=(const LibDsaEvent&) = delete;

    HALQ_MODEL_PURE(HALQ_EVENT_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_EVENT_MEMBERS, DSA, LibDsaEvent)
};

// The operations, each one read or write on the event's group. Exists only as a part of
// ImpDsaEvent.
class ImpDigitizerEvent : public LibDigitizerEvent {
public:
    HALQ_MODEL_OVERRIDES(HALQ_EVENT_MEMBERS, DIGITIZER)

    // Whether some card of the group answers "drive_mode" with anything but the integer 1 (Off).
    // No trace, no connection check, no translation: failures reach the caller as they are.
    virtual bool IsEnabled();

    std::string GetName() const { return name; }

    ImpHalqInherent* const root;
    // 0 for a shared event.
    const int32_t cardNumber;
    const std::string listedName;
    const std::string name;
    // A card event's "<card path>events/<name>/"; "" for a shared event.
    std::string address;
    int32_t group = -1;

protected:
    ImpDigitizerEvent(ImpHalqInherent* session, int32_t card, std::string listed, bool perCard);
};

// One event, made and deleted by the event collection; it registers its own address group. Each
// operation forwards to the ImpDigitizerEvent one and answers for both interfaces, except the
// enumerated ones, which LibDigitizerEvent reaches in ImpDigitizerEvent directly; their getters
// change the caller's variable only when the read returned 0 (a pending thread error included).
class ImpDsaEvent : public LibDsaEvent, public ImpDigitizerEvent {
public:
    // A card event (`perCard`) of a card the card table does not know is refused with
    // InternalException 0x80044000 naming the number; a shared one is bound to `name` + "/" under
    // every address of `eventsGroup`.
    ImpDsaEvent(std::string name, ImpHalqInherent* root, int32_t cardNumber, int32_t eventsGroup, bool perCard);

    HALQ_MODEL_FACADE(HALQ_EVENT_MEMBERS, ImpDigitizerEvent)
};

// The event collection's members in slot order, in two tables around the hand-written get_Item
// and get_Name.
//   Add, Remove: the members come from the cards' listings only; both always fail, 0x80047011
//     when connected.
//   DisableAll: the integer 1 to "disable_all" of every card.
//   Pulse: the text to "pulse" of every card, unchanged.
//   Count: the members only; no card is read.
//   WiredOrBiasMode: the cards' common "wired_or_bias_mode", kept as the held value; a put holds
//     it first, then writes it to every card unchecked, so a failed write leaves the new held value.
//   ListOfSources: the sorted union of the cards' "list_of_sources", joined with ",".
#define HALQ_EVENTS_METHOD_MEMBERS(METHOD, PROPERTY, C)                                                            \
    METHOD(C, Add, ((std::string, name)), BODY, ())                                                                \
    METHOD(C, Remove, ((std::string, name)), BODY, ())                                                             \
    METHOD(C, DisableAll, , BODY, ())                                                                              \
    METHOD(C, Pulse, ((std::string, listOfEvents)), BODY, ())
#define HALQ_EVENTS_PROPERTY_MEMBERS(METHOD, PROPERTY, C)                                                          \
    PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())                                                             \
    PROPERTY(C, WiredOrBiasMode, int32_t, int32_t, RW, BODY, ())                                                   \
    PROPERTY(C, ListOfSources, std::string, std::string, RO, BODY, ())

// The event collection as the COM bodies reach it.
class LibDsaEvents {
public:
    LibDsaEvents() = default;
    virtual ~LibDsaEvents() = default;
    LibDsaEvents(const LibDsaEvents&) = delete;
    LibDsaEvents& operator=(const LibDsaEvents&) = delete;

    HALQ_MODEL_PURE(HALQ_EVENTS_METHOD_MEMBERS, DSA)
    // The collection keeps the ownership of the member.
    virtual LibDsaEvent* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_EVENTS_PROPERTY_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_EVENTS_PROPERTY_MEMBERS, DSA, LibDsaEvents)
    IndexedAccessor<LibDsaEvents, const std::string&, LibDsaEvent*> Item;
    IndexedAccessor<LibDsaEvents, int32_t, std::string> Name;
};

// The session's event collection over "events/" of every card.
class ImpDsaEvents : public LibDsaEvents, public ImpDsaCollection {
public:
    explicit ImpDsaEvents(ImpHalqInherent* session);
    ~ImpDsaEvents() override;

    HALQ_MODEL_OVERRIDES(HALQ_EVENTS_METHOD_MEMBERS, DSA)
    // An unknown name is refused with 0x80047065.
    LibDsaEvent* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_EVENTS_PROPERTY_MEMBERS, DSA)

    // Rebuilds the members from the listings of "events/": shared events first, then card events
    // card by card. A failed transfer ends it quietly with the members made so far; a listing
    // that is not an array of texts passes on. Names that would not be one plain URL segment are
    // skipped.
    void Populate() override;
    void Clear() override;

    // Names (card qualifier removed) of the events driven or wired-OR on some card; every
    // event's "drive_mode" in one parallel read. No trace, no connection check; failures pass on.
    std::set<std::string> GetEnabledEventNames();
    // One probe per event: its name, in use when a card answers "drive_mode" with anything but
    // Off.
    void AddInUseProbes(InUseProbes& probes);

    const std::vector<std::unique_ptr<ImpDsaEvent>>& Members() const { return members; }

    // The last value put or read; nothing sets it before.
    int32_t wiredOrBiasMode = 0;

private:
    // Shared events first, then card events card by card.
    std::vector<std::unique_ptr<ImpDsaEvent>> members;
};
