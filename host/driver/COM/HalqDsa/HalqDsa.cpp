#include "COM/HalqDsa/HalqDsa.h"

#include <chrono>
#include <optional>
#include <thread>

#include <boost/thread/thread.hpp>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/repcap/RepCapClasses.h"
#include "transport/ExchangeDeadline.h"
#include "transport/JsonPath.h"

namespace {

constexpr int32_t kInternalError = static_cast<int32_t>(0x80044000U);

// The names a model collection gives a repeated-capability class: Count, then Name(1..Count).
template <class Collection>
void AppendNames(Collection& collection, std::vector<std::string>* names)
{
    int32_t count = 0;
    collection.Count.get(count);
    for (int32_t i = 1; i <= count; ++i)
        names->push_back(collection.Name.get(i));
}

struct NameSource {
    const char* className;
    void (*append)(LibDsa& m, std::vector<std::string>* names);
};

// Which model collection names each class; the class names are compared exactly.
const NameSource kNameSources[] = {
    {"HalqDsaChannel", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(Channels(m), n); }},
    {"HalqDsaIviScopeChannel", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(Channels(m), n); }},
    {"HalqDsaArmAlarm", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.alarms, n); }},
    {"HalqDsaTriggerAlarm", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.alarms, n); }},
    {"HalqDsaAlarm", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.alarms, n); }},
    {"HalqDsaArmSource", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*Arm(m).Sources, n); }},
    {"HalqDsaIviDigitizerArmSource", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*Arm(m).Sources, n); }},
    {"HalqDsaTriggerSource", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*Trigger(m).Sources, n); }},
    {"HalqDsaIviDigitizerTriggerSource",
     [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*Trigger(m).Sources, n); }},
    {"HalqDsaEvent", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(Events(m), n); }},
    {"HalqDsaInternalReference",
     [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.calibration->InternalReferences, n); }},
    {"HalqDsaDacChannel", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.dac->Channels, n); }},
    {"HalqDsaTachChannel", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.tach->Channels, n); }},
    {"HalqDsaDioChannel", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.dio->Channels, n); }},
    {"HalqDsaDevice", [](LibDsa& m, std::vector<std::string>* n) { AppendNames(*m.storage->Devices, n); }},
};

} // namespace

const std::string& HalqDsa::ClassName()
{
    static const std::string name = "HalqDsa";
    return name;
}

#define HALQDSA_CHECK_FILE(C, I, File, ...)                                                                       \
    static_assert(HALQDSA_SAME_FILE(File, File), "the HALQDSA_INTERFACES row of " #I " names " #File                \
                                                 ", no file that compiles wrappers (HALQDSA_FILE_" #File "_" #File ")");
HALQDSA_INTERFACES(HALQDSA_NOTHING, HALQDSA_CHECK_FILE, HALQDSA_NOTHING, ~)
#undef HALQDSA_CHECK_FILE

std::span<const platform::com::ComInterfaceEntry> HalqDsa::InterfaceMap()
{
#define HALQDSA_MAP_ROW(C, I, ...) platform::com::ComEntry<HalqDsa, I>(),
#define HALQDSA_MAP_ALIAS(C, I, Via) platform::com::ComAlias<HalqDsa, Via>(I::kIid),
    static const platform::com::ComInterfaceEntry map[] = {
        HALQDSA_INTERFACES(HALQDSA_MAP_ROW, HALQDSA_MAP_ROW, HALQDSA_MAP_ALIAS, ~)};
#undef HALQDSA_MAP_ROW
#undef HALQDSA_MAP_ALIAS
    return map;
}

std::function<std::unique_ptr<ImpDsa>()>& HalqDsa::RootFactory()
{
    static std::function<std::unique_ptr<ImpDsa>()> factory;
    return factory;
}

HalqDsa::HalqDsa() = default;

HalqDsa::~HalqDsa()
{
    // Whatever the root still holds of the adapters went with it in FinalRelease.
    RevokeCookies();
}

HRESULT HalqDsa::InterfaceSupportsErrorInfo(REFIID iid)
{
    const std::span<const platform::com::ComInterfaceEntry> map = InterfaceMap();
    for (std::size_t i = 0; i < map.size(); ++i)
        if (*map[i].iid == iid)
            return iid == IID_ISupportErrorInfo ? S_FALSE : S_OK;
    return S_FALSE;
}

HRESULT HalqDsa::FinalConstruct()
{
    driverInfo.softwareModuleName = "HalqDsa";
    driverInfo.identifier = "HalqDsa";
    driverInfo.vendor = "PYX Instruments Corporation";
    driverInfo.description = "IVI Driver for HalqDsa";
    driverInfo.revision = "1.13.22.0";
    driverInfo.groupCapabilities =
        "IviLxiSyncBase,IviLxiSyncTriggerAlarm,IviLxiSyncArmAlarm,IviLxiSyncEvent,IviLxiSyncSyncTime";
    driverInfo.supportedInstrumentModels =
        "KMR-7710,KMR-7720,KMR-7730,KMR-7740,KMR-7741,PD5512,PD5522,PD5512R,PD5522R,PD5512R-1,PD5512R-2,"
        "PD5512R-3,PD5512R-4,PD5522R-1,PD5522R-2,PD5581M1,PD6612,PD6636,PD5542,LN2201,LN2203";
    driverInfo.defaultModel = "KMR-7710";
    driverInfo.specificationMinorVersion = 0;
    driverInfo.specificationMajorVersion = 1;
    driverInfo.supportsInterchangeCheck = false;
    driverInfo.selfTestTimeout = 2000;
    driverInfo.disableTimeout = 2000;
    driverInfo.resetTimeout = 2000;
    return CDriver::FinalConstruct();
}

void HalqDsa::FinalRelease() { CDriver::FinalRelease(); }

HRESULT HalqDsa::CreateImplementation()
{
    try {
        const auto& factory = RootFactory();
        root_ = factory ? factory() : std::make_unique<ImpDsa>();
    } catch (const Corvane::HalqException& error) {
        return ReportException(error);
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory();
    }
    if (root_ == nullptr)
        return ReportOutOfMemory();
    // DisableStreaming, Reset and ResetWithDefaults wait for the callback thread under this
    // object's lock; a sink that calls the driver from that thread needs the lock to finish, so
    // the wait lets go of it.
    // Meanwhile other calls may drop the registration whose delivery the thread still runs.
    // A Close that got in meanwhile took the session the stop worked on: it ends with message 12.
    root_->streamingData->joinCallbackThread = [this](boost::thread& thread) {
        const unsigned closes = closes_.load();
        ++stopsWaiting_;
        try {
            WithLockLetGo([&] { thread.join(); });
        } catch (...) {
            --stopsWaiting_;
            throw;
        }
        --stopsWaiting_;
        if (closes_.load() != closes)
            throw SessionClosedDuringWait{};
    };
    root_->waitWithLockLetGo = [this](const std::function<void()>& wait) { WaitWithLockLetGo(wait); };
    return S_OK;
}

void HalqDsa::WaitWithLockLetGo(const std::function<void()>& wait)
{
    const unsigned closes = closes_.load();
    const std::optional<std::chrono::milliseconds> left = ExchangeDeadline::remaining();
    if (!left) {
        WithLockLetGo(wait);
    } else {
        // A call given a time comes back for the lock by that time. A stop that got in meanwhile
        // may hold it far longer (it pays a frozen module's transfer time-out once), and the call
        // would end that much past its time. So once its time is spent and a stop got in, the
        // call ends here and does not take the lock back: everything after it on the way out
        // (the error report, the trace's exit record) is the calling thread's own or locked by
        // itself, and the call makes no further exchange, its clean-up included. What the stop
        // left on (a digitizer stream) the next Initiate puts to rest, and the next Read writes
        // its own flush count.
        const auto deadline = std::chrono::steady_clock::now() + *left;
        const unsigned stops = root_->stops.load();
        WithLockLetGo(wait, [&](int levels) {
            while (!TryRelockLevels(levels)) {
                const bool stopGotIn = root_->stops.load() != stops || closes_.load() != closes;
                if (stopGotIn && std::chrono::steady_clock::now() >= deadline)
                    throw StopKeptTheLockPastTheCallersTime{closes_.load() != closes};
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    if (closes_.load() != closes || !IsInitialized())
        throw SessionClosedDuringWait{};
}

void HalqDsa::PauseBetweenReads(std::chrono::milliseconds pause)
{
    WaitWithLockLetGo([&] { std::this_thread::sleep_for(pause); });
}

void HalqDsa::DestroyImplementation()
{
    root_.reset();
    adapters_.clear();
    retiredAdapters_.clear();
}

LibDsa& HalqDsa::Model()
{
    if (root_ == nullptr)
        throw Corvane::HalqException(kInternalError, "An internal error has occurred: no instrument model.");
    return *root_;
}

HRESULT HalqDsa::ReportException(const Corvane::HalqException& error)
{
    return GetErrorReporter()->ReportCodeAndText(error.code, "HalqDsa: " + error.message);
}

HRESULT HalqDsa::ReportOutOfMemory() noexcept
{
    try {
        return ReportError(20);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT HalqDsa::ReportInternalError(const char* what) noexcept
{
    try {
        return GetErrorReporter()->ReportCodeAndText(
            kInternalError, std::string("HalqDsa: An internal error has occurred: ") + what + ".");
    } catch (...) {
        return kInternalError;
    }
}

HRESULT HalqDsa::ReportMethodNotSupported() { return GetErrorReporter()->ClassCompliantMethodNotSupported(kCurrentMember); }

HRESULT HalqDsa::ReportPropertyNotSupported()
{
    return GetErrorReporter()->ClassCompliantPropertyNotSupported(kCurrentMember);
}

HRESULT HalqDsa::GetRepCapNames(const std::string& className, std::vector<std::string>* names)
{
    for (const NameSource& source : kNameSources)
        if (className == source.className)
            return Body([&] {
                source.append(Model(), names);
                return S_OK;
            });
    return ReportError(36);
}

const RepCapClassEntry* HalqDsa::GetRepCapClasses()
{
#define HALQDSA_REGISTRY_ROW(Short) \
    {"HalqDsa" #Short, &_RepCap<HalqDsa##Short>::Factory, &_RepCap<HalqDsa##Short>::NoStaticNames},
    static const RepCapClassEntry registry[] = {HALQDSA_REPCAP_CLASSES(HALQDSA_REGISTRY_ROW){nullptr, nullptr, nullptr}};
#undef HALQDSA_REGISTRY_ROW
    return registry;
}

std::string FirstMemberText(const std::string& text)
{
    JsonHolder tree(ParseJson(text));
    if (!tree)
        return text;
    return GetJsonPathString("{0}", tree.get());
}
