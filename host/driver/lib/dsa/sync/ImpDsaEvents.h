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
#include "dsa/session/PropertyDelegate.h"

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

// One event in the generic digitizer layer. Its delegates stay empty: callers use those of
// LibDsaEvent.
class LibDigitizerEvent {
public:
    LibDigitizerEvent() = default;
    virtual ~LibDigitizerEvent() = default;
    LibDigitizerEvent(const LibDigitizerEvent&) = delete;
    LibDigitizerEvent& operator=(const LibDigitizerEvent&) = delete;

    virtual int32_t Configure(int32_t driveMode, std::string source, std::string destinationPath, int32_t slope) = 0;
    virtual int32_t get_DestinationPath(std::string& value) = 0;
    virtual int32_t put_DestinationPath(std::string value) = 0;
    virtual int32_t get_DriveMode(int32_t& value) = 0;
    virtual int32_t put_DriveMode(int32_t value) = 0;
    virtual int32_t get_Source(std::string& value) = 0;
    virtual int32_t put_Source(std::string value) = 0;
    virtual int32_t get_Slope(int32_t& value) = 0;
    virtual int32_t put_Slope(int32_t value) = 0;

    PropertyDelegate<LibDigitizerEvent, std::string> DestinationPath;
    PropertyDelegate<LibDigitizerEvent, int32_t> DriveMode;
    PropertyDelegate<LibDigitizerEvent, std::string> Source;
    PropertyDelegate<LibDigitizerEvent, int32_t> Slope;
};

// One event as the COM bodies reach it: Configure as a virtual call, the four properties through
// the delegates.
class LibDsaEvent {
public:
    LibDsaEvent() = default;
    virtual ~LibDsaEvent() = default;
    LibDsaEvent(const LibDsaEvent&) = delete;
    LibDsaEvent& operator=(const LibDsaEvent&) = delete;

    virtual int32_t Configure(HalqDsaEventDriveModeEnum driveMode, std::string source, std::string destinationPath,
                              HalqDsaSourceSlopeEnum slope) = 0;
    virtual int32_t get_DestinationPath(std::string& value) = 0;
    virtual int32_t put_DestinationPath(std::string value) = 0;
    virtual int32_t get_DriveMode(HalqDsaEventDriveModeEnum& value) = 0;
    virtual int32_t put_DriveMode(HalqDsaEventDriveModeEnum value) = 0;
    virtual int32_t get_Source(std::string& value) = 0;
    virtual int32_t put_Source(std::string value) = 0;
    virtual int32_t get_Slope(HalqDsaSourceSlopeEnum& value) = 0;
    virtual int32_t put_Slope(HalqDsaSourceSlopeEnum value) = 0;

    PropertyDelegate<LibDsaEvent, std::string> DestinationPath;
    PropertyDelegate<LibDsaEvent, HalqDsaEventDriveModeEnum> DriveMode;
    PropertyDelegate<LibDsaEvent, std::string> Source;
    PropertyDelegate<LibDsaEvent, HalqDsaSourceSlopeEnum> Slope;
};

// The operations, each one read or write on the event's group. Exists only as a part of
// ImpDsaEvent. A path the cards do not support is reported with its key ("drive_mode").
class ImpDigitizerEvent : public LibDigitizerEvent {
public:
    // One record {destination_path, drive_mode, slope, source} to "configure".
    int32_t Configure(int32_t driveMode, std::string source, std::string destinationPath, int32_t slope) override;
    int32_t get_DestinationPath(std::string& value) override;
    int32_t put_DestinationPath(std::string value) override;
    int32_t get_DriveMode(int32_t& value) override;
    int32_t put_DriveMode(int32_t value) override;
    int32_t get_Source(std::string& value) override;
    int32_t put_Source(std::string value) override;
    int32_t get_Slope(int32_t& value) override;
    int32_t put_Slope(int32_t value) override;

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

// One event, made and deleted by the event collection; it registers its own address group.
class ImpDsaEvent : public LibDsaEvent, public ImpDigitizerEvent {
public:
    // A card event (`perCard`) of a card the card table does not know is refused with
    // InternalException 0x80044000 naming the number; a shared one is bound to `name` + "/" under
    // every address of `eventsGroup`.
    ImpDsaEvent(std::string name, ImpHalqInherent* root, int32_t cardNumber, int32_t eventsGroup, bool perCard);

    // Each forwards to the ImpDigitizerEvent operation and answers for both interfaces; the
    // enumerated pairs reach it with the plain number.
    int32_t Configure(HalqDsaEventDriveModeEnum driveMode, std::string source, std::string destinationPath,
                      HalqDsaSourceSlopeEnum slope) override;
    int32_t get_DestinationPath(std::string& value) override;
    int32_t put_DestinationPath(std::string value) override;
    // The caller's variable changes only when the read returned 0 (a pending thread error included).
    int32_t get_DriveMode(HalqDsaEventDriveModeEnum& value) override;
    int32_t put_DriveMode(HalqDsaEventDriveModeEnum value) override;
    int32_t get_Source(std::string& value) override;
    int32_t put_Source(std::string value) override;
    int32_t get_Slope(HalqDsaSourceSlopeEnum& value) override;
    int32_t put_Slope(HalqDsaSourceSlopeEnum value) override;
    using ImpDigitizerEvent::Configure;
    using ImpDigitizerEvent::get_DriveMode;
    using ImpDigitizerEvent::put_DriveMode;
    using ImpDigitizerEvent::get_Slope;
    using ImpDigitizerEvent::put_Slope;
};

// The event collection as the COM bodies reach it.
class LibDsaEvents {
public:
    LibDsaEvents() = default;
    virtual ~LibDsaEvents() = default;
    LibDsaEvents(const LibDsaEvents&) = delete;
    LibDsaEvents& operator=(const LibDsaEvents&) = delete;

    virtual int32_t Add(std::string name) = 0;
    virtual int32_t Remove(std::string name) = 0;
    virtual int32_t DisableAll() = 0;
    virtual int32_t Pulse(std::string listOfEvents) = 0;
    // The collection keeps the ownership of the member.
    virtual LibDsaEvent* get_Item(const std::string& name) = 0;
    // `index` counts from 1.
    virtual std::string get_Name(int32_t index) = 0;
    virtual int32_t get_Count(int32_t& count) = 0;
    virtual int32_t get_WiredOrBiasMode(int32_t& value) = 0;
    virtual int32_t put_WiredOrBiasMode(int32_t value) = 0;
    virtual int32_t get_ListOfSources(std::string& value) = 0;

    PropertyDelegate<LibDsaEvents, int32_t> Count;
    PropertyDelegate<LibDsaEvents, int32_t> WiredOrBiasMode;
    PropertyDelegate<LibDsaEvents, std::string> ListOfSources;
    IndexedAccessor<LibDsaEvents, const std::string&, LibDsaEvent*> Item;
    IndexedAccessor<LibDsaEvents, int32_t, std::string> Name;
};

// The session's event collection over "events/" of every card.
class ImpDsaEvents : public LibDsaEvents, public ImpDsaCollection {
public:
    explicit ImpDsaEvents(ImpHalqInherent* session);
    ~ImpDsaEvents() override;

    // The members come from the cards' listings only: both always fail, 0x80047011 when connected.
    int32_t Add(std::string name) override;
    int32_t Remove(std::string name) override;
    // The integer 1 to "disable_all" of every card.
    int32_t DisableAll() override;
    // The text to "pulse" of every card, unchanged.
    int32_t Pulse(std::string listOfEvents) override;
    // An unknown name is refused with 0x80047065.
    LibDsaEvent* get_Item(const std::string& name) override;
    std::string get_Name(int32_t index) override;
    // The members only; no card is read.
    int32_t get_Count(int32_t& count) override;
    // The cards' common "wired_or_bias_mode", kept as the held value.
    int32_t get_WiredOrBiasMode(int32_t& value) override;
    // Held first, then written to every card unchecked; a failed write leaves the new held value.
    int32_t put_WiredOrBiasMode(int32_t value) override;
    // The sorted union of the cards' "list_of_sources", joined with ",".
    int32_t get_ListOfSources(std::string& value) override;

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
