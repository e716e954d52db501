#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "dsa/session/DriverOptions.h"
#include "transport/ClientManager.h"
#include "transport/ExchangeStops.h"
#include "transport/ErrorStore.h"
#include "transport/FunctionLogger.h"
#include "transport/SelfTestLogger.h"
#include "transport/ZureObject.h"

class StreamManager;
class DDSDataReceiver;

// Status codes of the instrument class that the session and the operation frame raise.
inline constexpr int32_t E_IVI_INSTRUMENT_STATUS = static_cast<int32_t>(0x80047001U);
inline constexpr int32_t E_IVI_METHOD_NOT_SUPPORTED = static_cast<int32_t>(0x80047011U);
inline constexpr int32_t E_IVI_ATTRIBUTE_NOT_SUPPORTED = static_cast<int32_t>(0x80047012U);
inline constexpr int32_t E_IVI_NOT_INITIALIZED = static_cast<int32_t>(0x8004701DU);
inline constexpr int32_t E_IVI_ALREADY_INITIALIZED = static_cast<int32_t>(0x80047061U);

// The four operations the COM driver calls on the instrument model. Every failure is thrown as
// Corvane::HalqException; the status returned is 0 on success.
class halqInherent {
public:
    virtual ~halqInherent() = default;
    virtual int32_t Close() = 0;
    virtual int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset) = 0;
    virtual int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset,
                               const std::string& optionString) = 0;
    virtual int32_t get_Initialized(bool& initialized) = 0;
};

class State {
public:
    virtual ~State() = default;
};

class ImpDigitizerState {
public:
    virtual ~ImpDigitizerState() = default;
};

// The session's connection flag, tested by every model operation. Set only as the last step of a
// successful Initialize and cleared only by Close; read by operations on any caller thread.
class ImpDsaState : public ImpDigitizerState, public State {
public:
    std::atomic<bool> initialized{false};
};

// The driver session: the base of the instrument-model root. It owns the error store, both logs,
// the option block, the client manager, the stream manager and the state object, and calls six
// hooks that the root supplies at fixed points of Initialize, Close and card discovery.
//
// No lock of its own: Initialize, Close and get_Initialized run under the COM object's lock.
class ImpHalqInherent : public halqInherent, public ClientManagerOwner, public OptionParseTarget {
public:
    // Takes over `sessionState`.
    explicit ImpHalqInherent(std::unique_ptr<ImpDsaState> sessionState);
    ~ImpHalqInherent() override;
    ImpHalqInherent(const ImpHalqInherent&) = delete;
    ImpHalqInherent& operator=(const ImpHalqInherent&) = delete;

    int32_t Close() override;
    int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset) override;
    int32_t Initialize(const std::string& resourceName, bool idQuery, bool reset,
                       const std::string& optionString) override;
    int32_t get_Initialized(bool& initialized) override;

    // Hooks of the root. GetSupportedCardTypes is the client manager's (ClientManagerOwner) and
    // HandleDriverSetupOption the option parse's (OptionParseTarget).
    std::vector<std::string> GetSupportedCardTypes() override = 0;
    // First step of every Initialize that passes the already-initialized check.
    virtual void RegisterDriverMessages() = 0;
    void HandleDriverSetupOption(const std::string& name, const std::string& value) override = 0;
    // Once per Initialize, after the connection and the DDS checks, before the session is marked
    // initialized.
    virtual void RegisterPathPrefixes(bool reset) = 0;
    // First step of Close after the connection check; whatever it throws is dropped.
    virtual void ShutdownChildren() = 0;
    // Whether the model reads data over the DDS data path when a module requires it.
    virtual bool SupportsDdsData() { return false; }

    // ClientManagerOwner
    ErrorStore& GetErrorStore() override { return errorStore; }
    std::vector<std::string>& SlotLists() override { return slotLists; }
    std::string& ConnectionText() override { return connectionText; }
    ExchangeStops* GetExchangeStops() override { return &exchangeStops; }

    // OptionParseTarget
    OptionParseFields optionParseFields() override;

    // The option parse of Initialize: every option back to its default, then the option string
    // applied; may open both logs. Refusals are InternalException.
    void ParseOptionString(const std::string& optionString);
    // Splits the resource string into entries, connects the client manager and builds the
    // session's card and platform groups.
    void ConnectResource(const std::string& resourceName);
    // Number of live hosts whose "dds/enabled" reads true; hosts that answer 404 are skipped.
    int32_t CountDdsEnabledHosts();
    // Number of cards whose "common/stream/enable_dds" answers 404.
    int32_t CountCardsWithoutDdsStream();
    // A user's repeated-capability name as the model looks it up: white space trimmed at both
    // ends; with exactly one card and no "!" in the name, that card's qualifier put in front.
    std::string NormalizeRepCapName(const std::string& name);
    // The data stream of every card on or off ("common/stream/enable", or "enable_dds" first on
    // the DDS data path); one multi-URL write.
    void EnableCardStreams();
    void DisableCardStreams();
    // "enable_dds" off on every card in one write: while it is on, a card sends its records over
    // DDS instead of its data port, and a session over DDS data that ended without closing (or
    // an older driver) leaves it on. Modules without the DDS data path answer 404 and have
    // nothing to switch off. Lowers ddsStreamsMayBeLeftOn once written.
    void DisableDdsStreams();
    // Raised by an open that reads the cards' data: until this session's first measurement start
    // switches them off, the cards' DDS streams may be on for another program's measurement.
    std::atomic<bool> ddsStreamsMayBeLeftOn{false};
    // Raised before EnableCardStreams switches the streams on (a write that fails may have
    // reached some) and lowered once DisableCardStreams switched them all off: a measurement start
    // that finds it raised switches them off before it empties the queues. ImpDsa keeps the same
    // for the digitizers' plain switch, which is another URL.
    std::atomic<bool> cardStreamsMayBeOn{false};
    // The platforms' common settings, read with the HTTP response cache bypassed. With no
    // platform in platformGroup there is nothing to agree on: time source 1 (manual), domains -1.
    // Time source: 0 mixed, 1 manual, 2 NTP, 3 PTP.
    int32_t GetControllerTimeSource();
    // The common PTP domain 0 to 127, else -1.
    int32_t GetPtpDomain();
    // The common LXI domain, else -1.
    int32_t GetLxiDomain();
    // The platform path of a card path: where the chassis's time and LXI settings live.
    std::string FindPlatformPath(const std::string& cardPath);
    // FindPlatformPath of every card, in order: its path, or what FindPlatformPath would have
    // thrown. The cards of one host are looked up once, and the hosts at once.
    struct PlatformFound {
        std::string path;
        std::exception_ptr failure;
    };
    std::vector<PlatformFound> FindPlatformPaths(const TextList& cardPaths);
    // Sets platformGroup to one base per distinct platform; a card whose platform cannot be found
    // is left out.
    void BuildPlatformGroup();

    // Group value access: a read takes one value from every card of the group and requires all of
    // them to be equal (0x80044050 otherwise); a write sends one value to every card. Neither logs
    // nor checks the connection: the calling model operation does both.
    void ReadGroupInt32(int32_t group, const std::string& path, int32_t& value);
    void ReadGroupInt64(int32_t group, const std::string& path, int64_t& value);
    void ReadGroupBoolean(int32_t group, const std::string& path, bool& value);
    void ReadGroupReal64(int32_t group, const std::string& path, double& value);
    void ReadGroupString(int32_t group, const std::string& path, std::string& value);
    void ReadGroupObject(int32_t group, const std::string& path, zure::Object& value);
    void WriteGroupInt32(int32_t group, const std::string& path, int32_t value);
    void WriteGroupInt64(int32_t group, const std::string& path, int64_t value);
    void WriteGroupBoolean(int32_t group, const std::string& path, bool value);
    void WriteGroupReal64(int32_t group, const std::string& path, double value);
    void WriteGroupString(int32_t group, const std::string& path, const std::string& value);
    void WriteGroupObject(int32_t group, const std::string& path, const zure::Object& value);
    // The value at `path` of the first card of the group whose base address contains `filter`
    // (zure::EmptyTransfer when none does); it must be a boolean, else zure::BadConversion.
    void ReadGroupBooleanFiltered(int32_t group, const std::string& filter, const std::string& path, bool& value);
    // The string "Immediate" to `path` of every card of the group.
    void WriteGroupImmediate(int32_t group, const std::string& path);

    bool isInitialized() const { return state->initialized.load(); }

    // How the session's waits and polls (WaitForMeasurementComplete, a Read's FIFO and host
    // waits, every ModulePoll) run their pauses and host-side waits: the driver object runs `wait`
    // with its lock let go, so that an Abort, Close or Reset from another thread gets in, and
    // throws when the wait must not go on (the session was closed meanwhile); empty: `wait` runs
    // as it is.
    std::function<void(const std::function<void()>& wait)> waitWithLockLetGo;
    void WaitWithLockLetGo(const std::function<void()>& wait);
    // Counts the stops that end a wait which let the lock go: Abort and the instrument reset. A
    // wait notes it at its start; when it changed after a pause, a stop got in meanwhile.
    std::atomic<unsigned> stops{0};
    // Counts the instrument resets among them: a procedure that saved settings to put back after
    // a failure has nothing to put back once a reset got in.
    std::atomic<unsigned> resets{0};

    // The error store logs through functionLogger, and both loggers format their own failures
    // with the error store, so the three are made first and released last.
    ErrorStore errorStore;
    FunctionLogger functionLogger;
    SelfTestLogger selfTestLogger;
    DriverOptions options;
    // What the session's stops ask of its exchanges; made before the client manager, which
    // points at it, and released after it.
    ExchangeStops exchangeStops;
    // Made by the first Initialize; its transport stays for the life of the session.
    std::unique_ptr<ClientManager> clientManager;
    std::unique_ptr<ImpDsaState> state;
    std::unique_ptr<StreamManager> streamManager;
    // The DDS data path: made by an Initialize that sets it up on the DDS transport's
    // participant, released by one that does not; Close keeps it. Shared with the measurement
    // and the streaming data.
    boost::intrusive_ptr<DDSDataReceiver> ddsDataReceiver;
    int32_t allCardsGroup = 0;
    int32_t platformGroup = 0;
    std::vector<std::string> slotLists;
    SlotValueTable slotValues;
    std::string connectionText;
    ImpHalqInherent* root;

private:
    void InitializeSteps(const std::string& resourceName, bool idQuery, bool reset,
                         const std::string& optionString, bool& optionsParsed);
    void RefuseConflictingOptions();
    void CreateClientManager();
    void CheckDdsData();
};

// The entries of a resource string: white space removed, split at "|", each piece without its
// first "TCPIP::" and "::INSTR" (any case). A piece with "::" is one entry; a piece with "," (and
// no "::") gives one entry per comma-separated item; any other piece is one entry. An empty
// resource string gives one empty entry.
TextList SplitResourceString(const std::string& resourceName);
