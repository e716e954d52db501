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
#include "dsa/session/ModelTables.h"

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

// Initiate, which only the facade implements, then the members both implementations declare, in
// slot order. The commands write an undefined value to every module's key ("adjustments/save",
// "adjustments/load_saved", "adjustments/clear_saved"); Date and Log are card-keyed texts of one
// group read ("adjustments/date", "log"), Adjustments and Results card-keyed JSON read module by
// module ("adjustments/data", "results"), Report card-keyed text read module by module ("report").
// GetStatus: the first running module makes Running; else a failed one Failed; else Success when
// every module succeeded, NotStarted otherwise. The message is the card-keyed reply of the
// modules' "message" texts. Both are written only when every status was read and well formed; the
// facade's status changes only when the call returns 0.
#define HALQ_CALIBRATION_SELF_START(METHOD, PROPERTY, C) METHOD(C, Initiate, , OWN, ())
#define HALQ_CALIBRATION_SELF_MEMBERS(METHOD, PROPERTY, C)                                                         \
    METHOD(C, SaveAdjustments, , BODY, ())                                                                         \
    METHOD(C, LoadAdjustments, , BODY, ())                                                                         \
    METHOD(C, ClearSavedAdjustments, , BODY, ())                                                                   \
    METHOD(C, GetStatus,                                                                                           \
           ((HalqDsaCalibrationStatusEnum&, DigitizerCalibrationStatus&, status))((std::string&, message)), OWN, ()) \
    PROPERTY(C, Date, std::string, std::string, RO, BODY, ())                                                      \
    PROPERTY(C, Adjustments, std::string, std::string, RO, BODY, ())                                               \
    PROPERTY(C, Results, std::string, std::string, RO, BODY, ())                                                   \
    PROPERTY(C, Report, std::string, std::string, RO, BODY, ())                                                    \
    PROPERTY(C, Log, std::string, std::string, RO, BODY, ())                                                       \
    PROPERTY(C, IsSaved, bool, bool, RO, GROUP, ("adjustments/is_saved", model::Member))

class LibDigitizerCalibrationSelf {
public:
    LibDigitizerCalibrationSelf() = default;
    virtual ~LibDigitizerCalibrationSelf() = default;
    LibDigitizerCalibrationSelf(const LibDigitizerCalibrationSelf&) = delete;
    LibDigitizerCalibrationSelf& operator=(const LibDigitizerCalibrationSelf&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_SELF_START, DIGITIZER)
    HALQ_MODEL_PURE(HALQ_CALIBRATION_SELF_MEMBERS, DIGITIZER)
};

// The self calibration as the COM bodies reach it: the methods as virtual calls, the read-only
// properties through the delegates.
class LibDsaCalibrationSelf {
public:
    LibDsaCalibrationSelf() = default;
    virtual ~LibDsaCalibrationSelf() = default;
    LibDsaCalibrationSelf(const LibDsaCalibrationSelf&) = delete;
    LibDsaCalibrationSelf& operator=(const LibDsaCalibrationSelf&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_SELF_START, DSA)
    HALQ_MODEL_PURE(HALQ_CALIBRATION_SELF_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CALIBRATION_SELF_MEMBERS, DSA, LibDsaCalibrationSelf)
};

// The operations. Exists only as a part of ImpDsaCalibrationSelf, which starts the run.
class ImpDigitizerCalibrationSelf : public LibDigitizerCalibrationSelf, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CALIBRATION_SELF_MEMBERS, DIGITIZER)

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

// Initiate is refused unless the measurement is Idle; then disconnects the data streams, stops
// streaming and writes "init" to every module, without waiting. Steps done stay done when a later
// one fails.
class ImpDsaCalibrationSelf : public LibDsaCalibrationSelf, public ImpDigitizerCalibrationSelf {
public:
    explicit ImpDsaCalibrationSelf(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_CALIBRATION_SELF_START, ImpDigitizerCalibrationSelf)
    HALQ_MODEL_FACADE(HALQ_CALIBRATION_SELF_MEMBERS, ImpDigitizerCalibrationSelf)
};

// ---- Full calibration, under "calibration/full/" of every card ----

// The commands, Date and Adjustments read as the self calibration's twins under this prefix.
// put_Adjustments and put_SpecialOperations carry one module's data: refused with 0x80044016 on
// more than one module, and their texts are never traced. get_SpecialOperations reads the one
// value at "special_operations".
#define HALQ_CALIBRATION_FULL_MEMBERS(METHOD, PROPERTY, C)                                                         \
    METHOD(C, SaveAdjustments, , BODY, ())                                                                         \
    METHOD(C, LoadAdjustments, , BODY, ())                                                                         \
    METHOD(C, ClearSavedAdjustments, , BODY, ())                                                                   \
    PROPERTY(C, Date, std::string, std::string, RO, BODY, ())                                                      \
    PROPERTY(C, Adjustments, std::string, std::string, RW, BODY, ())                                               \
    PROPERTY(C, LoadByDefault, bool, bool, RW, GROUP, ("load_by_default", model::Member))                          \
    PROPERTY(C, SpecialOperations, std::string, std::string, RW, BODY, ())                                         \
    PROPERTY(C, IsSaved, bool, bool, RO, GROUP, ("adjustments/is_saved", model::Member))

class LibDigitizerCalibrationFull {
public:
    LibDigitizerCalibrationFull() = default;
    virtual ~LibDigitizerCalibrationFull() = default;
    LibDigitizerCalibrationFull(const LibDigitizerCalibrationFull&) = delete;
    LibDigitizerCalibrationFull& operator=(const LibDigitizerCalibrationFull&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_FULL_MEMBERS, DIGITIZER)
};

class LibDsaCalibrationFull {
public:
    LibDsaCalibrationFull() = default;
    virtual ~LibDsaCalibrationFull() = default;
    LibDsaCalibrationFull(const LibDsaCalibrationFull&) = delete;
    LibDsaCalibrationFull& operator=(const LibDsaCalibrationFull&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_FULL_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CALIBRATION_FULL_MEMBERS, DSA, LibDsaCalibrationFull)
};

class ImpDigitizerCalibrationFull : public LibDigitizerCalibrationFull, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CALIBRATION_FULL_MEMBERS, DIGITIZER)

protected:
    explicit ImpDigitizerCalibrationFull(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaCalibrationFull : public LibDsaCalibrationFull, public ImpDigitizerCalibrationFull {
public:
    explicit ImpDsaCalibrationFull(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_CALIBRATION_FULL_MEMBERS, ImpDigitizerCalibrationFull)
};

// ---- Factory calibration, under "calibration/full/adjustments/factory/" of every card ----

// Replace hands the password to the one module ("replace"), which checks it; the password is
// never traced, and a refusal is reported as the module's error without it. Load is a command to
// "load"; Date is card-keyed text of one group read ("date"), Adjustments card-keyed JSON read
// module by module ("data").
#define HALQ_CALIBRATION_FACTORY_MEMBERS(METHOD, PROPERTY, C)                                                      \
    METHOD(C, Replace, ((std::string, password)), BODY, ())                                                        \
    METHOD(C, Load, , BODY, ())                                                                                    \
    PROPERTY(C, Date, std::string, std::string, RO, BODY, ())                                                      \
    PROPERTY(C, Adjustments, std::string, std::string, RO, BODY, ())

class LibDigitizerCalibrationFactory {
public:
    LibDigitizerCalibrationFactory() = default;
    virtual ~LibDigitizerCalibrationFactory() = default;
    LibDigitizerCalibrationFactory(const LibDigitizerCalibrationFactory&) = delete;
    LibDigitizerCalibrationFactory& operator=(const LibDigitizerCalibrationFactory&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_FACTORY_MEMBERS, DIGITIZER)
};

class LibDsaCalibrationFactory {
public:
    LibDsaCalibrationFactory() = default;
    virtual ~LibDsaCalibrationFactory() = default;
    LibDsaCalibrationFactory(const LibDsaCalibrationFactory&) = delete;
    LibDsaCalibrationFactory& operator=(const LibDsaCalibrationFactory&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_FACTORY_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CALIBRATION_FACTORY_MEMBERS, DSA, LibDsaCalibrationFactory)
};

class ImpDigitizerCalibrationFactory : public LibDigitizerCalibrationFactory, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CALIBRATION_FACTORY_MEMBERS, DIGITIZER)

protected:
    explicit ImpDigitizerCalibrationFactory(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaCalibrationFactory : public LibDsaCalibrationFactory, public ImpDigitizerCalibrationFactory {
public:
    explicit ImpDsaCalibrationFactory(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_CALIBRATION_FACTORY_MEMBERS, ImpDigitizerCalibrationFactory)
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
