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
