/*
 * Carries a storage device's members to its module as requests on an address group that holds this
 * device's path alone. Plain settings use accessors generated from the member tables; reports go
 * through ReadReport, which merges the replies into one JSON text, and commands without a logged
 * argument through RunDeviceCommand. Writing Enabled has a second step, the root's record
 * flushing, and is therefore written by hand.
 */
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

constexpr GroupProperty<bool> enabled{DEVICE_TRACE("get_Enabled"), DEVICE_TRACE("put_Enabled"), "Enabled", "enabled"};

constexpr GroupMethod<std::string> removeCustomAttribute{DEVICE_TRACE("RemoveCustomAttribute"),
                                                         "RemoveCustomAttribute", "remove_custom_attribute"};

// A report read: its trace, ladder, not-supported name, path and form.
struct ReportRow {
    std::string_view trace;
    // M for a method, P for a property. An unsupported path is reported as 0x80047011 for a method
    // and 0x80047012 for a property.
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
        // Assigned only once the whole report has been built, so a failed transfer or a refused
        // reply leaves the caller's string as it was.
        text = JsonReportOf(replies, row.form);
    });
}

// A command that writes `value` to `path`, logging no argument.
int32_t RunDeviceCommand(ImpHalqInherent& root, int32_t group, std::string_view trace, const char* path,
                         const zure::Object& value)
{
    // "ImpDigitizerStorageDevice::SetCustomAttribute" yields "SetCustomAttribute". The trace must
    // contain "::": without it find returns npos, npos + 2 wraps round to 1, and the name would
    // merely lose its first character.
    const std::string_view notSupportedName = trace.substr(trace.find("::") + 2);
    return RunModelOperation(root, Ladder::M, trace, notSupportedName,
                             [&] { root.clientManager->putGroup(group, path, value); });
}

} // namespace

std::string JsonReportOf(const ValueList& replies, JsonReportForm form)
{
    // Starts as an empty object, so a lenient report with no usable reply comes out as "{}" and
    // not as an empty text.
    JsonHolder report(json_object());
    for (const zure::Object& reply : replies) {
        if (reply.kind() != zure::Object::object) {
            if (form == JsonReportForm::Strict)
                throw zure::BadAccess(reply.kind(), zure::Object::object);
            continue;
        }
        for (const auto& [member, value] : reply.members()) {
            // This check applies to both forms: Lenient forgives a reply of the wrong kind, but
            // not a wrong member inside an object.
            if (value.kind() != zure::Object::string)
                throw zure::BadConversion(value.kind(), zure::Object::string);
            SetJsonMemberString(report.get(), member, value.stringRef());
        }
    }
    std::string text;
    DumpJson(report.get(), text);
    return text;
}

// Members are initialised in the order the class declares them, and the list relies on it. The
// address group copies path before pathPrefix moves it away, and deviceName is cut from the member
// name because deviceFullName has been moved from by then.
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
    // The attribute's name becomes the only member of the object sent: ("b", "2") travels as {"b":
    // "2"}.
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
    // The command takes no argument, so an undefined value is written.
    return RunDeviceCommand(*root, addressGroup, "ImpDigitizerStorageDevice::RemoveAllCustomAttributes",
                            "remove_all_custom_attributes", zure::Object());
}

int32_t Digitizer::get_Info(std::string& text) { return ReadReport(*root, addressGroup, info, text); }

int32_t Digitizer::get_Enabled(bool& value) { return ReadGroupProperty(*root, addressGroup, enabled, value); }

int32_t Digitizer::put_Enabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, enabled.putTrace, enabled.notSupportedName, {{"val", value}}, [&] {
        root->WriteGroupBoolean(addressGroup, std::string(enabled.path), value);
        // Runs only after the write was accepted. If this step fails, the caller sees an error
        // although the device has already taken the new value.
        UpdateFlushRecords();
    });
}

// These generate the table's GROUP rows; Enabled is a BODY row of the logging table, hence its
// definitions above.
HALQ_MODEL_ACCESSORS_AT(HALQ_STORAGE_DEVICE_SAVED_RECORDS, DIGITIZER, ImpDigitizerStorageDevice, addressGroup)
HALQ_MODEL_ACCESSORS_AT(HALQ_STORAGE_DEVICE_LOGGING, DIGITIZER, ImpDigitizerStorageDevice, addressGroup)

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
