#include "dsa/calibration/ImpDsaCalibration.h"

#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/calibration/ImpDsaSelfTest.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using DigitizerSelf = ImpDigitizerCalibrationSelf;
using DigitizerFull = ImpDigitizerCalibrationFull;
using DigitizerFactory = ImpDigitizerCalibrationFactory;

using Kind = CardKeyedKind;
using Route = ReplyRoute;

// The self calibration's rows; the full calibration's first six are their twins under its own
// prefix and class name.
constexpr CardKeyedOperation selfSave{"ImpDigitizerCalibrationSelf::SaveAdjustments", "SaveAdjustments",
                                      "adjustments/save"};
constexpr CardKeyedOperation selfLoad{"ImpDigitizerCalibrationSelf::LoadAdjustments", "LoadAdjustments",
                                      "adjustments/load_saved"};
constexpr CardKeyedOperation selfClear{"ImpDigitizerCalibrationSelf::ClearSavedAdjustments",
                                       "ClearSavedAdjustments", "adjustments/clear_saved"};
constexpr CardKeyedOperation selfAdjustments{"ImpDigitizerCalibrationSelf::get_Adjustments", "Adjustments",
                                             "adjustments/data", Route::PerModule, Kind::Json};
constexpr CardKeyedOperation selfResults{"ImpDigitizerCalibrationSelf::get_Results", "Results", "results",
                                         Route::PerModule, Kind::Json};
constexpr CardKeyedOperation selfReport{"ImpDigitizerCalibrationSelf::get_Report", "Report", "report",
                                        Route::PerModule, Kind::Text};
constexpr CardKeyedOperation selfLog{"ImpDigitizerCalibrationSelf::get_Log", "Log", "log", Route::GroupRead,
                                     Kind::Text};
constexpr CardKeyedOperation selfDate{"ImpDigitizerCalibrationSelf::get_Date", "Date", "adjustments/date",
                                      Route::GroupRead, Kind::Text};
constexpr GroupProperty<bool> selfIsSaved{"ImpDigitizerCalibrationSelf::get_IsSaved", "", "IsSaved",
                                          "adjustments/is_saved"};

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
constexpr GroupProperty<bool> fullIsSaved{"ImpDigitizerCalibrationFull::get_IsSaved", "", "IsSaved",
                                          "adjustments/is_saved"};
constexpr GroupProperty<bool> loadByDefault{"ImpDigitizerCalibrationFull::get_LoadByDefault",
                                            "ImpDigitizerCalibrationFull::put_LoadByDefault", "LoadByDefault",
                                            "load_by_default"};
constexpr GroupProperty<std::string> specialOperations{"ImpDigitizerCalibrationFull::get_SpecialOperations", "",
                                                       "SpecialOperations", "special_operations"};
constexpr SingleModuleWrite putAdjustments{"ImpDigitizerCalibrationFull::put_Adjustments", "Adjustments",
                                           "adjustments/data"};
constexpr SingleModuleWrite putSpecialOperations{"ImpDigitizerCalibrationFull::put_SpecialOperations",
                                                 "SpecialOperations", "special_operations"};

constexpr SingleModuleWrite factoryReplace{"ImpDigitizerCalibrationFactory::Replace", "Replace", "replace",
                                           Ladder::M};
constexpr CardKeyedOperation factoryLoad{"ImpDigitizerCalibrationFactory::Load", "Load", "load"};
constexpr CardKeyedOperation factoryDate{"ImpDigitizerCalibrationFactory::get_Date", "Date", "date",
                                         Route::GroupRead, Kind::Text};
constexpr CardKeyedOperation factoryAdjustments{"ImpDigitizerCalibrationFactory::get_Adjustments", "Adjustments",
                                                "data", Route::PerModule, Kind::Json};

// A status's member; a missing one reads as undefined, which no kind check passes.
const zure::Object& MemberOf(const zure::Object& status, const char* name)
{
    static const zure::Object undefined;
    if (status.kind() != zure::Object::object)
        throw zure::BadAccess(status.kind(), zure::Object::object);
    const auto member = status.members().find(name);
    return member == status.members().end() ? undefined : member->second;
}

int32_t CodeOf(const zure::Object& status)
{
    const zure::Object& code = MemberOf(status, "code");
    if (code.kind() != zure::Object::integer)
        throw zure::BadConversion(code.kind(), zure::Object::integer);
    return static_cast<int32_t>(static_cast<uint32_t>(code.toInt64()));
}

} // namespace

// ---- Self calibration ----

int32_t DigitizerSelf::SaveAdjustments() { return RunCardKeyedCommand(*root, group, selfSave); }
int32_t DigitizerSelf::LoadAdjustments() { return RunCardKeyedCommand(*root, group, selfLoad); }
int32_t DigitizerSelf::ClearSavedAdjustments() { return RunCardKeyedCommand(*root, group, selfClear); }

int32_t DigitizerSelf::GetStatus(DigitizerCalibrationStatus& status, std::string& message)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerCalibrationSelf::GetStatus", "GetStatus", [&] {
        ValueList statuses;
        root->clientManager->getGroup(group, "status", statuses);
        ValueList messages;
        int32_t combined = -1;
        size_t succeeded = 0;
        bool failed = false;
        for (const zure::Object& value : statuses) {
            const int32_t code = CodeOf(value);
            const zure::Object& text = MemberOf(value, "message");
            if (text.kind() != zure::Object::string)
                throw zure::BadConversion(text.kind(), zure::Object::string);
            messages.push_back(text);
            if (combined < 0 && code == HalqDsaCalibrationStatusRunning)
                combined = HalqDsaCalibrationStatusRunning;
            failed = failed || code == HalqDsaCalibrationStatusFailed;
            succeeded += code == HalqDsaCalibrationStatusSuccess;
        }
        if (combined < 0)
            combined = failed                          ? HalqDsaCalibrationStatusFailed
                       : succeeded == statuses.size() ? HalqDsaCalibrationStatusSuccess
                                                       : HalqDsaCalibrationStatusNotStarted;
        std::string reply = CardKeyedReply(*root, group, messages, CardKeyedKind::Text);
        status = combined;
        message = std::move(reply);
    });
}

int32_t DigitizerSelf::get_Date(std::string& value) { return ReadCardKeyedProperty(*root, group, selfDate, value); }
int32_t DigitizerSelf::get_Adjustments(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, selfAdjustments, value);
}
int32_t DigitizerSelf::get_Results(std::string& value) { return ReadCardKeyedProperty(*root, group, selfResults, value); }
int32_t DigitizerSelf::get_Report(std::string& value) { return ReadCardKeyedProperty(*root, group, selfReport, value); }
int32_t DigitizerSelf::get_Log(std::string& value) { return ReadCardKeyedProperty(*root, group, selfLog, value); }
int32_t DigitizerSelf::get_IsSaved(bool& value) { return ReadGroupProperty(*root, group, selfIsSaved, value); }

bool DigitizerSelf::IsRunning()
{
    ValueList statuses;
    root->clientManager->getGroup(group, "status", statuses);
    return RunningIn(statuses);
}

bool DigitizerSelf::RunningIn(const ValueList& statuses) const
{
    for (const zure::Object& value : statuses)
        if (CodeOf(value) == HalqDsaCalibrationStatusRunning)
            return true;
    return false;
}

ImpDsaCalibrationSelf::ImpDsaCalibrationSelf(ImpHalqInherent* session) : ImpDigitizerCalibrationSelf(session)
{
    using Lib = LibDsaCalibrationSelf;
    Date = {this, &Lib::get_Date, nullptr};
    Adjustments = {this, &Lib::get_Adjustments, nullptr};
    Results = {this, &Lib::get_Results, nullptr};
    Report = {this, &Lib::get_Report, nullptr};
    Log = {this, &Lib::get_Log, nullptr};
    IsSaved = {this, &Lib::get_IsSaved, nullptr};
}

int32_t ImpDsaCalibrationSelf::Initiate()
{
    return InitiateModuleRun(*root, group, "ImpDsaCalibrationSelf::Initiate");
}
int32_t ImpDsaCalibrationSelf::SaveAdjustments() { return DigitizerSelf::SaveAdjustments(); }
int32_t ImpDsaCalibrationSelf::LoadAdjustments() { return DigitizerSelf::LoadAdjustments(); }
int32_t ImpDsaCalibrationSelf::ClearSavedAdjustments() { return DigitizerSelf::ClearSavedAdjustments(); }

int32_t ImpDsaCalibrationSelf::GetStatus(HalqDsaCalibrationStatusEnum& status, std::string& message)
{
    return ReadConverted<DigitizerCalibrationStatus>(
        status, [&](DigitizerCalibrationStatus& number) { return DigitizerSelf::GetStatus(number, message); });
}

int32_t ImpDsaCalibrationSelf::get_Date(std::string& value) { return DigitizerSelf::get_Date(value); }
int32_t ImpDsaCalibrationSelf::get_Adjustments(std::string& value) { return DigitizerSelf::get_Adjustments(value); }
int32_t ImpDsaCalibrationSelf::get_Results(std::string& value) { return DigitizerSelf::get_Results(value); }
int32_t ImpDsaCalibrationSelf::get_Report(std::string& value) { return DigitizerSelf::get_Report(value); }
int32_t ImpDsaCalibrationSelf::get_Log(std::string& value) { return DigitizerSelf::get_Log(value); }
int32_t ImpDsaCalibrationSelf::get_IsSaved(bool& value) { return DigitizerSelf::get_IsSaved(value); }

// ---- Full calibration ----

int32_t DigitizerFull::SaveAdjustments() { return RunCardKeyedCommand(*root, group, fullSave); }
int32_t DigitizerFull::LoadAdjustments() { return RunCardKeyedCommand(*root, group, fullLoad); }
int32_t DigitizerFull::ClearSavedAdjustments() { return RunCardKeyedCommand(*root, group, fullClear); }
int32_t DigitizerFull::get_Date(std::string& value) { return ReadCardKeyedProperty(*root, group, fullDate, value); }
int32_t DigitizerFull::get_Adjustments(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, fullAdjustments, value);
}
int32_t DigitizerFull::put_Adjustments(std::string value) { return RunSingleModuleWrite(*root, group, putAdjustments, value); }
int32_t DigitizerFull::get_LoadByDefault(bool& value) { return ReadGroupProperty(*root, group, loadByDefault, value); }
int32_t DigitizerFull::put_LoadByDefault(bool value) { return WriteGroupProperty(*root, group, loadByDefault, value); }
int32_t DigitizerFull::get_SpecialOperations(std::string& value)
{
    return ReadGroupProperty(*root, group, specialOperations, value);
}
int32_t DigitizerFull::put_SpecialOperations(std::string value)
{
    return RunSingleModuleWrite(*root, group, putSpecialOperations, value);
}
int32_t DigitizerFull::get_IsSaved(bool& value) { return ReadGroupProperty(*root, group, fullIsSaved, value); }

ImpDsaCalibrationFull::ImpDsaCalibrationFull(ImpHalqInherent* session) : ImpDigitizerCalibrationFull(session)
{
    using Lib = LibDsaCalibrationFull;
    Date = {this, &Lib::get_Date, nullptr};
    Adjustments = {this, &Lib::get_Adjustments, &Lib::put_Adjustments};
    LoadByDefault = {this, &Lib::get_LoadByDefault, &Lib::put_LoadByDefault};
    SpecialOperations = {this, &Lib::get_SpecialOperations, &Lib::put_SpecialOperations};
    IsSaved = {this, &Lib::get_IsSaved, nullptr};
}

int32_t ImpDsaCalibrationFull::SaveAdjustments() { return DigitizerFull::SaveAdjustments(); }
int32_t ImpDsaCalibrationFull::LoadAdjustments() { return DigitizerFull::LoadAdjustments(); }
int32_t ImpDsaCalibrationFull::ClearSavedAdjustments() { return DigitizerFull::ClearSavedAdjustments(); }
int32_t ImpDsaCalibrationFull::get_Date(std::string& value) { return DigitizerFull::get_Date(value); }
int32_t ImpDsaCalibrationFull::get_Adjustments(std::string& value) { return DigitizerFull::get_Adjustments(value); }
int32_t ImpDsaCalibrationFull::put_Adjustments(std::string value) { return DigitizerFull::put_Adjustments(std::move(value)); }
int32_t ImpDsaCalibrationFull::get_LoadByDefault(bool& value) { return DigitizerFull::get_LoadByDefault(value); }
int32_t ImpDsaCalibrationFull::put_LoadByDefault(bool value) { return DigitizerFull::put_LoadByDefault(value); }
int32_t ImpDsaCalibrationFull::get_SpecialOperations(std::string& value)
{
    return DigitizerFull::get_SpecialOperations(value);
}
int32_t ImpDsaCalibrationFull::put_SpecialOperations(std::string value)
{
    return DigitizerFull::put_SpecialOperations(std::move(value));
}
int32_t ImpDsaCalibrationFull::get_IsSaved(bool& value) { return DigitizerFull::get_IsSaved(value); }

// ---- Factory calibration ----

int32_t DigitizerFactory::Replace(std::string password) { return RunSingleModuleWrite(*root, group, factoryReplace, password); }
int32_t DigitizerFactory::Load() { return RunCardKeyedCommand(*root, group, factoryLoad); }
int32_t DigitizerFactory::get_Date(std::string& value) { return ReadCardKeyedProperty(*root, group, factoryDate, value); }
int32_t DigitizerFactory::get_Adjustments(std::string& value)
{
    return ReadCardKeyedProperty(*root, group, factoryAdjustments, value);
}

ImpDsaCalibrationFactory::ImpDsaCalibrationFactory(ImpHalqInherent* session)
    : ImpDigitizerCalibrationFactory(session)
{
    using Lib = LibDsaCalibrationFactory;
    Date = {this, &Lib::get_Date, nullptr};
    Adjustments = {this, &Lib::get_Adjustments, nullptr};
}

int32_t ImpDsaCalibrationFactory::Replace(std::string password) { return DigitizerFactory::Replace(std::move(password)); }
int32_t ImpDsaCalibrationFactory::Load() { return DigitizerFactory::Load(); }
int32_t ImpDsaCalibrationFactory::get_Date(std::string& value) { return DigitizerFactory::get_Date(value); }
int32_t ImpDsaCalibrationFactory::get_Adjustments(std::string& value) { return DigitizerFactory::get_Adjustments(value); }

// ---- The tree ----

LibDsaCalibration::~LibDsaCalibration()
{
    Self.reset();
    Full.reset();
    Factory.reset();
    InternalReferences.reset();
}

void ImpDigitizerCalibration::AllowInvalid() { root->WriteGroupBoolean(group, "allow_invalid", true); }

ImpDsaCalibration::ImpDsaCalibration(ImpHalqInherent* session) : ImpDigitizerCalibration(session)
{
    Self = std::make_unique<ImpDsaCalibrationSelf>(session);
    Full = std::make_unique<ImpDsaCalibrationFull>(session);
    Factory = std::make_unique<ImpDsaCalibrationFactory>(session);
    InternalReferences = std::make_unique<ImpDsaCalibrationInternalReferences>(session);
}
