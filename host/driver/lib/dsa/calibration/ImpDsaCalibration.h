#pragma once

// The calibration tree of the model root: the self, full and factory calibrations and the
// internal references. The modules calibrate themselves; the driver writes their commands,
// combines their states and hands their texts back as card-keyed JSON replies
// (calibration/CardKeyedReply.h). Nothing is kept between calls.

#include <cstdint>
#include <memory>
#include <string>

#include "dsa/calibration/ImpDsaCalibrationInternalReferences.h"
#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The combined state of the modules' self calibrations.
enum HalqDsaCalibrationStatusEnum : int32_t {
    HalqDsaCalibrationStatusNotStarted = 1000, // no module runs or failed, and not every one succeeded
    HalqDsaCalibrationStatusRunning = 1001,    // at least one module runs
    HalqDsaCalibrationStatusSuccess = 1002,    // every module succeeded (also with no module)
    HalqDsaCalibrationStatusFailed = 1003,     // no module runs and at least one failed
};

// The digitizer layer's status: the same numbers as a plain 32-bit value.
using DigitizerCalibrationStatus = int32_t;

// ---- Self calibration, under "calibration/self/" of every card ----

class LibDigitizerCalibrationSelf {
public:
    LibDigitizerCalibrationSelf() = default;
    virtual ~LibDigitizerCalibrationSelf() = default;
    LibDigitizerCalibrationSelf(const LibDigitizerCalibrationSelf&) = delete;
    LibDigitizerCalibrationSelf& operator=(const LibDigitizerCalibrationSelf&) = delete;

    virtual int32_t Initiate() = 0;
    virtual int32_t SaveAdjustments() = 0;
    virtual int32_t LoadAdjustments() = 0;
    virtual int32_t ClearSavedAdjustments() = 0;
    virtual int32_t GetStatus(DigitizerCalibrationStatus& status, std::string& message) = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;
    virtual int32_t get_Results(std::string& value) = 0;
    virtual int32_t get_Report(std::string& value) = 0;
    virtual int32_t get_Log(std::string& value) = 0;
    virtual int32_t get_IsSaved(bool& value) = 0;
};

// The self calibration as the COM bodies reach it: the methods as virtual calls, the read-only
// properties through the delegates.
class LibDsaCalibrationSelf {
public:
    LibDsaCalibrationSelf() = default;
    virtual ~LibDsaCalibrationSelf() = default;
    LibDsaCalibrationSelf(const LibDsaCalibrationSelf&) = delete;
    LibDsaCalibrationSelf& operator=(const LibDsaCalibrationSelf&) = delete;

    virtual int32_t Initiate() = 0;
    virtual int32_t SaveAdjustments() = 0;
    virtual int32_t LoadAdjustments() = 0;
    virtual int32_t ClearSavedAdjustments() = 0;
    virtual int32_t GetStatus(HalqDsaCalibrationStatusEnum& status, std::string& message) = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;
    virtual int32_t get_Results(std::string& value) = 0;
    virtual int32_t get_Report(std::string& value) = 0;
    virtual int32_t get_Log(std::string& value) = 0;
    virtual int32_t get_IsSaved(bool& value) = 0;

    PropertyDelegate<LibDsaCalibrationSelf, std::string> Date;
    PropertyDelegate<LibDsaCalibrationSelf, std::string> Adjustments;
    PropertyDelegate<LibDsaCalibrationSelf, std::string> Results;
    PropertyDelegate<LibDsaCalibrationSelf, std::string> Report;
    PropertyDelegate<LibDsaCalibrationSelf, std::string> Log;
    PropertyDelegate<LibDsaCalibrationSelf, bool> IsSaved;
};

// The operations. Exists only as a part of ImpDsaCalibrationSelf, which starts the run.
class ImpDigitizerCalibrationSelf : public LibDigitizerCalibrationSelf, public ImpDsaCapability {
public:
    int32_t SaveAdjustments() override;
    int32_t LoadAdjustments() override;
    int32_t ClearSavedAdjustments() override;
    // The first running module makes Running; else a failed one Failed; else Success when every
    // module succeeded, NotStarted otherwise. The message is the card-keyed reply of the modules'
    // "message" texts. Both are written only when every status was read and well formed.
    int32_t GetStatus(DigitizerCalibrationStatus& status, std::string& message) override;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;
    int32_t get_Results(std::string& value) override;
    int32_t get_Report(std::string& value) override;
    int32_t get_Log(std::string& value) override;
    int32_t get_IsSaved(bool& value) override;

    // A module reports "code" 1001. No trace, no connection check, no translation: every failure
    // (a module without the path, a status that is not an object or a code that is not an
    // integer) reaches the caller, which refuses its own work on it.
    virtual bool IsRunning();
    // The same over "status" values read already, one per module (a Read reads them together
    // with its other checks).
    bool RunningIn(const ValueList& statuses) const;

protected:
    explicit ImpDigitizerCalibrationSelf(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaCalibrationSelf : public LibDsaCalibrationSelf, public ImpDigitizerCalibrationSelf {
public:
    explicit ImpDsaCalibrationSelf(ImpHalqInherent* session);

    // Refused unless the measurement is Idle; then disconnects the data streams, stops streaming
    // and writes "init" to every module, without waiting. Steps done stay done when a later one
    // fails.
    int32_t Initiate() override;
    int32_t SaveAdjustments() override;
    int32_t LoadAdjustments() override;
    int32_t ClearSavedAdjustments() override;
    // The caller's status changes only when the call returns 0.
    int32_t GetStatus(HalqDsaCalibrationStatusEnum& status, std::string& message) override;
    using ImpDigitizerCalibrationSelf::GetStatus;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;
    int32_t get_Results(std::string& value) override;
    int32_t get_Report(std::string& value) override;
    int32_t get_Log(std::string& value) override;
    int32_t get_IsSaved(bool& value) override;
};

// ---- Full calibration, under "calibration/full/" of every card ----

class LibDigitizerCalibrationFull {
public:
    LibDigitizerCalibrationFull() = default;
    virtual ~LibDigitizerCalibrationFull() = default;
    LibDigitizerCalibrationFull(const LibDigitizerCalibrationFull&) = delete;
    LibDigitizerCalibrationFull& operator=(const LibDigitizerCalibrationFull&) = delete;

    virtual int32_t SaveAdjustments() = 0;
    virtual int32_t LoadAdjustments() = 0;
    virtual int32_t ClearSavedAdjustments() = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;
    virtual int32_t put_Adjustments(std::string value) = 0;
    virtual int32_t get_LoadByDefault(bool& value) = 0;
    virtual int32_t put_LoadByDefault(bool value) = 0;
    virtual int32_t get_SpecialOperations(std::string& value) = 0;
    virtual int32_t put_SpecialOperations(std::string value) = 0;
    virtual int32_t get_IsSaved(bool& value) = 0;
};

class LibDsaCalibrationFull {
public:
    LibDsaCalibrationFull() = default;
    virtual ~LibDsaCalibrationFull() = default;
    LibDsaCalibrationFull(const LibDsaCalibrationFull&) = delete;
    LibDsaCalibrationFull& operator=(const LibDsaCalibrationFull&) = delete;

    virtual int32_t SaveAdjustments() = 0;
    virtual int32_t LoadAdjustments() = 0;
    virtual int32_t ClearSavedAdjustments() = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;
    virtual int32_t put_Adjustments(std::string value) = 0;
    virtual int32_t get_LoadByDefault(bool& value) = 0;
    virtual int32_t put_LoadByDefault(bool value) = 0;
    virtual int32_t get_SpecialOperations(std::string& value) = 0;
    virtual int32_t put_SpecialOperations(std::string value) = 0;
    virtual int32_t get_IsSaved(bool& value) = 0;

    PropertyDelegate<LibDsaCalibrationFull, std::string> Date;
    PropertyDelegate<LibDsaCalibrationFull, std::string> Adjustments;
    PropertyDelegate<LibDsaCalibrationFull, bool> LoadByDefault;
    PropertyDelegate<LibDsaCalibrationFull, std::string> SpecialOperations;
    PropertyDelegate<LibDsaCalibrationFull, bool> IsSaved;
};

// The operations. put_Adjustments and put_SpecialOperations carry one module's data: refused
// with 0x80044016 on more than one module, and their texts are never traced.
class ImpDigitizerCalibrationFull : public LibDigitizerCalibrationFull, public ImpDsaCapability {
public:
    int32_t SaveAdjustments() override;
    int32_t LoadAdjustments() override;
    int32_t ClearSavedAdjustments() override;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;
    int32_t put_Adjustments(std::string value) override;
    int32_t get_LoadByDefault(bool& value) override;
    int32_t put_LoadByDefault(bool value) override;
    int32_t get_SpecialOperations(std::string& value) override;
    int32_t put_SpecialOperations(std::string value) override;
    int32_t get_IsSaved(bool& value) override;

protected:
    explicit ImpDigitizerCalibrationFull(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaCalibrationFull : public LibDsaCalibrationFull, public ImpDigitizerCalibrationFull {
public:
    explicit ImpDsaCalibrationFull(ImpHalqInherent* session);

    int32_t SaveAdjustments() override;
    int32_t LoadAdjustments() override;
    int32_t ClearSavedAdjustments() override;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;
    int32_t put_Adjustments(std::string value) override;
    int32_t get_LoadByDefault(bool& value) override;
    int32_t put_LoadByDefault(bool value) override;
    int32_t get_SpecialOperations(std::string& value) override;
    int32_t put_SpecialOperations(std::string value) override;
    int32_t get_IsSaved(bool& value) override;
};

// ---- Factory calibration, under "calibration/full/adjustments/factory/" of every card ----

class LibDigitizerCalibrationFactory {
public:
    LibDigitizerCalibrationFactory() = default;
    virtual ~LibDigitizerCalibrationFactory() = default;
    LibDigitizerCalibrationFactory(const LibDigitizerCalibrationFactory&) = delete;
    LibDigitizerCalibrationFactory& operator=(const LibDigitizerCalibrationFactory&) = delete;

    virtual int32_t Replace(std::string password) = 0;
    virtual int32_t Load() = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;
};

class LibDsaCalibrationFactory {
public:
    LibDsaCalibrationFactory() = default;
    virtual ~LibDsaCalibrationFactory() = default;
    LibDsaCalibrationFactory(const LibDsaCalibrationFactory&) = delete;
    LibDsaCalibrationFactory& operator=(const LibDsaCalibrationFactory&) = delete;

    virtual int32_t Replace(std::string password) = 0;
    virtual int32_t Load() = 0;
    virtual int32_t get_Date(std::string& value) = 0;
    virtual int32_t get_Adjustments(std::string& value) = 0;

    PropertyDelegate<LibDsaCalibrationFactory, std::string> Date;
    PropertyDelegate<LibDsaCalibrationFactory, std::string> Adjustments;
};

// The operations. Replace hands the password to the one module, which checks it; the password
// is never traced, and a refusal is reported as the module's error without it.
class ImpDigitizerCalibrationFactory : public LibDigitizerCalibrationFactory, public ImpDsaCapability {
public:
    int32_t Replace(std::string password) override;
    int32_t Load() override;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;

protected:
    explicit ImpDigitizerCalibrationFactory(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaCalibrationFactory : public LibDsaCalibrationFactory, public ImpDigitizerCalibrationFactory {
public:
    explicit ImpDsaCalibrationFactory(ImpHalqInherent* session);

    int32_t Replace(std::string password) override;
    int32_t Load() override;
    int32_t get_Date(std::string& value) override;
    int32_t get_Adjustments(std::string& value) override;
};

// ---- The tree, under "calibration/" of every card ----

// The children the COM calibration interfaces reach, owned and deleted in this order.
class LibDsaCalibration {
public:
    LibDsaCalibration() = default;
    virtual ~LibDsaCalibration();
    LibDsaCalibration(const LibDsaCalibration&) = delete;
    LibDsaCalibration& operator=(const LibDsaCalibration&) = delete;

    std::unique_ptr<ImpDsaCalibrationSelf> Self;
    std::unique_ptr<ImpDsaCalibrationFull> Full;
    std::unique_ptr<ImpDsaCalibrationFactory> Factory;
    std::unique_ptr<ImpDsaCalibrationInternalReferences> InternalReferences;
};

class LibDigitizerCalibration {
public:
    LibDigitizerCalibration() = default;
    virtual ~LibDigitizerCalibration() = default;
    LibDigitizerCalibration(const LibDigitizerCalibration&) = delete;
    LibDigitizerCalibration& operator=(const LibDigitizerCalibration&) = delete;
};

class ImpDigitizerCalibration : public LibDigitizerCalibration, public ImpDsaCapability {
public:
    // Writes true to "allow_invalid" of every module, when the "allowinvalidcal" option asks for
    // it. No trace, no connection check: transfer failures reach the caller as they are.
    virtual void AllowInvalid();

protected:
    explicit ImpDigitizerCalibration(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

// Made with the root, which registers its groups at each Initialize; no constructor talks to
// the modules.
class ImpDsaCalibration : public LibDsaCalibration, public ImpDigitizerCalibration {
public:
    explicit ImpDsaCalibration(ImpHalqInherent* session);
};
