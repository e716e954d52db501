#include "dsa/session/ImpDsaCapabilityStubs.h"

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/session/ModelOperation.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_UNKNOWN_NAME_IN_SELECTOR = static_cast<int32_t>(0x80047065U);

[[noreturn]] void RefuseUnknownName(ImpHalqInherent* session)
{
    throw InternalException(E_IVI_UNKNOWN_NAME_IN_SELECTOR,
                            session->errorStore.formatMessage(E_IVI_UNKNOWN_NAME_IN_SELECTOR));
}

// Reads `path` from every card of `group`; false, with nothing read, when every card answered
// "not found" (modules without that function). Error replies, empty transfers and every other
// failure pass on.
bool ReadGroupUnlessNotFound(ImpHalqInherent& session, int32_t group, const std::string& path, ValueList& values)
{
    try {
        session.clientManager->getGroup(group, path, values);
        return true;
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        if (IsAllNotFound(failure))
            return false;
        throw;
    }
}

} // namespace

ImpDsaDioChannel& ImpDsaDioChannels::Item(const std::string&) { RefuseUnknownName(root); }

ImpDsaStart::ImpDsaStart(ImpHalqInherent* session) : ImpDsaCapability(session)
{
    Source = {this, &ImpDsaStart::get_Source, nullptr};
}

int32_t ImpDsaStart::get_Source(std::string& value)
{
    value = source;
    return 0;
}

ImpDsaCalibration::ImpDsaCalibration(ImpHalqInherent* session)
    : ImpDsaCapability(session), internalReferences(std::make_unique<ImpDsaCalibrationInternalReferences>(session))
{
}

void ImpDsaCalibration::ApplyAllowInvalid() { root->WriteGroupBoolean(group, "allow_invalid", true); }

bool ImpDsaCalibration::IsSelfCalibrationInProgress()
{
    if (selfCalibrationGroup < 0)
        return false;
    ValueList values;
    if (!ReadGroupUnlessNotFound(*root, selfCalibrationGroup, "status", values))
        return false;
    for (const zure::Object& value : values) {
        if (value.kind() != zure::Object::object)
            continue;
        const auto code = value.members().find("code");
        if (code != value.members().end() && code->second.kind() == zure::Object::integer &&
            code->second.toInt64() == 1001)
            return true;
    }
    return false;
}

int32_t ImpDsaSelfTest::Initiate()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaSelfTest::Initiate", "Initiate",
                             [&] { root->clientManager->putGroup(group, "init", zure::Object()); });
}

bool ImpDsaSelfTest::IsInProgress()
{
    ValueList values;
    try {
        root->clientManager->getGroup(group, "status", values);
    } catch (const zure::CheckTransfer&) {
        throw;
    } catch (const zure::EmptyTransfer&) {
        throw;
    } catch (const zure::BadTransfer& failure) {
        if (failure.codes.count(404) != 0)
            return false;
        throw;
    }
    for (const zure::Object& value : values)
        if (value.kind() == zure::Object::integer && value.toInt64() == 2)
            return true;
    return false;
}

int32_t ImpDsaSelfTest::GetStatus(int32_t& result, std::string& message)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSelfTest::GetStatus", "GetStatus", [&] {
        ValueList statuses;
        ValueList messages;
        root->clientManager->getGroup(group, "status", statuses);
        root->clientManager->getGroup(group, "message", messages);
        // 2 (running) wins at once, then 1 (failed); all 0 passes; anything else is 3.
        int32_t status = -1;
        size_t zeros = 0;
        for (const zure::Object& value : statuses) {
            const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value.toInt64()));
            if (low == 2) {
                status = 2;
                break;
            }
            if (low == 1)
                status = 1;
            else if (low == 0)
                ++zeros;
        }
        if (status < 0)
            status = zeros == statuses.size() ? 0 : 3;
        result = status;
        message.clear();
        for (const zure::Object& text : messages) {
            if (text.kind() == zure::Object::string) {
                message = text.stringRef();
                break;
            }
        }
    });
}

ImpDsaStorage::ImpDsaStorage(ImpHalqInherent* session)
    : ImpDsaCapability(session), devices(std::make_unique<ImpDsaStorageDevices>(session))
{
}

int32_t ImpDsaBoardTemperature::put_Units(int32_t value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDigitizerBoardTemperature::put_Units", "Units", {{"val", value}},
                             [&] { units = value; });
}

ImpDsaDio::ImpDsaDio(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaDioChannels>(session))
{
}

ImpDsaTach::ImpDsaTach(ImpHalqInherent* session)
    : ImpDsaCapability(session), channels(std::make_unique<ImpDsaTachChannels>(session))
{
}
