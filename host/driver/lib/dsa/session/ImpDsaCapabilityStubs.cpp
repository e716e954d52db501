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

bool ImpDsaSync::IsLanLine() const { return coordinationLine.find("LAN") != std::string::npos; }

bool ImpDsaSync::IsBackplaneLine() const
{
    return coordinationLine.find("PXI") != std::string::npos || coordinationLine.find("EXT") != std::string::npos;
}

bool ImpDsaSync::NeedsMixedStart()
{
    // No trigger or arm source carries an enabled flag until those collections are built, so no
    // card leads the start twice.
    return false;
}

TextList ImpDsaSync::PrepareCoordination(const TextList& activeCards)
{
    if (coordinationLine.empty())
        return activeCards;
    // A coordination line without trigger or arm sources to lead: the first active card leads.
    return activeCards.empty() ? TextList() : TextList{activeCards.front()};
}

bool ImpDsaSync::CheckSynchronized(const TextList& activeCards)
{
    if (activeCards.empty() || group < 0)
        return false;
    ValueList values;
    if (!ReadGroupUnlessNotFound(*root, group, "is_synchronized", values))
        return true;
    for (const zure::Object& value : values)
        if (!value.toBool())
            return false;
    return true;
}

void ImpDsaSync::Synchronize() { root->clientManager->putGroup(group, "initiate_sync", zure::Object()); }

void ImpDsaSync::ResetSettings()
{
    for (int32_t& cached : activeCardGroups)
        cached = -1;
    stale = true;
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
