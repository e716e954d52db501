#pragma once

// The creatable driver object: the root of the node tree (a CDriver), the owner of the instrument
// model root ImpDsa from its final construction to its final release, and the body of every member
// of the interfaces it carries. A body is HalqDsa::<Interface>_<member>, takes the member's COM
// parameters, reaches the model through the root on every call and converts; the entry wrapper
// around it (lock, call context, checks, trace) is the interface layer's.
//
// Every body runs inside the object's lock, held by its entry wrapper; the streaming-callback
// adapters run on the model's callback thread without it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/HalqDsa/HalqDsaRows.h"
#include "COM/HalqDsa/StreamingCallbackAdapter.h"
#include "COM/framework/ComConversions.h"
#include "COM/framework/Driver.h"
#include "COM/iface/Alarms.h"
#include "COM/iface/Calibration.h"
#include "COM/iface/Channels.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/Events.h"
#include "COM/iface/Inherent.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/IviDigitizer.h"
#include "COM/iface/IviScopeDriver.h"
#include "COM/iface/LxiSync.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Root.h"
#include "COM/iface/Storage.h"
#include "COM/iface/Streaming.h"
#include "COM/iface/System.h"
#include "COM/iface/TriggerArm.h"
#include "COM/include/IHalqDsaStreamingCallback.h"
#include "COM/resources/HalqDsaIds.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaDriverOperation.h"
#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "platform/SharedTimedMutex.h"
#include "platform/com/ComObject.h"
#include "platform/com/ErrorInfo.h"
#include "platform/ivi/IviInterfaces.h"
#include "transport/ExchangeStops.h"
#include "transport/HalqException.h"

// The driver's own interfaces, known here by identifier (HalqDsaIds.h) until their tables exist.
struct IHalqDsaAlarm;
struct IHalqDsaAlarms;
struct IHalqDsaArm;
struct IHalqDsaArmSource;
struct IHalqDsaArmSources;
struct IHalqDsaCalibration;
struct IHalqDsaCalibrationFactory;
struct IHalqDsaCalibrationFull;
struct IHalqDsaCalibrationSelf;
struct IHalqDsaChannel;
struct IHalqDsaChannels;
struct IHalqDsaConfiguration;
struct IHalqDsaDac;
struct IHalqDsaDacArbitrary;
struct IHalqDsaDacArbitrarySequence;
struct IHalqDsaDacArbitraryWaveform;
struct IHalqDsaDacChannel;
struct IHalqDsaDacChannels;
struct IHalqDsaDevice;
struct IHalqDsaDio;
struct IHalqDsaDioChannel;
struct IHalqDsaDioChannels;
struct IHalqDsaEvent;
struct IHalqDsaEvents;
struct IHalqDsaInternalReference;
struct IHalqDsaInternalReferences;
struct IHalqDsaMeasurement;
struct IHalqDsaMeasurementSampling;
struct IHalqDsaPlatform;
struct IHalqDsaReferenceOscillator;
struct IHalqDsaSelfTest;
struct IHalqDsaStart;
struct IHalqDsaStorage;
struct IHalqDsaStorageDevices;
struct IHalqDsaStreamingData;
struct IHalqDsaSync;
struct IHalqDsaTach;
struct IHalqDsaTachChannel;
struct IHalqDsaTachChannels;
struct IHalqDsaTemperature;
struct IHalqDsaTime;
struct IHalqDsaTrigger;
struct IHalqDsaTriggerSource;
struct IHalqDsaTriggerSources;

// The object's interfaces, in the order of its map; the first is its identity (IUnknown). An
// interface the object gains is one row; the interface issues append theirs. Every row begins
// with the expansion's C.
//   BASE(C, I, base class)       derived from, answers I
//   WRAPPED(C, I, File, KIND)    derived from I's wrappers, Wrappers_I<HalqDsa>, answers I; the
//                                wrappers are compiled once, in File.cpp of this folder, as the
//                                table's KIND says: DSA for the driver's own interfaces, IVI for
//                                the IVI ones, IVI_WITH_BASE, Base for an IVI one whose layer also
//                                holds the rows of Base
//   INHERITED(C, I, Via)         answers I with the pointer of the object's interface Via, which
//                                derives from it (IIviDriver begins IHalqDsa, IIviDigitizer and
//                                IIviScope: IHalqDsa's is the one handed out)
#define HALQDSA_INTERFACES(BASE, WRAPPED, INHERITED, C)                                                               \
    BASE(C, ISupportErrorInfo, ISupportErrorInfo)                                                                     \
    INHERITED(C, IProvideClassInfo, IProvideClassInfo2)                                                               \
    BASE(C, IProvideClassInfo2, platform::com::NoClassInfo<IProvideClassInfo2>)                                       \
    WRAPPED(C, IHalqDsa, Inherent, DSA)                                                                               \
    INHERITED(C, IIviDriver, IHalqDsa)                                                                                \
    WRAPPED(C, IIviDriverOperation, Inherent, IVI)                                                                    \
    WRAPPED(C, IIviDriverIdentity, Inherent, IVI_WITH_BASE, IIviComponentIdentity)                                    \
    INHERITED(C, IIviComponentIdentity, IIviDriverIdentity)                                                           \
    WRAPPED(C, IIviDriverUtility, Inherent, IVI)                                                                      \
    WRAPPED(C, IHalqDsaArm, Synchronization, DSA)                                                                     \
    WRAPPED(C, IHalqDsaArmSources, Synchronization, DSA)                                                              \
    WRAPPED(C, IHalqDsaTrigger, Synchronization, DSA)                                                                 \
    WRAPPED(C, IHalqDsaTriggerSources, Synchronization, DSA)                                                          \
    WRAPPED(C, IHalqDsaEvents, Synchronization, DSA)                                                                  \
    WRAPPED(C, IIviLxiSync, LxiSync, IVI)                                                                             \
    WRAPPED(C, IIviLxiSyncArm, LxiSync, IVI)                                                                          \
    WRAPPED(C, IIviLxiSyncArmSources, LxiSync, IVI)                                                                   \
    WRAPPED(C, IIviLxiSyncArmAlarms, LxiSync, IVI)                                                                    \
    WRAPPED(C, IIviLxiSyncEventLog, LxiSync, IVI)                                                                     \
    WRAPPED(C, IIviLxiSyncEvents, LxiSync, IVI)                                                                       \
    WRAPPED(C, IIviLxiSyncTime, LxiSync, IVI)                                                                         \
    WRAPPED(C, IIviLxiSyncTrigger, LxiSync, IVI)                                                                      \
    WRAPPED(C, IIviLxiSyncTriggerSources, LxiSync, IVI)                                                               \
    WRAPPED(C, IIviLxiSyncTriggerAlarms, LxiSync, IVI)                                                                \
    WRAPPED(C, IHalqDsaChannels, Collections, DSA)                                                                    \
    WRAPPED(C, IIviDigitizer, ClassCompliantDigitizer, IVI)                                                           \
    WRAPPED(C, IIviDigitizerAcquisition, ClassCompliantDigitizer, IVI)                                                \
    WRAPPED(C, IIviDigitizerTrigger, ClassCompliantDigitizer, IVI)                                                    \
    WRAPPED(C, IIviDigitizerChannels, ClassCompliantDigitizer, IVI)                                                   \
    WRAPPED(C, IIviDigitizerCalibration, ClassCompliantDigitizer, IVI)                                                \
    WRAPPED(C, IIviDigitizerTemperature, ClassCompliantDigitizer, IVI)                                                \
    WRAPPED(C, IIviDigitizerReferenceOscillator, ClassCompliantDigitizer, IVI)                                        \
    WRAPPED(C, IIviDigitizerSampleClock, ClassCompliantDigitizer, IVI)                                                \
    WRAPPED(C, IIviDigitizerArm, ClassCompliantDigitizer, IVI)                                                        \
    WRAPPED(C, IIviDigitizerMultiArm, ClassCompliantDigitizer, IVI)                                                   \
    WRAPPED(C, IIviDigitizerMultiTrigger, ClassCompliantDigitizer, IVI)                                               \
    WRAPPED(C, IIviDigitizerTriggerSources, ClassCompliantDigitizer, IVI)                                             \
    WRAPPED(C, IIviDigitizerArmSources, ClassCompliantDigitizer, IVI)                                                 \
    WRAPPED(C, IIviDigitizerAcquisitionStatus, ClassCompliantDigitizer, IVI)                                          \
    WRAPPED(C, IIviScope, ClassCompliantScope, IVI)                                                                   \
    WRAPPED(C, IIviScopeAcquisition, ClassCompliantScope, IVI)                                                        \
    WRAPPED(C, IIviScopeMeasurements, ClassCompliantScope, IVI)                                                       \
    WRAPPED(C, IIviScopeChannels, ClassCompliantScope, IVI)                                                           \
    WRAPPED(C, IIviScopeReferenceLevel, ClassCompliantScope, IVI)                                                     \
    WRAPPED(C, IIviScopeTrigger, ClassCompliantScope, IVI)                                                            \
    WRAPPED(C, IIviScopeTriggerAcLine, ClassCompliantScope, IVI)                                                      \
    WRAPPED(C, IIviScopeTriggerEdge, ClassCompliantScope, IVI)                                                        \
    WRAPPED(C, IIviScopeTriggerGlitch, ClassCompliantScope, IVI)                                                      \
    WRAPPED(C, IIviScopeTriggerRunt, ClassCompliantScope, IVI)                                                        \
    WRAPPED(C, IIviScopeTriggerTv, ClassCompliantScope, IVI)                                                          \
    WRAPPED(C, IIviScopeTriggerWidth, ClassCompliantScope, IVI)                                                       \
    WRAPPED(C, IHalqDsaCalibrationFactory, Measurement, DSA)                                                          \
    WRAPPED(C, IHalqDsaCalibrationFull, Measurement, DSA)                                                             \
    WRAPPED(C, IHalqDsaCalibrationSelf, Measurement, DSA)                                                             \
    WRAPPED(C, IHalqDsaCalibration, Measurement, DSA)                                                                 \
    WRAPPED(C, IHalqDsaMeasurement, Measurement, DSA)                                                                 \
    WRAPPED(C, IHalqDsaReferenceOscillator, Synchronization, DSA)                                                     \
    WRAPPED(C, IHalqDsaStart, Synchronization, DSA)                                                                   \
    WRAPPED(C, IHalqDsaDacChannels, Collections, DSA)                                                                 \
    WRAPPED(C, IHalqDsaStreamingData, Streaming, DSA)                                                                 \
    WRAPPED(C, IHalqDsaConfiguration, System, DSA)                                                                    \
    WRAPPED(C, IHalqDsaTachChannels, Collections, DSA)                                                                \
    WRAPPED(C, IHalqDsaDio, Collections, DSA)                                                                         \
    WRAPPED(C, IHalqDsaDioChannels, Collections, DSA)                                                                 \
    WRAPPED(C, IHalqDsaTach, Collections, DSA)                                                                        \
    WRAPPED(C, IHalqDsaDac, Collections, DSA)                                                                         \
    WRAPPED(C, IHalqDsaDacArbitrary, Collections, DSA)                                                                \
    WRAPPED(C, IHalqDsaDacArbitraryWaveform, Collections, DSA)                                                        \
    WRAPPED(C, IHalqDsaDacArbitrarySequence, Collections, DSA)                                                        \
    WRAPPED(C, IHalqDsaMeasurementSampling, Measurement, DSA)                                                         \
    WRAPPED(C, IHalqDsaSync, Synchronization, DSA)                                                                    \
    WRAPPED(C, IHalqDsaPlatform, System, DSA)                                                                         \
    WRAPPED(C, IHalqDsaTemperature, System, DSA)                                                                      \
    WRAPPED(C, IHalqDsaTime, Synchronization, DSA)                                                                    \
    WRAPPED(C, IHalqDsaSelfTest, System, DSA)                                                                         \
    WRAPPED(C, IHalqDsaInternalReferences, Collections, DSA)                                                          \
    WRAPPED(C, IHalqDsaAlarms, Collections, DSA)                                                                      \
    WRAPPED(C, IHalqDsaStorageDevices, Collections, DSA)                                                              \
    WRAPPED(C, IHalqDsaStorage, System, DSA)

#define HALQDSA_BASE_CLASS(C, I, Base) , public Base
#define HALQDSA_WRAPPERS_CLASS(C, I, ...) , public Wrappers_##I<HalqDsa>
#define HALQDSA_NOTHING(...)

// HALQDSA_INSTANTIATE_WRAPPERS_OF(File), once in File.cpp: the wrappers of the rows that name File.
// A file compiles wrappers once it has its HALQDSA_FILE_<File>_<File> line; HalqDsa.cpp checks that
// every row names such a file.
#define HALQDSA_FILE_ClassCompliantDigitizer_ClassCompliantDigitizer ~, 1
#define HALQDSA_FILE_ClassCompliantScope_ClassCompliantScope ~, 1
#define HALQDSA_FILE_Collections_Collections ~, 1
#define HALQDSA_FILE_Inherent_Inherent ~, 1
#define HALQDSA_FILE_LxiSync_LxiSync ~, 1
#define HALQDSA_FILE_Measurement_Measurement ~, 1
#define HALQDSA_FILE_Streaming_Streaming ~, 1
#define HALQDSA_FILE_Synchronization_Synchronization ~, 1
#define HALQDSA_FILE_System_System ~, 1
#define HALQDSA_SECOND(First, Second, ...) Second
#define HALQDSA_SECOND_OF(...) HALQDSA_SECOND(__VA_ARGS__)
// 1 where File and Other name the same file that compiles wrappers, 0 otherwise.
#define HALQDSA_SAME_FILE(File, Other) HALQDSA_SECOND_OF(HALQDSA_FILE_##File##_##Other, 0, ~)
#define HALQDSA_CHOOSE(Bit, Then, Else) HALQDSA_CHOOSE_BIT(Bit, Then, Else)
#define HALQDSA_CHOOSE_BIT(Bit, Then, Else) HALQDSA_CHOOSE_##Bit(Then, Else)
#define HALQDSA_CHOOSE_1(Then, Else) Then
#define HALQDSA_CHOOSE_0(Then, Else) Else
#define HALQDSA_INSTANTIATE_DSA(I) HALQ_INSTANTIATE_WRAPPERS(HalqDsa, I)
#define HALQDSA_INSTANTIATE_IVI(I) HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsa, I)
#define HALQDSA_INSTANTIATE_IVI_WITH_BASE(I, Base) HALQ_INSTANTIATE_IVI_WRAPPERS_WITH_BASE(HalqDsa, I, Base)
// Only the chosen row's wrappers are expanded: the others' names never meet their arguments.
#define HALQDSA_INSTANTIATE_ROW(C, I, File, KIND, ...)                                                            \
    HALQDSA_CHOOSE(HALQDSA_SAME_FILE(C, File), HALQDSA_INSTANTIATE_##KIND, HALQDSA_NOTHING)                       \
    (I __VA_OPT__(, ) __VA_ARGS__)
#define HALQDSA_INSTANTIATE_WRAPPERS_OF(File)                                                                     \
    HALQDSA_INTERFACES(HALQDSA_NOTHING, HALQDSA_INSTANTIATE_ROW, HALQDSA_NOTHING, File)

// The framework's own answer of a BSTR getter, as the object's body: X(Interface, Property).
#define HALQDSA_FRAMEWORK_TEXT_ROWS(X)                  \
    X(IIviDriverOperation, LogicalName)                 \
    X(IIviDriverOperation, IoResourceDescriptor)        \
    X(IIviComponentIdentity, Description)               \
    X(IIviComponentIdentity, Revision)                  \
    X(IIviComponentIdentity, Vendor)                    \
    X(IIviDriverIdentity, Identifier)                   \
    X(IIviDriverIdentity, SupportedInstrumentModels)    \
    X(IIviDriverIdentity, GroupCapabilities)

// How an Item member finds its object: with the name as given first and, when that is message 36,
// with the model's normalised name; with the normalised name only; or with the name as given only.
// The "34" forms report a name unknown both ways as message 34 in place of 36.
enum class ItemLookup { NormalizedOnce, Normalized34, AsGivenThenNormalized, AsGivenThenNormalized34, AsGivenOnce };

// What a wait whose pause let another thread Close the session throws through the model: its body
// ends with message 12, as a call arriving after the Close would.
struct SessionClosedDuringWait {};

// What a wait that let the lock go throws when its call's time (ExchangeDeadline) ran out while a
// stop that got in meanwhile still holds the lock (it pays a frozen module's time-out): the call
// ends by its time without the lock, as Maximum time exceeded, or message 12 after a Close.
struct StopKeptTheLockPastTheCallersTime {
    bool closed;
};

class HalqDsa : public CDriver,
                public platform::com::ComObjectRoot
                    HALQDSA_INTERFACES(HALQDSA_BASE_CLASS, HALQDSA_WRAPPERS_CLASS, HALQDSA_NOTHING, ~) {
public:
    static const std::string& ClassName();
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // How the model root is made. Tests replace it to make a root that throws or counts its
    // deletion; empty: a plain ImpDsa.
    static std::function<std::unique_ptr<ImpDsa>()>& RootFactory();

    HalqDsa();
    ~HalqDsa() override;

    // IIviDriver begins several of the object's interfaces: one set of its wrappers serves them all.
    HALQ_WRAPPERS_IN_CLASS(HalqDsa, IIviDriver)

    // ISupportErrorInfo: S_OK for every interface of the map but ISupportErrorInfo itself.
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // CNode and CDriver
    HRESULT FinalConstruct() override;
    void FinalRelease() override;
    HRESULT OnInitialize() override { return S_OK; }
    HRESULT OnClose() override { return S_OK; }
    // No formatted I/O session: the framework's I/O operations fail with message 2.
    IIoSession* GetIo() override { return nullptr; }
    // The model root's, which lives from the final construction to the final release.
    ExchangeStops* GetExchangeStops() override { return root_ ? &root_->exchangeStops : nullptr; }
    const std::string& GetClassName() const override { return ClassName(); }
    HRESULT GetRepCapNames(const std::string& className, std::vector<std::string>* names) override;
    const RepCapClassEntry* GetRepCapClasses() override;
    HRESULT CreateImplementation() override;
    void DestroyImplementation() override;
    HRESULT QueryInstrumentIdentity() override;
    HRESULT OpenConnection() override;
    HRESULT CloseConnection() override;
    // The modules keep no status register to clear: each reports a failure in its reply to the
    // request that met it, and every model operation ends with the driver threads' error check,
    // whatever QueryInstrumentStatus says. Initialize with it on has nothing to clear.
    HRESULT ClearStatus() override { return S_OK; }

    // A caught driver exception as the member's HRESULT: its code, and "HalqDsa: " with its
    // message as the error information.
    HRESULT ReportException(const Corvane::HalqException& error);

    // The option text OpenConnection gives the model's Initialize, from the framework's flags and
    // DriverSetup text.
    std::string BuildModelOptions(const std::string& driverSetup);

    // The model root; null only before FinalConstruct succeeded.
    ImpDsa* root() const { return root_.get(); }

    // The model's item lists (channels, groups, sources ...) as the repeated-capability bodies walk
    // them: each body holds it shared around its lookups and model calls, and the steps that free
    // or grow those lists (Close, Reset, ResetWithDefaults, group Add and Remove, the storage
    // devices' Update) hold it exclusive. Bodies run under their own object's lock alone, so
    // without it a lookup on one thread could walk a list another thread is freeing.
    platform::SharedTimedMutex& ModelItemsLock() { return modelItems_; }
    // Close, Reset or ResetWithDefaults hold the model items exclusively. Each stops the streaming
    // callback threads inside and waits for them, so a call on a delivering thread must not wait
    // for the items: it would wait for a step that waits for it.
    bool ItemsHeldByAStop() const { return itemsHeldByStops_.load() > 0; }
    // How long a call waits for another thread's step to let go of the model items; the steps'
    // own transfers are bounded by the I/O timeouts, far below this.
    static constexpr std::chrono::seconds kModelItemsWait{60};
    // Takes `items`, a shared or unique lock over ModelItemsLock, within kModelItemsWait
    // (0x80044000 after it). On a streaming callback thread the wait ends at once with message 21
    // while a stop holds them. A stop that waits for them makes the exchanges of the calls holding
    // them give way (ExchangeStops::LockWait).
    template <class ItemsLock>
    void TakeModelItems(ItemsLock& items);

    // Runs `wait` with every level of this object's lock that the calling thread holds let go, and
    // takes them again after it, also when it throws: for a wait that a call of another thread
    // into this object must be able to end or that needs such a call to end. After a wait that
    // returns, `takeBack(levels)` takes them again when given (it may end the call without them).
    template <class Wait>
    void WithLockLetGo(Wait&& wait);
    template <class Wait, class TakeBack>
    void WithLockLetGo(Wait&& wait, TakeBack&& takeBack);
    // The pause between two status reads of a wait (WaitForAcquisitionComplete, and the model's
    // WaitForMeasurementComplete and Read), with the lock let go, so that an Abort, Close or Reset
    // of another thread gets in. Throws SessionClosedDuringWait when a Close came meanwhile: the
    // session the wait began in is gone, and with it what the wait waited for.
    void PauseBetweenReads(std::chrono::milliseconds pause);
    // Runs `wait` as PauseBetweenReads runs its pause: the model's waits on the host (a Read's
    // flushed records) and the pauses of its polls (ModulePoll) go through it. On a call given a
    // time, a stop that got in meanwhile and still holds the lock when that time is spent ends
    // the call there, without the lock (StopKeptTheLockPastTheCallersTime).
    void WaitWithLockLetGo(const std::function<void()>& wait);

    // ---- Shared bodies of unsupported class-compliant members ----
    static HRESULT ReturnNotImplemented() { return E_NOTIMPL; }
    // Framework hooks and defaults with nothing to do.
    static void DoNothing() {}
    static HRESULT ReturnZero() { return S_OK; }
    // Message 9 or 10 naming the member the current call executes.
    HRESULT ReportMethodNotSupported();
    HRESULT ReportPropertyNotSupported();

    // ---- Bodies of the rows (HalqDsaRows.h) ----
#define HALQDSA_DECLARE_GET(I, P, Com, Value, getter) HRESULT I##_get_##P(Com* val);
#define HALQDSA_DECLARE_GET_PUT(I, P, Com, Value, getter, setter) \
    HRESULT I##_get_##P(Com* val);                               \
    HRESULT I##_put_##P(Com val);
#define HALQDSA_DECLARE_CALL(I, M, call) HRESULT I##_##M();
#define HALQDSA_DECLARE_ONE_ARGUMENT(I, M, Com, Value, parameter, call) HRESULT I##_##M(Com parameter);
#define HALQDSA_DECLARE_NAVIGATION(I, P, Target) HRESULT I##_get_##P(Target** val);
#define HALQDSA_DECLARE_FRAMEWORK_TEXT(I, P) HRESULT I##_get_##P(BSTR* val);
#define HALQDSA_DECLARE_COLLECTION(I, Class, Item, lookup) \
    HRESULT I##_get_Count(LONG* val);                      \
    HRESULT I##_get_Name(LONG Index, BSTR* val);           \
    HRESULT I##_get_Item(BSTR Name, Item** val);
#define HALQDSA_DECLARE_ITEM(I, Class, Item, lookup) HRESULT I##_get_Item(BSTR Name, Item** val);
    HALQDSA_GET_ROWS(HALQDSA_DECLARE_GET)
    HALQDSA_GET_PUT_ROWS(HALQDSA_DECLARE_GET_PUT)
    HALQDSA_CALL_ROWS(HALQDSA_DECLARE_CALL)
    HALQDSA_ONE_ARGUMENT_ROWS(HALQDSA_DECLARE_ONE_ARGUMENT)
    HALQDSA_NAVIGATION_ROWS(HALQDSA_DECLARE_NAVIGATION)
    HALQDSA_FRAMEWORK_TEXT_ROWS(HALQDSA_DECLARE_FRAMEWORK_TEXT)
    HALQDSA_COLLECTION_ROWS(HALQDSA_DECLARE_COLLECTION)
    HALQDSA_ITEM_ROWS(HALQDSA_DECLARE_ITEM)
#undef HALQDSA_DECLARE_GET
#undef HALQDSA_DECLARE_GET_PUT
#undef HALQDSA_DECLARE_CALL
#undef HALQDSA_DECLARE_ONE_ARGUMENT
#undef HALQDSA_DECLARE_NAVIGATION
#undef HALQDSA_DECLARE_FRAMEWORK_TEXT
#undef HALQDSA_DECLARE_COLLECTION
#undef HALQDSA_DECLARE_ITEM

    // ---- Inherent members with logic of their own (Inherent.cpp) ----
    HRESULT IIviDriver_Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString);
    HRESULT IIviDriver_get_Initialized(VARIANT_BOOL* val);
    HRESULT IIviDriver_Close();
    HRESULT IIviDriverOperation_put_Cache(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_put_InterchangeCheck(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_put_QueryInstrumentStatus(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_put_RangeCheck(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_put_RecordCoercions(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_put_Simulate(VARIANT_BOOL val);
    HRESULT IIviDriverOperation_InvalidateAllAttributes();
    HRESULT IIviDriverOperation_GetNextInterchangeWarning(BSTR* val);
    HRESULT IIviDriverOperation_GetNextCoercionRecord(BSTR* val);
    HRESULT IIviDriverUtility_Reset();
    HRESULT IIviDriverUtility_ResetWithDefaults();
    HRESULT IIviDriverUtility_SelfTest(LONG* TestResult, BSTR* TestMessage);
    HRESULT IIviDriverUtility_ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage);

    // ---- Root and system members (System.cpp) ----
    HRESULT IHalqDsa_GetLib(LONGLONG* val);
    HRESULT IHalqDsaConfiguration_GetConfigurationDigestFromStorageDevice(BSTR Device, BSTR* Digest);
    HRESULT IHalqDsaSelfTest_GetStatus(LONG* Status, BSTR* Message);

    // ---- Measurement (Measurement.cpp) ----
    HRESULT IHalqDsaMeasurement_Read(LONG MaxTimeMilliseconds, LONG NumRecords, LONG* ActualRecords, BSTR* Channel,
                                     SAFEARRAY** Data, SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction,
                                     BSTR* AdditionalData);
    HRESULT IHalqDsaMeasurementSampling_Configure(LONGLONG RecordSize, double SampleRate, VARIANT_BOOL Oversample);
    HRESULT IHalqDsaMeasurementSampling_GetFilterCoefficients(SAFEARRAY** FilterCoefficients);
    HRESULT IHalqDsaMeasurementSampling_SetFilterCoefficients(SAFEARRAY** FilterCoefficients);

    // ---- Streaming (Streaming.cpp) ----
    HRESULT IHalqDsaStreamingData_MemoryRead(LONG NumRecords, LONG* ActualRecords, BSTR* Channel, SAFEARRAY** Data,
                                             SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction, BSTR* AdditionalData);
    HRESULT IHalqDsaStreamingData_RegisterStreamingCallback(IHalqDsaStreamingCallback* Cb, BSTR ChannelList);
    HRESULT IHalqDsaStreamingData_UnregisterStreamingCallback(IHalqDsaStreamingCallback* Cb);
    HRESULT IHalqDsaStreamingData_SetCustomAttribute(BSTR Name, BSTR Value);
    HRESULT IHalqDsaStreamingData_GetCustomAttributes(BSTR* Attributes);

    // Adapters registered with the model, and the Global Interface Table cookies of their sinks.
    std::size_t adapterCount() const { return adapters_.size(); }
    std::size_t cookieCount() const { return cookies_.size(); }

    // ---- Channel collections and arbitrary waveforms (Collections.cpp) ----
    HRESULT IHalqDsaChannels_AddChannelGroup(BSTR Name, BSTR Channels);
    HRESULT IHalqDsaChannels_RemoveAllChannelGroups();
    HRESULT IHalqDsaChannels_RemoveChannelGroup(BSTR Name);
    HRESULT IHalqDsaDacArbitraryWaveform_Create(SAFEARRAY** Data, LONG* Handle);
    HRESULT IHalqDsaDacArbitrarySequence_Create(SAFEARRAY** WaveformHandle, SAFEARRAY** LoopCount, LONG* Handle);
    // The model deletes and lists its devices again: exclusive on the model items, as device bodies
    // on other threads may be inside a call on one of them.
    HRESULT IHalqDsaStorageDevices_Update();

    // ---- Calibration, arm, trigger and events (Calibration.cpp, TriggerArm.cpp) ----
    HRESULT IHalqDsaCalibrationSelf_GetStatus(HalqDsaCalibrationStatusEnum* Status, BSTR* Message);
    HRESULT IHalqDsaEvents_Add(BSTR EventName);
    HRESULT IHalqDsaEvents_Remove(BSTR EventName);

    // ---- Sync, time and reference oscillator (Synchronization.cpp) ----
    HRESULT IHalqDsaSync_SendSoftwareSyncAtTime(double Seconds, double Fraction);
    // Both outputs change together, and only once the model answered; their values on entry are
    // not read.
    HRESULT IHalqDsaTime_GetSystemTime(double* TimeSeconds, double* TimeFractional);
    // The model's status is the member's result.
    HRESULT IHalqDsaReferenceOscillator_Configure(HalqDsaReferenceOscillatorSourceEnum Source, double Frequency);

    // ---- IVI LXI sync members of their own (LxiSync.cpp) ----
    // The arm source operator as a flag: AND (0) is false, OR (1) true; any other operator is
    // message 8 and leaves the output alone.
    HRESULT IIviLxiSyncArmSources_get_OrEnabled(VARIANT_BOOL* val);
    HRESULT IIviLxiSyncArmSources_put_OrEnabled(VARIANT_BOOL val);
    // Asks the model to remove its first event until none is left; the model refuses every
    // removal, so with any event this fails at the first.
    HRESULT IIviLxiSyncEvents_RemoveAllCustomEvents();
    // The first enabled trigger source, the empty text when none is.
    HRESULT IIviLxiSyncTrigger_get_TriggerSource(BSTR* val);
    // Looks the source up first (an unknown name changes nothing), then enables it alone.
    HRESULT IIviLxiSyncTrigger_put_TriggerSource(BSTR val);
    // DisableAll of both alarm collections: IHalqDsaAlarms::DisableAll's whole entry, nested.
    HRESULT IIviLxiSyncArmAlarms_DisableAll();

    // ---- IVI digitizer and scope members of their own (ClassCompliant.cpp) ----
    static constexpr LONG kScopeAcquisitionNormal = 0;
    static constexpr LONG kScopeTriggerEdge = 1;
    static constexpr LONG kScopeTriggerImmediate = 6;
    // Polls the measurement state every 10 ms until Idle or until the time (-1 none) has passed:
    // message 103. Below -1 is message 8.
    HRESULT IIviDigitizerAcquisition_WaitForAcquisitionComplete(LONG MaxTimeMilliseconds);
    HRESULT IIviDigitizerAcquisition_get_MaxSamplesPerChannel(LONGLONG* val);
    HRESULT IIviDigitizerAcquisition_get_MinRecordSize(LONGLONG* val);
    // The negative of the trigger count; a put whose negation leaves 32 bits is message 8.
    HRESULT IIviDigitizerTrigger_get_PretriggerSamples(LONGLONG* val);
    HRESULT IIviDigitizerTrigger_put_PretriggerSamples(LONGLONG val);
    HRESULT IIviDigitizerChannels_get_Item(BSTR Name, IIviDigitizerChannel** val);
    HRESULT IIviDigitizerTriggerSources_get_Item(BSTR Name, IIviDigitizerTriggerSource** val);
    HRESULT IIviDigitizerArmSources_get_Item(BSTR Name, IIviDigitizerArmSource** val);
    HRESULT IIviDigitizerArm_get_OutputEnabled(VARIANT_BOOL* val);
    HRESULT IIviDigitizerMultiArm_get_SourceList(BSTR* val);
    HRESULT IIviDigitizerMultiArm_put_SourceList(BSTR val);
    HRESULT IIviDigitizerMultiTrigger_get_SourceList(BSTR* val);
    HRESULT IIviDigitizerMultiTrigger_put_SourceList(BSTR val);
    // The record size of the "ALL" channel, at most 2147483647.
    HRESULT IIviScopeAcquisition_get_RecordLength(LONG* val);
    HRESULT IIviScopeAcquisition_get_SampleRate(double* val);
    HRESULT IIviScopeAcquisition_get_Type(LONG* val);
    HRESULT IIviScopeAcquisition_put_Type(LONG val);
    HRESULT IIviScopeAcquisition_get_NumberOfPointsMin(LONG* val);
    HRESULT IIviScopeAcquisition_put_NumberOfPointsMin(LONG val);
    HRESULT IIviScopeMeasurements_IsWaveformElementInvalid(double Element, VARIANT_BOOL* val);
    HRESULT IIviScopeMeasurements_get_Item(BSTR Name, IIviScopeMeasurement** val);
    HRESULT IIviScopeChannels_get_Item(BSTR Name, IIviScopeChannel** val);
    HRESULT IIviScopeTrigger_put_Coupling(LONG val);
    HRESULT IIviScopeTrigger_put_Type(LONG val);
    // The first enabled trigger source, "None" when none is.
    HRESULT IIviScopeTrigger_get_Source(BSTR* val);
    // Looks the source up first (an unknown name changes nothing), then enables it alone.
    HRESULT IIviScopeTrigger_put_Source(BSTR val);

    // ---- IVI digitizer and scope members that run other members' entries (ClassCompliant.cpp) ----
    // Each step is a whole nested entry; the first failure ends the call and is its result, the
    // steps before it stay in effect.
    HRESULT IIviDigitizerAcquisition_ConfigureAcquisition(LONGLONG NumRecordsToAcquire, LONGLONG RecordSize,
                                                          double SampleRate);
    HRESULT IIviDigitizerMultiTrigger_Configure(BSTR SourceList, LONG Operator);
    HRESULT IIviDigitizerMultiArm_Configure(BSTR SourceList, LONG Operator);
    HRESULT IIviScopeAcquisition_ConfigureRecord(double TimePerRecord, LONG MinNumPts, double AcquisitionStartTime);
    HRESULT IIviScopeTrigger_Configure(LONG Type, double Holdoff);
    HRESULT IIviScopeTriggerEdge_Configure(BSTR Source, double Level, LONG Slope);
    // 1 when the measurement state is the member's own, 2 in every other state.
    HRESULT IIviDigitizerAcquisitionStatus_get_IsIdle(LONG* val);
    HRESULT IIviDigitizerAcquisitionStatus_get_IsMeasuring(LONG* val);
    HRESULT IIviDigitizerAcquisitionStatus_get_IsWaitingForArm(LONG* val);
    HRESULT IIviDigitizerAcquisitionStatus_get_IsWaitingForTrigger(LONG* val);
    // The class's operators 0 and 1 are the driver's AND and OR; any other value is message 8.
    HRESULT IIviDigitizerMultiTrigger_get_SourceOperator(LONG* val);
    HRESULT IIviDigitizerMultiTrigger_put_SourceOperator(LONG val);
    HRESULT IIviDigitizerMultiArm_get_SourceOperator(LONG* val);
    HRESULT IIviDigitizerMultiArm_put_SourceOperator(LONG val);
    // The source number passes unchanged to and from the driver's enumeration.
    HRESULT IIviDigitizerReferenceOscillator_Configure(LONG Source, double Frequency);
    HRESULT IIviDigitizerReferenceOscillator_get_Source(LONG* val);
    HRESULT IIviDigitizerReferenceOscillator_put_Source(LONG val);
    // The "ALL" channel's record size over the sample rate. The put writes the time times the rate,
    // truncated; a rate, time or record size that gives no finite 64-bit size is message 8.
    HRESULT IIviScopeAcquisition_get_TimePerRecord(double* val);
    HRESULT IIviScopeAcquisition_put_TimePerRecord(double val);
    // Complete (1) when the measurement is idle, InProgress (0) otherwise.
    HRESULT IIviScopeMeasurements_Status(LONG* val);
    // The coupling of the channel that carries the trigger source's name: AC 0, DC 1 (also when no
    // channel does); a grounded channel is message 8.
    HRESULT IIviScopeTrigger_get_Coupling(LONG* val);
    // The level of the current trigger source.
    HRESULT IIviScopeTrigger_get_Level(double* val);
    HRESULT IIviScopeTrigger_put_Level(double val);
    // Immediate (6) for the source "Immediate", Edge (1) for a channel's name, else message 8.
    HRESULT IIviScopeTrigger_get_Type(LONG* val);
    // The current trigger source's detection: Rise is Positive (1), Fall Negative (0).
    HRESULT IIviScopeTriggerEdge_get_Slope(LONG* val);
    HRESULT IIviScopeTriggerEdge_put_Slope(LONG val);

    // The one shape of a body: `call` converts, calls the model and writes the out parameters
    // after the model returned, then answers S_OK. A driver exception becomes ReportException,
    // running out of memory message 20, anything else 0x80044000 "An internal error has occurred".
    template <class Call>
    HRESULT Body(Call&& call) noexcept
    {
        try {
            return call();
        } catch (const SessionClosedDuringWait&) {
            return GetErrorReporter()->NotInitialized();
        } catch (const StopKeptTheLockPastTheCallersTime& ended) {
            return ended.closed ? GetErrorReporter()->NotInitialized() : ReportError(103);
        } catch (const Corvane::HalqException& error) {
            return ReportException(error);
        } catch (const std::bad_alloc&) {
            return ReportOutOfMemory();
        } catch (const std::exception& error) {
            return ReportInternalError(error.what());
        } catch (...) {
            return ReportInternalError("unknown exception");
        }
    }

    // The model root, or the driver exception 0x80044000 before there is one.
    LibDsa& Model();

private:
    HRESULT ReportOutOfMemory() noexcept;
    HRESULT ReportInternalError(const char* what) noexcept;

    template <class Value, class Com, class Reader>
    HRESULT GetValue(Com* val, Reader&& read);
    template <class Value, class Com, class Write>
    HRESULT PutValue(Com val, Write&& write);
    template <class Call>
    HRESULT CallModel(Call&& call);
    template <class X>
    HRESULT CollectionItemLookup(ItemLookup lookup, BSTR name, REFIID iid, void** item);
    // The framework's lookup of a collection's item, whose refusal of a name of a card served over
    // the protocol alone says so: the session knows the card, only no collection holds its members.
    // Called inside a body (the refusal is thrown).
    template <class X>
    HRESULT CollectionItem(BSTR name, REFIID iid, void** item)
    {
        const std::string text = name != nullptr ? platform::Utf8FromBstr(name) : std::string();
        const HRESULT result = CNode::CollectionItem<X>(name, iid, item);
        if (result == static_cast<HRESULT>(0x80047067U))
            RefuseProtocolCardName(text);
        return result;
    }
    // Throws the unknown-selector refusal naming the card when `name` numbers a protocol card.
    void RefuseProtocolCardName(const std::string& name);
    // The acquisition-status answer for one measurement state, read through the measurement's entry.
    HRESULT MeasurementStateIs(int32_t state, LONG* val);
    // The name of the scope's trigger source, read through IIviScopeTrigger::get_Source's entry.
    HRESULT ScopeTriggerSource(std::string& name);

    // After a successful reset: every adapter goes (DropAdapter) and every cookie is revoked.
    void DiscardCallbacks();
    // Destroys an adapter nothing can call any more; one that a delivery may still reach (its
    // own thread is in it, or a stop on another thread waits for a callback thread) is retired.
    void DropAdapter(std::list<StreamingCallbackAdapter>::iterator adapter);
    void PurgeRetiredAdapters();
    void RevokeCookies();

    // The model items held exclusively by a step that frees or grows the model's lists. A step
    // that also stops the callback threads is counted while it holds them; the lock is taken first
    // and let go last.
    enum class ItemsStep { Changes, Stops };
    class ItemsHold {
    public:
        ItemsHold(HalqDsa& driver, ItemsStep step)
            : items_(driver.modelItems_, std::defer_lock),
              stops_(step == ItemsStep::Stops ? &driver.itemsHeldByStops_ : nullptr)
        {
            driver.TakeModelItems(items_);
            if (stops_ != nullptr)
                ++*stops_;
        }
        ~ItemsHold()
        {
            if (stops_ != nullptr)
                --*stops_;
        }
        ItemsHold(const ItemsHold&) = delete;
        ItemsHold& operator=(const ItemsHold&) = delete;

    private:
        std::unique_lock<platform::SharedTimedMutex> items_;
        std::atomic<int>* stops_;
    };

    std::unique_ptr<ImpDsa> root_;
    platform::SharedTimedMutex modelItems_;
    std::atomic<int> itemsHeldByStops_{0};
    // The steps waiting to hold the model items exclusively; calls wait for them before they take
    // the items shared.
    std::atomic<int> itemsWritersWaiting_{0};
    bool idQuery_ = false;
    bool reset_ = false;
    std::list<StreamingCallbackAdapter> adapters_;
    std::list<StreamingCallbackAdapter> retiredAdapters_;
    std::map<DWORD, IHalqDsaStreamingCallback*> cookies_;
    // Stops waiting for a callback thread with the object's lock let go.
    std::atomic<int> stopsWaiting_{0};
    // Counts the Closes, so that a wait that let go of the lock sees one even when an Initialize
    // followed it.
    std::atomic<unsigned> closes_{0};
};

// The identity text's clean-up: a JSON object or array gives the string value of its first member
// (empty when that is not a string); any other text is kept as it is.
std::string FirstMemberText(const std::string& text);

template <class ItemsLock>
void HalqDsa::TakeModelItems(ItemsLock& items)
{
    constexpr bool exclusive = std::is_same_v<ItemsLock, std::unique_lock<platform::SharedTimedMutex>>;
    const bool delivering = StreamingCallbackAdapter::Delivering();
    const auto deadline = std::chrono::steady_clock::now() + kModelItemsWait;
    // How often a waiting call on a callback thread, or beside a stop that waits with the items
    // held, looks again whether the holder is a stop.
    constexpr std::chrono::milliseconds kPoll{10};
    if constexpr (!exclusive) {
        // The lock prefers readers: calls that follow one another without a gap would keep a step
        // that frees or grows the items (Close, Reset, a group change) out for as long as they
        // come. A call lets a waiting step go first; the calls already in end on their own.
        // A streaming callback's call does not wait here: the step may be waiting for it. The
        // call looks again every millisecond, so that it follows the step closely.
        while (!delivering && itemsWritersWaiting_.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (items.try_lock())
        return;
    struct WriterWaits {
        std::atomic<int>* count;
        explicit WriterWaits(std::atomic<int>* waiting) : count(waiting)
        {
            if (count != nullptr)
                ++*count;
        }
        ~WriterWaits()
        {
            if (count != nullptr)
                --*count;
        }
    } writerWaits(exclusive ? &itemsWritersWaiting_ : nullptr);
    // A stop waiting for the items makes the exchanges of the calls that hold them give way.
    std::optional<ExchangeStops::LockWait> stopWaits;
    if (ExchangeStops* stops = GetExchangeStops(); stops != nullptr && stops->callingThreadStops())
        stopWaits.emplace(*stops);
    for (;;) {
        // A stop that holds the items and waits for a callback thread with this object's lock let
        // go needs the lock back to end: a caller holding it waits for the items without it.
        const bool stopWaitsLetGo = !delivering && ItemsHeldByAStop() && stopsWaiting_.load() > 0;
        // The wait before (for a step to go first) counts against the same deadline.
        const auto until =
            delivering || stopWaitsLetGo ? std::min(deadline, std::chrono::steady_clock::now() + kPoll) : deadline;
        if (items.try_lock_until(until))
            return;
        if (delivering && ItemsHeldByAStop())
            throw Corvane::HalqException(static_cast<int32_t>(0x80047057U), "Operation in progress.");
        if (std::chrono::steady_clock::now() >= deadline)
            throw Corvane::HalqException(static_cast<int32_t>(0x80044000U),
                                         "An internal error has occurred: the model's items stayed busy.");
        if (stopWaitsLetGo)
            WithLockLetGo([&] { std::this_thread::sleep_for(kPoll); });
    }
}

template <class Wait, class TakeBack>
void HalqDsa::WithLockLetGo(Wait&& wait, TakeBack&& takeBack)
{
    const int levels = UnlockAllLevels();
    try {
        wait();
    } catch (...) {
        RelockLevels(levels);
        throw;
    }
    takeBack(levels);
}

template <class Wait>
void HalqDsa::WithLockLetGo(Wait&& wait)
{
    WithLockLetGo(std::forward<Wait>(wait), [this](int levels) { RelockLevels(levels); });
}
