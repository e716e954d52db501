/*
 * Implements self, full and factory calibration as thin methods over constant rows that name the
 * trace text, the key and the way to read it. Commands and replies go through the card-keyed
 * helpers, and writes of one module's data through RunSingleModuleWrite. Self calibration also
 * merges the modules' status objects into one status. The ImpDigitizer classes do the work on
 * their group, the ImpDsa classes build on them, and ImpDsaCalibration creates the whole set for
 * one session.
 */
#include "dsa/calibration/ImpDsaCalibration.h"

#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using Kind = CardKeyedKind;
using Route = ReplyRoute;

// The self calibration's rows; the full calibration's first six are their twins under its own
// prefix and class name.
constexpr CardKeyedOperation selfSave{"ImpDigitizerCalibrationSelf::SaveAdjustments", "SaveAdjustments",
                                      "adjustments/save"};
// Command rows leave route and kind at their defaults; RunCardKeyedCommand needs only the names
// and the key.
constexpr CardKeyedOperation selfLoad{"ImpDigitizerCalibrationSelf::LoadAdjustments", "LoadAdjustments",
                                      "adjustments/load_saved"};
constexpr CardKeyedOperation selfClear{"ImpDigitizerCalibrationSelf::ClearSavedAdjustments",
                                       "ClearSavedAdjustments", "adjustments/clear_saved"};
// Kind::Json nests each module's parsed document under its card number, so a caller gets objects
// and not strings of escaped JSON.
constexpr CardKeyedOperation selfAdjustments{"ImpDigitizerCalibrationSelf::get_Adjustments", "Adjustments",
                                             "adjustments/data", Route::PerModule, Kind::Json};
constexpr CardKeyedOperation selfResults{"ImpDigitizerCalibrationSelf::get_Results", "Results", "results",
                                         Route::PerModule, Kind::Json};
// Read module by module like the results, but kept as plain text, so the content is not parsed.
constexpr CardKeyedOperation selfReport{"ImpDigitizerCalibrationSelf::get_Report", "Report", "report",
                                        Route::PerModule, Kind::Text};
constexpr CardKeyedOperation selfLog{"ImpDigitizerCalibrationSelf::get_Log", "Log", "log", Route::GroupRead,
                                     Kind::Text};
constexpr CardKeyedOperation selfDate{"ImpDigitizerCalibrationSelf::get_Date", "Date", "adjustments/date",
                                      Route::GroupRead, Kind::Text};

// The keys are the same as in the self rows. What separates the two calibrations on the modules is
// the group each object passes along.
constexpr CardKeyedOperation fullSave{"ImpDigitizerCalibrationFull::SaveAdjustments", "SaveAdjustments",
                                      "adjustments/save"};
constexpr CardKeyedOperation fullLoad{"ImpDigitizerCalibrationFull::LoadAdjustments", "LoadAdjustments",
                                      "adjustments/load_saved"};
constexpr CardKeyedOperation fullClear{"ImpDigitizerCalibrationFull::ClearSavedAdjustments",
                                       "ClearSavedAdjustments", "adjustments/clear_saved"};
constexpr CardKeyedOperation fullDate{"ImpDigitizerCalibrationFull::get_Date", "Date", "adjustments/date",
                                      Route::GroupRead, Kind::Text};
constexpr CardKeyedOperation fullAdjustments{"ImpDigitizerCalibrationFull::get_Adjustments", "Adjustments",
                                             "adjustments/data", Route::PerModule, Kind::Json};
// Not a card-keyed row: this property is read through ReadGroupProperty, so no card-number object
// is built here.
constexpr GroupProperty<std::string> specialOperations{"ImpDigitizerCalibrationFull::get_SpecialOperations", "",
                                                       "SpecialOperations", "special_operations"};
// The ladder stays at its default P, the property frame, as this is a property setter.
constexpr SingleModuleWrite putAdjustments{"ImpDigitizerCalibrationFull::put_Adjustments", "Adjustments",
                                           "adjustments/data"};
constexpr SingleModuleWrite putSpecialOperations{"ImpDigitizerCalibrationFull::put_SpecialOperations",
                                                 "SpecialOperations", "special_operations"};

// Replace is a method, so this row asks for Ladder::M in place of the default P.
constexpr SingleModuleWrite factoryReplace{"ImpDigitizerCalibrationFactory::Replace", "Replace", "replace",
                                           Ladder::M};
constexpr CardKeyedOperation factoryLoad{"ImpDigitizerCalibrationFactory::Load", "Load", "load"};
constexpr CardKeyedOperation factoryDate{"ImpDigitizerCalibrationFactory::get_Date", "Date", "date",
                                         Route::GroupRead, Kind::Text};
// The factory keys have no "adjustments/" part: "data" and "date" here, "adjustments/data" and
// "adjustments/date" in the other two.
constexpr CardKeyedOperation factoryAdjustments{"ImpDigitizerCalibrationFactory::get_Adjustments", "Adjustments",
                                                "data", Route::PerModule, Kind::Json};

// A status's member; a missing one reads as undefined, which no kind check passes.
const zure::Object& MemberOf(const zure::Object& status, const char* name)
{
    // Static because it is returned by reference. A found member is returned by reference too, so
    // the result must not outlive the status it came from.
    static const zure::Object undefined;
    if (status.kind() != zure::Object::object)
        throw zure::BadAccess(status.kind(), zure::Object::object);
    const auto member = status.members().find(name);
    return member == status.members().end() ? undefined : member->second;
}

// Throws when the status is not an object or its code is absent or not an integer; otherwise gives
// the low 32 bits of the code.
int32_t CodeOf(const zure::Object& status)
{
    const zure::Object& code = MemberOf(status, "code");
    if (code.kind() != zure::Object::integer)
        throw zure::BadConversion(code.kind(), zure::Object::integer);
    return static_cast<int32_t>(static_cast<uint32_t>(code.toInt64()));
}

} // namespace

// ---- Self calibration ----

int32_t ImpDigitizerCalibrationSelf::SaveAdjustments() { return RunCardKeyedCommand(*root, group, selfSave); }
int32_t ImpDigitizerCalibrationSelf::LoadAdjustments() { return RunCardKeyedCommand(*root, group, selfLoad); }
int32_t ImpDigitizerCalibrationSelf::ClearSavedAdjustments() { return RunCardKeyedCommand(*root, group, selfClear); }

int32_t ImpDigitizerCalibrationSelf::GetStatus(DigitizerCalibrationStatus& status, std::string& message)
{
    // Every status is visited even after a running one is found, because each module's message has
    // to be in the reply. A malformed status therefore fails the whole call, whatever the others
    // say.
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerCalibrationSelf::GetStatus", "GetStatus", [&] {
        ValueList statuses;
        root->clientManager->getGroup(group, "status", statuses);
        ValueList messages;
        // -1 stands for "not decided yet", which relies on the running constant not being
        // negative.
        int32_t combined = -1;
        size_t succeeded = 0;
        bool failed = false;
        for (const zure::Object& value : statuses) {
            const int32_t code = CodeOf(value);
            const zure::Object& text = MemberOf(value, "message");
            if (text.kind() != zure::Object::string)
                throw zure::BadConversion(text.kind(), zure::Object::string);
            // Kept in status order, because CardKeyedReply matches message i to address i of the
            // group.
            messages.push_back(text);
            if (combined < 0 && code == HalqDsaCalibrationStatusRunning)
                combined = HalqDsaCalibrationStatusRunning;
            failed = failed || code == HalqDsaCalibrationStatusFailed;
            succeeded += code == HalqDsaCalibrationStatusSuccess;
        }
        // Running has already won if it was seen; then one failure outweighs any successes.
        // Success needs every module: success and failed give failed, success and not started give
        // not started. An empty list counts as success, since 0 equals its size.
        if (combined < 0)
            combined = failed                          ? HalqDsaCalibrationStatusFailed
                       : succeeded == statuses.size() ? HalqDsaCalibrationStatusSuccess
                                                       : HalqDsaCalibrationStatusNotStarted;
        // Built before either output is assigned, so a failure here leaves the caller's status and
        // message as they were.
        std::string reply = CardKeyedReply(*root, group, messages, CardKeyedKind::Text);
        status = combined;
        message = std::move(reply);
    });
}

int32_t ImpDigitizerCalibrationSelf::get_Date(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, selfDate, value);
}
int32_t ImpDigitizerCalibrationSelf::get_Adjustments(std::string& value)
{
    // Sends one request for each module address, so the time taken grows with the number of
    // modules in the group.
    return ReadCardKeyedProperty(*root, group, selfAdjustments, value);
}
int32_t ImpDigitizerCalibrationSelf::get_Results(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, selfResults, value);
}
int32_t ImpDigitizerCalibrationSelf::get_Report(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, selfReport, value);
}
int32_t ImpDigitizerCalibrationSelf::get_Log(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, selfLog, value);
}

HALQ_MODEL_ACCESSORS(HALQ_CALIBRATION_SELF_MEMBERS, DIGITIZER, ImpDigitizerCalibrationSelf)

bool ImpDigitizerCalibrationSelf::IsRunning()
{
    // Runs outside RunModelOperation: a failed transfer or a malformed status reaches the caller
    // as an exception, not as a return code.
    ValueList statuses;
    root->clientManager->getGroup(group, "status", statuses);
    return RunningIn(statuses);
}

bool ImpDigitizerCalibrationSelf::RunningIn(const ValueList& statuses) const
{
    // Stops at the first running module, so statuses after it are not checked for their form.
    for (const zure::Object& value : statuses)
        if (CodeOf(value) == HalqDsaCalibrationStatusRunning)
            return true;
    return false;
}

ImpDsaCalibrationSelf::ImpDsaCalibrationSelf(ImpHalqInherent* session) : ImpDigitizerCalibrationSelf(session)
{
    HALQ_MODEL_BIND(HALQ_CALIBRATION_SELF_MEMBERS, LibDsaCalibrationSelf)
}

int32_t ImpDsaCalibrationSelf::Initiate()
{
    // Passes this object's own group, so the run covers the self calibration's modules only.
    return InitiateModuleRun(*root, group, "ImpDsaCalibrationSelf::Initiate");
}
int32_t ImpDsaCalibrationSelf::GetStatus(HalqDsaCalibrationStatusEnum& status, std::string& message)
{
    // The base method reports a DigitizerCalibrationStatus and this one an enum, so ReadConverted
    // supplies the number and carries it over. The message is written directly by the base. The
    // qualified name is needed because this overload hides the base's GetStatus.
    return ReadConverted<DigitizerCalibrationStatus>(status, [&](DigitizerCalibrationStatus& number) {
        return ImpDigitizerCalibrationSelf::GetStatus(number, message);
    });
}

HALQ_MODEL_FORWARDERS(HALQ_CALIBRATION_SELF_MEMBERS, ImpDsaCalibrationSelf, ImpDigitizerCalibrationSelf)

// ---- Full calibration ----

int32_t ImpDigitizerCalibrationFull::SaveAdjustments() { return RunCardKeyedCommand(*root, group, fullSave); }
int32_t ImpDigitizerCalibrationFull::LoadAdjustments() { return RunCardKeyedCommand(*root, group, fullLoad); }
int32_t ImpDigitizerCalibrationFull::ClearSavedAdjustments() { return RunCardKeyedCommand(*root, group, fullClear); }
int32_t ImpDigitizerCalibrationFull::get_Date(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, fullDate, value);
}
int32_t ImpDigitizerCalibrationFull::get_Adjustments(std::string& value)
{
    // The reply is an object keyed by card number even when the group has a single module.
    return ReadCardKeyedProperty(*root, group, fullAdjustments, value);
}
int32_t ImpDigitizerCalibrationFull::put_Adjustments(std::string value)
{
    // The text goes out as given, without the card-number level that get_Adjustments adds. For
    // card 101 the getter answers {"101": ...}, so its reply is not the same text that was put.
    return RunSingleModuleWrite(*root, group, putAdjustments, value);
}
int32_t ImpDigitizerCalibrationFull::get_SpecialOperations(std::string& value)
{
    // The module count is not checked here, while the setter below refuses a group of more than
    // one module.
    return ReadGroupProperty(*root, group, specialOperations, value);
}
int32_t ImpDigitizerCalibrationFull::put_SpecialOperations(std::string value)
{
    return RunSingleModuleWrite(*root, group, putSpecialOperations, value);
}

HALQ_MODEL_ACCESSORS(HALQ_CALIBRATION_FULL_MEMBERS, DIGITIZER, ImpDigitizerCalibrationFull)

ImpDsaCalibrationFull::ImpDsaCalibrationFull(ImpHalqInherent* session) : ImpDigitizerCalibrationFull(session)
{
    HALQ_MODEL_BIND(HALQ_CALIBRATION_FULL_MEMBERS, LibDsaCalibrationFull)
}

HALQ_MODEL_FORWARDERS(HALQ_CALIBRATION_FULL_MEMBERS, ImpDsaCalibrationFull, ImpDigitizerCalibrationFull)

// ---- Factory calibration ----

int32_t ImpDigitizerCalibrationFactory::Replace(std::string password)
{
    // The password is the value written to the "replace" key. With more than one module in the
    // group the call is refused before anything is sent.
    return RunSingleModuleWrite(*root, group, factoryReplace, password);
}
int32_t ImpDigitizerCalibrationFactory::Load() { return RunCardKeyedCommand(*root, group, factoryLoad); }
int32_t ImpDigitizerCalibrationFactory::get_Date(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, factoryDate, value);
}
int32_t ImpDigitizerCalibrationFactory::get_Adjustments(std::string& value)
{
    // The same shape as the other adjustment replies: one request per module, each answer parsed
    // and placed under its card number.
    return ReadCardKeyedProperty(*root, group, factoryAdjustments, value);
}

ImpDsaCalibrationFactory::ImpDsaCalibrationFactory(ImpHalqInherent* session)
    : ImpDigitizerCalibrationFactory(session)
{
    HALQ_MODEL_BIND(HALQ_CALIBRATION_FACTORY_MEMBERS, LibDsaCalibrationFactory)
}

HALQ_MODEL_FORWARDERS(HALQ_CALIBRATION_FACTORY_MEMBERS, ImpDsaCalibrationFactory, ImpDigitizerCalibrationFactory)

// ---- The tree ----

LibDsaCalibration::~LibDsaCalibration()
{
    // Explicit resets fix the order of release; left to the compiler, members would go in reverse
    // order of declaration.
    Self.reset();
    Full.reset();
    Factory.reset();
    InternalReferences.reset();
}

// Only ever writes true; nothing here turns the setting off again. There is no RunModelOperation
// around it and no return code, so a throw from the write goes straight to the caller.
void ImpDigitizerCalibration::AllowInvalid() { root->WriteGroupBoolean(group, "allow_invalid", true); }

ImpDsaCalibration::ImpDsaCalibration(ImpHalqInherent* session) : ImpDigitizerCalibration(session)
{
    // Each child gets the same session pointer, so the session must outlive the tree. The order
    // matches the resets in LibDsaCalibration's destructor.
    Self = std::make_unique<ImpDsaCalibrationSelf>(session);
    Full = std::make_unique<ImpDsaCalibrationFull>(session);
    Factory = std::make_unique<ImpDsaCalibrationFactory>(session);
    InternalReferences = std::make_unique<ImpDsaCalibrationInternalReferences>(session);
}
