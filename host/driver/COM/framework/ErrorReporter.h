#pragma once

// The error reporter: turns a numbered message of the driver's message table, or a ready text with
// a ready code, into an HRESULT and the calling thread's COM error information.
//
// A message report carries the formatted text ("\r\n" and the detail after it when the detail is
// not empty), the IID of the interface whose member executes on the calling thread (GUID_NULL
// outside any call), the source ProgID of the driver's creatable class (none when that class is not
// registered) and, for messages with a help context, the help file "HalqDsa.chm". A report never
// returns success: a code of 0 becomes DISP_E_EXCEPTION.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "COM/framework/CallContext.h"

// Marks the InvalidValue and other forms that take the method name from the executing member.
struct CurrentMember {};
inline constexpr CurrentMember kCurrentMember{};

class CErrorReporter {
public:
    using Inserts = std::span<const char* const>;

    // Sets the description `text` with GUID_NULL and no help; returns `code` (DISP_E_EXCEPTION for 0).
    HRESULT ReportCodeAndText(HRESULT code, const std::string& text);
    HRESULT ReportMessage(DWORD id, std::initializer_list<const char*> inserts = {});
    HRESULT ReportMessageV(DWORD id, Inserts inserts);
    HRESULT ReportMessageWithDetail(DWORD id, const std::string& detail, std::initializer_list<const char*> inserts = {});
    HRESULT ReportMessageWithDetailV(DWORD id, const std::string& detail, Inserts inserts);
    // S_OK with the trimmed text; a formatting failure is itself reported (an internal-error text)
    // and its DISP_E_EXCEPTION returned.
    HRESULT FormatMessageText(DWORD id, Inserts inserts, std::string* out);
    virtual HRESULT SetErrorInfoFromMessage(DWORD id, const std::string& text) = 0;

protected:
    explicit CErrorReporter(ICallContextProvider* provider) : provider_(provider) {}
    ~CErrorReporter() = default;

    // The executing member's record, or null (a report from outside any call).
    const MethodInfo* CurrentCall() const { return provider_ != nullptr ? provider_->GetCallContext() : nullptr; }
    std::string CurrentMemberName() const;
    HRESULT Publish(HRESULT code, REFIID iid, const std::string& text, DWORD helpContext);

    CLSID sourceClassId_ = GUID_NULL;

private:
    ICallContextProvider* provider_;
};

// Entry points whose only argument is the detail: generic messages, then the driver's own.
#define HALQ_DETAIL_ONLY_MESSAGES(X) \
    X(UnrecoverableFailure, 2) \
    X(InstrumentErrorDetected, 3) \
    X(CannotOpenFile, 4) \
    X(FileReadError, 5) \
    X(FileWriteError, 6) \
    X(InvalidPathName, 7) \
    X(NotInitialized, 12) \
    X(UnknownChannelName, 13) \
    X(TooManyOpenFiles, 14) \
    X(ChannelNameRequired, 15) \
    X(MissingOptionName, 16) \
    X(MissingOptionValue, 17) \
    X(OutOfMemory, 20) \
    X(OperationPending, 21) \
    X(UnexpectedResponse, 23) \
    X(FileNotFound, 24) \
    X(InvalidFileFormat, 25) \
    X(StatusNotAvailable, 26) \
    X(IdQueryFailed, 27) \
    X(ResetFailed, 28) \
    X(UnknownResource, 29) \
    X(AlreadyInitialized, 30) \
    X(CannotChangeSimulationState, 31) \
    X(UnknownSelectorName, 34) \
    X(BadlyFormedSelector, 35) \
    X(UnknownPhysicalSelector, 36) \
    X(IdQueryNotSupported, 37) \
    X(ResetNotSupported, 38) \
    X(SelfTestNotSupported, 39) \
    X(ErrorQueryNotSupported, 40) \
    X(RevisionQueryNotSupported, 41) \
    X(NoWfmsAvailable, 45) \
    X(FifoOverflowOccurred, 46) \
    X(NewerRevisionDetected, 47) \
    X(PcieNotAvailable, 48) \
    X(ReadTimeout, 49) \
    X(AlarmAlreadyEnabled, 50) \
    X(AlreadyStreaming, 51) \
    X(AsyncError, 52) \
    X(CallbackAlreadyRegistered, 53) \
    X(CannotEnableAnalogAndDigitalTriggersTogether, 54) \
    X(CannotEnableTedsWithActiveInputs, 55) \
    X(CannotMeasureWithTedsEnabled, 56) \
    X(CannotOversampleAtCurrentSampleRate, 57) \
    X(CannotSyncUnlessIdle, 58) \
    X(ConfigurationBeyondInstrumentCapabilities, 59) \
    X(ConfigurationConflict, 60) \
    X(ErrorQueueEmpty, 61) \
    X(FifoOverflow, 62) \
    X(Flash, 63) \
    X(InconsistentFileState, 64) \
    X(Internal, 65) \
    X(InvalidCalibration, 66) \
    X(InvalidVrtData, 67) \
    X(MaxSizeExceeded, 68) \
    X(NetError, 69) \
    X(NotStreaming, 70) \
    X(NotSynchronized, 71) \
    X(OperationInvalidWhileCalibrationRunning, 72) \
    X(OperationInvalidWhileTriggerModelNotIdle, 73) \
    X(OperationInvalidWithMultipleModules, 74) \
    X(RepeatedCapabilityIdentifierExists, 75) \
    X(SourceConflict, 76) \
    X(StartRequired, 77) \
    X(StartSourceNotSoftware, 78) \
    X(SyncSourceNotSoftware, 79) \
    X(SynchronizationError, 80) \
    X(Teds, 81) \
    X(Timeout, 82) \
    X(UpgradeFailed, 83) \
    X(WfmInUse, 84) \
    X(NoSeqsAvailable, 85) \
    X(SeqInUse, 86) \
    X(InvalidWfmChannel, 87) \
    X(WfmFailed, 88) \
    X(CannotEnableDuringShutdown, 89) \
    X(InvalidLogFileAccessMode, 90) \
    X(LogFileAlreadyOpen, 91) \
    X(SpecifiedModuleDoesNotExistAtSpecifiedSlot, 92) \
    X(VirtualInstrumentNotConsistent, 93) \
    X(NoModulesInitialized, 94) \
    X(FileWrite, 95) \
    X(DataReaderDisabled, 96) \
    X(ChannelNotEnabled, 97) \
    X(MeasurementNotPossible, 98) \
    X(MaxTimeExceeded, 99) \
    X(InvalidAcquisitionType, 100) \
    X(InvalidWaveformElement, 101) \
    X(OperationTimeExceeded, 103) \
    X(TriggerNotSoftware, 104) \
    X(DigitizerTriggerNotSoftware, 105) \
    X(UseMultiRecordFetch, 106) \
    X(InvalidAlarmTime, 107) \
    X(EventSourceExists, 108) \
    X(OutOfEventResources, 109) \
    X(EventSourceNotFound, 110) \
    X(EventSourceNotSpecified, 111) \
    X(InvalidEventSource, 112) \
    X(AlarmAlreadyInCollection, 113) \
    X(AlarmNotDefined, 114) \
    X(DrivenModeWhileWiredOrBias, 115) \
    X(CannotRemoveReservedRepCap, 116)


class CHalqDsaErrorReporter final : public CErrorReporter {
public:
    explicit CHalqDsaErrorReporter(ICallContextProvider* provider);

    HRESULT SetErrorInfoFromMessage(DWORD id, const std::string& text) override;

#define HALQ_DECLARE_DETAIL_ONLY(name, id) \
    HRESULT name(const std::string& detail = {}) { return ReportMessageWithDetail(id, detail); }
    HALQ_DETAIL_ONLY_MESSAGES(HALQ_DECLARE_DETAIL_ONLY)
#undef HALQ_DECLARE_DETAIL_ONLY

    // Insert 1 is the description of the thread's current error information, which is taken.
    HRESULT IoGeneralFromErrorInfo(const std::string& detail = {});
    HRESULT IoTimeoutFromErrorInfo(const std::string& detail = {});
    // Message 28 with the detail of the reset's own failure (the thread's error information, taken),
    // less the driver's prefix: the session goes with this failure, so nothing else can tell the
    // caller which module or step the reset failed on.
    HRESULT ResetFailedFromErrorInfo();
    HRESULT ModelNotSupported(const std::string& slot, const std::string& detail = {});

    HRESULT ClassCompliantMethodNotSupported(const char* method, const std::string& detail = {});
    HRESULT ClassCompliantMethodNotSupported(CurrentMember, const std::string& detail = {});
    HRESULT ClassCompliantPropertyNotSupported(const char* property, const std::string& detail = {});
    HRESULT ClassCompliantPropertyNotSupported(CurrentMember, const std::string& detail = {});
    HRESULT ClassCompliantEnumValueNotSupported(const char* value, const char* parameter, const char* method,
                                                const std::string& detail = {});
    HRESULT ClassCompliantEnumValueNotSupported(CurrentMember, const char* value, const char* parameter,
                                                const std::string& detail = {});

    // Message 8: %1 the value, %2 the method, %3 the parameter. A boolean shows as "True"/"False".
    HRESULT InvalidValue(const char* method, const char* parameter, bool value, const std::string& detail = {});
    HRESULT InvalidValue(const char* method, const char* parameter, LONG value, const char* format,
                         const std::string& detail = {});
    HRESULT InvalidValue(const char* method, const char* parameter, double value, const char* format,
                         const std::string& detail = {});
    HRESULT InvalidValue(const char* method, const char* parameter, const char* value, const std::string& detail = {});
    HRESULT InvalidValue(const char* method, const char* parameter, std::u16string_view value,
                         const std::string& detail = {});
    HRESULT InvalidValue(const char* method, const char* parameter, const std::string& value,
                         const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, bool value, const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, LONG value, const char* format,
                         const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, double value, const char* format,
                         const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, const char* value, const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, std::u16string_view value,
                         const std::string& detail = {});
    HRESULT InvalidValue(CurrentMember, const char* parameter, const std::string& value,
                         const std::string& detail = {});

    HRESULT UnknownOptionName(const char* name, const std::string& detail = {});
    HRESULT UnknownOptionValue(const char* value, const std::string& detail = {});
    HRESULT InvalidSelectorLevels(const char* repCapName, const std::string& detail = {});
    HRESULT InvalidSelectorRange(const char* range, const char* repCapName, const std::string& detail = {});
    HRESULT NullPointer(const char* method, const char* parameter, const std::string& detail);
    HRESULT NullPointer(CurrentMember, const char* parameter, const std::string& detail = {});
    HRESULT NamedChannelNotEnabled(const char* channel, const std::string& detail = {});
};
