#include "dsa/storage/ImpDsaStorageDevice.h"

#include <jansson.h>

#include "dsa/session/CardNames.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/JsonPath.h"
#include "transport/ZureTransfer.h"

namespace {

using Digitizer = ImpDigitizerStorageDevice;

#define DEVICE_TRACE(op) "ImpDigitizerStorageDevice::" op

constexpr GroupProperty<int64_t> numSavedRecords{DEVICE_TRACE("get_NumSavedRecords"), "", "NumSavedRecords",
                                                 "num_saved_records"};
constexpr GroupProperty<bool> enabled{DEVICE_TRACE("get_Enabled"), DEVICE_TRACE("put_Enabled"), "Enabled", "enabled"};
constexpr GroupProperty<std::string> filename{DEVICE_TRACE("get_Filename"), DEVICE_TRACE("put_Filename"), "Filename",
                                              "filename"};
constexpr GroupProperty<int32_t> fileCount{DEVICE_TRACE("get_FileCount"), DEVICE_TRACE("put_FileCount"), "FileCount",
                                           "file_count"};
constexpr GroupProperty<int32_t> fileMaxRecords{DEVICE_TRACE("get_FileMaxRecords"), DEVICE_TRACE("put_FileMaxRecords"),
                                                "FileMaxRecords", "file_max_records"};
constexpr GroupProperty<bool> fileRotate{DEVICE_TRACE("get_FileRotate"), DEVICE_TRACE("put_FileRotate"), "FileRotate",
                                         "file_rotate"};
constexpr GroupProperty<std::string> fileFormat{DEVICE_TRACE("get_FileFormat"), DEVICE_TRACE("put_FileFormat"),
                                                "FileFormat", "format"};

constexpr GroupMethod<std::string> removeCustomAttribute{DEVICE_TRACE("RemoveCustomAttribute"),
                                                         "RemoveCustomAttribute", "remove_custom_attribute"};

// A report read: its trace, ladder, not-supported name, path and form.
struct ReportRow {
    std::string_view trace;
    Ladder ladder;
    std::string_view notSupportedName;
    std::string_view path;
    JsonReportForm form;
};
constexpr ReportRow customAttributes{DEVICE_TRACE("GetCustomAttributes"), Ladder::M, "GetCustomAttributes",
                                     "custom_attributes", JsonReportForm::Lenient};
constexpr ReportRow info{DEVICE_TRACE("get_Info"), Ladder::P, "Info", "info", JsonReportForm::Strict};

#undef DEVICE_TRACE

int32_t ReadReport(ImpHalqInherent& root, int32_t group, const ReportRow& row, std::string& text)
{
    return RunModelOperation(root, row.ladder, row.trace, row.notSupportedName, [&] {
        ValueList replies;
        root.clientManager->getGroup(group, std::string(row.path), replies);
        text = JsonReportOf(replies, row.form);
    });
}

// A command that writes `value` to `path`, logging no argument.
int32_t RunDeviceCommand(ImpHalqInherent& root, int32_t group, std::string_view trace, const char* path,
                         const zure::Object& value)
{
    const std::string_view notSupportedName = trace.substr(trace.find("::") + 2);
    return RunModelOperation(root, Ladder::M, trace, notSupportedName,
                             [&] { root.clientManager->putGroup(group, path, value); });
}

} // namespace

std::string JsonReportOf(const ValueList& replies, JsonReportForm form)
{
    JsonHolder report(json_object());
    for (const zure::Object& reply : replies) {
        if (reply.kind() != zure::Object::object) {
            if (form == JsonReportForm::Strict)
                throw zure::BadAccess(reply.kind(), zure::Object::object);
            continue;
        }
        for (const auto& [member, value] : reply.members()) {
            if (value.kind() != zure::Object::string)
                throw zure::BadConversion(value.kind(), zure::Object::string);
            SetJsonMemberString(report.get(), member, value.stringRef());
        }
    }
    std::string text;
    DumpJson(report.get(), text);
    return text;
}

Digitizer::ImpDigitizerStorageDevice(ImpHalqInherent* session, std::string deviceFullName, std::string path)
    : addressGroup(session->clientManager->addAddressGroup(TextList{path})),
      root(session),
      name(std::move(deviceFullName)),
      deviceName(StripCardQualifier(name)),
      pathPrefix(std::move(path))
{
}

int32_t Digitizer::SetCustomAttribute(std::string attribute, std::string value)
{
    zure::Object member;
    member[attribute] = zure::Object(value);
    return RunDeviceCommand(*root, addressGroup, "ImpDigitizerStorageDevice::SetCustomAttribute",
                            "set_custom_attribute", member);
}

int32_t Digitizer::GetCustomAttributes(std::string& attributes)
{
    return ReadReport(*root, addressGroup, customAttributes, attributes);
}

int32_t Digitizer::RemoveCustomAttribute(std::string attribute)
{
    return WriteGroupMethod(*root, addressGroup, removeCustomAttribute, attribute);
}

int32_t Digitizer::RemoveAllCustomAttributes()
{
    return RunDeviceCommand(*root, addressGroup, "ImpDigitizerStorageDevice::RemoveAllCustomAttributes",
                            "remove_all_custom_attributes", zure::Object());
}

int32_t Digitizer::get_Info(std::string& text) { return ReadReport(*root, addressGroup, info, text); }

int32_t Digitizer::get_NumSavedRecords(int64_t& value)
{
    return ReadGroupProperty(*root, addressGroup, numSavedRecords, value);
}

int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, addressGroup, enabled, value); }

int32_t Digitizer::put_Enabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, enabled.putTrace, enabled.notSupportedName, {{"val", value}}, [&] {
        root->WriteGroupBoolean(addressGroup, std::string(enabled.path), value);
        UpdateFlushRecords();
    });
}

int32_t Digitizer::get_Filename(std::string& value) { return ReadGroupProperty(*root, addressGroup, filename, value); }
int32_t Digitizer::put_Filename(std::string value) { return WriteGroupProperty(*root, addressGroup, filename, value); }
int32_t Digitizer::get_FileCount(int32_t& value) { return ReadGroupProperty(*root, addressGroup, fileCount, value); }
int32_t Digitizer::put_FileCount(int32_t value) { return WriteGroupProperty(*root, addressGroup, fileCount, value); }
int32_t Digitizer::get_FileMaxRecords(int32_t& value)
{
    return ReadGroupProperty(*root, addressGroup, fileMaxRecords, value);
}
int32_t Digitizer::put_FileMaxRecords(int32_t value)
{
    return WriteGroupProperty(*root, addressGroup, fileMaxRecords, value);
}
int32_t Digitizer::get_FileRotate(bool& value) { return ReadGroupProperty(*root, addressGroup, fileRotate, value); }
int32_t Digitizer::put_FileRotate(bool value) { return WriteGroupProperty(*root, addressGroup, fileRotate, value); }
int32_t Digitizer::get_FileFormat(std::string& value)
{
    return ReadGroupProperty(*root, addressGroup, fileFormat, value);
}
int32_t Digitizer::put_FileFormat(std::string value)
{
    return WriteGroupProperty(*root, addressGroup, fileFormat, value);
}

bool Digitizer::IsEnabled()
{
    bool value = false;
    root->ReadGroupBoolean(addressGroup, std::string(enabled.path), value);
    return value;
}

ImpDsaStorageDevice::ImpDsaStorageDevice(ImpHalqInherent* session, std::string deviceFullName, std::string path)
    : ImpDigitizerStorageDevice(session, std::move(deviceFullName), std::move(path))
{
    HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_BIND, LibDsaStorageDevice)
}

HALQ_STORAGE_DEVICE_EACH(HALQ_MODEL_FORWARDERS, ImpDsaStorageDevice, ImpDigitizerStorageDevice)

void ImpDsaStorageDevice::UpdateFlushRecords() { static_cast<ImpDsa*>(root)->UpdateFlushRecords(); }
